// CDiagrammNum (type 1, "Numerisch" / "Numeric"): the newest value of each channel as text,
// one row per channel stacked from top to bottom, with the channel's label and unit in one
// of five arrangements. No trace and no off-screen picture: it draws straight onto the
// window.
//
// As with the time diagram, the settings live in its pages (the general page and one
// channel page per record, kept with their record), which ApplySettings copies into the
// diagram; the diagram's block is the pages' blocks.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Diagramm.h"
#include "PropPageDiagrammNum.h"
#include "PropSheetDiagramm.h"

class CDiagrammNum : public CDiagramm {
public:
  static constexpr int kMaxKanaele = 32;

  explicit CDiagrammNum(CColorPalette* palette);
  ~CDiagrammNum() override;

  // The newest value of each channel (or its formula's last); the rows drawn when one came.
  int Update(fw::Dc* dc) override;
  int DrawSignals(fw::Dc* dc) override;
  // The frames: one box with a title line per row (arrangement 3), else one over all.
  void DrawStatic(fw::Dc* dc, bool running) override;
  // -1 with 32 channels; otherwise the record and its page, and the settings applied.
  int AddKanal(int kanal) override;
  void CompileFormulas() override;
  void RemoveKanaele(int n, const int* indexes) override;
  void ApplySettings() override;
  bool ShowProperties() override;
  bool StoreLoad(TextArchive& ar, bool store) override;
  void Blit(fw::Dc*) override {}

  CPropPageDiagrammNum1& GetGeneralPage() { return m_General; }
  CPropPageDiagrammNum* GetKanalPage(int i) const;
  const std::string& GetValueText(int i) const;
  // The rows' rectangles of the last DrawStatic.
  const std::vector<fw::Rect>& GetRows() const { return m_LegendRects; }
  void PrepareSheet(CPropSheetDiagramm& sheet);
  std::string SaveSettings();
  void RestoreSettings(const std::string& text);

private:
  struct Row {
    std::unique_ptr<CPropPageDiagrammNum> page;
    float value = 0;
    std::string text;  // the value in the page's format; kept while no new value comes
  };
  void SetValue(Row& row, float value);

  CPropPageDiagrammNum1 m_General;
  std::vector<Row> m_Rows;
  bool m_bLoading = false;
};
