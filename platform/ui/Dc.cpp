/*
 * Draws in the manner of GDI device contexts through a QPainter. Each Dc holds its own pen, brush,
 * font, mapping and clipping, while the painter belongs to the surface, which several contexts can
 * share. Drawing methods therefore call Prepare first, which loads this context's state into the
 * painter, then report the touched area as damage and paint, writing straight into the 32-bit
 * image where that gives the same result. A surface is either an image or a foreign paint device,
 * and raster operations and pixel access exist for images only. Memory contexts get theirs from
 * the selected bitmap, window contexts from the window's backing surface.
 */
#include "Dc.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPainter>
#include <QRegion>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "QtText.h"
#include "Wnd.h"

namespace fw {

namespace {

QColor Q(ColorRef c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

ColorRef FromQRgb(QRgb c) { return RGB(qRed(c), qGreen(c), qBlue(c)); }

QRect ToQRect(const Rect& r) { return QRect(r.left, r.top, r.Width(), r.Height()); }

// Rect's right and bottom lie just outside, whereas QRect::right() is the last column inside.
// Adding the width keeps them apart: a QRect at 10 with width 10 has right() 19 but gives 20 here.
Rect FromQRect(const QRect& r) { return Rect(r.x(), r.y(), r.x() + r.width(), r.y() + r.height()); }

QPainter::CompositionMode PenMode(int rop2, bool raster) {
  // Qt's raster operations work only on images, so on other devices each pen mode paints plainly
  // over the ground.
  if (!raster) return QPainter::CompositionMode_SourceOver;
  switch (rop2) {
    case R2_XORPEN: return QPainter::RasterOp_SourceXorDestination;
    case R2_NOTXORPEN: return QPainter::RasterOp_NotSourceXorDestination;
    case R2_NOT: return QPainter::RasterOp_NotDestination;
    default: return QPainter::CompositionMode_SourceOver;
  }
}

// The dash patterns of one-pixel pens, in pixels.
QVector<qreal> DashPattern(int style) {
  // Drawn and blank lengths in turn, beginning with a drawn one. Prepare passes them to QPen and
  // RasterLines counts them off itself, so both need an even number of entries.
  switch (style) {
    case PS_DASH: return {18, 6};
    case PS_DOT: return {3, 3};
    case PS_DASHDOT: return {9, 6, 3, 6};
    case PS_DASHDOTDOT: return {9, 3, 3, 3, 3, 3};
    default: return {};
  }
}

}  // namespace

// Everything SaveDC keeps.
struct Dc::State {
  // SaveDC fills this struct by position, and neighbours often share a type, so the compiler would
  // not notice a swap: a new field has to go to the same place in both lists. The selected bitmap
  // is not part of the saved state.
  Pen pen;
  Brush brush;
  Font font;
  ColorRef textColor, bkColor;
  int bkMode, rop2, stretchMode, polyFillMode, mapMode;
  unsigned textAlign;
  Point vpOrg, winOrg, cur;
  Size vpExt, winExt;
  bool clipOn;
  QRegion clip;
};

Dc::Dc() = default;

Dc::Dc(QPaintDevice* device) {
  // Without a device the context has no surface: Prepare then fails and drawing calls have no
  // effect.
  if (!device) return;
  auto s = std::make_shared<detail::Surface>();
  s->device = device;
  dpiX_ = device->logicalDpiX();
  dpiY_ = device->logicalDpiY();
  AttachSurface(s);
}

Dc::Dc(Bitmap& bitmap) {
  // Has to be set before SelectObject, which ignores bitmaps unless this is a memory context.
  memory_ = true;
  SelectObject(bitmap);
}

Dc::~Dc() {
  if (surface_) surface_->Release();
}

void Dc::AttachSurface(const std::shared_ptr<detail::Surface>& surface) {
  if (surface_) surface_->Release();
  surface_.reset();
  // Kept only if Acquire succeeds, so surface_ being set means that exactly one Release is owed.
  // The destructor and the other methods that drop the surface count on this.
  if (surface && surface->Acquire()) surface_ = surface;
  Dirty();
}

void Dc::DetachSurface() {
  if (surface_) surface_->Release();
  surface_.reset();
  Dirty();
}

void Dc::SetDeviceClip(const QRegion& region, bool on) {
  // The region is in device pixels and replaces the former clipping; the mapping does not move it.
  clipOn_ = on;
  clip_ = region;
  Dirty();
}

bool Dc::CreateCompatibleDC(Dc* other) {
  if (surface_) surface_->Release();
  surface_.reset();
  // The new memory context has no surface until a bitmap is selected into it. From other it takes
  // the resolution only, neither its pen nor its mapping.
  memory_ = true;
  if (other) {
    dpiX_ = other->dpiX_;
    dpiY_ = other->dpiY_;
  }
  return true;
}

bool Dc::DeleteDC() {
  if (surface_) surface_->Release();
  surface_.reset();
  selectedBitmap_ = Bitmap();
  return true;
}

// ---------------------------------------------------------------------------------------
// Objects and attributes

Pen Dc::SelectObject(const Pen& pen) {
  // No Dirty() is needed here or in the other attribute setters: pen, brush, colours and modes are
  // read afresh for each drawing call. Dirty() is for the mapping, the clipping and the surface.
  Pen old = pen_;
  pen_ = pen;
  return old;
}

Brush Dc::SelectObject(const Brush& brush) {
  Brush old = brush_;
  brush_ = brush;
  return old;
}

Font Dc::SelectObject(const Font& font) {
  Font old = font_;
  font_ = font;
  return old;
}

Bitmap Dc::SelectObject(const Bitmap& bitmap) {
  Bitmap old = selectedBitmap_;
  // Other contexts have a fixed surface, so the bitmap is ignored and nothing changes.
  if (!memory_) return old;
  selectedBitmap_ = bitmap;
  AttachSurface(bitmap.surface_);
  return old;
}

void Dc::SelectStockObject(int index) {
  switch (index) {
    case WHITE_BRUSH: brush_ = Brush(RGB(255, 255, 255)); break;
    case LTGRAY_BRUSH: brush_ = Brush(RGB(192, 192, 192)); break;
    case GRAY_BRUSH: brush_ = Brush(RGB(128, 128, 128)); break;
    case BLACK_BRUSH: brush_ = Brush(RGB(0, 0, 0)); break;
    case NULL_BRUSH: brush_ = Brush::Null(); break;
    // Width 0 makes Prepare choose a cosmetic pen, which stays one pixel wide under any mapping.
    case WHITE_PEN: pen_ = Pen(PS_SOLID, 0, RGB(255, 255, 255)); break;
    case BLACK_PEN: pen_ = Pen(PS_SOLID, 0, RGB(0, 0, 0)); break;
    case NULL_PEN: pen_ = Pen(PS_NULL, 0, 0); break;
    case DEFAULT_GUI_FONT: font_ = Font(); break;
    default: break;
  }
}

ColorRef Dc::SetTextColor(ColorRef c) {
  ColorRef old = textColor_;
  // Keeps the three colour bytes and drops whatever flags the top byte carries.
  textColor_ = c & 0x00FFFFFFu;
  return old;
}

ColorRef Dc::SetBkColor(ColorRef c) {
  ColorRef old = bkColor_;
  bkColor_ = c & 0x00FFFFFFu;
  return old;
}

int Dc::SetBkMode(int mode) {
  int old = bkMode_;
  // An unknown mode leaves the present one in force.
  if (mode == TRANSPARENT || mode == OPAQUE) bkMode_ = mode;
  return old;
}

unsigned Dc::SetTextAlign(unsigned align) {
  unsigned old = textAlign_;
  textAlign_ = align;
  return old;
}

int Dc::SetROP2(int rop) {
  int old = rop2_;
  rop2_ = rop;
  return old;
}

int Dc::SetStretchBltMode(int mode) {
  int old = stretchMode_;
  stretchMode_ = mode;
  return old;
}

int Dc::SetPolyFillMode(int mode) {
  int old = polyFillMode_;
  polyFillMode_ = mode;
  return old;
}

int Dc::SaveDC() {
  auto s = std::make_unique<State>();
  *s = State{pen_,    brush_,       font_,         textColor_, bkColor_,   bkMode_,
             rop2_,   stretchMode_, polyFillMode_, mapMode_,   textAlign_, vpOrg_,
             winOrg_, cur_,         vpExt_,        winExt_,    clipOn_,    clip_};
  saved_.push_back(std::move(s));
  // The level is the new depth, counted from 1, and is what RestoreDC takes.
  return static_cast<int>(saved_.size());
}

bool Dc::RestoreDC(int saved) {
  int n = static_cast<int>(saved_.size());
  // Negative values count back from the newest: with three levels saved, -1 becomes 3 + 1 - 1 = 3
  // and -3 becomes 1.
  if (saved < 0) saved = n + 1 + saved;
  if (saved < 1 || saved > n) return false;
  const State& s = *saved_[static_cast<std::size_t>(saved - 1)];
  pen_ = s.pen;
  brush_ = s.brush;
  font_ = s.font;
  textColor_ = s.textColor;
  bkColor_ = s.bkColor;
  bkMode_ = s.bkMode;
  rop2_ = s.rop2;
  stretchMode_ = s.stretchMode;
  polyFillMode_ = s.polyFillMode;
  mapMode_ = s.mapMode;
  textAlign_ = s.textAlign;
  vpOrg_ = s.vpOrg;
  winOrg_ = s.winOrg;
  cur_ = s.cur;
  vpExt_ = s.vpExt;
  winExt_ = s.winExt;
  clipOn_ = s.clipOn;
  clip_ = s.clip;
  // Drops the restored level and all above it, so restoring level 1 of 3 leaves none. This has to
  // follow the copying, because s refers to an element that is destroyed here.
  saved_.resize(static_cast<std::size_t>(saved - 1));
  Dirty();
  return true;
}

// ---------------------------------------------------------------------------------------
// Mapping

int Dc::SetMapMode(int mode) {
  int old = mapMode_;
  mapMode_ = mode;
  if (mode == MM_TEXT) {
    vpExt_ = {1, 1};
    winExt_ = {1, 1};
  } else if (mode == MM_LOMETRIC) {
    // 0.1 mm per unit, y upwards.
    winExt_ = {254, 254};
    // 254 units of 0.1 mm make one inch, which is dpi pixels: at 96 dpi, y = 254 lies 96 pixels
    // above the origin. The other modes take over the extents as they stand.
    vpExt_ = {dpiX_, -dpiY_};
  }
  Dirty();
  return old;
}

Point Dc::SetViewportOrg(int x, int y) {
  Point old = vpOrg_;
  vpOrg_ = {x, y};
  Dirty();
  return old;
}

Point Dc::OffsetViewportOrg(int dx, int dy) {
  Point old = vpOrg_;
  vpOrg_ = {vpOrg_.x + dx, vpOrg_.y + dy};
  Dirty();
  return old;
}

Point Dc::SetWindowOrg(int x, int y) {
  Point old = winOrg_;
  winOrg_ = {x, y};
  Dirty();
  return old;
}

Size Dc::SetViewportExt(int cx, int cy) {
  Size old = vpExt_;
  // Extents can be changed only in the two free modes; the others fix their own. Zero is refused
  // since it would collapse an axis, and DPtoLP could then not invert the mapping.
  if ((mapMode_ == MM_ANISOTROPIC || mapMode_ == MM_ISOTROPIC) && cx != 0 && cy != 0) {
    vpExt_ = {cx, cy};
    Dirty();
  }
  return old;
}

Size Dc::SetWindowExt(int cx, int cy) {
  Size old = winExt_;
  // As for the viewport; here a zero would also be the divisor in Transform.
  if ((mapMode_ == MM_ANISOTROPIC || mapMode_ == MM_ISOTROPIC) && cx != 0 && cy != 0) {
    winExt_ = {cx, cy};
    Dirty();
  }
  return old;
}

QTransform Dc::Transform() const {
  double sx = 1, sy = 1;
  if (mapMode_ != MM_TEXT && winExt_.cx && winExt_.cy) {
    sx = static_cast<double>(vpExt_.cx) / winExt_.cx;
    sy = static_cast<double>(vpExt_.cy) / winExt_.cy;
    if (mapMode_ == MM_ISOTROPIC) {
      // Isotropic mapping uses the smaller scale for both axes and keeps each sign: 2 and -0.5
      // become 0.5 and -0.5.
      double m = std::min(std::fabs(sx), std::fabs(sy));
      sx = sx < 0 ? -m : m;
      sy = sy < 0 ? -m : m;
    }
  }
  // Qt applies the last step to a point first, so this reads backwards: subtract the window
  // origin, scale, add the viewport origin. With window origin 100, scale 2 and viewport origin
  // 10, x = 105 becomes (105 - 100) * 2 + 10 = 20.
  QTransform t;
  t.translate(vpOrg_.x, vpOrg_.y);
  t.scale(sx, sy);
  t.translate(-winOrg_.x, -winOrg_.y);
  return t;
}

void Dc::LPtoDP(Point* points, int count) const {
  QTransform t = Transform();
  for (int i = 0; i < count; ++i) {
    QPointF p = t.map(QPointF(points[i].x, points[i].y));
    points[i] = {static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y()))};
  }
}

