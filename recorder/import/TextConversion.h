// The conversion of a data file into delimited text (".xls") that a spreadsheet program
// opens: an optional header line of the channel names (and units), then one line per frame
// with an optional time column and one value column per channel. The file is streamed in
// blocks of frames, so files of any length convert in a few megabytes.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct CTextConversionOptions {
  bool bExponential = false;   // "%E" instead of "%f"
  int nWidth = 12;             // field width
  int nFraction = 3;           // digits after the decimal point
  bool bTab = true;            // delimiter a tab, else ','
  bool bNames = false;         // the header line
  bool bUnit = false;          // "/unit" after each name
  bool bXColumn = false;       // the time column
  bool bDecimalComma = false;  // every '.' of a data line becomes ','
};

struct CTextConversionResult {
  std::string strOutput;      // the text file written
  std::int64_t nFrames = 0;   // frames the file holds (first channel)
  std::int64_t nWritten = 0;  // lines written
  // Why the conversion failed or where it stopped early; empty when every frame was
  // written.
  std::string strError;
};

// Frames per block: each channel's values of one block are read at once.
constexpr int kTextConversionBlock = 8192;

// The text file's name: the extension of the file-name part replaced by ".xls" (added when
// the name has none).
std::string TextConversionOutputName(const std::string& path);

// Called after every block with the frames done and the total.
using TextConversionProgress = std::function<void(std::int64_t done, std::int64_t total)>;

// Converts one data file. False when the file cannot be opened or the text cannot be
// written (nothing of the data file is touched); true also when a damaged file stopped the
// conversion early, with strError saying at which frame.
bool ConvertDataFileToText(const std::string& path, const CTextConversionOptions& options,
                           CTextConversionResult* result = nullptr,
                           const TextConversionProgress& progress = {});

// One value as the conversion writes it (without the delimiter): right-aligned in the
// field width, fixed or exponential.
void AppendConvertedValue(std::string& line, double value, const CTextConversionOptions& options);
