// The drawing context: the drawing the system's code does, with the pixel rules it relies
// on, over QPainter on window backing images, memory bitmaps and printers.
//
// Pixel rules (MM_TEXT): LineTo and Polyline leave out their end point; Rectangle,
// Ellipse and FillRect cover left..right-1 and top..bottom-1; with the null pen,
// Rectangle fills one pixel less in each direction. XOR and not-XOR pens undo themselves
// when the same figure is drawn twice.
#pragma once

#include <QImage>
#include <memory>
#include <string>
#include <vector>

#include "Gdi.h"

class QPainter;
class QPaintDevice;

namespace fw {

class Wnd;

// Background modes.
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

// Text alignment of TextOut.
constexpr unsigned TA_NOUPDATECP = 0;
constexpr unsigned TA_UPDATECP = 1;
constexpr unsigned TA_LEFT = 0;
constexpr unsigned TA_RIGHT = 2;
constexpr unsigned TA_CENTER = 6;
constexpr unsigned TA_TOP = 0;
constexpr unsigned TA_BOTTOM = 8;
constexpr unsigned TA_BASELINE = 24;

// DrawText formats.
constexpr unsigned DT_TOP = 0x0000;
constexpr unsigned DT_LEFT = 0x0000;
constexpr unsigned DT_CENTER = 0x0001;
constexpr unsigned DT_RIGHT = 0x0002;
constexpr unsigned DT_VCENTER = 0x0004;
constexpr unsigned DT_BOTTOM = 0x0008;
constexpr unsigned DT_WORDBREAK = 0x0010;
constexpr unsigned DT_SINGLELINE = 0x0020;
constexpr unsigned DT_EXPANDTABS = 0x0040;
constexpr unsigned DT_NOCLIP = 0x0100;
constexpr unsigned DT_CALCRECT = 0x0400;
constexpr unsigned DT_NOPREFIX = 0x0800;
constexpr unsigned DT_END_ELLIPSIS = 0x8000;

// Pen raster operations.
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_NOTXORPEN = 10;
constexpr int R2_COPYPEN = 13;

// Bit-block raster operations.
constexpr unsigned SRCCOPY = 0x00CC0020;
constexpr unsigned SRCPAINT = 0x00EE0086;
constexpr unsigned SRCAND = 0x008800C6;
constexpr unsigned SRCINVERT = 0x00660046;
constexpr unsigned NOTSRCCOPY = 0x00330008;
constexpr unsigned DSTINVERT = 0x00550009;
constexpr unsigned PATCOPY = 0x00F00021;
constexpr unsigned BLACKNESS = 0x00000042;
constexpr unsigned WHITENESS = 0x00FF0062;

// Stretch modes.
constexpr int BLACKONWHITE = 1;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;

// Polygon fill modes.
constexpr int ALTERNATE = 1;
constexpr int WINDING = 2;

// Mapping modes.
constexpr int MM_TEXT = 1;
constexpr int MM_LOMETRIC = 2;  // 0.1 mm, y upwards
constexpr int MM_ISOTROPIC = 7;
constexpr int MM_ANISOTROPIC = 8;

// Stock objects.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int DEFAULT_GUI_FONT = 17;

// Device capabilities.
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
constexpr int PHYSICALWIDTH = 110;
constexpr int PHYSICALHEIGHT = 111;
constexpr int PHYSICALOFFSETX = 112;
constexpr int PHYSICALOFFSETY = 113;

// DrawFrameControl and DrawState.
constexpr unsigned DFC_BUTTON = 4;
constexpr unsigned DFCS_BUTTONPUSH = 0x0010;
constexpr unsigned DFCS_PUSHED = 0x0200;
constexpr unsigned DFCS_INACTIVE = 0x0100;
constexpr unsigned DST_TEXT = 0x0001;
constexpr unsigned DSS_DISABLED = 0x0020;

// Device-independent bitmaps as they are stored (".bmp" after its file header).
constexpr unsigned DIB_RGB_COLORS = 0;
constexpr std::uint32_t BI_RGB = 0;

#pragma pack(push, 1)
struct BitmapInfoHeader {
  std::uint32_t biSize = 40;
  std::int32_t biWidth = 0;
  std::int32_t biHeight = 0;  // > 0: rows bottom-up; < 0: top-down
  std::uint16_t biPlanes = 1;
  std::uint16_t biBitCount = 24;
  std::uint32_t biCompression = BI_RGB;
  std::uint32_t biSizeImage = 0;
  std::int32_t biXPelsPerMeter = 0;
  std::int32_t biYPelsPerMeter = 0;
  std::uint32_t biClrUsed = 0;
  std::uint32_t biClrImportant = 0;
};
struct RgbQuad {
  std::uint8_t rgbBlue = 0;
  std::uint8_t rgbGreen = 0;
  std::uint8_t rgbRed = 0;
  std::uint8_t rgbReserved = 0;
};
#pragma pack(pop)
static_assert(sizeof(BitmapInfoHeader) == 40);

// The picture of a device-independent bitmap: uncompressed 1, 4, 8, 16, 24 or 32 bits per
// pixel, rows padded to 4 bytes. A null image (and the reason) when the header or the
// sizes do not fit the data.
QImage DibToImage(const BitmapInfoHeader& header, const RgbQuad* colors, int colorCount,
                  const void* bits, std::size_t bitsSize, std::string* reason = nullptr);

struct TextMetric {
  int tmHeight = 0;
  int tmAscent = 0;
  int tmDescent = 0;
  int tmInternalLeading = 0;
  int tmExternalLeading = 0;
  int tmAveCharWidth = 0;
  int tmMaxCharWidth = 0;
  int tmWeight = 0;
  std::uint8_t tmItalic = 0;
};

class Dc {
public:
  // A context without a device: CreateCompatibleDC, then SelectObject(bitmap).
  Dc();
  // Draws on an outside device (a printer page, a picture); the device must outlive it.
  explicit Dc(QPaintDevice* device);
  // Draws into a bitmap (as a memory context with the bitmap selected).
  explicit Dc(Bitmap& bitmap);
  virtual ~Dc();
  Dc(const Dc&) = delete;
  Dc& operator=(const Dc&) = delete;

