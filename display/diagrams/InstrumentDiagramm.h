// CInstrumentDiagramm<Page>: what the single-channel instruments of the combined page (bar
// and round instrument) share: one record that another channel replaces, the newest value
// of the channel or of the instrument's formula (calculation page 158) on every tick, the
// sheet of the instrument's page and the calculation page (Cancel puts them back), and
// the block ("DiagrammPos:", the record, "PropertiesDiag:" with the page's block, the
// calculation page's block, "End:").
//
// Page takes the palette in its constructor and has StoreLoad(ar, store) for the lines
// after "PropertiesDiag:" and a palette pointer m_pPalette.
#pragma once

#include <string>

#include "Diagramm.h"
#include "MessageBox.h"
#include "PropPageDiagrammBar.h"
#include "PropSheetDiagramm.h"
#include "Resources.h"
#include "SettingsForm.h"
#include "SkorvaGlobals.h"
#include "TextUtil.h"

template <class Page>
class CInstrumentDiagramm : public CDiagramm {
public:
  explicit CInstrumentDiagramm(CColorPalette* palette) : CDiagramm(palette), m_Page(palette) {}

  // The newest value; the needle or bar drawn when one came.
  int Update(fw::Dc* dc) override {
    if (GetKanalCount() == 0) return 0;
    CDiagrammKanal& k = *GetKanal(0);
    float* values = nullptr;
    const int n = k.GetFormula().IsActive() ? k.GetFormula().Evaluate(&values) : 0;
    float newest = 0;
    if (n > 0 && values)
      m_dValue = values[n - 1];
    else if (k.ReadChannelFromEnd(&newest, 1) > 0)
      m_dValue = newest;
    else
      return 0;
    if (dc) DrawSignals(dc);
    return 0;
  }

  // The instrument's formula goes into its one record, which then shows the formula.
  void CompileFormulas() override {
    if (GetKanalCount() == 0) return;
    CDiagrammKanal& k = *GetKanal(0);
    if (!k.CompileFormula(m_Calc.m_CalcBox.m_Tokens))
      fw::MessageBox(nullptr, k.GetFormula().GetMessage(g_bEnglish), {},
                     fw::MB_OK | fw::MB_ICONEXCLAMATION);
  }

  bool StoreLoad(TextArchive& ar, bool store) override {
    if (store) {
      const fw::Rect& r = m_rcPosition;
      WriteLine(ar, FormatC("DiagrammPos:%d,%d,%d,%d", r.left, r.top, r.right, r.bottom));
      if (GetKanalCount() > 0) {
        const CDiagrammKanal& k = *GetKanal(0);
        WriteSettingInt(ar, "DiagrammKanal:", k.GetKanal());
        WriteSetting(ar, "Mnr:", k.GetMnr());
        WriteSettingInt(ar, "PChan:", k.GetPChan());
      }
      WriteLine(ar, "PropertiesDiag:");
      m_Page.StoreLoad(ar, true);
      m_Calc.StoreLoad(ar, true);
      WriteEnd(ar);
      return true;
    }
    std::string line;
    CDiagrammKanal* current = nullptr;
    m_bLoading = true;
    while (ar.ReadString(line)) {
      if (IsEndLine(line)) break;
      if (ReadPageChannelLine(line, current)) continue;
      if (MatchKey(line, "PropertiesDiag:")) {
        m_Page.StoreLoad(ar, false);
      } else if (MatchKey(line, "PropertiesCalc:")) {
        m_Calc.StoreLoad(ar, false);
      } else if (line.rfind("Properties", 0) == 0 && line.back() == ':') {
        SkipBlock(ar);
      }
    }
    m_bLoading = false;
    ApplySettings();
    return true;
  }

  void Blit(fw::Dc*) override {}

  CPropPageDiagrammRundCalc& GetCalcPage() { return m_Calc; }
  double GetValue() const { return m_dValue; }
  void SetValue(double value) { m_dValue = value; }
  // The sheet ShowProperties runs, filled (for whoever drives it).
  void PrepareSheet(CPropSheetDiagramm& sheet) {
    m_Page.m_pPalette = m_pPalette;
    sheet.AddPage(&m_Page);
    sheet.AddPage(&m_Calc);
  }

protected:
  // Removes the record there is and adds the channel; first tells whether the instrument
  // had none before (only the first channel gives the page its range).
  int ReplaceKanal(int kanal, bool* first) {
    *first = GetKanalCount() == 0;
    while (GetKanalCount() > 0) RemoveKanal(0);
    return CDiagramm::AddKanal(kanal);
  }

  // The sheet of the caption string: OK applies the settings (true), Cancel leaves them as
  // they were before the sheet (false).
  bool RunSheet(int captionId) {
    StringArchive saved;
    StoreLoad(saved, true);
    CPropSheetDiagramm sheet(fw::LoadString(captionId));
    PrepareSheet(sheet);
    if (sheet.DoModal() != fw::IDOK) {
      // The pages left during the sheet took their values already: they go back.
      StringArchive ar(saved.Text());
      std::string line;
      while (ar.ReadString(line))
        if (MatchKey(line, "PropertiesDiag:"))
          m_Page.StoreLoad(ar, false);
        else if (MatchKey(line, "PropertiesCalc:"))
          m_Calc.StoreLoad(ar, false);
      return false;
    }
    ApplySettings();
    return true;
  }

  Page m_Page;
  CPropPageDiagrammRundCalc m_Calc;
  double m_dValue = 0;
  bool m_bLoading = false;  // a block is being read: the formula is compiled at its end
};
