// What the data-file reader keeps of an open file of the formats read by DataFileBus.cpp,
// DataFileAscii.cpp, DataFileWave.cpp, DataFileTextCols.cpp, DataFileUff.cpp and
// DataFileMdf.cpp, beyond the header and channel records: the read-ahead view of the file,
// the frame layout of ASCII-header files, the row and line indexes of the text formats and
// the decoded rows of text column files, and the MDF channel records. Built at Open,
// freed by Close.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "LineScanner.h"
#include "MdfImport.h"

// One UFF data set 58 (one channel).
struct CUffChannel {
  bool bBinary = false;
  bool bBigEndian = false;  // 58b byte-order field 2
  int nPerLine = 0;         // text values: values per line (6 or 4)
  int nFieldWidth = 0;      // ... characters per value (13 or 20)
  CTextRowIndex lines;      // text values: the value lines
  // Where the last read of the channel ended: the value line after it and its offset, so
  // that reads in sequence go on without passing over lines again.
  std::int64_t nNextLine = -1;
  std::int64_t nNextOffset = 0;
  std::string strUnusable;  // why the channel cannot be read (empty: it can)
};

struct CImportFormatState {
  // Read-ahead view of the file: interleaved formats read every channel of the same frames
  // in turn, and the view serves them all from one read.
  std::vector<std::uint8_t> view;
  std::int64_t nViewStart = -1;
  std::int64_t nViewLength = 0;
  std::int64_t nFileLength = 0;  // at Open

  // dmd/tgt/acq: frames of a frame header and FR samples of every channel.
  std::int64_t nFrameHeaderSize = 0;
  std::int64_t nSamplesPerFrame = 0;  // FR of the first frame
  std::int64_t nFrameSize = 0;

  // WAVE: 8 or 16 bits per sample.
  int nWaveBits = 0;

  // Text columns: the data rows, and the values of a run of rows decoded for every channel
  // at once (column by column; NaN where a row has no value for the channel).
  CTextRowIndex textRows;
  std::int64_t nCacheFirst = -1;
  std::int64_t nCacheRows = 0;
  int nCacheChannels = 0;
  std::vector<double> cache;

  // UFF: one record per data set.
  std::vector<CUffChannel> uff;

  // MDF 3 and MDF 4: the channel records of the hook-up (MdfImport.h).
  CMdfFileInfo mdf;

  void Clear() { *this = CImportFormatState(); }
};