void Dc::LPtoDP(Rect* r) const {
  // The corners are mapped one by one, so with an upward y axis top can end up below bottom.
  // Callers needing an ordered rectangle normalize it; StretchBlt uses the order to detect a flip.
  Point p[2] = {r->TopLeft(), r->BottomRight()};
  LPtoDP(p, 2);
  *r = Rect(p[0].x, p[0].y, p[1].x, p[1].y);
}

void Dc::DPtoLP(Point* points, int count) const {
  // Because of the rounding a scaled point need not survive the way there and back: in MM_LOMETRIC
  // at 96 dpi, 1 becomes 0.38 pixel, thus 0, and returns as 0.
  QTransform t = Transform().inverted();
  for (int i = 0; i < count; ++i) {
    QPointF p = t.map(QPointF(points[i].x, points[i].y));
    points[i] = {static_cast<int>(std::lround(p.x())), static_cast<int>(std::lround(p.y()))};
  }
}

void Dc::DPtoLP(Rect* r) const {
  Point p[2] = {r->TopLeft(), r->BottomRight()};
  DPtoLP(p, 2);
  *r = Rect(p[0].x, p[0].y, p[1].x, p[1].y);
}

// ---------------------------------------------------------------------------------------
// Clipping

namespace {
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;
constexpr int RGN_ERROR = 0;

int RegionKind(const QRegion& r) {
  if (r.isEmpty()) return NULLREGION;
  return r.rectCount() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
}  // namespace

int Dc::SelectClipRgn(const Rect* r) {
  if (!r) {
    clipOn_ = false;
    clip_ = QRegion();
    Dirty();
    return SIMPLEREGION;
  }
  // The rectangle is taken as device pixels, unlike those of IntersectClipRect and
  // ExcludeClipRect, which go through the mapping.
  clipOn_ = true;
  clip_ = QRegion(ToQRect(*r));
  Dirty();
  return RegionKind(clip_);
}

int Dc::IntersectClipRect(int l, int t, int r, int b) {
  Rect lr(l, t, r, b);
  LPtoDP(&lr);
  lr.NormalizeRect();
  QRegion area(ToQRect(lr));
  if (!clipOn_) {
    QImage* img = SurfaceImage();
    // Without a clipping so far, the start is the whole image. A foreign device has no image here,
    // and the new rectangle itself becomes the region.
    clip_ = img ? QRegion(QRect(QPoint(0, 0), img->size())) : area;
    clipOn_ = true;
  }
  clip_ &= area;
  Dirty();
  return RegionKind(clip_);
}

int Dc::ExcludeClipRect(int l, int t, int r, int b) {
  Rect lr(l, t, r, b);
  LPtoDP(&lr);
  // An upward y axis swaps top and bottom, and a rectangle of negative height would cut nothing
  // out.
  lr.NormalizeRect();
  if (!clipOn_) {
    QImage* img = SurfaceImage();
    // Something can be cut out of a bounded region only, so an unclipped context first takes the
    // full size of its image or device.
    QRect whole =
        img ? QRect(QPoint(0, 0), img->size())
            : (surface_ ? QRect(0, 0, surface_->Device()->width(), surface_->Device()->height())
                        : QRect());
    clip_ = QRegion(whole);
    clipOn_ = true;
  }
  clip_ -= QRegion(ToQRect(lr));
  Dirty();
  return RegionKind(clip_);
}

int Dc::GetClipBox(Rect* rect) const {
  if (!surface_) {
    *rect = Rect();
    return RGN_ERROR;
  }
  QRect whole(0, 0, surface_->Device()->width(), surface_->Device()->height());
  // The clipping can reach beyond the surface, so only the part inside it is reported.
  QRect box = clipOn_ ? clip_.boundingRect() & whole : whole;
  Rect r = FromQRect(box);
  DPtoLP(&r);
  // The way back through the mapping can swap the edges, and callers get them in order.
  r.NormalizeRect();
  *rect = r;
  return clipOn_ ? RegionKind(clip_ & QRegion(whole)) : SIMPLEREGION;
}

bool Dc::PtVisible(int x, int y) const {
  Point p(x, y);
  LPtoDP(&p);
  if (!surface_) return false;
  QRect whole(0, 0, surface_->Device()->width(), surface_->Device()->height());
  if (!whole.contains(p.x, p.y)) return false;
  return !clipOn_ || clip_.contains(QPoint(p.x, p.y));
}

// ---------------------------------------------------------------------------------------
// Painter set-up

QImage* Dc::SurfaceImage() const {
  // A null result is how the other methods tell that pixels cannot be read or moved, be it for
  // want of a surface or because it is a foreign device.
  if (!surface_ || surface_->device) return nullptr;
  return &surface_->image;
}

QPainter* Dc::Painter() {
  // The caller gets a painter with this context's mapping and clipping set. Both must be put back
  // if changed, because Prepare does not load them again while this context stays the owner and is
  // not dirty.
  if (!Prepare(Use::Blit)) return nullptr;
  DamageAll();  // what the caller draws is not known here
  return surface_->painter;
}

void Dc::Damage(const QRect& logical, int margin) {
  // Only image surfaces record damage; on a foreign device the drawing goes directly to its
  // target.
  if (!surface_ || surface_->device || logical.isEmpty()) return;
  // The margin is in logical units and is added before mapping, so it scales together with the pen
  // width it stands for.
  QRect r = logical.adjusted(-margin, -margin, margin, margin);
  const QTransform t = Transform();
  if (t.type() <= QTransform::TxTranslate)
    r.translate(static_cast<int>(t.dx()), static_cast<int>(t.dy()));
  else
    r = t.mapRect(QRectF(r)).toAlignedRect().adjusted(-1, -1, 1, 1);
  // The bounding box of the clipping is enough: damage may be larger than what was painted, but
  // not smaller.
  if (clipOn_) r &= clip_.boundingRect();
  surface_->AddDamage(r);
}

void Dc::DamageAll() {
  if (surface_ && !surface_->device) surface_->DamageAll();
}

void Dc::DamagePoints(const Point* points, int count) {
  if (count <= 0) return;
  int l = points[0].x, r = l, t = points[0].y, b = t;
  for (int i = 1; i < count; ++i) {
    l = std::min(l, points[i].x);
    r = std::max(r, points[i].x);
    t = std::min(t, points[i].y);
    b = std::max(b, points[i].y);
  }
  // QRect counts both corners as inside, so a level line has height 1, not 0, and Damage does not
  // skip it as empty.
  Damage(QRect(QPoint(l, t), QPoint(r, b)), PenMargin() + 1);
}

QFont Dc::CurrentQFont() const {
  // Building a QFont for each text call is avoided by comparing the font's description with that
  // of the cached one. Selecting another font needs no further step to refresh the cache.
  if (!fontCached_ || !(cachedLogFont_ == font_.GetLogFont())) {
    cachedFont_ = font_.ToQFont();
    cachedLogFont_ = font_.GetLogFont();
    fontCached_ = true;
  }
  return cachedFont_;
}

bool Dc::Prepare(Use use) {
  if (!surface_ || !surface_->painter) return false;
  QPainter* p = surface_->painter;
  // The painter may still carry the mapping and clipping of another context on this surface, or
  // older values of this one. Otherwise this costlier part is skipped.
  if (surface_->stateOwner != this || dirty_) {
    // QPainter takes a clip region in the coordinates of its current transform. clip_ is in device
    // pixels, so the transform is reset first and the mapping set only after the clipping.
    p->setTransform(QTransform());
    if (clipOn_)
      p->setClipRegion(clip_);
    else
      p->setClipping(false);
    p->setTransform(Transform());
    p->setRenderHint(QPainter::Antialiasing, false);
    surface_->stateOwner = this;
    dirty_ = false;
  }
  bool raster = surface_->device == nullptr;
  switch (use) {
    case Use::Line:
    case Use::Fill: {
      QPen qp;
      // Pen, brush, background and composition mode are set on each call, so drawing methods are
      // free to change them on the painter without undoing it.
      if (pen_.Style() == PS_NULL) {
        qp = QPen(Qt::NoPen);
      } else {
        qp = QPen(Q(pen_.Color()));
        if (pen_.Width() <= 1) {
          // One-pixel pens leave out the end point of a line.
          qp.setWidth(pen_.Width() == 0 ? 0 : 1);
          // Width 0 ignores the mapping and stays one pixel; width 1 is one logical unit and grows
          // with the scale.
          qp.setCosmetic(pen_.Width() == 0);
          qp.setCapStyle(Qt::FlatCap);
          qp.setJoinStyle(Qt::MiterJoin);
          auto dashes = DashPattern(pen_.Style());
          if (!dashes.isEmpty()) qp.setDashPattern(dashes);
        } else {
          // Wider pens are drawn solid whatever their style, since the dash patterns are meant for
          // thin ones.
          qp.setWidth(pen_.Width());
          qp.setCapStyle(Qt::RoundCap);
          qp.setJoinStyle(Qt::RoundJoin);
        }
      }
      p->setPen(qp);
      if (use == Use::Fill && !brush_.IsNull())
        p->setBrush(Q(brush_.Color()));
      else
        p->setBrush(Qt::NoBrush);
      // Only a thin dashed pen has gaps to fill with the background colour, and only in OPAQUE
      // mode. The range test relies on the dash styles having consecutive values.
      bool dashed = pen_.Style() >= PS_DASH && pen_.Style() <= PS_DASHDOTDOT && pen_.Width() <= 1;
      p->setBackgroundMode(dashed && bkMode_ == OPAQUE ? Qt::OpaqueMode : Qt::TransparentMode);
      p->setBackground(Q(bkColor_));
      p->setCompositionMode(PenMode(rop2_, raster));
      break;
    }
    case Use::Text:
      p->setPen(Q(textColor_));
      p->setBrush(Qt::NoBrush);
      p->setBackgroundMode(Qt::TransparentMode);
      // Text, pixels and fills of a given colour are not subject to the pen mode, so an XOR mode
      // left set does not alter them.
      p->setCompositionMode(QPainter::CompositionMode_SourceOver);
      break;
    case Use::Pixel:
      p->setPen(Qt::NoPen);
      p->setBrush(Qt::NoBrush);
      p->setBackgroundMode(Qt::TransparentMode);
      p->setCompositionMode(QPainter::CompositionMode_SourceOver);
      break;
    case Use::Blit:
      p->setPen(Qt::NoPen);
      p->setBrush(Qt::NoBrush);
      p->setBackgroundMode(Qt::TransparentMode);
      p->setCompositionMode(QPainter::CompositionMode_SourceOver);
      // HALFTONE asks for smooth scaling; the other stretch modes pick single pixels.
      p->setRenderHint(QPainter::SmoothPixmapTransform, stretchMode_ == HALFTONE);
      break;
  }
  return true;
}

// ---------------------------------------------------------------------------------------
// Lines and figures

Point Dc::MoveTo(int x, int y) {
  Point old = cur_;
  cur_ = {x, y};
  return old;
}

bool Dc::OwnLines() const {
  // RasterLines counts in whole pixels, so it applies only where a logical unit is a pixel, that
  // is without scaling, and to pens one pixel wide. Qt draws the rest.
  if (pen_.Style() == PS_NULL || pen_.Width() > 1) return false;
  QTransform t = Transform();
  return t.type() <= QTransform::TxTranslate;
}

// One-pixel lines as the system draws them: every pixel from the start up to, not
// including, the end point, so that segments meet without overlap (an XOR polyline sets
// each pixel once) and dashes count in pixels.
void Dc::RasterLines(const Point* pts, int count) {
  QPainter* p = surface_->painter;
  auto dashes = DashPattern(pen_.Style());
  std::vector<QPoint> on, off;
  // The dash state lives outside the loop over the segments, so the pattern runs on around the
  // corners of a polyline and does not restart at each point.
  int dashIndex = 0, dashLeft = dashes.isEmpty() ? 0 : static_cast<int>(dashes[0]);
  for (int i = 0; i + 1 < count; ++i) {
    int x = pts[i].x, y = pts[i].y;
    int dx = pts[i + 1].x - x, dy = pts[i + 1].y - y;
    int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    int ax = std::abs(dx), ay = std::abs(dy);
    int steps = std::max(ax, ay);
    // Bresenham's error term. From (0,0) to (3,1) it starts at 3 / 2 = 1 and the pixels are (0,0),
    // (1,0) and (2,1); the loop ends on (3,1) without setting it, which leaves it to the next
    // segment.
    int err = (ax > ay ? ax : -ay) / 2;
    for (int k = 0; k < steps; ++k) {
      bool draw = true;
      if (!dashes.isEmpty()) {
        // Even entries of the pattern are drawn and odd ones are gaps: PS_DOT sets pixels 0 to 2
        // and leaves out 3 to 5.
        draw = dashIndex % 2 == 0;
        if (--dashLeft <= 0) {
          dashIndex = (dashIndex + 1) % static_cast<int>(dashes.size());
          dashLeft = static_cast<int>(dashes[dashIndex]);
        }
      }
      (draw ? on : off).emplace_back(x, y);
      // Both tests need the value from before this step; using the changed err in the second one
      // would bend the line.
      int e2 = err;
      if (e2 > -ax) {
        err -= ay;
        x += sx;
      }
      if (e2 < ay) {
        err += ax;
        y += sy;
      }
    }
  }
  // Replaces the pen set by Prepare, which may be dashed: the dashes are already worked out here,
  // and each point is to become one pixel. The composition mode stays, so XOR applies to these
  // points too.
  QPen dot(Q(pen_.Color()));
  dot.setWidth(0);
  dot.setCosmetic(true);
  dot.setCapStyle(Qt::SquareCap);
  if (!on.empty()) {
    p->setPen(dot);
    p->drawPoints(on.data(), static_cast<int>(on.size()));
  }
  if (!off.empty() && bkMode_ == OPAQUE) {
    dot.setColor(Q(bkColor_));
    p->setPen(dot);
    p->drawPoints(off.data(), static_cast<int>(off.size()));
  }
}

bool Dc::LineTo(int x, int y) {
  Point from = cur_;
  // The current position moves even if there is no surface to draw on, so a following LineTo
  // starts where it should.
  cur_ = {x, y};
  if (!Prepare(Use::Line)) return false;
  if (from == cur_) return true;  // a line of no length sets no pixel
  Point ends[2] = {from, cur_};
  DamagePoints(ends, 2);
  // The shortcut writes plain colour, so it needs a solid pen in copy mode; other pen modes have
  // to combine with the ground and go through RasterLines.
  if (OwnLines() && pen_.Style() == PS_SOLID && rop2_ == R2_COPYPEN &&
      (from.x == x || from.y == y)) {
    // Upright and level lines (every column of a trace) as the rectangle of their
    // pixels, the end point left out.
    auto span = [](int a, int b, int* lo, int* hi) {
      *lo = a < b ? a : b + 1;
      *hi = a < b ? b - 1 : a;
      // The axis that does not change keeps its one coordinate. On the other, 2 to 5 gives 2..4
      // and 5 to 2 gives 3..5, so the end point is dropped in either direction.
      if (a == b) *lo = *hi = a;
    };
    int l, r, t, b;
    span(from.x, x, &l, &r);
    span(from.y, y, &t, &b);
    const QRect pixels(QPoint(l, t), QPoint(r, b));
    if (!FillPixels(pixels, pen_.Color())) surface_->painter->fillRect(pixels, Q(pen_.Color()));
  } else if (OwnLines()) {
    Point pts[2] = {from, cur_};
    RasterLines(pts, 2);
  } else {
    surface_->painter->drawLine(QPoint(from.x, from.y), QPoint(x, y));
  }
  return true;
}

bool Dc::Polyline(const Point* points, int count) {
  if (!points || count < 2 || !Prepare(Use::Line)) return false;
  DamagePoints(points, count);
  if (OwnLines()) {
    // All points go in one call, so the dashes continue and shared points are set once. The
    // current position is neither used nor moved.
    RasterLines(points, count);
    return true;
  }
  std::vector<QPoint> q;
  q.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) q.emplace_back(points[i].x, points[i].y);
  surface_->painter->drawPolyline(q.data(), count);
  return true;
}

