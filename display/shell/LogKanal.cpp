/*
 * Keeps one channel's recent values or texts in a ring and turns them into the text a table window
 * draws. A window resolves the record against the channel list after each rebuild, pushes values,
 * and then draws or formats them. Values and texts share one running counter, and the list index
 * decides whether numbers or blanks are shown. The same record is written to and read from a
 * layout block, where the identifying keys are kept for the next resolve.
 */
#include "LogKanal.h"

#include <algorithm>
#include <cstdio>

#include "Dc.h"
#include "KanalInfo.h"
#include "SettingsForm.h"
#include "TextUtil.h"

// Builds m_strFormat from the default width and precision, which the member initialisers leave
// empty.
CLogKanal::CLogKanal() { SetPrecision(m_nPrecision); }

void CLogKanal::PushValue(float v) {
  // The counter keeps growing and only its remainder picks the slot, so entry 101 overwrites the
  // first one.
  m_fHistory[static_cast<std::size_t>(m_nHistoryCount % kHistory)] = v;
  ++m_nHistoryCount;
}

void CLogKanal::PushText(const std::string& text) {
  m_bTextMode = true;
  m_strHistory[static_cast<std::size_t>(m_nHistoryCount % kHistory)] = text;
  ++m_nHistoryCount;
}

int CLogKanal::GetHistoryCount() const {
  return static_cast<int>(std::min<std::int64_t>(m_nHistoryCount, kHistory));
}

std::size_t CLogKanal::Slot(int i) const {
  // Adding kHistory before the second remainder keeps the slot from going negative: with nothing
  // pushed and i = 0, -1 becomes 99. After 103 entries the newest is in slot 2.
  const std::int64_t k = ((m_nHistoryCount - 1 - i) % kHistory + kHistory) % kHistory;
  return static_cast<std::size_t>(k);
}

float CLogKanal::GetValue(int i) const { return m_fHistory[Slot(i)]; }

const std::string& CLogKanal::GetText(int i) const { return m_strHistory[Slot(i)]; }

void CLogKanal::SetPrecision(int precision) {
  m_nPrecision = std::clamp(precision, 0, kMaxPrecision);
  // Width 8 and precision 2 give "%8.2f". A change of either number has to pass here, or the
  // stored format goes stale.
  m_strFormat = FormatC("%%%d.%df", m_nFormatWidth, m_nPrecision);
}

void CLogKanal::SetFormatWidth(int width) {
  m_nFormatWidth = std::clamp(width, 1, kMaxWidth);
  SetPrecision(m_nPrecision);
}

void CLogKanal::SetWidth(int width) { m_nWidth = std::clamp(width, 1, kMaxWidth); }

std::string CLogKanal::FormatValue(double v) const {
  if (m_nKanalnr == -1) return std::string(static_cast<std::size_t>(m_nFormatWidth), ' ');
  // The value format ("%8.2f") with its two numbers as arguments.
  return FormatC("%*.*f", m_nFormatWidth, m_nPrecision, v);
}

void CLogKanal::DrawColumn(fw::Dc* dc, int x, int y, int n, int dy) {
  // Slots that were never filled are not drawn.
  n = std::min(n, GetHistoryCount());
  for (int i = 0; i < n; ++i) {
    std::string text;
    if (m_bTextMode) {
      text = GetText(i);
    } else {
      text = FormatValue(GetValue(i));
      // Set even when dc is null, so a call without a device still refreshes the current text.
      if (i == 0) m_strCurrent = text;
    }
    if (dc) dc->TextOut(x, y, text);
    y -= dy;
  }
}

