// CPagedDiagramm: what the diagrams of the combined page share whose settings live in
// property pages (a general page and one channel page per record): the pages kept with
// their records, the formulas compiled from the pages, the sheet with Cancel putting the
// pages back, and the diagram's block ("DiagrammPos:", the general page's block, each
// record with its page's block, "End:").
//
// General takes the palette in its constructor and has StoreLoad(ar, store) for the lines
// after "PropertiesDiag:"; Page has StoreLoad for its "PropertiesKanal:" block, a palette
// pointer m_pPalette and, when its records take formulas, a CCalcBox m_CalcBox.
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "Diagramm.h"
#include "MessageBox.h"
#include "PropSheetDiagramm.h"
#include "Resources.h"
#include "SettingsForm.h"
#include "SkorvaGlobals.h"
#include "TextUtil.h"

template <class General, class Page>
class CPagedDiagramm : public CDiagramm {
public:
  explicit CPagedDiagramm(CColorPalette* palette) : CDiagramm(palette), m_General(palette) {}

  General& GetGeneralPage() { return m_General; }
  Page* GetKanalPage(int i) const {
    return i >= 0 && i < static_cast<int>(m_Pages.size())
               ? m_Pages[static_cast<std::size_t>(i)].get()
               : nullptr;
  }

  // Each page goes with its record, so that the others keep their own settings.
  void RemoveKanaele(int n, const int* indexes) override {
    for (int i : Descending(n, indexes))
      if (i < static_cast<int>(m_Pages.size())) m_Pages.erase(m_Pages.begin() + i);
    CDiagramm::RemoveKanaele(n, indexes);
  }

  void CompileFormulas() override {
    // Pages without a formula box (the spectrum diagrams') leave the records as they are.
    if constexpr (requires(Page & p) { p.m_CalcBox; })
      for (int i = 0; i < GetKanalCount(); ++i) {
        Page* page = GetKanalPage(i);
        if (!page) continue;
        CDiagrammKanal& k = *GetKanal(i);
        if (!k.CompileFormula(page->m_CalcBox.m_Tokens))
          fw::MessageBox(nullptr, k.GetFormula().GetMessage(g_bEnglish), {},
                         fw::MB_OK | fw::MB_ICONEXCLAMATION);
      }
  }

  // The sheet ShowProperties runs, filled (for whoever drives it).
  void PrepareSheet(CPropSheetDiagramm& sheet) {
    m_General.m_pPalette = m_pPalette;
    sheet.AddPage(&m_General);
    for (int i = 0; i < GetKanalCount(); ++i)
      if (Page* page = GetKanalPage(i)) {
        page->SetTitle(GetKanalLabel(i));
        page->m_pPalette = m_pPalette;
        PreparePage(*page, i);
        sheet.AddPage(page);
      }
  }

  // The texts of the pages as they were before a sheet and put back after its Cancel.
  std::string SaveSettings() {
    StringArchive ar;
    StoreLoad(ar, true);
    return ar.Text();
  }
  void RestoreSettings(const std::string& text) {
    StringArchive ar(text);
    std::string line;
    int page = 0;
    while (ar.ReadString(line)) {
      if (MatchKey(line, "PropertiesDiag:")) {
        BeforeGeneralRestore();
        m_General.StoreLoad(ar, false);
      } else if (MatchKey(line, "PropertiesKanal:")) {
        if (Page* p = GetKanalPage(page++))
          p->StoreLoad(ar, false);
        else
          SkipBlock(ar);
      }
    }
  }

  bool StoreLoad(TextArchive& ar, bool store) override {
    if (store) {
      const fw::Rect& r = m_rcPosition;
      WriteLine(ar, FormatC("DiagrammPos:%d,%d,%d,%d", r.left, r.top, r.right, r.bottom));
      WriteLine(ar, "PropertiesDiag:");
      m_General.StoreLoad(ar, true);
      for (int i = 0; i < GetKanalCount(); ++i) {
        const CDiagrammKanal& k = *GetKanal(i);
        WriteSettingInt(ar, "DiagrammKanal:", k.GetKanal());
        WriteSetting(ar, "Mnr:", k.GetMnr());
        WriteSettingInt(ar, "PChan:", k.GetPChan());
        if (Page* page = GetKanalPage(i)) page->StoreLoad(ar, true);
      }
      WriteEnd(ar);
      return true;
    }
    std::string line;
    CDiagrammKanal* current = nullptr;
    int nextPage = 0;
    m_bLoading = true;
    while (ar.ReadString(line)) {
      if (IsEndLine(line)) break;
      if (ReadPageChannelLine(line, current)) continue;
      if (MatchKey(line, "PropertiesDiag:")) {
        m_General.StoreLoad(ar, false);
      } else if (MatchKey(line, "PropertiesKanal:")) {
        // The pages in order; one beyond the channels (a refused record) is passed over.
        if (Page* page = GetKanalPage(nextPage++))
          page->StoreLoad(ar, false);
        else
          SkipBlock(ar);
      } else if (line.rfind("Properties", 0) == 0 && line.back() == ':') {
        SkipBlock(ar);
      }
    }
    m_bLoading = false;
    ApplySettings();
    return true;
  }

protected:
  // The sheet of the caption string: OK applies the settings (true), Cancel leaves them as
  // they were before the sheet (false).
  bool RunSheet(int captionId) {
    const std::string before = SaveSettings();
    CPropSheetDiagramm sheet(fw::LoadString(captionId));
    PrepareSheet(sheet);
    if (sheet.DoModal() != fw::IDOK) {
      // The pages left during the sheet took their values already: they go back.
      RestoreSettings(before);
      return false;
    }
    ApplySettings();
    return true;
  }
  // What a page shows besides its settings when the sheet opens.
  virtual void PreparePage(Page&, int) {}
  // Before a saved general block is read back over the general page.
  virtual void BeforeGeneralRestore() {}
  // Indexes of records, each once, from the last to the first.
  static std::vector<int> Descending(int n, const int* indexes) {
    std::vector<int> order;
    if (n > 0 && indexes) order.assign(indexes, indexes + n);
    std::sort(order.begin(), order.end());
    order.erase(std::unique(order.begin(), order.end()), order.end());
    order.erase(std::remove_if(order.begin(), order.end(), [](int i) { return i < 0; }),
                order.end());
    std::reverse(order.begin(), order.end());
    return order;
  }

  General m_General;
  std::vector<std::unique_ptr<Page>> m_Pages;
  bool m_bLoading = false;  // a block is being read: the formulas are compiled at its end
};
