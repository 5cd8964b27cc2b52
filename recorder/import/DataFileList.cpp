// Several data files given as one name list joined by ";": the list, and the merge of the
// event markers of all listed files into the header of the first, on one time axis that
// runs on from file to file. Channels and samples come from the first file only.
#include <algorithm>
#include <memory>

#include "DataFile.h"
#include "DataFileText.h"
#include "TextUtil.h"

namespace {

int CompareNoCase(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    int x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
    if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
    if (x != y) return x - y;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// "$Marke" followed by the marker number.
bool IsMarkerKey(const std::string& line, std::size_t colon) {
  static const char kMarke[] = "$Marke";
  constexpr std::size_t n = sizeof kMarke - 1;
  if (colon == std::string::npos || colon <= n || line.compare(0, n, kMarke) != 0) return false;
  for (std::size_t i = n; i < colon; ++i)
    if (!CDataFile::IsDigitChar(line[i])) return false;
  return true;
}

bool IsMarkerLine(const std::string& line) { return IsMarkerKey(line, line.find(':')); }

}  // namespace

void CDataFile::SplitFileList(const std::string& names, std::vector<std::string>& list) {
  list.clear();
  SplitAtChar(list, names, ';');
  std::stable_sort(list.begin(), list.end(), [](const std::string& a, const std::string& b) {
    return CompareNoCase(a, b) < 0;
  });
}

void CDataFile::AddHeaderLine(int channel, const std::string& line) {
  if (channel == -1) {
    m_Header.lines.push_back(line);
  } else if (channel >= 0 && channel < kMaxChannels) {
    m_Channels[static_cast<std::size_t>(channel)].lines.push_back(line);
  }
}

void CDataFile::RemoveHeaderLines(int channel, const std::string& key) {
  auto remove = [&](std::vector<std::string>& lines) {
    lines.erase(
        std::remove_if(lines.begin(), lines.end(),
                       [&](const std::string& l) { return l.compare(0, key.size(), key) == 0; }),
        lines.end());
  };
  if (channel == -1) {
    remove(m_Header.lines);
    for (CDataFileChannel& c : m_Channels) remove(c.lines);
  } else if (channel >= 0 && channel < kMaxChannels) {
    remove(m_Channels[static_cast<std::size_t>(channel)].lines);
  }
}

int CDataFile::MergeMarkers() {
  m_strMergeError.clear();
  auto stop = [&](int result, const std::string& reason) {
    m_nMergeResult = result;
    m_strMergeError = reason;
    return result;
  };
  // The opened file is the first of the list: it is the reference of the others.
  const int channels = GetChannelCount();
  std::vector<std::string> merged;
  double timeOffset = 0.0;
  auto other = std::make_unique<CDataFile>();
  for (const std::string& name : m_FileList) {
    if (!other->Open(name, kReadFlags))
      return stop(mergeCannotOpen, "Cannot open \"" + name + "\": " + other->GetLastError());
    if (other->GetChannelCount() != channels)
      return stop(mergeCountDiffers, FormatC("\"%s\" has %d channels, the first file %d",
                                             name.c_str(), other->GetChannelCount(), channels));
    for (int ch = 0; ch < channels; ++ch)
      if (other->GetSampleInterval(ch) != GetSampleInterval(ch))
        return stop(
            mergeIntervalDiffers,
            FormatC("Channel %d of \"%s\" has another sample interval", ch + 1, name.c_str()));
    // Each marker line "$Marke<n>:<time>:<text>" in the order of the header.
    for (const std::string& line : other->GetHeaderLines(-1)) {
      const std::size_t colon = line.find(':');
      if (!IsMarkerKey(line, colon)) continue;
      const std::string value = line.substr(colon + 1);
      const char* v = value.c_str();
      while (*v == ' ' || *v == '\t') ++v;
      const double time = ParseDoubleSkipBlanks(v, nullptr);
      const std::size_t textColon = value.find(':');
      const std::string text = textColon == std::string::npos ? value : value.substr(textColon + 1);
      merged.push_back(FormatC("%g:", time + timeOffset) + text);
    }
    timeOffset += static_cast<double>(other->GetFrameCount(0)) * other->GetSampleInterval(0);
    other->Close();
  }
  // Renumbered from 0: the old marker lines go first, so that no old number survives
  // beside a new one.
  auto dropMarkers = [](std::vector<std::string>& lines) {
    lines.erase(std::remove_if(lines.begin(), lines.end(), IsMarkerLine), lines.end());
  };
  dropMarkers(m_Header.lines);
  for (int ch = 0; ch < channels; ++ch) dropMarkers(m_Channels[static_cast<std::size_t>(ch)].lines);
  for (std::size_t i = 0; i < merged.size(); ++i)
    AddHeaderLine(-1, FormatC("$Marke%d:%s", static_cast<int>(i), merged[i].c_str()));
  m_nMergeResult = mergeDone;
  return mergeDone;
}
