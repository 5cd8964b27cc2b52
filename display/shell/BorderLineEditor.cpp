/*
 * Shows a border line as circles joined by lines in a popup window, where the mouse moves, adds
 * and removes points. SetScale supplies a factor and an offset per axis: drawing and hit testing
 * turn values into pixels through PixelOf, and the mouse handlers apply the inverse, pixel * scale
 * + offset. A left press selects a point, mouse moves change it in place, and the release sorts
 * the line and ends the selection. The mouse capture is taken on creation and given up on
 * destruction. Releasing the left button in the close box only notifies the owner; the window does
 * not destroy itself.
 */
#include "BorderLineEditor.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "Cursor.h"
#include "Dc.h"
#include "TextUtil.h"

namespace {

int PixelOf(double value, double offset, double scale) {
  if (scale == 0.0 || !std::isfinite(scale)) return 0;
  // The scale is value units per pixel: value 100 with offset 20 and scale 2 gives pixel 40. The
  // clamp keeps far-off points within the range of int, where the cast is defined.
  const double p = (value - offset) / scale;
  return std::isfinite(p) ? static_cast<int>(std::clamp(p, -1.0e6, 1.0e6)) : 0;
}

}  // namespace

CBorderLineEditor::CBorderLineEditor() = default;

CBorderLineEditor::~CBorderLineEditor() { DestroyQuietly(); }

bool CBorderLineEditor::CreateOver(fw::Wnd* owner, const fw::Rect& screenRect) {
  m_pOwner = owner;
  return Create(owner, screenRect, fw::WS_POPUP | fw::WS_BORDER | fw::WS_VISIBLE, 0, {},
                "BorderLine");
}

int CBorderLineEditor::OnCreate() {
  fw::LogFont lf;
  lf.lfHeight = 15;
  lf.lfWeight = fw::FW_NORMAL;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Arial");
  m_Font.CreateFontIndirect(lf);
  SetBackgroundColor(fw::RGB(255, 200, 200));
  SetCapture();
  return 0;
}

void CBorderLineEditor::OnShowWindow(bool show) {
  // The grab needs a window on the screen: taken again once it is shown.
  if (show && GetCapture() == this) SetCapture();
}

void CBorderLineEditor::OnDestroy() {
  // Released only if this window still holds the capture, so that another window's grab is left
  // alone.
  if (GetCapture() == this) ReleaseCapture();
  fw::Wnd::OnDestroy();
}

void CBorderLineEditor::SetScale(double xScale, double xOffset, double yScale, double yOffset) {
  m_dXScale = xScale;
  m_dXOffset = xOffset;
  m_dYScale = yScale;
  m_dYOffset = yOffset;
  if (IsCreated()) Invalidate();
}

fw::Point CBorderLineEditor::PointPixel(int i) const {
  if (i < 0 || i >= m_Line.count) return {};
  return {PixelOf(m_Line.x[i], m_dXOffset, m_dXScale), PixelOf(m_Line.y[i], m_dYOffset, m_dYScale)};
}

int CBorderLineEditor::HitTestPoint(int x, int y) const {
  for (int i = 0; i < m_Line.count; ++i) {
    const fw::Point p = PointPixel(i);
    // The box matches the circle that Draw paints, 8 pixels to each side. Where circles overlap,
    // the point with the lower index wins.
    if (fw::Rect(p.x - 8, p.y - 8, p.x + 8, p.y + 8).PtInRect({x, y})) return i;
  }
  return -1;
}

void CBorderLineEditor::SortPoints() {
  // An exchange sort is enough for so few points; x and y are swapped together so that each pair
  // stays intact.
  for (int i = 0; i < m_Line.count; ++i)
    for (int j = i + 1; j < m_Line.count; ++j)
      if (m_Line.x[j] < m_Line.x[i]) {
        std::swap(m_Line.x[i], m_Line.x[j]);
        std::swap(m_Line.y[i], m_Line.y[j]);
      }
}

fw::Rect CBorderLineEditor::GetCloseBox() const {
  fw::Rect r = GetClientRect();
  r.left = r.right - kCloseBox;
  r.bottom = r.top + kCloseBox;
  return r;
}

bool CBorderLineEditor::OnEraseBkgnd(fw::Dc* dc) {
  dc->FillSolidRect(GetClientRect(), fw::RGB(255, 200, 200));
  return true;
}

void CBorderLineEditor::OnPaint() {
  fw::PaintDc dc(this);
  Draw(&dc);
}

