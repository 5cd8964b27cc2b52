// CDiagrammFFTPlot: one row of the FFT window. It holds the channels whose spectra the
// window computes and draws their curves (CDiagramm::DrawCurve, DrawXYCurve); the row
// itself writes only its first channel's label.
#pragma once

#include "Diagramm.h"

class CDiagrammFFTPlot : public CDiagramm {
public:
  CDiagrammFFTPlot() = default;

  void DrawLabels(fw::Dc* dc) override;
  // As the base, without setting up the record's reducer (the window computes spectra).
  int AddKanal(int kanal) override;
  bool StoreLoad(TextArchive& ar, bool store) override;
};
