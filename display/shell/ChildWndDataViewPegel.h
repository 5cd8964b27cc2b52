// CChildWndDataViewPegel ("Pegelüberwacher", view type 4): channels watched against
// limits. Each row shows the current value, the ends of the channel's range and a bar with
// the zones outside the limits (dark red), between limits and warning limits (orange) and
// inside the warning limits (green), with a yellow mark at the current value. After the
// dead time a value beyond a limit plays the row's alarm sound, one beyond a warning limit
// its warning sound; each sound is then silent for 10 s. When one read holds both, the
// alarm sounds.
#pragma once

#include <string>

#include "ChildWndDataViewTable.h"

class CChildWndDataViewPegel : public CChildWndDataViewTable {
public:
  static constexpr std::uintptr_t kRearmTimer = 2;
  static constexpr unsigned kRearmMs = 10000;

  CChildWndDataViewPegel();
  ~CChildWndDataViewPegel() override;

  bool StoreLoad(TextArchive& ar, bool store) override;
  int AddKanal(int kanal, fw::Point drop, bool last) override;
  void UpdateFromLink() override;
  void Reset() override;

  // What one read of a row brings, with the sounds as they are armed: a value beyond a
  // limit makes it an alarm read; otherwise a value beyond a warning limit a warning read.
  enum class Excursion { None, Warning, Alarm };
  Excursion Classify(const CLogKanal& row, const float* values, int count, int first) const;
  // One read of row i (values from first on are after the dead time): the current value,
  // then the sound the read calls for, which is silenced for 10 s.
  Excursion Evaluate(int i, const float* values, int count, int first);
  bool IsAlarmArmed() const { return m_bAlarmArmed; }
  bool IsWarningArmed() const { return m_bWarningArmed; }
  // Both sounds armed again (timer 2).
  void Rearm();
  // The native path of a row's sound file: a bare name lies in the program folder.
  static std::string SoundPath(const std::string& file);

protected:
  void DrawHeader(fw::Dc* dc) override;
  void DrawRow(fw::Dc* dc, int i) override;
  void OnGeneralProperties() override;
  void OnKanalProperties() override;
  void OnTimer(std::uintptr_t id) override;

private:
  void Sound(const std::string& file);
  // Where the bar of a row in cell puts its zone boundaries and the mark.
  struct BarGeometry {
    bool shown = false;
    fw::Rect cell;
    int xl = 0, xwl = 0, xwu = 0, xu = 0, xc = 0;
  };
  static BarGeometry Bar(const CLogKanal& r, fw::Rect cell);
  // The bar's look as a cell's content (what its pixels depend on).
  static std::string BarLook(const CLogKanal& r, fw::Rect cell);
  void DrawBar(fw::Dc* dc, const CLogKanal& r, fw::Rect cell);

  bool m_bAlarmArmed = true;
  bool m_bWarningArmed = true;
  int m_nAlarms = 0;  // sounded since the window was made
  int m_nWarnings = 0;
};