bool Dc::Rectangle(int l, int t, int r, int b) {
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  if (!Prepare(Use::Fill)) return false;
  Damage(QRect(l, t, r - l, b - t), PenMargin());
  QPainter* p = surface_->painter;
  bool nullPen = pen_.Style() == PS_NULL;
  if (!brush_.IsNull()) {
    // Right and bottom are exclusive. For (0,0,10,5) a thin pen frames x 0..9 and y 0..4, and the
    // brush fills only x 1..8 and y 1..3, so that in an XOR mode no pixel is hit twice. A wide pen
    // paints over the edge of a full fill, and without a pen the fill is one pixel smaller each
    // way.
    QRect inside = nullPen             ? QRect(l, t, r - l - 1, b - t - 1)
                   : pen_.Width() <= 1 ? QRect(l + 1, t + 1, r - l - 2, b - t - 2)
                                       : QRect(l, t, r - l, b - t);
    if (inside.width() > 0 && inside.height() > 0) p->fillRect(inside, Q(brush_.Color()));
  }
  if (!nullPen && r - l > 0 && b - t > 0) {
    if (OwnLines()) {
      // In a rectangle one pixel wide the frame would run there and back over the same pixels, and
      // XOR would erase it again.
      if (r - l == 1 || b - t == 1) {
        p->fillRect(QRect(l, t, r - l, b - t), Q(pen_.Color()));
      } else {
        // Each side leaves out its end point, which the next side sets, so every corner is painted
        // once and the frame still closes.
        Point frame[5] = {{l, t}, {r - 1, t}, {r - 1, b - 1}, {l, b - 1}, {l, t}};
        RasterLines(frame, 5);
      }
    } else {
      // The inside is filled already, so the brush is taken out to draw the outline alone. The
      // outline of a QRect covers one pixel more than its size, hence the 1 subtracted below.
      p->setBrush(Qt::NoBrush);
      p->drawRect(QRect(l, t, r - l - 1, b - t - 1));
    }
  }
  return true;
}

