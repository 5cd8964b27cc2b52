// CDiagrammZeit (type 0, "Zeitliniendiagramm" / "Time diagram"): the time-line diagram of
// the combined page. Up to 32 channels scroll as traces over one time axis, each with its
// own range, scale, colour, line width, label overrides and formula.
//
// Its settings live in its property pages, which are the editor and the store at once:
// the general page and one channel page per channel record, kept with their record (a
// removed channel takes its page with it, a new one gets a fresh page). ApplySettings
// copies them into the diagram and its records; the diagram's block is the pages' blocks.
#pragma once

#include <memory>
#include <vector>

#include "Diagramm.h"
#include "PropPageDiagrammZeit.h"
#include "PropSheetDiagramm.h"

class CDiagrammZeit : public CDiagramm {
public:
  static constexpr int kMaxKanaele = 32;

  explicit CDiagrammZeit(CColorPalette* palette);
  ~CDiagrammZeit() override;

  void DrawLabels(fw::Dc* dc) override;
  void DrawGrid(fw::Dc* dc, bool stripOnly) override;
  // -1 with 32 channels; otherwise the record and its page, and the settings applied.
  int AddKanal(int kanal) override;
  void CompileFormulas() override;
  void RemoveKanaele(int n, const int* indexes) override;
  void ApplySettings() override;
  // The sheet of the general page and a page per channel; OK applies the settings (true),
  // Cancel leaves them as they were before the sheet (false).
  bool ShowProperties() override;
  bool StoreLoad(TextArchive& ar, bool store) override;

  CPropPageDiagrammZeit1& GetGeneralPage() { return m_General; }
  CPropPageDiagrammZeit* GetKanalPage(int i) const;
  // The sheet ShowProperties runs, filled (for whoever drives it).
  void PrepareSheet(CPropSheetDiagramm& sheet);
  // The texts of the pages as they were before a sheet and put back after its Cancel.
  std::string SaveSettings();
  void RestoreSettings(const std::string& text);

private:
  // A y division that gives a scale of at most kMaxDivisions lines.
  static double ScaleStep(double low, double high, double division);

  CPropPageDiagrammZeit1 m_General;
  std::vector<std::unique_ptr<CPropPageDiagrammZeit>> m_Pages;
  bool m_bLoading = false;  // a block is being read: the formulas are compiled at its end
};
