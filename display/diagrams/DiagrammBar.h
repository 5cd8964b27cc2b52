// CDiagrammBar (type 3, "Barinstrument" / "Bar diagram"): the newest value of one channel
// (or of the instrument's formula) as a vertical bar or line against a value scale, with
// optional warning lines. A second channel replaces the first. It draws straight onto the
// window (no off-screen picture).
#pragma once

#include <string>

#include "Diagramm.h"
#include "PropPageDiagrammBar.h"
#include "PropSheetDiagramm.h"

class CDiagrammBar : public CDiagramm {
public:
  explicit CDiagrammBar(CColorPalette* palette);
  ~CDiagrammBar() override;

  int Update(fw::Dc* dc) override;
  void DrawLabels(fw::Dc* dc) override;
  int DrawSignals(fw::Dc* dc) override;
  void DrawStatic(fw::Dc* dc, bool running) override;
  // Replaces the channel; the first one gives the page its range.
  int AddKanal(int kanal) override;
  void CompileFormulas() override;
  void ApplySettings() override;
  bool ShowProperties() override;
  bool StoreLoad(TextArchive& ar, bool store) override;
  void Blit(fw::Dc*) override {}

  CPropPageDiagrammBar& GetBarPage() { return m_Page; }
  CPropPageDiagrammRundCalc& GetCalcPage() { return m_Calc; }
  double GetValue() const { return m_dValue; }
  void SetValue(double value) { m_dValue = value; }
  // The pixel row of a value on the scale of the last DrawStatic.
  int ValueToY(double value) const;
  void PrepareSheet(CPropSheetDiagramm& sheet);

private:
  CPropPageDiagrammBar m_Page;
  CPropPageDiagrammRundCalc m_Calc;
  double m_dValue = 0;
  double m_dYScale = 1, m_dYOffset = 0;
  double m_dTop = 10, m_dBottom = -10;
  double m_dWarnHigh = 10, m_dWarnLow = -10;
  double m_dOrigin = -10;
  int m_nLineWidth = 1;
  bool m_bLoading = false;
};
