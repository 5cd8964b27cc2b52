// CColorCombo: an owner-drawn drop-down list of palette entries. Each item is filled
// with its palette colour and shows its index, in white on dark colours and in black on
// light ones; the closed box without a selection shows the preset colour index.
//
// Use: a template combo with the "droplist ownerdraw" flags, made this object's window
// with SubclassDlgItem (or DDX_Control); SetPalette, then one AddString per entry.
#pragma once

#include "ColorPalette.h"
#include "ComboBox.h"

class CColorCombo : public fw::ComboBox {
public:
  static constexpr int kItemWidth = 80;
  static constexpr int kItemHeight = 10;

  void SetPalette(const CColorPalette* palette) { m_pPalette = palette; }
  const CColorPalette* GetPalette() const { return m_pPalette; }
  // The colour shown in the closed box while no item is selected.
  void SetColorIndex(int index);
  int GetColorIndex() const { return m_nColorIndex; }

  void DrawItem(fw::DrawItemStruct* dis) override;
  void MeasureItem(fw::MeasureItemStruct* mis) override;

  // The colour an item's number is written in on a fill of colour c.
  static fw::ColorRef TextColorOn(fw::ColorRef c);

private:
  int m_nColorIndex = 0;
  const CColorPalette* m_pPalette = nullptr;
};