bool Dc::Ellipse(int l, int t, int r, int b) {
  if (l > r) std::swap(l, r);
  if (t > b) std::swap(t, b);
  if (r - l < 1 || b - t < 1 || !Prepare(Use::Fill)) return false;
  Damage(QRect(l, t, r - l, b - t), PenMargin() + 1);
  // As in Rectangle, one is subtracted because Qt's outline reaches one pixel beyond the size.
  surface_->painter->drawEllipse(QRect(l, t, r - l - 1, b - t - 1));
  return true;
}

bool Dc::Polygon(const Point* points, int count) {
  if (!points || count < 2 || !Prepare(Use::Fill)) return false;
  DamagePoints(points, count);
  std::vector<QPoint> q;
  q.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) q.emplace_back(points[i].x, points[i].y);
  surface_->painter->drawPolygon(q.data(), count,
                                 polyFillMode_ == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
  return true;
}

void Dc::FillRect(const Rect& r, const Brush& brush) {
  // The brush comes as an argument; the selected pen, brush and pen mode play no part and stay
  // selected. Empty or reversed rectangles paint nothing.
  if (brush.IsNull() || r.Width() <= 0 || r.Height() <= 0 || !Prepare(Use::Pixel)) return;
  Damage(ToQRect(r));
  if (!FillPixels(ToQRect(r), brush.Color()))
    surface_->painter->fillRect(ToQRect(r), Q(brush.Color()));
}

