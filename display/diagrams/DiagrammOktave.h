// CDiagrammOktave (type 6, "Oktave-Diagramm" / "Octave-Diagram"): sound-pressure levels of
// up to four channels (of one sample rate) in octave, third or sixth bands, by filter bank
// or FFT, drawn as lines, bars or filled bars, with an optional overall-level (OASPL) bar
// and a band cursor. The analysis is COktavAnalyse (OktavAnalyse.h), one per diagram.
#pragma once

#include <string>

#include "OktavAnalyse.h"
#include "SpectrumDiagramm.h"
#include "SpectrumIds.h"

class CDiagrammOktave : public CSpectrumDiagramm<CPropPageDiagrammOktave> {
public:
  static constexpr int kMaxKanaele = COktavAnalyse::kMaxChannels;
  static constexpr int kMaxRead = 1000000;

  explicit CDiagrammOktave(CColorPalette* palette);
  ~CDiagrammOktave() override;

  // Each channel's new values into its analysis; redrawn when a block was analysed.
  int Update(fw::Dc* dc) override;
  int DrawSignals(fw::Dc* dc) override;
  void DrawStatic(fw::Dc* dc, bool running) override;
  // -1 with four channels or for a channel of another rate than the first; the first
  // channel gives the general page its ranges.
  int AddKanal(int kanal) override;
  void RemoveKanaele(int n, const int* indexes) override;
  void OnCursorMove(unsigned flags, int x, int y) override;
  void OnCursorDown(unsigned flags, int x, int y) override;
  // The band set-up.
  void Restart(fw::Dc*) override { SetupBands(); }
  void ApplySettings() override;
  bool ShowProperties() override { return RunSheet(IDS_OKTAVE_PROPERTIES); }

  // Bands, blocks and the bars' widths from the page and the records' intervals.
  void SetupBands();
  // n values of channel i into its analysis (as an update does); the blocks analysed.
  int AddValues(int i, const float* values, int n);
  const COktavAnalyse& GetAnalyse() const { return m_Analyse; }
  double GetBarWidth() const { return m_dBarWidth; }
  double GetXStart() const { return m_dXStart; }
  double GetOasplWidth() const { return m_dOasplWidth; }
  // The centre pixel of band j in the off-screen picture (j = band count: the OASPL bar).
  int BandCentre(int j) const;
  // The band the cursor stands on (the band count: the OASPL bar).
  int GetCursorBand() const { return m_nCursorBand; }
  // The band the cursor shows at the last DrawSignals (-1: none).
  int GetShownBand() const { return m_nShownBand; }

private:
  void DefaultsFrom(const CDiagrammKanal& k);
  // Bar widths and the first band's centre from the drawing rectangle.
  void DeriveBars();
  void SetCursorBand(int x);
  void DrawCursor(fw::Dc& mem);
  double Level(int channel, int band) const;

  COktavAnalyse m_Analyse;
  double m_dBarWidth = 0.0;
  double m_dXStart = 0.0;
  double m_dOasplWidth = 0.0;
  int m_nCursorBand = 0;
  int m_nShownBand = -1;
};
