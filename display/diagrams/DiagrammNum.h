// CDiagrammNum (type 1, "Numerisch" / "Numeric"): the newest value of each channel as text,
// one row per channel stacked from top to bottom, with the channel's label and unit in one
// of five arrangements. No trace and no off-screen picture: it draws straight onto the
// window.
//
// As with the time diagram, the settings live in its pages (the general page and one
// channel page per record, kept with their record), which ApplySettings copies into the
// diagram; the diagram's block is the pages' blocks.
#pragma once

#include <string>
#include <vector>

#include "KombiIds.h"
#include "PagedDiagramm.h"
#include "PropPageDiagrammNum.h"

class CDiagrammNum : public CPagedDiagramm<CPropPageDiagrammNum1, CPropPageDiagrammNum> {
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
  void RemoveKanaele(int n, const int* indexes) override;
  void ApplySettings() override;
  bool ShowProperties() override { return RunSheet(IDS_NUM_PROPERTIES); }
  void Blit(fw::Dc*) override {}

  const std::string& GetValueText(int i) const;
  // The rows' rectangles of the last DrawStatic.
  const std::vector<fw::Rect>& GetRows() const { return m_LegendRects; }

private:
  void BeforeGeneralRestore() override;
  void SetValue(int i, float value);

  // The value text of each record in its page's format; kept while no new value comes.
  std::vector<std::string> m_Texts;
};
