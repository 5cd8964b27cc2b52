// CChildWndDataViewScope ("Oszilloskop", view type 5): one channel over a short screen
// time (1 ms to 1 s), triggered on a rising or falling edge through a level, with a share
// of the screen before the trigger, an automatic or fixed level and an automatic or fixed
// Y range.
//
// Every tick the channel's new values go into a ring of four seconds; the trigger search
// runs over them, and once the samples after a trigger are in, the screen is captured (as
// min/max pairs when it has more samples than twice the plot's width) and drawn. Four
// boxes around the plot work it with the mouse: the screen time (left and right button,
// wheel), the channel (Y range dialog, wheel), the trigger (trigger dialog) and "Auto"
// (automatic Y again).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "ChildWndDataView.h"

class CChildWndDataViewScope : public CChildWndDataView {
public:
  static constexpr int kTimeCount = 10;
  static constexpr int kMaxReadValues = 100000;
  // Four seconds of a 4 MHz channel; a faster one keeps less (and shows at most half of it).
  static constexpr std::int64_t kMaxRingValues = 16000004;
  // "1.0" ... "0.001": the screen times by index.
  static const char* TimeText(int index);

  CChildWndDataViewScope();
  ~CChildWndDataViewScope() override;

  bool StoreLoad(TextArchive& ar, bool store) override;
  // Takes channel list entry kanal (its range as Y, nothing awaited); the shown trace is
  // cleared in any case.
  int AddKanal(int kanal, fw::Point drop, bool last) override;
  void UpdateFromLink() override;
  void ResolveKanaele() override {}
  void Reset() override {}

  // ---- the parts of a tick
  // Appends values to the ring (of more than it holds, the newest); returns how many.
  int Append(const float* values, int count);
  // Over the a newest values of the ring: the first crossing of the level on the slope with
  // "pre" samples before it; what is then still awaited.
  void SearchTrigger(int a);
  void AdaptLevel();
  // The screen around the trigger into the trace, automatic Y, repaint.
  void Capture();
  void AutoY();
  // Samples of one screen and the split before and after the trigger for the current
  // channel, screen time and position.
  void ComputeSplit(int* n, int* pre, int* post, int* perScreen) const;

  // ---- drawing and mouse
  void DrawScope(fw::Dc* dc);
  // The zone (1 time, 2 channel, 3 trigger, 4 auto) under a client point; 0 none.
  int HitZone(fw::Point pt) const;
  const fw::Rect& GetZone(int zone) const;
  const fw::Rect& GetPlotRect() const { return m_rcPlot; }
  // The frame's wheel: in the time box shorter or longer times, in the channel box the
  // next or previous channel.
  bool Wheel(unsigned flags, short delta, fw::Point screenPt);

  // ---- state
  int GetKanal() const { return m_nKanal; }
  bool HasValidKanal() const;
  int GetTimeIndex() const { return m_nTimeIdx; }
  void SetTimeIndex(int index);
  double GetScreenTime() const;
  const std::string& GetTriggerLevelText() const { return m_strTriggerLevel; }
  float GetTriggerLevel() const { return m_fTriggerLevel; }
  void SetTriggerLevel(const std::string& text);
  char GetTriggerSlope() const { return m_cTriggerSlope; }
  void SetTriggerSlope(char slope) { m_cTriggerSlope = slope == '-' ? '-' : '+'; }
  int GetTriggerMode() const { return m_nTriggerMode; }
  void SetTriggerMode(int mode) { m_nTriggerMode = mode == 1 ? 1 : 0; }
  const std::string& GetTriggerPosText() const { return m_strTriggerPos; }
  void SetTriggerPos(const std::string& text);
  bool IsAutoY() const { return m_bAutoY; }
  void SetAutoY(bool on);
  const std::string& GetYTopText() const { return m_strYTop; }
  const std::string& GetYBottomText() const { return m_strYBottom; }
  void SetYTexts(const std::string& top, const std::string& bottom);
  int GetTraceCount() const { return m_nTraceCount; }
  bool IsPairTrace() const { return m_bPairs; }
  const float* GetTrace() const { return m_Trace.data(); }
  int GetRingCapacity() const { return static_cast<int>(m_Ring.size()); }
  int GetRingCount() const;
  int GetTriggerIndex() const { return m_nTriggerIndex; }
  int GetRemaining() const { return m_nRemaining; }
  float RingValue(int position) const;
  std::int64_t GetCaptureCount() const { return m_nCaptures; }

protected:
  int OnCreate() override;
  void OnPaint() override;
  bool OnEraseBkgnd(fw::Dc* dc) override;
  void OnSize(unsigned type, int cx, int cy) override;
  void OnMouseMove(unsigned flags, fw::Point pt) override;
  void OnLButtonDown(unsigned flags, fw::Point pt) override;
  void OnRButtonDown(unsigned flags, fw::Point pt) override;
  void OnLButtonUp(unsigned flags, fw::Point pt) override;
  void OnRButtonUp(unsigned flags, fw::Point pt) override;
  bool OnMouseWheel(unsigned flags, short delta, fw::Point screenPt) override;

private:
  // The channel as a drop takes it, without marking the layout; false outside the list.
  bool TakeKanal(int kanal);
  void ComputeMapping();
  int ValueToY(double value) const;
  void ComputeZones();
  void SetupRing(double interval);
  std::string KanalText() const;
  void EditYRange();
  void EditTrigger();

  int m_nTimeIdx = 0;
  int m_nKanal = -1;
  bool m_bKanalPending = false;  // a loaded channel the list does not hold yet
  std::string m_strTriggerLevel = "0.0";
  float m_fTriggerLevel = 0.0f;
  char m_cTriggerSlope = '+';
  int m_nTriggerMode = 0;
  std::string m_strTriggerPos = "20%";
  bool m_bAutoY = true;
  std::string m_strYTop = "-1e37";
  std::string m_strYBottom = "1e37";
  std::vector<float> m_Ring;
  int m_nWrite = 0;
  bool m_bFull = false;
  std::vector<float> m_Trace;
  int m_nTraceCount = 0;
  bool m_bPairs = false;
  double m_dInterval = 0.0;
  int m_nPre = 0;
  int m_nPost = 0;
  int m_nTriggerIndex = -1;
  int m_nRemaining = 0;
  fw::Rect m_rcPlot;
  double m_dYScale = 1.0;
  double m_dYOffset = 0.0;
  std::array<fw::Rect, 4> m_Zones{};
  std::int64_t m_nCaptures = 0;
};