void Dc::FillSolidRect(const Rect& r, ColorRef color) { FillRect(r, Brush(color)); }

void Dc::Draw3dRect(const Rect& r, ColorRef topLeft, ColorRef bottomRight) {
  int w = r.Width(), h = r.Height();
  // The top and left edges stop one pixel short, so the upper right and lower left corners belong
  // to the bottomRight colour alone.
  FillSolidRect(Rect(r.left, r.top, r.left + w - 1, r.top + 1), topLeft);
  FillSolidRect(Rect(r.left, r.top, r.left + 1, r.top + h - 1), topLeft);
  FillSolidRect(Rect(r.right - 1, r.top, r.right, r.bottom), bottomRight);
  FillSolidRect(Rect(r.left, r.bottom - 1, r.right, r.bottom), bottomRight);
}

ColorRef Dc::SetPixel(int x, int y, ColorRef color) {
  if (!Prepare(Use::Pixel)) return 0xFFFFFFFFu;
  Damage(QRect(x, y, 1, 1));
  if (!FillPixels(QRect(x, y, 1, 1), color))
    surface_->painter->fillRect(QRect(x, y, 1, 1), Q(color));
  // The colour is returned as asked for, also when the point is clipped away; 0xFFFFFFFF means
  // only that there was nothing to draw on.
  return color & 0x00FFFFFFu;
}

ColorRef Dc::GetPixel(int x, int y) const {
  // Reading needs an image; foreign devices and points outside it give 0xFFFFFFFF. The clipping
  // has no influence here.
  QImage* img = SurfaceImage();
  if (!img) return 0xFFFFFFFFu;
  Point p(x, y);
  LPtoDP(&p);
  if (!img->rect().contains(p.x, p.y)) return 0xFFFFFFFFu;
  return FromQRgb(img->pixel(p.x, p.y));
}

// ---------------------------------------------------------------------------------------
// Text

bool Dc::TextOut(int x, int y, const std::string& text) {
  if (!Prepare(Use::Text)) return false;
  QPainter* p = surface_->painter;
  QFont f = CurrentQFont();
  p->setFont(f);
  QFontMetrics fm(f, surface_->Device());
  QString s = ToQt(text);
  int w = fm.horizontalAdvance(s);
  // In this mode the text starts at the current position and the x and y passed in are ignored.
  if (textAlign_ & TA_UPDATECP) {
    x = cur_.x;
    y = cur_.y;
  }
  // The alignment packs a horizontal and a vertical choice into one value; the masks separate
  // them, and anything not matched below counts as left or top.
  unsigned h = textAlign_ & 6u, v = textAlign_ & 24u;
  int dx = h == TA_CENTER ? -w / 2 : h == TA_RIGHT ? -w : 0;
  // Qt places text by its baseline. With ascent 12 and descent 3, top alignment puts the baseline
  // 12 below y and bottom alignment 3 above it.
  int dy = v == TA_BASELINE ? 0 : v == TA_BOTTOM ? -fm.descent() : fm.ascent();
  const LogFont& lf = font_.GetLogFont();
  if (lf.lfEscapement != 0) {
    // The box computed below holds for level text only, so turned text marks the whole surface.
    DamageAll();
  } else {
    // Glyphs may reach beyond their advance (italics, overhangs).
    const int lineH = fm.ascent() + fm.descent();
    Damage(QRect(x + dx, y + dy - fm.ascent(), w, lineH), lineH / 2 + 2);
  }
  // The turn is undone by restore(), which keeps the painter's transform in line with what Prepare
  // believes is loaded.
  p->save();
  p->translate(x, y);
  // lfEscapement is in tenths of a degree counterclockwise, whereas Qt turns clockwise: 900
  // becomes -90, text running upwards. The translation before it makes the reference point the
  // pivot.
  if (lf.lfEscapement != 0) p->rotate(-lf.lfEscapement / 10.0);
  if (bkMode_ == OPAQUE && w > 0)
    p->fillRect(QRect(dx, dy - fm.ascent(), w, fm.ascent() + fm.descent()), Q(bkColor_));
  p->drawText(QPoint(dx, dy), s);
  p->restore();
  if (textAlign_ & TA_UPDATECP) {
    // The position moves to the far side of the text: left by its width if right-aligned, right by
    // it if left-aligned. Centred text leaves it in place.
    if (h == TA_RIGHT)
      cur_.x = x - w;
    else if (h != TA_CENTER)
      cur_.x = x + w;
  }
  return true;
}

namespace {

// "&x" marks a mnemonic (shown without the '&'), "&&" is a literal '&'.
QString StripPrefix(const QString& s) {
  QString out;
  out.reserve(s.size());
  for (qsizetype i = 0; i < s.size(); ++i) {
    if (s[i] == QLatin1Char('&')) {
      if (i + 1 < s.size() && s[i + 1] == QLatin1Char('&')) {
        out += QLatin1Char('&');
        ++i;
      }
      // A single '&' is dropped even as the last character, where it marks nothing.
      continue;
    }
    out += s[i];
  }
  return out;
}

QString ExpandTabs(const QString& s) {
  QString out;
  int col = 0;
  for (QChar c : s) {
    if (c == QLatin1Char('\t')) {
      // Fills up to the next multiple of 8 characters: a tab in column 3 becomes 5 spaces, one in
      // column 8 becomes 8.
      int n = 8 - col % 8;
      out += QString(n, QLatin1Char(' '));
      col += n;
    } else {
      out += c;
      ++col;
    }
  }
  return out;
}

QStringList WrapLine(const QString& line, int width, const QFontMetrics& fm) {
  QStringList out;
  if (width <= 0 || fm.horizontalAdvance(line) <= width) {
    out << line;
    return out;
  }
  QString cur;
  qsizetype i = 0;
  while (i < line.size()) {
    qsizetype j = i;
    while (j < line.size() && line[j] != QLatin1Char(' ')) ++j;
    QString word = line.mid(i, j - i);
    qsizetype k = j;
    while (k < line.size() && line[k] == QLatin1Char(' ')) ++k;
    QString candidate = cur.isEmpty() ? word : cur + word;
    // cur carries the blanks that followed its last word. With room for five equal characters, "aa
    // bb cc" first grows to "aa bb"; "cc" no longer fits and starts the second line. A word wider
    // than the whole width is not split but gets a line to itself.
    if (!cur.isEmpty() && fm.horizontalAdvance(candidate) > width) {
      out << cur.trimmed();
      cur = word;
    } else {
      cur = candidate;
    }
    cur += line.mid(j, k - j);
    i = k;
  }
  out << cur.trimmed();
  return out;
}

QString EndEllipsis(const QString& line, int width, const QFontMetrics& fm) {
  if (fm.horizontalAdvance(line) <= width) return line;
  const QString dots = QStringLiteral("...");
  QString s = line;
  while (!s.isEmpty() && fm.horizontalAdvance(s + dots) > width) s.chop(1);
  // If not even the dots fit, they are returned alone, wider than asked for.
  return s + dots;
}

}  // namespace

void Dc::DrawTextLine(QPainter* p, const QString& line, int x, int baseline,
                      const QFontMetrics& fm) {
  int w = fm.horizontalAdvance(line);
  if (bkMode_ == OPAQUE && w > 0)
    p->fillRect(QRect(x, baseline - fm.ascent(), w, fm.ascent() + fm.descent()), Q(bkColor_));
  p->drawText(QPoint(x, baseline), line);
}

