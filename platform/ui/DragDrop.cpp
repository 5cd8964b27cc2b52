/*
 * Maps the DROPEFFECT_ and MK_ bits to Qt's drag and drop and back. DoDragDrop starts a real drag
 * with a copy of the data, unless dialog hooks answer in its place. On the receiving side an event
 * filter on the window passes drag events to HandleEvent, which turns them into the OnDrag... and
 * OnDrop calls. The effect agreed on at the last enter or move is kept in lastEffect_, and a drop
 * goes ahead only with that effect. DeliverDrop sends the same enter, move and drop sequence by
 * hand.
 */
#include "DragDrop.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

#include "CodePage.h"
#include "MessageBox.h"
#include "Paths.h"
#include "QtText.h"
#include "UiDefs.h"

namespace fw {

namespace {

Qt::DropActions ActionsOf(unsigned effects) {
  Qt::DropActions a;
  if (effects & DROPEFFECT_COPY) a |= Qt::CopyAction;
  if (effects & DROPEFFECT_MOVE) a |= Qt::MoveAction;
  if (effects & DROPEFFECT_LINK) a |= Qt::LinkAction;
  return a;
}

// The reverse of ActionsOf. IgnoreAction gives 0, and Qt::TargetMoveAction counts as a move
// because it contains the move bit.
unsigned EffectsOf(Qt::DropActions a) {
  unsigned e = 0;
  if (a & Qt::CopyAction) e |= DROPEFFECT_COPY;
  if (a & Qt::MoveAction) e |= DROPEFFECT_MOVE;
  if (a & Qt::LinkAction) e |= DROPEFFECT_LINK;
  return e;
}

// Qt wants a single action, so with several bits set move wins over copy and copy over link.
Qt::DropAction ActionOf(unsigned effect) {
  if (effect & DROPEFFECT_MOVE) return Qt::MoveAction;
  if (effect & DROPEFFECT_COPY) return Qt::CopyAction;
  if (effect & DROPEFFECT_LINK) return Qt::LinkAction;
  return Qt::IgnoreAction;
}

unsigned KeyStateOf(Qt::MouseButtons b, Qt::KeyboardModifiers m) {
  unsigned k = 0;
  if (b & Qt::LeftButton) k |= MK_LBUTTON;
  if (b & Qt::RightButton) k |= MK_RBUTTON;
  if (b & Qt::MiddleButton) k |= MK_MBUTTON;
  if (m & Qt::ShiftModifier) k |= MK_SHIFT;
  if (m & Qt::ControlModifier) k |= MK_CONTROL;
  return k;
}

// One effect out of what the target answered (it may name several).
unsigned OneEffect(unsigned answered, unsigned keyState) {
  return DropEffectFromKeys(keyState, answered);
}

}  // namespace

std::string PrivateFormat(const std::string& name) { return "application/x-qz-" + name; }

// Example: Ctrl with allowed = 3 (copy and move) gives 1, copy. Ctrl with allowed = 2 gives none,
// while no key with allowed = 5 (copy and link) gives 1.
unsigned DropEffectFromKeys(unsigned keyState, unsigned allowed) {
  bool ctrl = keyState & MK_CONTROL, shift = keyState & MK_SHIFT;
  unsigned want = ctrl && shift ? DROPEFFECT_LINK
                  : ctrl        ? DROPEFFECT_COPY
                  : shift       ? DROPEFFECT_MOVE
                                : 0;
  // A held key is a demand: when its effect is not allowed the answer is none, not some other
  // allowed effect.
  if (want) return (allowed & want) ? want : DROPEFFECT_NONE;
  for (unsigned e : {DROPEFFECT_MOVE, DROPEFFECT_COPY, DROPEFFECT_LINK})
    if (allowed & e) return e;
  return DROPEFFECT_NONE;
}

// ---------------------------------------------------------------------------------------
// DataObject

DataObject::DataObject() : own_(std::make_unique<QMimeData>()) {}

// Borrows mime and leaves own_ empty, so the setters do nothing on a view.
DataObject::DataObject(const QMimeData* mime) : view_(mime) {}

// Defined here because the header only forward-declares QMimeData, and unique_ptr needs the full
// type to delete it.
DataObject::~DataObject() = default;

// Null for a view made from a null pointer, which is why the getters test the result first.
const QMimeData* DataObject::Mime() const { return view_ ? view_ : own_.get(); }

void DataObject::SetText(const std::string& text) {
  if (own_) own_->setText(ToQt(text));
}

void DataObject::SetData(const std::string& format, std::string bytes) {
  if (own_)
    own_->setData(QString::fromStdString(format),
                  QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

void DataObject::SetFiles(const std::vector<std::string>& paths) {
  if (!own_) return;
  QList<QUrl> urls;
  for (const std::string& p : paths)
    urls.push_back(QUrl::fromLocalFile(QString::fromUtf8(Cp1252ToUtf8(NativePath(p)).c_str())));
  own_->setUrls(urls);
}

bool DataObject::HasText() const { return Mime() && Mime()->hasText(); }

bool DataObject::IsDataAvailable(const std::string& format) const {
  return Mime() && Mime()->hasFormat(QString::fromStdString(format));
}

std::vector<std::string> DataObject::GetFormats() const {
  std::vector<std::string> out;
  if (Mime())
    for (const QString& f : Mime()->formats()) out.push_back(f.toStdString());
  return out;
}

// The limit is compared with QString's UTF-16 units, before the conversion. On refusal *text is
// left as it was; a null text just asks whether the text would fit.
bool DataObject::GetText(std::string* text, std::size_t maxChars) const {
  if (!HasText()) return false;
  QString t = Mime()->text();
  if (static_cast<std::size_t>(t.size()) > maxChars) return false;
  if (text) *text = FromQt(t);
  return true;
}

bool DataObject::GetData(const std::string& format, std::string* bytes,
                         std::size_t maxBytes) const {
  if (!IsDataAvailable(format)) return false;
  QByteArray d = Mime()->data(QString::fromStdString(format));
  if (static_cast<std::size_t>(d.size()) > maxBytes) return false;
  if (bytes) bytes->assign(d.constData(), static_cast<std::size_t>(d.size()));
  return true;
}

// Takes the conversions of SetFiles backwards and keeps the order. URLs that are not local or have
// an empty path are skipped, so there may be fewer entries than URLs.
std::vector<std::string> DataObject::GetFiles() const {
  std::vector<std::string> out;
  if (!Mime() || !Mime()->hasUrls()) return out;
  for (const QUrl& u : Mime()->urls()) {
    if (!u.isLocalFile()) continue;
    QString p = u.toLocalFile();
    if (!p.isEmpty()) out.push_back(Utf8ToCp1252(p.toUtf8().toStdString()));
  }
  return out;
}

// QMimeData cannot be copied as an object, so the bytes of each listed format are copied one by
// one. The caller owns the result, which is empty when there is no source.
QMimeData* DataObject::CloneMime() const {
  auto* m = new QMimeData;
  if (const QMimeData* src = Mime())
    for (const QString& f : src->formats()) m->setData(f, src->data(f));
  return m;
}

// ---------------------------------------------------------------------------------------
// DropTarget

class DropTarget::Filter : public QObject {
public:
  explicit Filter(DropTarget* t) : target_(t) {}
  bool eventFilter(QObject* watched, QEvent* e) override {
    // target_ is null once Revoke has run, and events then pass through untouched until the filter
    // is deleted.
    return target_ && target_->HandleEvent(watched, e);
  }
  DropTarget* target_;
};

DropTarget::DropTarget() = default;

DropTarget::~DropTarget() { Revoke(); }

bool DropTarget::Register(Wnd* wnd) {
  // Registering again moves the target to the new window. It also means a failed call leaves the
  // target unregistered.
  Revoke();
  if (!wnd || !wnd->Widget()) return false;
  QWidget* w = wnd->Widget();
  auto* filter = new Filter(this);
  // The widget owns the filter, so a widget that dies first takes it along and filter_ turns null
  // by itself.
  filter->setParent(w);
  filter_ = filter;
  widget_ = w;
  hwnd_ = wnd->GetSafeHwnd();
  w->setAcceptDrops(true);
  w->installEventFilter(filter);
  // Text edits take their drags in the viewport.
  if (auto* sa = qobject_cast<QAbstractScrollArea*>(w)) {
    viewport_ = sa->viewport();
    viewport_->setAcceptDrops(true);
    viewport_->installEventFilter(filter);
  }
  return true;
}

void DropTarget::Revoke() {
  if (auto* filter = static_cast<Filter*>(filter_.data())) {
    if (widget_) widget_->removeEventFilter(filter);
    if (viewport_) viewport_->removeEventFilter(filter);
    filter->target_ = nullptr;
    // Deleted later because Revoke may be called from a handler that this very filter is running.
    filter->deleteLater();
  }
  filter_ = nullptr;
  widget_ = nullptr;
  viewport_ = nullptr;
  hwnd_ = 0;
}

Wnd* DropTarget::GetWindow() const { return Wnd::FromHandle(hwnd_); }

unsigned DropTarget::OnDragEnter(Wnd*, const DataObject&, unsigned, Point) {
  return DROPEFFECT_NONE;
}
unsigned DropTarget::OnDragOver(Wnd*, const DataObject&, unsigned, Point) {
  return DROPEFFECT_NONE;
}
void DropTarget::OnDragLeave(Wnd*) {}
bool DropTarget::OnDrop(Wnd*, const DataObject&, unsigned, Point) { return false; }

// Returning true keeps the event from the widget's own handler; false lets everything that is not
// a drag event through.
bool DropTarget::HandleEvent(QObject* watched, QEvent* e) {
  switch (e->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::DragLeave:
    case QEvent::Drop: break;
    default: return false;
  }
  Wnd* w = GetWindow();
  auto* from = qobject_cast<QWidget*>(watched);
  if (!w || !w->Widget() || !from) {
    e->ignore();
    return true;
  }
  if (e->type() == QEvent::DragLeave) {
    lastEffect_ = DROPEFFECT_NONE;
    OnDragLeave(w);
    return true;
  }
  // Enter and move events derive from QDropEvent, so this cast covers all three remaining types. A
  // leave event does not, and was dealt with above.
  auto* de = static_cast<QDropEvent*>(e);
  QPoint p = de->position().toPoint();
  // Viewport positions become window positions: with the viewport at (2,2), an event at (10,5) is
  // reported as (12,7).
  if (from != w->Widget()) p = from->mapTo(w->Widget(), p);
  Point pt(p.x(), p.y());
  unsigned keys = KeyStateOf(de->buttons(), de->modifiers());
  DataObject data(de->mimeData());
  if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
    // Set before the handlers run, so that they can call AllowedEffects.
    allowed_ = EffectsOf(de->possibleActions());
    unsigned answer = e->type() == QEvent::DragEnter ? OnDragEnter(w, data, keys, pt)
                                                     : OnDragOver(w, data, keys, pt);
    // If the target answers 3 (copy or move) and the source allows 1, the result is copy; with
    // Shift held it is none, since move was not allowed.
    unsigned eff = OneEffect(answer & allowed_, keys);
    lastEffect_ = eff;
    if (eff) {
      de->setDropAction(ActionOf(eff));
      de->accept();
    } else if (e->type() == QEvent::DragEnter) {
      // Entering stays possible, so that a later point may take the drop.
      de->setDropAction(Qt::IgnoreAction);
      de->accept();
    } else {
      de->ignore();
    }
    return true;
  }
  // The drop: only with the effect the last drag-over agreed to.
  unsigned eff = lastEffect_;
  // Cleared at once, so the next drop needs an agreement of its own.
  lastEffect_ = DROPEFFECT_NONE;
  if (!eff) {
    // The target has seen the drag enter and gets no OnDrop, so it is told here that the drag is
    // over.
    OnDragLeave(w);
    de->ignore();
    return true;
  }
  if (OnDrop(w, data, eff, pt)) {
    de->setDropAction(ActionOf(eff));
    de->accept();
  } else {
    de->ignore();
  }
  return true;
}

// ---------------------------------------------------------------------------------------

unsigned DoDragDrop(Wnd* source, const DataObject& data, unsigned allowed) {
  if (!source || !source->Widget() || !allowed) return DROPEFFECT_NONE;
  if (DialogHooks* h = GetDialogHooks()) {
    DragCall call;
    for (const std::string& f : data.GetFormats()) call.formats.push_back(f);
    // The result is not checked: text that is absent or over the default limit is simply not
    // passed on, and the formats still list what the data holds.
    data.GetText(&call.text);
    call.allowed = allowed;
    call.source = source->GetSafeHwnd();
    call.data = &data;
    return h->DoDragDrop(call) & allowed;
  }
  auto* drag = new QDrag(source->Widget());
  // The drag takes ownership of its mime data, while data stays the caller's; hence the clone.
  drag->setMimeData(data.CloneMime());
  Qt::DropActions acts = ActionsOf(allowed);
  Qt::DropAction def = (allowed & DROPEFFECT_MOVE)   ? Qt::MoveAction
                       : (allowed & DROPEFFECT_COPY) ? Qt::CopyAction
                                                     : Qt::LinkAction;
  Qt::DropAction done = drag->exec(acts, def);
  return EffectsOf(done) & allowed;
}

unsigned DeliverDrop(Wnd* target, const DataObject& data, Point point, unsigned allowed,
                     unsigned keyState) {
  if (!target || !target->Widget()) return DROPEFFECT_NONE;
  QWidget* w = target->Widget();
  const QMimeData* mime = data.Mime();
  Qt::DropActions acts = ActionsOf(allowed);
  Qt::MouseButtons buttons = Qt::LeftButton;
  Qt::KeyboardModifiers mods;
  if (keyState & MK_SHIFT) mods |= Qt::ShiftModifier;
  if (keyState & MK_CONTROL) mods |= Qt::ControlModifier;
  QPoint p(point.x, point.y);
  // sendEvent runs the handlers before it returns, so each answer can be read from the event on
  // the next line. HandleEvent accepts the enter even when the target answers none, which leaves
  // the decision to the move.
  QDragEnterEvent enter(p, acts, mime, buttons, mods);
  QCoreApplication::sendEvent(w, &enter);
  if (!enter.isAccepted()) return DROPEFFECT_NONE;
  QDragMoveEvent move(p, acts, mime, buttons, mods);
  QCoreApplication::sendEvent(w, &move);
  if (!move.isAccepted()) {
    // Balances the accepted enter, so the target can undo what it set up for the drag.
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(w, &leave);
    return DROPEFFECT_NONE;
  }
  QDropEvent drop(QPointF(p), acts, mime, buttons, mods);
  // Hands the action agreed on in the move to the drop, for receivers that read it from the event.
  drop.setDropAction(move.dropAction());
  QCoreApplication::sendEvent(w, &drop);
  if (!drop.isAccepted()) return DROPEFFECT_NONE;
  return EffectsOf(drop.dropAction()) & allowed;
}

}  // namespace fw
