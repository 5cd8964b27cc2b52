// CDiagrammRund (type 2, "Rundinstrument" / "Round diagram"): the newest value of one
// channel (or of the instrument's formula) as a needle over a ring-shaped scale. A second
// channel replaces the first. It draws straight onto the window (no off-screen picture);
// the needle is drawn with an XOR pen, so drawing it again over itself takes it away.
#pragma once

#include "InstrumentDiagramm.h"
#include "KombiIds.h"
#include "PropPageDiagrammRund.h"

class CDiagrammRund : public CInstrumentDiagramm<CPropPageDiagrammRund> {
public:
  explicit CDiagrammRund(CColorPalette* palette);
  ~CDiagrammRund() override;

  void DrawLabels(fw::Dc* dc) override;
  // Takes the needle drawn last away and draws it at the current value.
  int DrawSignals(fw::Dc* dc) override;
  // The scale band and labels; the needle is not shown after it.
  void DrawStatic(fw::Dc* dc, bool running) override;
  // Replaces the channel; the first one gives the page its range.
  int AddKanal(int kanal) override;
  void ApplySettings() override;
  bool ShowProperties() override { return RunSheet(IDS_RUND_PROPERTIES); }

  CPropPageDiagrammRund& GetRundPage() { return m_Page; }
  // The point of a value at a share of the radius.
  fw::Point ValueToPoint(double value, double radius) const;
  bool IsNeedleShown() const { return m_bNeedleShown; }
  fw::Point GetNeedleEnd() const { return m_ptNeedle; }

private:
  void Geometry();
  // The needle of m_NeedlePen from m_ptCentre to m_ptNeedle, by XOR.
  void DrawNeedle(fw::Dc* dc);

  fw::Pen m_NeedlePen;
  fw::Point m_ptCentre;
  fw::Point m_ptNeedle;
  bool m_bNeedleShown = false;
  int m_nRx = 0, m_nRy = 0;
  int m_nCx = 0, m_nCy = 0;
};