int Dc::DrawText(const std::string& text, Rect* rect, unsigned format) {
  if (!rect) return 0;
  QFont f = CurrentQFont();
  QPaintDevice* dev = surface_ ? surface_->Device() : nullptr;
  // Measuring works without a surface, so DT_CALCRECT can be used before a bitmap is selected.
  QFontMetrics fm = dev ? QFontMetrics(f, dev) : QFontMetrics(f);
  QString s = ToQt(text);
  if (!(format & DT_NOPREFIX)) s = StripPrefix(s);
  int width = rect->Width();
  QStringList lines;
  if (format & DT_SINGLELINE) {
    // Line breaks are removed and not replaced by blanks, so the parts join directly.
    s.remove(QLatin1Char('\r'));
    s.remove(QLatin1Char('\n'));
    lines << s;
  } else {
    // The pair goes first; otherwise "\r\n" would count as two breaks and leave an empty line
    // between.
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString& l : s.split(QLatin1Char('\n'))) {
      if (format & DT_WORDBREAK)
        lines << WrapLine(l, width, fm);
      else
        lines << l;
    }
  }
  for (QString& l : lines) {
    if (format & DT_EXPANDTABS) l = ExpandTabs(l);
    if (format & DT_END_ELLIPSIS) l = EndEllipsis(l, width, fm);
  }
  int lineH = fm.ascent() + fm.descent();
  int total = lineH * static_cast<int>(lines.size());
  if (format & DT_CALCRECT) {
    int maxW = 0;
    for (const QString& l : lines) maxW = std::max(maxW, fm.horizontalAdvance(l));
    // Word-broken text keeps the width it was given, unless one word is wider than that. In other
    // cases the rectangle takes the width of the longest line. Nothing is drawn in this mode.
    if (!(format & DT_WORDBREAK) || (format & DT_SINGLELINE) || maxW > width)
      rect->right = rect->left + maxW;
    rect->bottom = rect->top + total;
    return total;
  }
  if (!Prepare(Use::Text)) return 0;
  QPainter* p = surface_->painter;
  p->setFont(f);
  int y = rect->top;
  if (format & DT_SINGLELINE) {
    // Vertical placement applies to single lines only: 16 pixels of text in a height of 30 start 7
    // below the top. Several lines start at the top whatever the flags say.
    if (format & DT_VCENTER)
      y = rect->top + (rect->Height() - lineH) / 2;
    else if (format & DT_BOTTOM)
      y = rect->bottom - lineH;
  }
  bool clip = !(format & DT_NOCLIP);
  if (clip)
    Damage(ToQRect(*rect));
  else
    DamageAll();
  if (clip) {
    // The rectangle is intersected with the context's clipping, and restore() brings that back, as
    // Prepare would not notice the change.
    p->save();
    p->setClipRect(ToQRect(*rect), Qt::IntersectClip);
  }
  int lineY = y;
  for (const QString& l : lines) {
    int w = fm.horizontalAdvance(l);
    int x = (format & DT_CENTER)  ? rect->left + (width - w) / 2
            : (format & DT_RIGHT) ? rect->right - w
                                  : rect->left;
    DrawTextLine(p, l, x, lineY + fm.ascent(), fm);
    lineY += lineH;
  }
  if (clip) p->restore();
  // The result reaches from the top of the rectangle to the lower edge of the text: 7 + 16 = 23 in
  // an example with 7 pixels above a 16-pixel line.
  if ((format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM))) return y - rect->top + total;
  return total;
}

Size Dc::GetTextExtent(const std::string& text) const {
  QFont f = CurrentQFont();
  QFontMetrics fm = surface_ ? QFontMetrics(f, surface_->Device()) : QFontMetrics(f);
  // The text is measured as it stands: unlike DrawText, this strips no '&' and expands no tabs.
  return {fm.horizontalAdvance(ToQt(text)), fm.ascent() + fm.descent()};
}

bool Dc::GetTextMetrics(TextMetric* tm) const {
  if (!tm) return false;
  QFont f = CurrentQFont();
  QFontMetrics fm = surface_ ? QFontMetrics(f, surface_->Device()) : QFontMetrics(f);
  tm->tmAscent = fm.ascent();
  tm->tmDescent = fm.descent();
  tm->tmHeight = fm.ascent() + fm.descent();
  // A font set by point size reports no pixel size (-1); the full height then stands in and the
  // internal leading comes out as 0.
  int em = f.pixelSize() > 0 ? f.pixelSize() : tm->tmHeight;
  tm->tmInternalLeading = std::max(0, tm->tmHeight - em);
  tm->tmExternalLeading = std::max(0, fm.leading());
  tm->tmAveCharWidth = fm.averageCharWidth();
  tm->tmMaxCharWidth = fm.maxWidth();
  const LogFont& lf = font_.GetLogFont();
  tm->tmWeight = lf.lfWeight == 0 ? FW_NORMAL : lf.lfWeight;
  tm->tmItalic = lf.lfItalic;
  return true;
}

// ---------------------------------------------------------------------------------------
// Bit blocks

namespace {

bool RopMode(unsigned rop, bool raster, QPainter::CompositionMode& mode) {
  // Outside images only a plain copy can be done. Callers have to stop on false, as mode may then
  // be unset.
  if (!raster) {
    mode = QPainter::CompositionMode_SourceOver;
    return rop == SRCCOPY;
  }
  switch (rop) {
    case SRCCOPY: mode = QPainter::CompositionMode_Source; return true;
    case SRCINVERT: mode = QPainter::RasterOp_SourceXorDestination; return true;
    case SRCAND: mode = QPainter::RasterOp_SourceAndDestination; return true;
    case SRCPAINT: mode = QPainter::RasterOp_SourceOrDestination; return true;
    case NOTSRCCOPY: mode = QPainter::RasterOp_NotSource; return true;
    default: return false;
  }
}

}  // namespace

bool Dc::BitBlt(int x, int y, int cx, int cy, Dc* src, int xSrc, int ySrc, unsigned rop) {
  return StretchBlt(x, y, cx, cy, src, xSrc, ySrc, cx, cy, rop);
}

bool Dc::StretchBlt(int x, int y, int cx, int cy, Dc* src, int xSrc, int ySrc, int cxSrc, int cySrc,
                    unsigned rop) {
  if (!Prepare(Use::Blit)) return false;
  QPainter* p = surface_->painter;
  bool raster = surface_->device == nullptr;
  QRect dest(x, y, cx, cy);
  Damage(dest.normalized());
  // Operations without a source.
  if (rop == BLACKNESS || rop == WHITENESS || rop == PATCOPY || rop == DSTINVERT) {
    if (rop == DSTINVERT) {
      // Inverting needs the pixels underneath, which a foreign device does not offer. On an image
      // the white below is irrelevant, because the operation uses the destination alone.
      if (!raster) return false;
      p->setCompositionMode(QPainter::RasterOp_NotDestination);
      p->fillRect(dest.normalized(), Qt::white);
    } else {
      QColor c = rop == BLACKNESS   ? QColor(Qt::black)
                 : rop == WHITENESS ? QColor(Qt::white)
                                    : (brush_.IsNull() ? QColor() : Q(brush_.Color()));
      // PATCOPY with a null brush paints nothing yet still counts as done.
      if (c.isValid()) p->fillRect(dest.normalized(), c);
    }
    return true;
  }
  if (!src) return false;
  QImage* srcImg = src->SurfaceImage();
  if (!srcImg) return false;
  QPainter::CompositionMode mode;
  if (!RopMode(rop, raster, mode)) return false;
  // A plain copy at equal size with both mappings unscaled is a matter of moving rows, so it skips
  // the painter. If CopyPixels declines, it has written nothing and the general way below takes
  // over.
  if (rop == SRCCOPY && raster && cx > 0 && cy > 0 && cx == cxSrc && cy == cySrc &&
      Transform().type() <= QTransform::TxTranslate &&
      src->Transform().type() <= QTransform::TxTranslate) {
    Point d(x, y), o(xSrc, ySrc);
    LPtoDP(&d);
    src->LPtoDP(&o);
    if (CopyPixels(QRect(d.x, d.y, cx, cy), *srcImg, QPoint(o.x, o.y))) return true;
  }
  Rect sr(xSrc, ySrc, xSrc + cxSrc, ySrc + cySrc);
  src->LPtoDP(&sr);
  // Edges come out reversed when the source mapping flips an axis or when a source extent is
  // negative.
  bool flipX = sr.left > sr.right, flipY = sr.top > sr.bottom;
  sr.NormalizeRect();
  QRect srcRect = ToQRect(sr);
  QImage part = srcImg->copy(srcRect);  // a copy also when both are the same surface
  // A flip on both sides cancels out, so the image is mirrored only if exactly one of source and
  // destination is reversed. A flip in the destination's mapping is left to the painter.
  if (flipX || flipY || cx < 0 || cy < 0)
    part = part.mirrored((flipX != (cx < 0)), (flipY != (cy < 0)));
  p->setCompositionMode(mode);
  p->drawImage(dest.normalized(), part);
  p->setCompositionMode(QPainter::CompositionMode_SourceOver);
  return true;
}

