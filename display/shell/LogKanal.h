// CLogKanal: one channel of the three table windows: a column of the data logger, a row
// of the min/max window and of the level monitor.
//
// It names an entry of the display channel list (list index, measuring-point number,
// physical channel number and, for one bit of a digital channel, its mask), formats the
// channel's values, keeps the last 100 values or texts, the channel's range, the running
// statistics of the min/max window and the limits and sound files of the level monitor,
// and writes and reads itself as a "LogKanal:" block of its window's block.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "TextArchive.h"

namespace fw {
class Dc;
}

class CLogKanal {
public:
  static constexpr int kHistory = 100;
  static constexpr int kMaxPrecision = 15;
  static constexpr int kMaxWidth = 64;

  CLogKanal();
  virtual ~CLogKanal() = default;
  CLogKanal(const CLogKanal&) = default;
  CLogKanal& operator=(const CLogKanal&) = default;

  void PushValue(float v);
  // The record shows its texts from now on (the logger's time column).
  void PushText(const std::string& text);
  // Entries held: at most 100.
  int GetHistoryCount() const;
  // The i-th newest value or text (0: the newest).
  float GetValue(int i) const;
  const std::string& GetText(int i) const;
  // The value as the column shows it; blanks as wide as the format for a channel that is
  // not in the list.
  std::string FormatValue(double v) const;
  // The newest n entries (at most what is held), the newest at y, older ones above it
  // (y decreasing by dy).
  void DrawColumn(fw::Dc* dc, int x, int y, int n, int dy);

  void SetMnr(const std::string& mnr) { m_strMnr = mnr; }
  const std::string& GetMnr() const { return m_strMnr; }
  void SetPChan(int pchan) { m_nPChan = pchan; }
  int GetPChan() const { return m_nPChan; }
  void SetBitMask(int mask) { m_nBitMask = mask; }
  int GetBitMask() const { return m_nBitMask; }
  // Finds the channel in the rebuilt list: by measuring-point number, else (or when that
  // is gone) by physical channel number; a bit record needs the same mask as well.
  void ResolveKanal();

  // Precision 0..15 (digits after the point) and the field width of the value format.
  void SetPrecision(int precision);
  int GetPrecision() const { return m_nPrecision; }
  void SetFormatWidth(int width);
  int GetFormatWidth() const { return m_nFormatWidth; }
  const std::string& GetValueFormat() const { return m_strFormat; }
  // Column width in average character widths, 1..64.
  void SetWidth(int width);
  int GetWidth() const { return m_nWidth; }

  // Writes the block ("LogKanal:" ... "End:") or reads it (its first line was read by
  // the window). Values used as sizes are held to what the record can take. Always true.
  bool StoreLoad(TextArchive& ar, bool store);
  static bool IsLogKanalBlock(std::string_view line);

  // ---- what the windows read and set
  int m_nKanalnr = -1;  // list index; -1: not found
  std::string m_strTitle;
  std::string m_strCurrent;  // the newest value as last drawn
  bool m_bTextMode = false;
  double m_dRangeMin = 0;
  double m_dRangeMax = 0;
  // The min/max window's statistics.
  double m_dMax = -1e37;
  double m_dMin = 1e37;
  double m_dCurrent = 0;
  double m_dMean = 0;
  double m_dSum = 0;
  double m_dSumSq = 0;
  double m_dRMS = 0;
  int m_nBlockCount = 0;
  bool m_bExceeded = false;
  // The level monitor's limits and sounds.
  double m_dLowerLimit = 0;
  double m_dUpperLimit = 0;
  double m_dLowerWarnLimit = 0;
  double m_dUpperWarnLimit = 0;
  std::string m_strSoundFile = "alarm.wav";
  std::string m_strSoundFileWarning = "Warning.wav";

private:
  std::size_t Slot(int i) const;

  std::string m_strMnr;
  int m_nPChan = 0;
  int m_nBitMask = 0;
  std::string m_strFormat;
  int m_nFormatWidth = 8;
  int m_nWidth = 10;
  int m_nPrecision = 2;
  std::array<float, kHistory> m_fHistory{};
  std::int64_t m_nHistoryCount = 0;
  std::array<std::string, kHistory> m_strHistory;
};
