// Drawing objects: pens, brushes, fonts and bitmaps. They are small values; selecting one
// into a Dc copies it, and SelectObject gives back the one that was selected before.
#pragma once

#include <QFont>
#include <QImage>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Color.h"
#include "Geometry.h"

class QPaintDevice;
class QPainter;
class QWidget;

namespace fw {

class Dc;

// Pen styles.
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;
constexpr int PS_INSIDEFRAME = 6;

class Pen {
public:
  Pen() = default;  // black, solid, one pixel
  Pen(int style, int width, ColorRef color) { CreatePen(style, width, color); }
  // Styles other than solid and null draw solid when wider than one pixel.
  bool CreatePen(int style, int width, ColorRef color);
  int Style() const { return style_; }
  int Width() const { return width_; }
  ColorRef Color() const { return color_; }
  bool operator==(const Pen&) const = default;

private:
  int style_ = PS_SOLID;
  int width_ = 1;
  ColorRef color_ = RGB(0, 0, 0);
};

class Brush {
public:
  Brush() = default;  // white, solid
  explicit Brush(ColorRef color) { CreateSolidBrush(color); }
  bool CreateSolidBrush(ColorRef color);
  bool CreateSysColorBrush(int index) { return CreateSolidBrush(GetSysColor(index)); }
  static Brush Null();  // paints nothing (the hollow brush)
  bool IsNull() const { return null_; }
  ColorRef Color() const { return color_; }
  bool operator==(const Brush&) const = default;

private:
  ColorRef color_ = RGB(255, 255, 255);
  bool null_ = false;
};

// The full font description the system stores ("Font:" blocks keep every field).
struct LogFont {
  int lfHeight = 0;      // < 0: character height in pixels, > 0: cell height, 0: default
  int lfWidth = 0;       // average character width, 0: from the height
  int lfEscapement = 0;  // tenths of a degree, counter-clockwise
  int lfOrientation = 0;
  int lfWeight = 0;  // 0 default, 400 normal, 700 bold, up to 1000
  std::uint8_t lfItalic = 0;
  std::uint8_t lfUnderline = 0;
  std::uint8_t lfStrikeOut = 0;
  std::uint8_t lfCharSet = 0;
  std::uint8_t lfOutPrecision = 0;
  std::uint8_t lfClipPrecision = 0;
  std::uint8_t lfQuality = 0;
  std::uint8_t lfPitchAndFamily = 0;
  char lfFaceName[32] = {};  // cp1252, NUL-terminated
  bool operator==(const LogFont&) const = default;
};

constexpr int FW_NORMAL = 400;
constexpr int FW_BOLD = 700;

class Font {
public:
  Font();  // the default GUI font (8 points "MS Shell Dlg" on a 96 dpi screen)
  bool CreateFontIndirect(const LogFont& lf);
  bool CreateFont(int height, int width, int escapement, int orientation, int weight,
                  std::uint8_t italic, std::uint8_t underline, std::uint8_t strikeOut,
                  std::uint8_t charSet, std::uint8_t outPrecision, std::uint8_t clipPrecision,
                  std::uint8_t quality, std::uint8_t pitchAndFamily, const std::string& face);
  // Size in tenths of a point, for a device of dc's vertical resolution (screen: 96 dpi).
  bool CreatePointFont(int pointSize10, const std::string& face, Dc* dc = nullptr);
  bool GetLogFont(LogFont* lf) const {
    *lf = lf_;
    return true;
  }
  const LogFont& GetLogFont() const { return lf_; }
  // The Qt font of this description (height as device pixels; no escapement).
  QFont ToQFont() const;
  bool operator==(const Font& o) const { return lf_ == o.lf_; }

private:
  LogFont lf_;
};

// The description of a Qt font (height as character pixels).
Font FontFromQFont(const QFont& font);

// The Qt face that stands for a Windows face name ("MS Shell Dlg" and friends are Arial,
// which fontconfig gives as its metric-compatible font).
QString QtFaceName(const std::string& windowsFace);

namespace detail {

// A drawing surface: an image (window backing, memory bitmap) or an outside device
// (printer), with the one QPainter that every Dc on it shares.
struct Surface {
  QImage image;
  QPaintDevice* device = nullptr;  // outside device; null: the image
  QPainter* painter = nullptr;
  int users = 0;
  const void* stateOwner = nullptr;          // the Dc whose state the painter holds
  std::function<void(Surface&)> onReleased;  // the window shows what was drawn
  QSize pendingSize;                         // resize asked for while painting
  QRgb pendingFill = 0xFFFFFFFF;
  bool isWindow = false;
  // The parts of the image drawn on since they were last taken: a few rectangles, so
  // that a window shows and a diagram copies only what changed.
  std::vector<QRect> damage;
  static constexpr std::size_t kDamageRects = 4;

  ~Surface();
  QPaintDevice* Device() { return device ? device : static_cast<QPaintDevice*>(&image); }
  bool Acquire();
  void Release();
  void Resize(const QSize& size, QRgb fill);
  void AddDamage(const QRect& rect);
  void DamageAll() { AddDamage(image.rect()); }
  std::vector<QRect> TakeDamage();
};

}  // namespace detail

// A device-dependent bitmap: a 32-bit image that memory contexts draw into.
class Bitmap {
public:
  Bitmap() = default;
  bool CreateCompatibleBitmap(Dc* dc, int width, int height);
  bool CreateBitmap(int width, int height);  // black
  // From the program's resources; false when there is no such bitmap.
  bool LoadBitmap(int resourceId);
  bool FromImage(const QImage& image);
  void DeleteObject() { surface_.reset(); }
  bool IsNull() const { return !surface_; }
  Size GetSize() const;
  // The pixels (a copy shares the data until either side changes).
  QImage GetImage() const;
  // The rectangles drawn on since the last call (a few, possibly overlapping), and none
  // from then on until the bitmap is drawn on again. A new bitmap is changed all over.
  std::vector<Rect> TakeChangedRects();
  bool operator==(const Bitmap& o) const { return surface_ == o.surface_; }

private:
  friend class Dc;
  std::shared_ptr<detail::Surface> surface_;
};

}  // namespace fw
