// CDiagrammBar (type 3, "Barinstrument" / "Bar diagram"): the newest value of one channel
// (or of the instrument's formula) as a vertical bar or line against a value scale, with
// optional warning lines. A second channel replaces the first. It draws straight onto the
// window (no off-screen picture).
#pragma once

#include <string>

#include "InstrumentDiagramm.h"
#include "KombiIds.h"
#include "PropPageDiagrammBar.h"

class CDiagrammBar : public CInstrumentDiagramm<CPropPageDiagrammBar> {
public:
  explicit CDiagrammBar(CColorPalette* palette);
  ~CDiagrammBar() override;

  void DrawLabels(fw::Dc* dc) override;
  int DrawSignals(fw::Dc* dc) override;
  void DrawStatic(fw::Dc* dc, bool running) override;
  // Replaces the channel; the first one gives the page its range.
  int AddKanal(int kanal) override;
  void ApplySettings() override;
  bool ShowProperties() override { return RunSheet(IDS_BAR_PROPERTIES); }

  CPropPageDiagrammBar& GetBarPage() { return m_Page; }
  // The pixel row of a value on the scale of the last DrawStatic.
  int ValueToY(double value) const;

private:
  double m_dYScale = 1, m_dYOffset = 0;
  double m_dTop = 10, m_dBottom = -10;
  double m_dWarnHigh = 10, m_dWarnLow = -10;
  double m_dOrigin = -10;
  int m_nLineWidth = 1;
};
