// CDiagrammZeit (type 0, "Zeitliniendiagramm" / "Time diagram"): the time-line diagram of
// the combined page. Up to 32 channels scroll as traces over one time axis, each with its
// own range, scale, colour, line width, label overrides and formula.
//
// Its settings live in its property pages, which are the editor and the store at once:
// the general page and one channel page per channel record, kept with their record (a
// removed channel takes its page with it, a new one gets a fresh page). ApplySettings
// copies them into the diagram and its records; the diagram's block is the pages' blocks.
#pragma once

#include "KombiIds.h"
#include "PagedDiagramm.h"
#include "PropPageDiagrammZeit.h"

class CDiagrammZeit : public CPagedDiagramm<CPropPageDiagrammZeit1, CPropPageDiagrammZeit> {
public:
  static constexpr int kMaxKanaele = 32;

  explicit CDiagrammZeit(CColorPalette* palette);
  ~CDiagrammZeit() override;

  void DrawLabels(fw::Dc* dc) override;
  void DrawGrid(fw::Dc* dc, bool stripOnly) override;
  // -1 with 32 channels; otherwise the record and its page, and the settings applied.
  int AddKanal(int kanal) override;
  void ApplySettings() override;
  // The sheet of the general page and a page per channel; OK applies the settings (true),
  // Cancel leaves them as they were before the sheet (false).
  bool ShowProperties() override { return RunSheet(IDS_ZEIT_PROPERTIES); }

private:
  // The channel's measuring-point and physical channel numbers, shown on its page.
  void PreparePage(CPropPageDiagrammZeit& page, int i) override;
  // A y division that gives a scale of at most kMaxDivisions lines.
  static double ScaleStep(double low, double high, double division);
};