void CBorderLineEditor::Draw(fw::Dc* dc) {
  const fw::Rect client = GetClientRect();
  const fw::Pen oldPen = dc->SelectObject(fw::Pen(fw::PS_SOLID, 1, fw::RGB(255, 0, 0)));
  fw::Point previous;
  // Lines join the points in array order, so a point dragged past its neighbour makes the line
  // double back until the release sorts it.
  for (int i = 0; i < m_Line.count; ++i) {
    const fw::Point p = PointPixel(i);
    dc->Ellipse(p.x - 8, p.y - 8, p.x + 8, p.y + 8);
    if (i > 0) {
      dc->MoveTo(previous);
      dc->LineTo(p);
    }
    previous = p;
  }
  dc->SelectObject(oldPen);
  const fw::Rect box = GetCloseBox();
  const fw::Brush oldBrush = dc->SelectObject(fw::Brush::Null());
  dc->Rectangle(box);
  dc->SelectObject(oldBrush);
  dc->MoveTo(box.left, box.top);
  dc->LineTo(box.right, box.bottom);
  dc->MoveTo(box.right, box.top);
  dc->LineTo(box.left, box.bottom);

  const fw::Font oldFont = dc->SelectObject(m_Font);
  const int oldMode = dc->SetBkMode(fw::TRANSPARENT);
  const unsigned oldAlign = dc->SetTextAlign(fw::TA_LEFT | fw::TA_TOP);
  const int x0 = client.right - 160;
  if (m_Line.count > 0) {
    dc->TextOut(x0, client.top + 15, "Hz");
    dc->TextOut(x0 + 80, client.top + 15, m_strUnit);
  }
  for (int i = 0; i < m_Line.count; ++i) {
    // Rows are 15 pixels apart below the heading: the third point (i = 2) stands 60 pixels below
    // the top.
    const int y = client.top + 30 + 15 * i;
    dc->TextOut(x0, y, FormatC("%.6g", static_cast<double>(m_Line.x[i])));
    dc->TextOut(x0 + 80, y, FormatC("%.6g", static_cast<double>(m_Line.y[i])));
  }
  dc->SetTextAlign(oldAlign);
  dc->SetBkMode(oldMode);
  dc->SelectObject(oldFont);
}

void CBorderLineEditor::OnLButtonDown(unsigned, fw::Point pt) {
  m_nSelected = HitTestPoint(pt.x, pt.y);
}

void CBorderLineEditor::OnMouseMove(unsigned, fw::Point pt) {
  fw::SetCursor(fw::LoadCursor(HitTestPoint(pt.x, pt.y) >= 0 ? fw::IDC_SIZEALL : fw::IDC_ARROW));
  if (m_nSelected < 0 || m_nSelected >= m_Line.count) return;
  // Past the neighbours and outside the window too: the release puts them in order.
  m_Line.x[m_nSelected] = static_cast<float>(pt.x * m_dXScale + m_dXOffset);
  m_Line.y[m_nSelected] = static_cast<float>(pt.y * m_dYScale + m_dYOffset);
  Invalidate();
}

void CBorderLineEditor::OnLButtonUp(unsigned, fw::Point pt) {
  if (m_nSelected >= 0) {
    // Sorting waits for the release because m_nSelected is an index: reordering during the drag
    // could leave it on a different point.
    SortPoints();
    m_nSelected = -1;
    Invalidate();
  }
  // The message is posted, not sent, so this handler can finish before the owner reacts to it.
  if (GetCloseBox().PtInRect(pt) && m_pOwner && m_pOwner->IsCreated())
    m_pOwner->PostMessage(WM_BORDERLINE_CLOSED, 0, 0);
}

void CBorderLineEditor::OnRButtonUp(unsigned, fw::Point pt) {
  const int hit = HitTestPoint(pt.x, pt.y);
  if (hit < 0) {
    // With the capture held, clicks outside the window arrive here too; they must not add a point.
    if (!GetClientRect().PtInRect(pt)) return;
    if (m_Line.count < kMaxEditPoints)
      m_Line.Add(static_cast<float>(pt.x * m_dXScale + m_dXOffset),
                 static_cast<float>(pt.y * m_dYScale + m_dYOffset));
    // Add appends at the end, so the new point has to be sorted into its place by x.
    SortPoints();
  } else if (m_Line.count >= 3) {
    // Closes the gap by moving the later points down one place. Removal needs at least three
    // points, so two always remain.
    for (int i = hit; i + 1 < m_Line.count; ++i) {
      m_Line.x[i] = m_Line.x[i + 1];
      m_Line.y[i] = m_Line.y[i + 1];
    }
    --m_Line.count;
  }
  Invalidate();
}
