// MDF 3 files (".mdf", type 11) through QZMDF.DLL and MDF 4 files (".mf4", type 18) through
// CMdf4Reader, hooked into the data-file reader by the helpers of MdfImport.h: Open copies
// their channel list into the channel table, each read asks for the channel's values from
// its own position.
#include <algorithm>

#include "DataFile.h"
#include "Log.h"
#include "Mdf4Reader.h"
#include "MdfImport.h"
#include "TextUtil.h"

namespace {

void CopyChannel(const CMdfChannelInfo& in, CDataFileChannel& c) {
  c.strName = in.name;
  c.strUnit = in.unit;
  c.nFrames = in.frameCount;
  c.dSampleInterval = in.sampleInterval;
  c.nMdfRef1 = in.ref1;
  c.nMdfRef2 = in.ref2;
}

}  // namespace

bool CDataFile::OpenMdf3() {
  m_pMdf3 = std::make_unique<CMdf3File>();
  std::string reason;
  bool tellUser = false;
  if (!m_pMdf3->Open(m_FileList.front(), m_Fmt.mdf, &reason, &tellUser)) {
    m_pMdf3.reset();
    if (reason.empty()) reason = "QZMDF.DLL cannot read " + m_FileList.front();
    // A missing library is told to the user; a file the library refuses is not.
    return tellUser ? FailShown(reason) : Fail(reason);
  }
  const std::vector<CMdfChannelInfo>& channels = m_Fmt.mdf.channels;
  m_Header.nChannels = static_cast<int>(std::min<std::size_t>(channels.size(), kMaxChannels));
  for (int i = 0; i < m_Header.nChannels; ++i)
    CopyChannel(channels[static_cast<std::size_t>(i)], m_Channels[static_cast<std::size_t>(i)]);
  m_Header.lines.insert(m_Header.lines.end(), m_Fmt.mdf.headerLines.begin(),
                        m_Fmt.mdf.headerLines.end());
  return true;
}

bool CDataFile::OpenMdf4() {
  m_pMdf4 = std::make_unique<CMdf4Reader>();
  std::string reason;
  if (!OpenMdf4File(*m_pMdf4, m_FileList.front(), m_Fmt.mdf, &reason)) {
    m_pMdf4.reset();
    if (reason.empty()) reason = "Cannot read " + m_FileList.front();
    // The reader's reasons are for the user (an unsorted file: "Unsorted Data" / "Please
    // call QZ").
    return FailShown(reason);
  }
  if (!m_Fmt.mdf.warnings.empty())
    fw::LogLine("%s: %s", m_FileList.front().c_str(), m_Fmt.mdf.warnings.c_str());
  const std::vector<CMdfChannelInfo>& channels = m_Fmt.mdf.channels;
  m_Header.nChannels = static_cast<int>(std::min<std::size_t>(channels.size(), kMaxChannels));
  for (int i = 0; i < m_Header.nChannels; ++i)
    CopyChannel(channels[static_cast<std::size_t>(i)], m_Channels[static_cast<std::size_t>(i)]);
  return true;
}

int CDataFile::ReadMdfSamples(double* out, int channel, int count, int bit) {
  CDataFileChannel& c = m_Channels[static_cast<std::size_t>(channel)];
  if (static_cast<std::size_t>(channel) >= m_Fmt.mdf.channels.size()) return 0;
  const int n = SamplesLeft(channel, count);
  if (n == 0) return 0;
  int got = 0;
  if (m_nFileType == ftMdf3) {
    if (!m_pMdf3) return Fail("No file is open"), 0;
    std::string reason;
    got = m_pMdf3->ReadSamples(m_Fmt.mdf.channels[static_cast<std::size_t>(channel)], c.nPosition,
                               out, n, &reason);
    if (got <= 0) {
      got = 0;
      Fail(reason.empty() ? FormatC("QZMDF.DLL delivered no values of channel %d", channel + 1)
                          : reason);
    }
  } else {
    if (!m_pMdf4) return Fail("No file is open"), 0;
    got = ReadMdf4Samples(*m_pMdf4, channel, c.nPosition, out, n);
    if (got <= 0) {
      got = 0;
      Fail(m_pMdf4->GetLastError().empty()
               ? FormatC("The values of channel %d cannot be read", channel + 1)
               : m_pMdf4->GetLastError());
    }
  }
  if (bit >= 0)
    for (int i = 0; i < got; ++i) out[i] = BitValue(SaturatedInt(out[i]), bit);
  c.nPosition += got;
  return got;
}
