// The colour dialogs of the display.
//
// CDlgDefaultColors (IDD 164): eight channel colours, diagram background, grid, window
// background and label as twenty colours (0..15 palette, 16 diagram background, 17 grid,
// 18 window background, 19 label); each button opens the colour dialog. The caller copies
// the colours in before and out after OK.
// CDlgColorPalette (IDD 138): the sixteen palette entries, changed in place at once; it has
// no OK button and is left with its close box.
// CDlgColor (IDD 178): one colour index chosen from a palette's combo.
#pragma once

#include <array>

#include "ColorCombo.h"
#include "ColorPalette.h"
#include "ColorSwatch.h"
#include "Dialog.h"

class CDlgDefaultColors : public fw::Dialog {
public:
  static constexpr int kColors = 20;
  static constexpr int kDiagBack = 16, kGrid = 17, kWindowBack = 18, kLabel = 19;

  explicit CDlgDefaultColors(fw::Wnd* parent = nullptr);

  std::array<fw::ColorRef, kColors> m_Colors{};

  void SetFromPalette(const CColorPalette& palette);
  void CopyToPalette(CColorPalette& palette) const;
  // What a click on the button of control id does (the colour dialog, then the repaint).
  void EditColor(int id);

  bool OnInitDialog() override;
  CColorSwatch& Swatch(int i) { return m_Swatches[static_cast<std::size_t>(i)]; }
  static int ControlId(int swatch);  // 0..7 channels, 8 background, 9 grid, 10 window, 11 label

private:
  void ShowColors();
  std::array<CColorSwatch, 12> m_Swatches;
};

class CDlgColorPalette : public fw::Dialog {
public:
  CDlgColorPalette(CColorPalette& palette, fw::Wnd* parent = nullptr);
  static int ControlId(int entry);
  void EditColor(int entry);
  bool OnInitDialog() override;
  void OnOK() override {}  // Enter does nothing: the dialog has no OK
  CColorSwatch& Swatch(int i) { return m_Swatches[static_cast<std::size_t>(i)]; }

private:
  CColorPalette& m_Palette;
  std::array<CColorSwatch, CColorPalette::kCount> m_Swatches;
};

class CDlgColor : public fw::Dialog {
public:
  CDlgColor(const CColorPalette& palette, int index, fw::Wnd* parent = nullptr);
  int m_nColor;
  bool OnInitDialog() override;
  CColorCombo& Combo() { return m_Combo; }

private:
  const CColorPalette& m_Palette;
  CColorCombo m_Combo;
};
