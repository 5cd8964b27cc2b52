// CColorSwatch: an owner-drawn button that shows a colour, or a line sample (a one-pixel
// line of the colour across the middle of a background).
//
// Use: a template button with the "ownerdraw" flag, made this object's window with
// SubclassDlgItem (or DDX_Control).
#pragma once

#include "Button.h"

class CColorSwatch : public fw::Button {
public:
  // A plain swatch of the colour; repaints at once.
  void SetColor(fw::ColorRef color);
  // A line of colour across background; repaints at once.
  void SetLineSample(fw::ColorRef color, fw::ColorRef background);

  fw::ColorRef GetColor() const { return m_crColor; }
  fw::ColorRef GetBackground() const { return m_crBackground; }
  bool IsLineSample() const { return m_bLineSample; }

  void DrawItem(fw::DrawItemStruct* dis) override;

private:
  void Repaint();
  fw::ColorRef m_crColor = 0;
  fw::ColorRef m_crBackground = fw::RGB(255, 255, 255);
  bool m_bLineSample = false;
};
