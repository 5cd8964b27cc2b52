// CColorButton: the coloured push button of the recorder's dialogs, drawn by its owner
// code: a push-button frame filled with a background colour, the caption in a text
// colour (centred, one or two lines), or three dots in the lower left corner instead of
// the centred caption.
//
// Use: a template button with the "ownerdraw" flag, made this object's window with
// SubclassDlgItem (or DDX_Control), colours given to the constructor or SetColors.
#pragma once

#include "Button.h"

class CColorButton : public fw::Button {
public:
  // The text colour of buttons made without colours (red 0x56, green 0x34, blue 0x12).
  static constexpr fw::ColorRef kDefaultTextColor = 0x123456;

  CColorButton();
  CColorButton(fw::ColorRef background, fw::ColorRef text, bool dots = false);

  // Sets both colours and clears the dots flag.
  void SetColors(fw::ColorRef background, fw::ColorRef text);
  fw::ColorRef GetBackgroundColor() const { return m_crBackground; }
  fw::ColorRef GetTextColor() const { return m_crText; }
  bool HasDots() const { return m_bDots; }

  void DrawItem(fw::DrawItemStruct* dis) override;

  // The colour templates the dialogs copy.
  static const CColorButton& LightGreen();   // RGB(199,241,200), black text
  static const CColorButton& Red();          // RGB(224,128,128), white text
  static const CColorButton& Blue();         // RGB(166,210,225), black text
  static const CColorButton& Yellow(int i);  // RGB(255,255,179), black text; i = 0..2

private:
  fw::ColorRef m_crBackground = fw::RGB(255, 255, 255);
  fw::ColorRef m_crText = kDefaultTextColor;
  bool m_bDots = false;
};
