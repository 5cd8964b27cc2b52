/*
 * Puts pens, brushes, fonts and bitmaps on top of Qt. Pens, brushes and fonts only keep checked
 * values, and a font becomes a QFont on request. A bitmap holds a shared surface, which counts its
 * users between Acquire and Release and gives them one common painter. The surface puts off a
 * resize while it is in use and gathers changed rectangles, which are handed out once and then
 * forgotten.
 */
#include "Gdi.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstring>

#include "Dc.h"
#include "QtText.h"
#include "Resources.h"

namespace fw {

bool Pen::CreatePen(int style, int width, ColorRef color) {
  if (style < PS_SOLID || style > PS_INSIDEFRAME) style = PS_SOLID;
  if (width < 0) width = 0;
  // Only one-pixel pens are dashed or dotted.
  if (width > 1 && style != PS_NULL && style != PS_INSIDEFRAME) style = PS_SOLID;
  style_ = style;
  width_ = width;
  color_ = color & 0x00FFFFFFu;
  return true;
}

bool Brush::CreateSolidBrush(ColorRef color) {
  color_ = color & 0x00FFFFFFu;
  null_ = false;
  return true;
}

Brush Brush::Null() {
  Brush b;
  b.null_ = true;
  return b;
}

QString QtFaceName(const std::string& face) {
  static const char* const kArial[] = {
      "",       "MS Shell Dlg", "MS Shell Dlg 2", "MS Sans Serif", "Microsoft Sans Serif",
      "System", "Tahoma",       "Segoe UI",       "Helv",          "MS Dialog"};
  // Case is ignored in the comparison; a name matched by none of these tests goes to Qt as it is.
  for (const char* a : kArial)
    if (EqualNoCase(face, a)) return QStringLiteral("Arial");
  if (EqualNoCase(face, "Courier") || EqualNoCase(face, "Fixedsys"))
    return QStringLiteral("Courier New");
  if (EqualNoCase(face, "Times")) return QStringLiteral("Times New Roman");
  return ToQt(face);
}

// 80 tenths of a point at 96 dpi give (7680 + 360) / 720 = 11, so a new font has height -11, the
// same size ToQFont uses for height 0.
Font::Font() { CreatePointFont(80, "MS Shell Dlg"); }

bool Font::CreateFontIndirect(const LogFont& lf) {
  lf_ = lf;
  // The caller's array may be full to the last byte, and ToQFont reads it as a C string, so the
  // end is forced here.
  lf_.lfFaceName[sizeof lf_.lfFaceName - 1] = 0;
  return true;
}

bool Font::CreateFont(int height, int width, int escapement, int orientation, int weight,
                      std::uint8_t italic, std::uint8_t underline, std::uint8_t strikeOut,
                      std::uint8_t charSet, std::uint8_t outPrecision, std::uint8_t clipPrecision,
                      std::uint8_t quality, std::uint8_t pitchAndFamily, const std::string& face) {
  LogFont lf;
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = italic;
  lf.lfUnderline = underline;
  lf.lfStrikeOut = strikeOut;
  lf.lfCharSet = charSet;
  lf.lfOutPrecision = outPrecision;
  lf.lfClipPrecision = clipPrecision;
  lf.lfQuality = quality;
  lf.lfPitchAndFamily = pitchAndFamily;
  std::size_t n = std::min(face.size(), sizeof lf.lfFaceName - 1);
  std::memcpy(lf.lfFaceName, face.data(), n);
  return CreateFontIndirect(lf);
}

bool Font::CreatePointFont(int pointSize10, const std::string& face, Dc* dc) {
  int dpi = dc ? dc->GetDeviceCaps(LOGPIXELSY) : 96;
  if (dpi <= 0) dpi = 96;
  LogFont lf;
  // There are 720 tenths of a point to the inch, and adding 360 rounds to nearest: 100 at 96 dpi
  // gives 9960 / 720 = 13. The minus sign marks a character height, not a cell height.
  lf.lfHeight = -std::max(1, (pointSize10 * dpi + 360) / 720);
  lf.lfWeight = FW_NORMAL;
  std::size_t n = std::min(face.size(), sizeof lf.lfFaceName - 1);
  std::memcpy(lf.lfFaceName, face.data(), n);
  return CreateFontIndirect(lf);
}

QFont Font::ToQFont() const {
  QFont f(QtFaceName(lf_.lfFaceName));
  f.setKerning(false);
  f.setStyleStrategy(QFont::PreferDefault);
  int h = lf_.lfHeight;
  if (h == 0) h = -11;
  if (h < 0) {
    f.setPixelSize(std::max(1, -h));
  } else {
    // A positive height is the cell (ascent + descent), not the character height.
    f.setPixelSize(h);
    // The trial size h shows how tall the cell really gets, then h is scaled by h / cell with
    // rounding. For h = 16 and a cell of 18 the result is (256 + 9) / 18 = 14 pixels.
    QFontMetrics fm(f);
    int cell = std::max(1, fm.height());
    f.setPixelSize(std::max(1, (h * h + cell / 2) / cell));
  }
  int w = lf_.lfWeight == 0 ? FW_NORMAL : std::clamp(lf_.lfWeight, 1, 1000);
  f.setWeight(static_cast<QFont::Weight>(w));
  f.setItalic(lf_.lfItalic != 0);
  f.setUnderline(lf_.lfUnderline != 0);
  f.setStrikeOut(lf_.lfStrikeOut != 0);
  if (lf_.lfWidth > 0) {
    // Measured after weight and slant are set, since they can change the average width. The
    // stretch is a percentage: width 6 against a natural 5 gives 120.
    QFontMetrics fm(f);
    int natural = std::max(1, fm.averageCharWidth());
    f.setStretch(std::clamp(lf_.lfWidth * 100 / natural, 1, 4000));
  }
  return f;
}

Font FontFromQFont(const QFont& q) {
  LogFont lf;
  // Qt reports a pixel size of -1 for a font set in points, which is then converted at 96 dpi: 9
  // points become 12 pixels, height -12.
  lf.lfHeight =
      q.pixelSize() > 0 ? -q.pixelSize() : -static_cast<int>(q.pointSizeF() * 96.0 / 72.0 + 0.5);
  lf.lfWeight = q.weight();
  lf.lfItalic = q.italic() ? 1 : 0;
  lf.lfUnderline = q.underline() ? 1 : 0;
  lf.lfStrikeOut = q.strikeOut() ? 1 : 0;
  std::string face = FromQt(q.family()).substr(0, sizeof lf.lfFaceName - 1);
  std::memcpy(lf.lfFaceName, face.data(), face.size());
  Font f;
  f.CreateFontIndirect(lf);
  return f;
}

namespace detail {

Surface::~Surface() {
  // A window's painter outlives its last Release, so it may still be active here and must end
  // before the image member goes.
  if (painter) {
    if (painter->isActive()) painter->end();
    delete painter;
  }
}

// The first user starts the painter and later ones share it. Each success must be paired with one
// Release; a failure leaves the count untouched.
bool Surface::Acquire() {
  if (!painter) {
    QPaintDevice* d = Device();
    if (!device && image.isNull()) return false;
    auto* p = new QPainter;
    if (!p->begin(d)) {
      delete p;
      return false;
    }
    painter = p;
    stateOwner = nullptr;
  }
  ++users;
  return true;
}

static void EndPainter(QPainter*& painter) {
  if (!painter) return;
  painter->end();
  delete painter;
  painter = nullptr;
}

void Surface::Release() {
  if (users <= 0) return;
  if (--users > 0) return;
  // A window's painter stays for the next context (one per window and tick): beginning
  // one costs more than a tick's drawing. Every context sets up its own state anyway.
  if (!isWindow) EndPainter(painter);
  // Forces the next context to set up its own state even when the painter was kept.
  stateOwner = nullptr;
  if (pendingSize.isValid()) {
    QSize s = pendingSize;
    // Cleared first, and users is 0 by now, so Resize carries the change out instead of storing it
    // again. onReleased runs afterwards and sees the new image.
    pendingSize = QSize();
    Resize(s, pendingFill);
  }
  if (onReleased) onReleased(*this);
}

void Surface::AddDamage(const QRect& rect) {
  const QRect r = rect & image.rect();
  if (r.isEmpty()) return;
  // Into a rectangle it touches; with none, a new one while there is room, else into
  // the one that grows least.
  for (QRect& d : damage) {
    // Growing by one pixel also joins rectangles that merely lie side by side, such as columns 0
    // to 9 and one starting at 10.
    if (d.adjusted(-1, -1, 1, 1).intersects(r)) {
      d |= r;
      return;
    }
  }
  if (damage.size() < kDamageRects) {
    damage.push_back(r);
    return;
  }
  QRect* best = nullptr;
  long long least = 0;
  for (QRect& d : damage) {
    const QRect u = d | r;
    const long long growth = static_cast<long long>(u.width()) * u.height() -
                             static_cast<long long>(d.width()) * d.height();
    if (!best || growth < least) {
      best = &d;
      least = growth;
    }
  }
  *best |= r;
}

std::vector<QRect> Surface::TakeDamage() {
  std::vector<QRect> taken;
  taken.swap(damage);
  return taken;
}

void Surface::Resize(const QSize& size, QRgb fill) {
  if (device || size == image.size()) return;
  // Replacing the image under a running painter would break it, so the last Release does it. A
  // later request overwrites an earlier one.
  if (users > 0) {
    pendingSize = size;
    pendingFill = fill;
    return;
  }
  EndPainter(painter);
  QImage next(size, QImage::Format_RGB32);
  next.fill(fill);
  if (!image.isNull()) {
    // The inner block ends this painter before the image is moved. Old content stays at the top
    // left, and any new area keeps the fill.
    QPainter p(&next);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, image);
  }
  image = std::move(next);
  damage.clear();
  DamageAll();
}

}  // namespace detail