  // A memory context like other (same resolution); draws once a bitmap is selected.
  bool CreateCompatibleDC(Dc* other);
  bool DeleteDC();
  bool IsValid() const { return static_cast<bool>(surface_); }

  // Selection: each gives back what was selected before.
  Pen SelectObject(const Pen& pen);
  Brush SelectObject(const Brush& brush);
  Font SelectObject(const Font& font);
  Bitmap SelectObject(const Bitmap& bitmap);
  void SelectStockObject(int index);
  const Pen& GetCurrentPen() const { return pen_; }
  const Brush& GetCurrentBrush() const { return brush_; }
  const Font& GetCurrentFont() const { return font_; }

  ColorRef SetTextColor(ColorRef c);
  ColorRef GetTextColor() const { return textColor_; }
  ColorRef SetBkColor(ColorRef c);
  ColorRef GetBkColor() const { return bkColor_; }
  int SetBkMode(int mode);
  int GetBkMode() const { return bkMode_; }
  unsigned SetTextAlign(unsigned align);
  unsigned GetTextAlign() const { return textAlign_; }
  int SetROP2(int rop);
  int GetROP2() const { return rop2_; }
  int SetStretchBltMode(int mode);
  int GetStretchBltMode() const { return stretchMode_; }
  int SetPolyFillMode(int mode);

  // Saves the whole state (objects, colours, modes, mapping, clipping); RestoreDC(-1)
  // returns to the last one saved.
  int SaveDC();
  bool RestoreDC(int saved);

  // Mapping: logical = window, device = viewport.
  int SetMapMode(int mode);
  int GetMapMode() const { return mapMode_; }
  Point SetViewportOrg(int x, int y);
  Point SetViewportOrg(Point p) { return SetViewportOrg(p.x, p.y); }
  Point OffsetViewportOrg(int dx, int dy);
  Point GetViewportOrg() const { return vpOrg_; }
  Point SetWindowOrg(int x, int y);
  Point SetWindowOrg(Point p) { return SetWindowOrg(p.x, p.y); }
  Point GetWindowOrg() const { return winOrg_; }
  Size SetViewportExt(int cx, int cy);
  Size SetWindowExt(int cx, int cy);
  void LPtoDP(Point* points, int count = 1) const;
  void LPtoDP(Rect* rect) const;
  void DPtoLP(Point* points, int count = 1) const;
  void DPtoLP(Rect* rect) const;

