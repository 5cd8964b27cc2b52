// CDiagrammXY (type 4, "XY-Diagramm" / "XY-diagram"): one channel against another. Every
// sample pair (x from the X channel, y from the Y channel) becomes a point of a polyline
// that grows in the off-screen picture while the recorder runs, with an optional cursor
// cross on the newest point. Each axis can be replaced by a formula of its own calculation
// page. With a course file (".krs") as background it is a course map: the file gives the
// coordinate range and the map picture drawn behind the track.
//
// The diagram has no channel records: it holds the two channels itself (each in a record
// of its own outside the record list, which reads the cycle's values and evaluates the
// axis's formula). Values of the axis that delivered more in a cycle wait for the other
// axis, so that no point is lost and the pairs stay aligned.
#pragma once

#include <string>
#include <vector>

#include "Diagramm.h"
#include "PropPageDiagrammBar.h"
#include "PropPageDiagrammXY.h"
#include "PropSheetDiagramm.h"

class CDiagrammXY : public CDiagramm {
public:
  // Most values an axis reads in one update, and most that wait for the other axis.
  static constexpr int kMaxValues = 1000000;
  enum Axis { kAxisX = 0, kAxisY = 1 };

  explicit CDiagrammXY(CColorPalette* palette);
  ~CDiagrammXY() override;

  // The cycle's new pairs into the track (none before the dead time has passed).
  int Update(fw::Dc* dc) override;
  // The background, or the course map; the track and the cursor are cleared.
  void DrawBackground(fw::Dc* dc) override;
  int DrawSignals(fw::Dc* dc) override;
  // Scaling, the background when the recorder is stopped (a running track stays), the axes.
  void DrawStatic(fw::Dc* dc, bool running) override;
  // Asks for the axis (X or Y); -1 when the dialog was closed without a choice.
  int AddKanal(int kanal) override;
  void Restart(fw::Dc* dc) override;
  void CompileFormulas() override;
  void ResolveKanaele() override;
  void ApplySettings() override;
  bool ShowProperties() override;
  bool StoreLoad(TextArchive& ar, bool store) override;
  // Scales, ticks and titles onto the window and the grid into the off-screen picture
  // (nothing in map mode).
  virtual void DrawAxes(fw::Dc* dc);

  // The channel for an axis, its range and division taken by the page; -1 for an index
  // outside the channel list.
  int AddKanalTo(int axis, int kanal);
  int GetKanalX() const { return m_AxisX.GetKanal(); }
  int GetKanalY() const { return m_AxisY.GetKanal(); }
  CPropPageDiagrammXY& GetXYPage() { return m_Page; }
  CPropPageDiagrammRundCalc& GetCalcPage(int axis) { return axis == kAxisX ? m_CalcX : m_CalcY; }
  bool IsMapMode() const { return m_bMapMode; }
  // The point of a value pair in the off-screen picture.
  fw::Point ValueToPoint(double x, double y) const;
  // Pairs drawn since the last restart, and values of an axis waiting for the other.
  long long GetPointCount() const { return m_nPoints; }
  int GetWaitingCount(int axis) const;
  // Where the cursor cross stands, while one is drawn.
  bool IsCrossShown() const { return m_bCrossShown; }
  fw::Point GetCursor() const { return m_ptCursor; }
  void PrepareSheet(CPropSheetDiagramm& sheet);

private:
  void Scale();
  // Appends the axis's new values (its formula's when it has one) to its waiting ones.
  void ReadAxis(CDiagrammKanal& axis, std::vector<float>& waiting);
  // The cross of m_CrossPen at p, drawn or (drawn again) taken away.
  void ShowCross(fw::Dc* mem, fw::Point p);
  void HideCross(fw::Dc* mem);
  void DrawCourseMap();
  std::string AxisTitle(const CDiagrammKanal& axis) const;
  void ResolveAxis(CDiagrammKanal& axis);

  CPropPageDiagrammXY m_Page;
  CPropPageDiagrammRundCalc m_CalcX, m_CalcY;
  CDiagrammKanal m_AxisX, m_AxisY;  // channel, measuring-point and physical channel numbers
  double m_dYScale = 1, m_dYOffset = 0, m_dXScaleXY = 1, m_dXOffsetXY = 0;
  bool m_bNewLine = true;
  float m_fDeadTime = 2.0f;
  int m_nDeadSamples = 0;
  long long m_nCounted = 0;
  long long m_nPoints = 0;
  fw::Point m_ptLast;  // the track's newest point
  fw::Point m_ptCursor;
  bool m_bCrossShown = false;
  fw::Pen m_CrossPen;
  bool m_bMapMode = false;
  bool m_bLoading = false;
  std::vector<float> m_WaitingX, m_WaitingY;
};
