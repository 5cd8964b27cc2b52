// The display channel list: one descriptor per channel the recorder published through the
// link, with a digital channel expanded into one entry per bit of its mask.
//
// Every data window and diagram names a channel by its index in g_KanalListe (-1: not
// found). The index is not the link channel number: after a digital channel with several
// mask bits the two differ, so reads go through the entry's link channel (GetLinkChan),
// which CChannelSnapshot and CSnapshotReader do for the windows.
#pragma once

#include <string>
#include <vector>

class CKanalInfo {
public:
  CKanalInfo() = default;
  virtual ~CKanalInfo() = default;
  CKanalInfo(const CKanalInfo&) = default;
  CKanalInfo& operator=(const CKanalInfo&) = default;

  const std::string& GetName() const { return m_strName; }
  const std::string& GetMnr() const { return m_strMnr; }
  const std::string& GetUnit() const { return m_strUnit; }
  int GetPChan() const { return m_nPChan; }
  // The link's clock value: the sample interval in seconds.
  double GetClkRate() const { return m_dClkRate; }
  bool IsDigitalBit() const { return m_nBitMask != 0; }
  // 0 for an analog channel; the single bit this entry stands for otherwise.
  int GetBitMask() const { return m_nBitMask; }
  double GetRangeMin() const { return m_dRangeMin; }
  double GetRangeMax() const { return m_dRangeMax; }
  // The entry's own index in its list; the channel table sets it on its copies.
  int GetListIndex() const { return m_nListIndex; }
  // The link channel whose values this entry shows; a bit entry shows the values of its
  // digital channel, and the reader applies the mask.
  int GetLinkChan() const { return m_nLinkChan; }

  void SetName(const std::string& name) { m_strName = name; }
  void SetMnr(const std::string& mnr) { m_strMnr = mnr; }
  void SetUnit(const std::string& unit) { m_strUnit = unit; }
  void SetPChan(int pchan) { m_nPChan = pchan; }
  void SetClkRate(double clkRate) { m_dClkRate = clkRate; }
  void SetRange(double minimum, double maximum) {
    m_dRangeMin = minimum;
    m_dRangeMax = maximum;
  }
  void SetBitMask(int mask) { m_nBitMask = mask; }
  void SetListIndex(int index) { m_nListIndex = index; }
  void SetLinkChan(int linkChan) { m_nLinkChan = linkChan; }

private:
  int m_nBitMask = 0;
  std::string m_strName;
  std::string m_strMnr;
  int m_nListIndex = -1;
  double m_dRangeMin = -10.0;
  double m_dRangeMax = 10.0;
  std::string m_strUnit;
  double m_dClkRate = 0.0;
  int m_nPChan = 0;
  int m_nLinkChan = -1;
};

// A growable array of descriptors held by value.
class CKanalInfoArray {
public:
  int GetSize() const { return static_cast<int>(m_entries.size()); }
  bool IsEmpty() const { return m_entries.empty(); }
  bool IsValidIndex(int index) const { return index >= 0 && index < GetSize(); }
  // Unchecked, as arrays are: callers hold indices from 0 to GetSize() - 1.
  CKanalInfo& operator[](int index) { return m_entries[static_cast<std::size_t>(index)]; }
  const CKanalInfo& operator[](int index) const {
    return m_entries[static_cast<std::size_t>(index)];
  }
  CKanalInfo& GetAt(int index) { return (*this)[index]; }
  const CKanalInfo& GetAt(int index) const { return (*this)[index]; }
  // The entry, or null for an index outside the list (a window's stale index).
  const CKanalInfo* Find(int index) const {
    return IsValidIndex(index) ? &(*this)[index] : nullptr;
  }
  int Add(const CKanalInfo& entry) {
    m_entries.push_back(entry);
    return GetSize() - 1;
  }
  void RemoveAll() { m_entries.clear(); }

  auto begin() const { return m_entries.begin(); }
  auto end() const { return m_entries.end(); }

private:
  std::vector<CKanalInfo> m_entries;
};

// The display channel list and what it was built from.
extern CKanalInfoArray g_KanalListe;
extern int g_nLinkChannels;     // KX_GetNrOfChan at the last build
extern std::string g_strXUnit;  // KX_GetXUnit at the last build; empty means time

// Reads the link's channel table into a fresh list: one entry per analog channel, one per
// set bit (ascending, named "Bit %d") of a digital channel; each entry knows its link
// channel and its index in the list. *linkChannels gets the link's channel count it read.
CKanalInfoArray ReadKanalListeFromLink(int* linkChannels = nullptr);

// Takes a freshly read list into list. With the same number of entries, every new entry
// looks for an old entry with the same Mnr, PChan and bit mask that no earlier new entry
// took; when all find one, the old entries keep their places (and so every window its
// indices) and take the new name, unit, range and link channel. Otherwise list is replaced.
// Returns true when it was replaced (the windows must then be reset).
bool MergeKanalListe(CKanalInfoArray& list, const CKanalInfoArray& fresh);

// CSkorvaApp::BuildChannelList's work on g_KanalListe: keep false empties the list first
// (code 11 with lParam 0), so any non-empty link replaces it. Sets g_nLinkChannels and
// g_strXUnit. Returns true when the list was replaced or emptied: the caller then resets
// every data window (CMainFrame::ResetViews) and starts the cycle snapshot afresh.
bool BuildKanalListe(bool keep);