  // Clipping (regions of rectangles; SelectClipRgn takes device coordinates, the others
  // logical ones). SelectClipRgn(nullptr) removes the clipping.
  int SelectClipRgn(const Rect* deviceRect);
  int IntersectClipRect(int l, int t, int r, int b);
  int IntersectClipRect(const Rect& r) {
    return IntersectClipRect(r.left, r.top, r.right, r.bottom);
  }
  int ExcludeClipRect(int l, int t, int r, int b);
  int ExcludeClipRect(const Rect& r) { return ExcludeClipRect(r.left, r.top, r.right, r.bottom); }
  int GetClipBox(Rect* rect) const;
  bool PtVisible(int x, int y) const;

  // Lines.
  Point MoveTo(int x, int y);
  Point MoveTo(Point p) { return MoveTo(p.x, p.y); }
  bool LineTo(int x, int y);
  bool LineTo(Point p) { return LineTo(p.x, p.y); }
  Point GetCurrentPosition() const { return cur_; }
  bool Polyline(const Point* points, int count);
  bool Polyline(const std::vector<Point>& points) {
    return Polyline(points.data(), static_cast<int>(points.size()));
  }

  // Figures: outline with the pen, inside with the brush.
  bool Rectangle(int l, int t, int r, int b);
  bool Rectangle(const Rect& r) { return Rectangle(r.left, r.top, r.right, r.bottom); }
  bool Ellipse(int l, int t, int r, int b);
  bool Ellipse(const Rect& r) { return Ellipse(r.left, r.top, r.right, r.bottom); }
  bool Polygon(const Point* points, int count);
  bool Polygon(const std::vector<Point>& points) {
    return Polygon(points.data(), static_cast<int>(points.size()));
  }
  // Fills without outline; the pen raster operation does not apply.
  void FillRect(const Rect& r, const Brush& brush);
  void FillSolidRect(const Rect& r, ColorRef color);
  void FillSolidRect(int x, int y, int cx, int cy, ColorRef color) {
    FillSolidRect(Rect(x, y, x + cx, y + cy), color);
  }
  void Draw3dRect(const Rect& r, ColorRef topLeft, ColorRef bottomRight);
  ColorRef SetPixel(int x, int y, ColorRef color);
  ColorRef SetPixel(Point p, ColorRef color) { return SetPixel(p.x, p.y, color); }
  // The colour at a point of an image surface; 0xFFFFFFFF outside it or on a printer.
  ColorRef GetPixel(int x, int y) const;

  // Text (cp1252) with the font, text colour, background mode and colour.
  bool TextOut(int x, int y, const std::string& text);
  // Returns the height of the text; with DT_CALCRECT it only measures and sets rect.
  int DrawText(const std::string& text, Rect* rect, unsigned format);
  Size GetTextExtent(const std::string& text) const;
  bool GetTextMetrics(TextMetric* tm) const;

  // Bit-block transfers from another context (a memory context usually).
  bool BitBlt(int x, int y, int cx, int cy, Dc* src, int xSrc, int ySrc, unsigned rop);
  bool StretchBlt(int x, int y, int cx, int cy, Dc* src, int xSrc, int ySrc, int cxSrc, int cySrc,
                  unsigned rop);
  // Draws (part of) a device-independent bitmap stretched into a rectangle; returns the
  // number of rows drawn, 0 when the bitmap data is unusable.
  int StretchDIBits(int x, int y, int cx, int cy, int xSrc, int ySrc, int cxSrc, int cySrc,
                    const void* bits, std::size_t bitsSize, const BitmapInfoHeader* header,
                    const RgbQuad* colors, int colorCount, unsigned usage, unsigned rop);
  // Draws a picture stretched into a logical rectangle (stretch mode as for StretchBlt).
  bool DrawImage(const Rect& dest, const QImage& image);

  // Moves the pixels of scroll (device coordinates of this surface) by dx, dy, within
  // clip when given; update gets the uncovered part (its bounding rectangle).
  bool ScrollDC(int dx, int dy, const Rect* scroll, const Rect* clip, Rect* update = nullptr);

  // A push-button face and frame, raised or pushed (DFC_BUTTON, DFCS_BUTTONPUSH [| DFCS_PUSHED]).
  bool DrawFrameControl(Rect* rect, unsigned type, unsigned state);
  // Text with the disabled look (DST_TEXT | DSS_DISABLED) at the top left of the area.
  bool DrawState(Point pt, Size size, const std::string& text, unsigned flags);

