// CDiagrammFFT (type 5, "FFT-Diagramm" / "FFT-diagram"): up to 32 channels, each shown as
// the spectrum of its latest block of N samples: amplitude, power, phase, once or twice
// integrated amplitude, linear or in decibels, with a cursor on the maximum or under the
// mouse. Each record's bins are spaced by its own sample interval.
#pragma once

#include <string>
#include <vector>

#include "SpectrumDiagramm.h"
#include "SpectrumIds.h"

class CDiagrammFFT : public CSpectrumDiagramm<CPropPageDiagrammFFT> {
public:
  static constexpr int kMaxKanaele = 32;
  // Most values one update reads of a channel.
  static constexpr int kMaxRead = 1000000;

  explicit CDiagrammFFT(CColorPalette* palette);
  ~CDiagrammFFT() override;

  // Each record's new values into its block; a full block gives the record's spectrum.
  int Update(fw::Dc* dc) override;
  // Background, grid, the spectra and the cursor into the off-screen picture.
  int DrawSignals(fw::Dc* dc) override;
  // Scales, background, value and frequency scales and the legend.
  void DrawStatic(fw::Dc* dc, bool running) override;
  // -1 with 32 channels; the first channel gives the general page its ranges.
  int AddKanal(int kanal) override;
  void RemoveKanaele(int n, const int* indexes) override;
  void OnCursorMove(unsigned flags, int x, int y) override;
  void OnCursorDown(unsigned flags, int x, int y) override;
  // Blocks reallocated and emptied.
  void Restart(fw::Dc* dc) override;
  void ApplySettings() override;
  bool ShowProperties() override { return RunSheet(IDS_FFT_PROPERTIES); }

  // Appends what fits of n values to record i's block (the rest is dropped, as in an
  // update); a full block is transformed. True when a spectrum was computed.
  bool AddValues(int i, const float* values, int n);
  void ComputeSpectrum(int i);
  // The N/2 values of record i's last spectrum (empty for no record).
  const std::vector<float>& GetSpectrum(int i) const;
  int GetFill(int i) const;
  // Hz between two bins of record i: (0.5 / its interval) / (N/2); 0 without an interval.
  double GetBinSpacing(int i) const;
  int GetPoints() const { return m_nPoints; }
  // The bin the cursor stood on at the last DrawSignals (-1: no cursor drawn).
  int GetCursorBin() const { return m_nCursorBin; }
  int GetCursorX() const { return m_nCursorX; }
  // The unit of record i's values: "rad" for the phase, "dB" in decibels, else the
  // channel's unit.
  std::string GetValueUnit(int i) const;

private:
  struct Block {
    std::vector<float> time, imag, spectrum;
    int fill = 0;
  };
  void DefaultsFrom(const CDiagrammKanal& k);
  void DrawCursor(fw::Dc& mem);

  std::vector<Block> m_Blocks;
  int m_nPoints = 256;
  int m_nCursorX = 0;
  int m_nCursorBin = -1;
};
