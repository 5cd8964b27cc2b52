// CDiagrammSynchron: one row of the line recorder window.
//
// The window positions the rows, feeds its own reducers and draws each row's traces
// through CDiagramm::DrawTraceIncrement and CDiagramm::DrawTrace; the row adds the time
// and value grid, the legend with each channel's range, and refuses a 33rd channel.
#pragma once

#include "Diagramm.h"

class CDiagrammSynchron : public CDiagramm {
public:
  static constexpr int kMaxKanaele = 32;

  explicit CDiagrammSynchron(CColorPalette* palette);

  void DrawLabels(fw::Dc* dc) override;
  void DrawGrid(fw::Dc* dc, bool stripOnly) override;
  // -1 when the row already has 32 channels.
  int AddKanal(int kanal) override;
  void OnStartTrigger() override;
  bool StoreLoad(TextArchive& ar, bool store) override;
  const std::vector<fw::Rect>& GetLegendRects() const { return m_LegendRects; }
};