bool Dc::FillPixels(const QRect& logical, ColorRef color) {
  // False from here on means that nothing was written and the caller has to use the painter. No
  // pen mode is applied, so this is for plain colours only.
  if (!surface_ || surface_->device) return false;
  QImage& img = surface_->image;
  // The pixels are written behind the painter's back, so the image must not share its data: bits()
  // would detach it, and the painter would go on drawing into the old memory.
  if (img.format() != QImage::Format_RGB32 || !img.isDetached()) return false;
  const QTransform t = Transform();
  if (t.type() > QTransform::TxTranslate) return false;
  QRect r = logical.translated(static_cast<int>(t.dx()), static_cast<int>(t.dy())) & img.rect();
  // Wholly outside the image there is nothing left to paint, which counts as success.
  if (r.isEmpty()) return true;
  // (QRegion::contains(QRect) tells an overlap, not that the rectangle lies inside.)
  if (clipOn_ && (clip_.rectCount() == 1 ? !clip_.boundingRect().contains(r)
                                         : !(QRegion(r) - clip_).isEmpty()))
    return false;
  // Format_RGB32 holds 0xFFRRGGBB, so pure red is written as 0xFFFF0000.
  const std::uint32_t pixel = 0xFF000000u | (static_cast<std::uint32_t>(GetRValue(color)) << 16) |
                              (static_cast<std::uint32_t>(GetGValue(color)) << 8) |
                              GetBValue(color);
  const qsizetype stride = img.bytesPerLine();
  uchar* row = img.bits() + r.top() * stride + r.left() * 4;
  for (int y = 0; y < r.height(); ++y, row += stride) {
    auto* p = reinterpret_cast<std::uint32_t*>(row);
    std::fill(p, p + r.width(), pixel);
  }
  return true;
}

bool Dc::CopyPixels(const QRect& dest, const QImage& src, QPoint srcTopLeft) {
  QImage& dst = surface_->image;
  // Written in place: the painter's engine draws straight into the same memory, and an
  // image shared with a copy would be detached from under it.
  if (dst.format() != src.format() || dst.depth() != 32 || !dst.isDetached()) return false;
  const QRect from(srcTopLeft, dest.size());
  // Every source pixel has to exist, since the rows are copied without further checks; a rectangle
  // reaching over the edge is left to the caller's slower way.
  if (!src.rect().contains(from)) return false;
  QRegion area(dest & dst.rect());
  if (clipOn_) area &= clip_;
  // The source of a destination pixel is found by adding the shift, so clipping the destination
  // needs no matching change to the source.
  int shiftX = srcTopLeft.x() - dest.x(), shiftY = srcTopLeft.y() - dest.y();
  bool same = src.constBits() == dst.constBits();
  uchar* const bits = dst.bits();
  const uchar* srcBits = same ? bits : src.constBits();
  qsizetype srcStride = src.bytesPerLine();
  const qsizetype stride = dst.bytesPerLine();
  // Within one image under a clipping of several rectangles, one rectangle's rows may be
  // another's source: the source is copied aside first.
  QImage staged;
  if (same && area.rectCount() > 1) {
    const QRect from = area.boundingRect().translated(shiftX, shiftY);
    staged = src.copy(from);
    srcBits = staged.constBits();
    srcStride = staged.bytesPerLine();
    // The staged copy begins at its own (0,0), so the shift is rebased: with the area at x = 10
    // and a shift of 5, from.x() is 15, the new shift is -10 and column 10 reads column 0 of the
    // copy.
    shiftX -= from.x();
    shiftY -= from.y();
    same = false;
  }
  for (const QRect& r : area) {
    const std::size_t bytes = static_cast<std::size_t>(r.width()) * 4;
    // Within one image, rows moving down are copied from the bottom up.
    const bool upwards = same && shiftY < 0;
    for (int i = 0; i < r.height(); ++i) {
      const int y = upwards ? r.bottom() - i : r.top() + i;
      uchar* to = bits + y * stride + r.left() * 4;
      const uchar* at = srcBits + (y + shiftY) * srcStride + (r.left() + shiftX) * 4;
      // memmove and not memcpy, because in a purely sideways shift source and destination overlap
      // within the row.
      std::memmove(to, at, bytes);
    }
  }
  return true;
}

QImage DibToImage(const BitmapInfoHeader& h, const RgbQuad* colors, int colorCount,
                  const void* bits, std::size_t bitsSize, std::string* reason) {
  auto fail = [reason](const char* why) {
    if (reason) *reason = why;
    return QImage();
  };
  if (!bits) return fail("no pixel data");
  int w = h.biWidth;
  // Widened because the most negative 32-bit height has no positive counterpart in int.
  long long hh = h.biHeight;
  bool bottomUp = hh > 0;
  int rows = static_cast<int>(hh < 0 ? -hh : hh);
  if (w <= 0 || rows <= 0 || w > 32767 || rows > 32767) return fail("invalid bitmap size");
  int bpp = h.biBitCount;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)
    return fail("unsupported bits per pixel");
  if (h.biCompression != BI_RGB) return fail("compressed bitmaps are not supported");
  // Rows are padded to four bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 = 3 words, so
  // 12 bytes of which 9 are used.
  long long stride = ((static_cast<long long>(w) * bpp + 31) / 32) * 4;
  // All reads below stay within stride * rows, so this one test covers the loop.
  if (stride * rows > static_cast<long long>(bitsSize)) return fail("the pixel data is too short");
  if (bpp <= 8 && (!colors || colorCount <= 0)) return fail("no colour table");
  QImage img(w, rows, QImage::Format_RGB32);
  if (img.isNull()) return fail("out of memory");
  const auto* base = static_cast<const unsigned char*>(bits);
  auto palette = [&](int i) -> QRgb {
    // An index beyond the colour table becomes black instead of reading past its end.
    if (i < 0 || i >= colorCount) return qRgb(0, 0, 0);
    return qRgb(colors[i].rgbRed, colors[i].rgbGreen, colors[i].rgbBlue);
  };
  for (int r = 0; r < rows; ++r) {
    // A positive height means that the lowest row is stored first, so image row 0 comes from the
    // last stored one.
    const unsigned char* row = base + stride * (bottomUp ? rows - 1 - r : r);
    auto* out = reinterpret_cast<QRgb*>(img.scanLine(r));
    for (int x = 0; x < w; ++x) {
      switch (bpp) {
        // The leftmost pixel sits in the highest bit; likewise the high half-byte comes first with
        // 4 bits per pixel.
        case 1: out[x] = palette((row[x / 8] >> (7 - x % 8)) & 1); break;
        case 4: out[x] = palette((row[x / 2] >> (x % 2 ? 0 : 4)) & 0x0F); break;
        case 8: out[x] = palette(row[x]); break;
        case 16: {
          unsigned v = row[2 * x] | (row[2 * x + 1] << 8);  // 5-5-5
          out[x] =
              qRgb(((v >> 10) & 31) * 255 / 31, ((v >> 5) & 31) * 255 / 31, (v & 31) * 255 / 31);
          break;
        }
        // The bytes are stored blue, green, red, hence the descending offsets; with 32 bits the
        // fourth byte is ignored.
        case 24: out[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]); break;
        case 32: out[x] = qRgb(row[4 * x + 2], row[4 * x + 1], row[4 * x]); break;
        default: break;
      }
    }
  }
  return img;
}

