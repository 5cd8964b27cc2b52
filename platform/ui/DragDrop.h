// Drag and drop inside and between the programs.
//
// A drag carries a DataObject: plain text (cp1252 inside the system) and data of private
// types of the program ("application/x-qz-<name>", bytes). A window registered with a
// DropTarget is asked, while something is dragged over it, which effect a drop would have
// (copy, move, link or none) and takes the drop; a target that answers "none" for data it
// does not expect never sees the drop. Targets check the data before they use it: the
// getters refuse what exceeds the size the caller allows.
#pragma once

#include <QPointer>
#include <QWidget>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "Geometry.h"
#include "Wnd.h"

class QMimeData;
class QObject;
class QWidget;

namespace fw {

constexpr unsigned DROPEFFECT_NONE = 0;
constexpr unsigned DROPEFFECT_COPY = 1;
constexpr unsigned DROPEFFECT_MOVE = 2;
constexpr unsigned DROPEFFECT_LINK = 4;

// The format name of plain text.
constexpr const char* kTextFormat = "text/plain";
// The format name of a private type of the program: "application/x-qz-" + name.
std::string PrivateFormat(const std::string& name);

class DataObject {
public:
  DataObject();
  // A view of what is being dragged (valid while the drag event is handled).
  explicit DataObject(const QMimeData* mime);
  ~DataObject();
  DataObject(const DataObject&) = delete;
  DataObject& operator=(const DataObject&) = delete;

  // ---- the source's side
  void SetText(const std::string& text);
  void SetData(const std::string& format, std::string bytes);
  // Local files (native paths, cp1252), as a file manager offers them.
  void SetFiles(const std::vector<std::string>& paths);

  // ---- the target's side
  bool HasText() const;
  bool IsDataAvailable(const std::string& format) const;
  std::vector<std::string> GetFormats() const;
  // The text, when there is text of at most maxChars characters (false otherwise).
  bool GetText(std::string* text, std::size_t maxChars = 1u << 20) const;
  // The bytes of format, when present and at most maxBytes long (false otherwise).
  bool GetData(const std::string& format, std::string* bytes,
               std::size_t maxBytes = 1u << 20) const;
  // Dropped local files (native paths, cp1252); remote URLs are left out.
  std::vector<std::string> GetFiles() const;

  // ---- for the layer
  const QMimeData* Mime() const;
  // A copy for a drag (Qt takes it over).
  QMimeData* CloneMime() const;

private:
  std::unique_ptr<QMimeData> own_;
  const QMimeData* view_ = nullptr;
};

// The effect a drop gets from the keys held, among the allowed ones: Ctrl copy, Shift
// move, Ctrl+Shift link; with no key the first of move, copy, link that is allowed (the
// caller passes the effects it prefers).
unsigned DropEffectFromKeys(unsigned keyState, unsigned allowed);

class DropTarget {
public:
  DropTarget();
  virtual ~DropTarget();
  DropTarget(const DropTarget&) = delete;
  DropTarget& operator=(const DropTarget&) = delete;

  // Makes wnd (a view, an edit, any window) take drops; the window's own Qt drop handling
  // is replaced. False when the window has no widget.
  bool Register(Wnd* wnd);
  void Revoke();
  Wnd* GetWindow() const;

  // keyState: MK_ bits of the keys and buttons; point: client coordinates of wnd. The
  // answer may name several effects: the layer takes the one the keys ask for among those
  // the source allows (DropEffectFromKeys), none when that one is not among them. The
  // defaults refuse everything.
  virtual unsigned OnDragEnter(Wnd* wnd, const DataObject& data, unsigned keyState, Point point);
  virtual unsigned OnDragOver(Wnd* wnd, const DataObject& data, unsigned keyState, Point point);
  virtual void OnDragLeave(Wnd* wnd);
  // True when the drop was taken.
  virtual bool OnDrop(Wnd* wnd, const DataObject& data, unsigned effect, Point point);

  // The effects the source of the drag being handled allows.
  unsigned AllowedEffects() const { return allowed_; }

  // ---- for the layer
  bool HandleEvent(QObject* watched, class QEvent* event);

private:
  class Filter;
  QPointer<QWidget> widget_;
  QPointer<QWidget> viewport_;
  QPointer<QObject> filter_;  // a child of the window's widget: it may go first
  Hwnd hwnd_ = 0;
  unsigned lastEffect_ = DROPEFFECT_NONE;
  unsigned allowed_ = 0;
};

// Drags data from source (a view or control that the mouse went down on) and returns the
// effect of the drop (DROPEFFECT_NONE: dropped nowhere or refused). Runs until the drop;
// goes through the dialog hooks, so tests can answer.
unsigned DoDragDrop(Wnd* source, const DataObject& data, unsigned allowedEffects);

// Drags data over target's window and drops it at point (client coordinates) with the
// keys of keyState, through the same events a real drag delivers; returns the effect of
// the drop, DROPEFFECT_NONE when refused. For tests and for drops the program makes itself.
unsigned DeliverDrop(Wnd* target, const DataObject& data, Point point, unsigned allowedEffects,
                     unsigned keyState = 0);

}  // namespace fw
