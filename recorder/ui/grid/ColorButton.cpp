/*
 * Paints a push button in two given colours. DrawItem works in a fixed order of frame, fill,
 * caption and dots, since the later parts lie over the earlier ones, and it reads the colours and
 * the dots flag that the constructor or SetColors left. The named templates are shared constant
 * objects whose colours callers take over.
 */
#include "ColorButton.h"

#include "Dc.h"

CColorButton::CColorButton() = default;

CColorButton::CColorButton(fw::ColorRef background, fw::ColorRef text, bool dots)
    : m_crBackground(background), m_crText(text), m_bDots(dots) {}

void CColorButton::SetColors(fw::ColorRef background, fw::ColorRef text) {
  m_crBackground = background;
  m_crText = text;
  m_bDots = false;
}

void CColorButton::DrawItem(fw::DrawItemStruct* dis) {
  if (!dis || !dis->dc) return;
  fw::Dc& dc = *dis->dc;
  fw::Rect rc = dis->rcItem;
  const bool selected = (dis->itemState & fw::ODS_SELECTED) != 0;
  dc.DrawFrameControl(&rc, fw::DFC_BUTTON, fw::DFCS_BUTTONPUSH | (selected ? fw::DFCS_PUSHED : 0u));

  // The frame call gets rc by pointer, so the inner area is measured again from rcItem.
  rc = dis->rcItem;
  rc.left += 1;
  rc.top += 1;
  rc.right -= 2;
  rc.bottom -= 2;
  dc.FillRect(fw::Rect(1, 1, 1 + rc.Width(), 1 + rc.Height()), fw::Brush(m_crBackground));

  const std::string text = GetWindowText();
  if (!m_bDots) {
    // Two lines when the caption breaks after its first character.
    const bool twoLines = text.find_first_of("\r\n", 1) != std::string::npos;
    const int h = twoLines ? 24 : 12;
    // Centres the text block: in an item 33 high with its top at 0 the inner area runs from 1 to
    // 31, so one line starts at 10 and two lines start at 4.
    rc.top = rc.top + (rc.bottom - h - rc.top) / 2;
  }
  if (dis->itemState & fw::ODS_DISABLED) {
    // DSS_DISABLED gives the greyed look, so m_crText does not count here.
    dc.DrawState(rc.TopLeft(), rc.GetSize(), text, fw::DST_TEXT | fw::DSS_DISABLED);
  } else {
    const fw::ColorRef oldColor = dc.SetTextColor(m_crText);
    const int oldMode = dc.SetBkMode(fw::TRANSPARENT);
    const unsigned oldAlign = dc.SetTextAlign(fw::TA_LEFT | fw::TA_TOP);
    dc.DrawText(text, &rc, fw::DT_CENTER);
    dc.SetTextAlign(oldAlign);
    dc.SetBkMode(oldMode);
    dc.SetTextColor(oldColor);
  }
  if (m_bDots) {
    for (int dx : {5, 8, 11})
      for (int dy : {5, 6}) dc.SetPixel(rc.left + dx, rc.bottom - dy, fw::RGB(0, 0, 0));
  }
}

const CColorButton& CColorButton::LightGreen() {
  static const CColorButton b(fw::RGB(199, 241, 200), fw::RGB(0, 0, 0));
  return b;
}

const CColorButton& CColorButton::Red() {
  static const CColorButton b(fw::RGB(224, 128, 128), fw::RGB(255, 255, 255));
  return b;
}

const CColorButton& CColorButton::Blue() {
  static const CColorButton b(fw::RGB(166, 210, 225), fw::RGB(0, 0, 0));
  return b;
}

const CColorButton& CColorButton::Yellow(int i) {
  static const CColorButton b[3] = {{fw::RGB(255, 255, 179), fw::RGB(0, 0, 0)},
                                    {fw::RGB(255, 255, 179), fw::RGB(0, 0, 0)},
                                    {fw::RGB(255, 255, 179), fw::RGB(0, 0, 0)}};
  // An index out of range is clamped: -1 gives entry 0, 7 gives entry 2.
  return b[i < 0 ? 0 : (i > 2 ? 2 : i)];
}