int Dc::StretchDIBits(int x, int y, int cx, int cy, int xSrc, int ySrc, int cxSrc, int cySrc,
                      const void* bits, std::size_t bitsSize, const BitmapInfoHeader* header,
                      const RgbQuad* colors, int colorCount, unsigned, unsigned rop) {
  if (!header) return 0;
  QImage img = DibToImage(*header, colors, colorCount, bits, bitsSize);
  if (img.isNull() || !Prepare(Use::Blit)) return 0;
  QPainter::CompositionMode mode;
  if (!RopMode(rop, surface_->device == nullptr, mode)) return 0;
  // Source coordinates of a bottom-up bitmap count from its lower edge.
  int top = header->biHeight > 0 ? img.height() - ySrc - cySrc : ySrc;
  // In a bottom-up bitmap 100 rows high, the 20 rows from ySrc 0 are the lowest ones, so top is
  // 100 - 0 - 20 = 80.
  QRect srcRect = QRect(xSrc, top, cxSrc, cySrc).intersected(img.rect());
  if (srcRect.isEmpty()) return 0;
  Damage(QRect(x, y, cx, cy).normalized());
  QPainter* p = surface_->painter;
  p->setCompositionMode(mode);
  p->drawImage(QRect(x, y, cx, cy).normalized(), img, srcRect);
  p->setCompositionMode(QPainter::CompositionMode_SourceOver);
  return srcRect.height();
}

bool Dc::DrawImage(const Rect& dest, const QImage& image) {
  if (image.isNull() || !Prepare(Use::Blit)) return false;
  Damage(ToQRect(dest).normalized());
  surface_->painter->drawImage(ToQRect(dest), image);
  return true;
}

bool Dc::ScrollDC(int dx, int dy, const Rect* scroll, const Rect* clip, Rect* update) {
  QImage* img = SurfaceImage();
  if (!img || !Prepare(Use::Blit)) return false;
  QTransform t = Transform();
  auto dev = [&](const Rect& r) { return t.mapRect(QRectF(ToQRect(r))).toAlignedRect(); };
  QRect whole = img->rect();
  QRect s = (scroll ? dev(*scroll) : whole) & whole;
  QRect c = (clip ? dev(*clip) : whole) & whole;
  // Subtracting the mapped origin removes the offsets, so the distance is scaled but not
  // displaced.
  QPointF d = t.map(QPointF(dx, dy)) - t.map(QPointF(0, 0));
  int ddx = static_cast<int>(std::lround(d.x())), ddy = static_cast<int>(std::lround(d.y()));
  QRect target = s.translated(ddx, ddy) & c;
  if (!target.isEmpty()) {
    // Only the target changes; the strip left uncovered keeps its old pixels and is for the caller
    // to repaint.
    surface_->AddDamage(clipOn_ ? target & clip_.boundingRect() : target);
    if (!CopyPixels(target, *img, target.topLeft() - QPoint(ddx, ddy))) {
      QImage part = img->copy(s);
      QPainter* p = surface_->painter;
      p->save();
      // All rectangles here are in device pixels already, so the mapping is switched off for this
      // copy; restore() brings it and the clipping back.
      p->setTransform(QTransform());
      QRegion area(target);
      if (clipOn_) area &= clip_;
      p->setClipRegion(area);
      p->setCompositionMode(QPainter::CompositionMode_Source);
      p->drawImage(s.topLeft() + QPoint(ddx, ddy), part);
      p->restore();
    }
  }
  if (update) {
    // Scrolling 100 rows up by 10 fills rows 0 to 89, and rows 90 to 99 are reported as needing a
    // repaint. The update rectangle is the bounding box, so a diagonal scroll reports the whole
    // area.
    QRegion uncovered = QRegion(s & c) - QRegion(target);
    Rect u = FromQRect(uncovered.boundingRect());
    DPtoLP(&u);
    u.NormalizeRect();
    *update = uncovered.isEmpty() ? Rect() : u;
  }
  return true;
}

bool Dc::DrawFrameControl(Rect* rect, unsigned type, unsigned state) {
  if (!rect || type != DFC_BUTTON) return false;
  // Works on a copy, so the caller's rectangle keeps its size.
  Rect r = *rect;
  FillSolidRect(r, GetSysColor(COLOR_BTNFACE));
  ColorRef light = GetSysColor(COLOR_BTNHIGHLIGHT), shadow = GetSysColor(COLOR_BTNSHADOW),
           dark = RGB(64, 64, 64);
  // The pressed look swaps the edges: dark above and left, light below and right.
  if (state & DFCS_PUSHED) {
    Draw3dRect(r, dark, light);
    r.DeflateRect(1, 1);
    Draw3dRect(r, shadow, GetSysColor(COLOR_BTNFACE));
  } else {
    Draw3dRect(r, light, dark);
    r.DeflateRect(1, 1);
    Draw3dRect(r, GetSysColor(COLOR_BTNFACE), shadow);
  }
  return true;
}

bool Dc::DrawState(Point pt, Size size, const std::string& text, unsigned flags) {
  if (!(flags & DST_TEXT)) return false;
  int savedMode = SetBkMode(TRANSPARENT);
  ColorRef savedColor = textColor_;
  Rect r(pt, size);
  if (flags & DSS_DISABLED) {
    // Disabled text looks engraved: a light copy one unit to the lower right goes first, and the
    // shadow-coloured text is then drawn over it. TRANSPARENT mode keeps the second from wiping
    // out the first.
    Rect shifted = r;
    shifted.OffsetRect(1, 1);
    SetTextColor(GetSysColor(COLOR_BTNHIGHLIGHT));
    DrawText(text, &shifted, DT_LEFT | DT_TOP);
    SetTextColor(GetSysColor(COLOR_BTNSHADOW));
  }
  DrawText(text, &r, DT_LEFT | DT_TOP);
  SetTextColor(savedColor);
  SetBkMode(savedMode);
  return true;
}

int Dc::GetDeviceCaps(int index) const {
  QPaintDevice* d = surface_ ? surface_->Device() : nullptr;
  int w = d ? d->width() : 0, h = d ? d->height() : 0;
  switch (index) {
    case LOGPIXELSX: return dpiX_;
    case LOGPIXELSY: return dpiY_;
    case HORZRES: return w;
    case VERTRES: return h;
    case BITSPIXEL: return 32;
    // Pixels to millimetres, rounded: 960 pixels at 96 dpi are 10 inches, thus 254.
    case HORZSIZE: return dpiX_ > 0 ? static_cast<int>(w * 25.4 / dpiX_ + 0.5) : 0;
    case VERTSIZE: return dpiY_ > 0 ? static_cast<int>(h * 25.4 / dpiY_ + 0.5) : 0;
    // Until SetPhysicalPage gives a paper size, the page is taken to be the surface itself.
    case PHYSICALWIDTH: return physPage_.cx > 0 ? physPage_.cx : w;
    case PHYSICALHEIGHT: return physPage_.cy > 0 ? physPage_.cy : h;
    case PHYSICALOFFSETX: return physOffset_.x;
    case PHYSICALOFFSETY: return physOffset_.y;
    default: return 0;
  }
}

void Dc::SetPhysicalPage(Size page, Point offset) {
  physPage_ = page;
  physOffset_ = offset;
}

// ---------------------------------------------------------------------------------------
// Window contexts

ClientDc::ClientDc(Wnd* wnd) {
  window_ = wnd;
  // No clipping is set, so a client context can draw anywhere on the backing surface, unlike
  // PaintDc.
  if (wnd) AttachSurface(wnd->BackingSurface());
}

ClientDc::~ClientDc() = default;

PaintDc::PaintDc(Wnd* wnd) {
  window_ = wnd;
  QRegion region;
  // Without a successful BeginPaint there is no surface, and drawing calls on this context have no
  // effect.
  if (!wnd || !wnd->BeginPaint(&region, &erase_)) return;
  AttachSurface(wnd->BackingSurface());
  SetDeviceClip(region, true);
  rcPaint_ = FromQRect(region.boundingRect());
  // Sent last so that the handler finds the surface attached and its painting limited to the
  // region. The pointer is converted to Dc* before it is packed, because the receiver can only
  // turn it back into that same type.
  if (erase_) wnd->WindowProc(WM_ERASEBKGND, reinterpret_cast<WParam>(static_cast<Dc*>(this)), 0);
}

PaintDc::~PaintDc() {
  // Runs before the base destructor, so the surface is still held while the window ends its
  // painting.
  if (window_) window_->EndPaint();
}

}  // namespace fw