void CLogKanal::ResolveKanal() {
  const auto first = [](const auto& matches) {
    for (int i = 0; i < g_KanalListe.GetSize(); ++i)
      if (matches(g_KanalListe[i])) return i;
    return -1;
  };
  // The bits of one digital channel share its Mnr and PChan: a bit record needs its mask.
  const auto sameBit = [this](const CKanalInfo& k) {
    // A record without a mask accepts any entry, so it takes the first one that matches otherwise.
    return m_nBitMask == 0 || k.GetBitMask() == m_nBitMask;
  };
  int found = -1;
  bool byMnr = false;
  if (!m_strMnr.empty()) {
    found = first([&](const CKanalInfo& k) { return k.GetMnr() == m_strMnr && sameBit(k); });
    byMnr = found >= 0;
  }
  if (found < 0)
    found = first([&](const CKanalInfo& k) { return k.GetPChan() == m_nPChan && sameBit(k); });
  if (found < 0) {
    // The number, physical channel and mask are kept, so a later list that has the channel again
    // resolves the record.
    m_nKanalnr = -1;
    m_strTitle = "***";
    return;
  }
  const CKanalInfo& k = g_KanalListe[found];
  m_nKanalnr = found;
  if (byMnr) {
    m_strTitle = k.GetMnr() + " " + k.GetName();
  } else {
    m_strTitle = k.GetName();
    // A match by physical channel adopts that entry's number, so the next resolve looks for the
    // number first.
    m_strMnr = k.GetMnr();
  }
  m_dRangeMin = k.GetRangeMin();
  m_dRangeMax = k.GetRangeMax();
}

bool CLogKanal::IsLogKanalBlock(std::string_view line) { return MatchKey(line, "LogKanal:"); }

bool CLogKanal::StoreLoad(TextArchive& ar, bool store) {
  if (store) {
    WriteLine(ar, "LogKanal:");
    WriteSettingInt(ar, "kanalnr:", m_nKanalnr);
    WriteSetting(ar, "Mnr:", m_strMnr);
    WriteSettingInt(ar, "PChan:", m_nPChan);
    // Only bit records carry their mask: the block of other records stays as it always was.
    if (m_nBitMask != 0) WriteSettingInt(ar, "Bit:", m_nBitMask);
    WriteSettingInt(ar, "Width:", m_nWidth);
    WriteSettingInt(ar, "Precision:", m_nPrecision);
    WriteLine(ar, FormatC("LowerLimit:%.12g", m_dLowerLimit));
    WriteLine(ar, FormatC("UpperLimit:%.12g", m_dUpperLimit));
    WriteLine(ar, FormatC("LowerWarnLimit:%.12g", m_dLowerWarnLimit));
    WriteLine(ar, FormatC("UpperWarnLimit:%.12g", m_dUpperWarnLimit));
    WriteSetting(ar, "SoundFile:", m_strSoundFile);
    WriteSetting(ar, "SoundFileWarning:", m_strSoundFileWarning);
    WriteEnd(ar);
    return true;
  }
  // Cleared because the record may already hold warning limits from earlier use.
  m_dLowerWarnLimit = m_dUpperWarnLimit = 0;
  std::string line;
  while (ar.ReadString(line)) {
    std::string_view value;
    if (IsEndLine(line)) break;
    if (MatchKey(line, "kanalnr:", &value)) {
      m_nKanalnr = AtoiC(value);
    } else if (MatchKey(line, "Mnr:", &value)) {
      m_strMnr = StripControlChars(value);
    } else if (MatchKey(line, "PChan:", &value)) {
      m_nPChan = AtoiC(value);
    } else if (MatchKey(line, "Bit:", &value)) {
      m_nBitMask = AtoiC(value);
    } else if (MatchKey(line, "Width:", &value)) {
      SetWidth(AtoiC(value));
    } else if (MatchKey(line, "Precision:", &value)) {
      SetPrecision(AtoiC(value));
    } else if (MatchKey(line, "LowerLimit:", &value)) {
      // The limit also sets the warning limit, so a block without warning keys warns at the limit
      // itself. The writer puts the warning lines after the limits, so their own values win:
      // LowerLimit 5 followed by LowerWarnLimit 7 ends as 5 and 7.
      m_dLowerLimit = m_dLowerWarnLimit = AtofC(value);
    } else if (MatchKey(line, "UpperLimit:", &value)) {
      m_dUpperLimit = m_dUpperWarnLimit = AtofC(value);
    } else if (MatchKey(line, "LowerWarnLimit:", &value)) {
      m_dLowerWarnLimit = AtofC(value);
    } else if (MatchKey(line, "UpperWarnLimit:", &value)) {
      m_dUpperWarnLimit = AtofC(value);
    } else if (MatchKey(line, "SoundFileWarning:", &value)) {
      m_strSoundFileWarning = StripControlChars(value);
    } else if (MatchKey(line, "SoundFile:", &value)) {
      m_strSoundFile = StripControlChars(value);
    }
  }
  return true;
}
