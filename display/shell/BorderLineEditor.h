// CBorderLineEditor: the small pop-up window that the FFT window opens exactly over one of
// its rows, in which the user shapes that row's border line on top of the spectrum: points
// are dragged with the left button, added (up to nine) and deleted (down to two) with the
// right one, and the close box in the top-right corner hands the line back to the owner
// (WM_USER+12). It is translucent where the window system can show that, and holds the
// mouse while it is open, so that the close box is the only way out.
#pragma once

#include <cstdint>
#include <string>

#include "BorderLine.h"
#include "Gdi.h"
#include "Wnd.h"

class CBorderLineEditor : public fw::Wnd {
public:
  static constexpr std::uint32_t WM_BORDERLINE_CLOSED = fw::WM_USER + 12;
  static constexpr int kMaxEditPoints = 9;  // added by the right button
  static constexpr int kCloseBox = 16;

  CBorderLineEditor();
  ~CBorderLineEditor() override;

  // The visible pop-up "BorderLine" over rect (screen coordinates), owned by owner, which
  // receives the close message.
  bool CreateOver(fw::Wnd* owner, const fw::Rect& screenRect);

  // Hz per pixel and Hz at pixel 0; value units per pixel downwards (negative) and the
  // value at pixel row 0. A scale of 0 maps every point to pixel 0.
  void SetScale(double xScale, double xOffset, double yScale, double yOffset);
  void SetBorderLine(const CBorderLine& line) { m_Line = line; }
  const CBorderLine& GetBorderLine() const { return m_Line; }
  void SetUnitText(const std::string& unit) { m_strUnit = unit; }
  const std::string& GetUnitText() const { return m_strUnit; }
  double GetXScale() const { return m_dXScale; }
  double GetYScale() const { return m_dYScale; }
  double GetYOffset() const { return m_dYOffset; }

  // The first point whose square of 8 pixels on every side holds (x, y); -1 when none.
  int HitTestPoint(int x, int y) const;
  // Ascending by x (equal x values keep their order).
  void SortPoints();
  fw::Point PointPixel(int i) const;
  int GetSelectedPoint() const { return m_nSelected; }
  // The top-right 16 x 16 square of the client area.
  fw::Rect GetCloseBox() const;
  // What the paint draws.
  void Draw(fw::Dc* dc);

protected:
  int OnCreate() override;
  void OnDestroy() override;
  void OnShowWindow(bool show) override;
  void OnPaint() override;
  bool OnEraseBkgnd(fw::Dc* dc) override;
  void OnLButtonDown(unsigned flags, fw::Point pt) override;
  void OnMouseMove(unsigned flags, fw::Point pt) override;
  void OnLButtonUp(unsigned flags, fw::Point pt) override;
  void OnRButtonUp(unsigned flags, fw::Point pt) override;

private:
  fw::Wnd* m_pOwner = nullptr;
  double m_dXScale = 1.0;
  double m_dXOffset = 0.0;
  double m_dYScale = -1.0;
  double m_dYOffset = 0.0;
  fw::Font m_Font;
  CBorderLine m_Line;
  int m_nSelected = -1;
  std::string m_strUnit;
};