namespace {

constexpr int kMaxBitmapSide = 32767;
constexpr long long kMaxBitmapPixels = 64LL * 1024 * 1024;

bool SizeOk(int w, int h) {
  // Both limits apply: 8192 x 8192 just fits the pixel limit, while 32767 x 32767 passes the side
  // test and is refused.
  return w > 0 && h > 0 && w <= kMaxBitmapSide && h <= kMaxBitmapSide &&
         static_cast<long long>(w) * h <= kMaxBitmapPixels;
}

}  // namespace

bool Bitmap::CreateCompatibleBitmap(Dc*, int width, int height) {
  return CreateBitmap(width, height);
}

bool Bitmap::CreateBitmap(int width, int height) {
  if (!SizeOk(width, height)) return false;
  auto s = std::make_shared<detail::Surface>();
  s->image = QImage(width, height, QImage::Format_RGB32);
  if (s->image.isNull()) return false;
  // A new QImage has undefined content until it is filled.
  s->image.fill(qRgb(0, 0, 0));
  s->DamageAll();
  // Replaced only on success, so a failed call keeps the former surface.
  surface_ = std::move(s);
  return true;
}

bool Bitmap::LoadBitmap(int resourceId) {
  QImage img = LoadResourceImage(res::BlobKind::Bitmap, resourceId);
  if (img.isNull()) return false;
  return FromImage(img);
}

bool Bitmap::FromImage(const QImage& image) {
  if (image.isNull() || !SizeOk(image.width(), image.height())) return false;
  auto s = std::make_shared<detail::Surface>();
  s->image = image.convertToFormat(QImage::Format_RGB32);
  s->DamageAll();
  surface_ = std::move(s);
  return true;
}

Size Bitmap::GetSize() const {
  if (!surface_) return {};
  return {surface_->image.width(), surface_->image.height()};
}

// A deep copy, so later drawing on the surface does not show in it.
QImage Bitmap::GetImage() const { return surface_ ? surface_->image.copy() : QImage(); }

std::vector<Rect> Bitmap::TakeChangedRects() {
  std::vector<Rect> out;
  if (!surface_) return out;
  // Right and bottom are exclusive, unlike QRect::right(): x 3 with width 4 gives 3 to 7.
  for (const QRect& r : surface_->TakeDamage())
    out.emplace_back(r.x(), r.y(), r.x() + r.width(), r.y() + r.height());
  return out;
}

}  // namespace fw