  virtual int GetDeviceCaps(int index) const;
  // For printers: physical page and printable offset in device pixels.
  void SetPhysicalPage(Size page, Point offset);

  // The painter of the surface, set up for this context's state (nullptr without device).
  QPainter* Painter();
  // The image of an image surface (windows, bitmaps); nullptr for outside devices.
  QImage* SurfaceImage() const;

protected:
  // For the window contexts of Wnd.
  void AttachSurface(const std::shared_ptr<detail::Surface>& surface);
  void SetDeviceClip(const QRegion& region, bool on);
  // Printers: the resolution fonts and metric mapping modes use.
  void SetResolution(int dpiX, int dpiY) {
    dpiX_ = dpiX;
    dpiY_ = dpiY;
  }
  // Printers: ends the drawing on the device (the painter goes).
  void DetachSurface();
  Wnd* window_ = nullptr;

private:
  struct State;
  enum class Use { Line, Fill, Text, Blit, Pixel };
  bool Prepare(Use use);
  void Dirty() { dirty_ = true; }
  QTransform Transform() const;
  double FontScaleY() const;
  QFont CurrentQFont() const;
  void DrawTextLine(QPainter* p, const QString& line, int x, int baseline, const QFontMetrics& fm);
  bool OwnLines() const;
  void RasterLines(const Point* points, int count);
  // Marks a part of an image surface as drawn on: a logical rectangle widened by margin
  // pixels, or the whole image.
  void Damage(const QRect& logical, int margin = 0);
  void DamageAll();
  int PenMargin() const { return pen_.Width() > 1 ? pen_.Width() / 2 + 1 : 0; }
  void DamagePoints(const Point* points, int count);
  // SRCCOPY of device rectangle dest from src's pixels at srcTopLeft, row by row, when
  // both are images of the same pixel format and nothing but the clipping applies.
  bool CopyPixels(const QRect& dest, const QImage& src, QPoint srcTopLeft);
  // Sets the pixels of a logical rectangle to an opaque colour straight in the image when
  // nothing but a translation and a clipping that holds it all apply (no painter set-up
  // for the one-pixel lines a trace is made of); false when the painter must do it.
  bool FillPixels(const QRect& logical, ColorRef color);

  std::shared_ptr<detail::Surface> surface_;
  Bitmap selectedBitmap_;
  bool memory_ = false;
  Pen pen_;
  Brush brush_;
  Font font_;
  ColorRef textColor_ = RGB(0, 0, 0);
  ColorRef bkColor_ = RGB(255, 255, 255);
  int bkMode_ = OPAQUE;
  unsigned textAlign_ = TA_LEFT | TA_TOP;
  int rop2_ = R2_COPYPEN;
  int stretchMode_ = BLACKONWHITE;
  int polyFillMode_ = ALTERNATE;
  int mapMode_ = MM_TEXT;
  Point vpOrg_, winOrg_;
  Size vpExt_{1, 1}, winExt_{1, 1};
  Point cur_;
  bool clipOn_ = false;
  QRegion clip_;  // device coordinates
  Size physPage_;
  Point physOffset_;
  int dpiY_ = 96;
  int dpiX_ = 96;
  bool dirty_ = true;
  std::vector<std::unique_ptr<State>> saved_;
  // Building a Qt font costs; the last one is kept.
  mutable bool fontCached_ = false;
  mutable LogFont cachedLogFont_;
  mutable QFont cachedFont_;
};

// Draws on a window outside the paint cycle: into the window's backing image, which the
// window shows as soon as the context ends (and the event loop runs).
class ClientDc : public Dc {
public:
  explicit ClientDc(Wnd* wnd);
  ~ClientDc() override;
};

// The context of a paint (inside OnPaint): clipped to the part that needs painting; its
// creation erases the background when the invalidation asked for it.
class PaintDc : public Dc {
public:
  explicit PaintDc(Wnd* wnd);
  ~PaintDc() override;
  // The bounding rectangle of the part to paint.
  const Rect& PaintRect() const { return rcPaint_; }
  bool EraseAsked() const { return erase_; }

private:
  Rect rcPaint_;
  bool erase_ = false;
};

}  // namespace fw
