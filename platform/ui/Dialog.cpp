/*
 * Turns a dialog template into a Qt window with its controls and runs it modally or modeless.
 * BuildWindow works out the dialog units first, because the sizes and positions that follow go
 * through MapDialogRect, then makes the window and its controls. DoModal and Create next send
 * WM_INITDIALOG, where OnInitDialog fills the controls through UpdateData. Return, Escape and the
 * close button become commands; OnCmdMsg leads an unhandled IDOK or IDCANCEL to OnOK or OnCancel.
 * These reach EndDialog, which stores the result and stops the nested loop behind loop_, or hides
 * a modeless dialog.
 */
#include "Dialog.h"

#include <QApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QLineEdit>
#include <QScreen>
#include <QWidget>
#include <cstdio>

#include "Button.h"
#include "ComboBox.h"
#include "DataExchange.h"
#include "Dc.h"
#include "Edit.h"
#include "ListBox.h"
#include "ListCtrl.h"
#include "Log.h"
#include "MessageBox.h"
#include "QtText.h"
#include "Resources.h"
#include "SliderCtrl.h"
#include "Static.h"
#include "WndWidget.h"

namespace fw {

Dialog::Dialog(int templateId, Wnd* parent) : templateId_(templateId), parent_(parent) {
  SetBackgroundColor(GetSysColor(COLOR_BTNFACE));
}

Dialog::~Dialog() {
  if (loop_) loop_->exit(IDCANCEL);
  // No handlers run any more: the derived parts are gone.
  DestroyQuietly();
  controls_.clear();
}

LResult Dialog::WindowProc(std::uint32_t msg, WParam w, LParam l) {
  // A result of 1 asks the caller to give the first suitable control the focus; 0 means
  // OnInitDialog has chosen the focus itself.
  if (msg == WM_INITDIALOG) return OnInitDialog() ? 1 : 0;
  return Wnd::WindowProc(msg, w, l);
}

const res::Dialog* Dialog::GetTemplate() const { return FindDialogTemplate(templateId_); }

bool Dialog::BuildWindow(QWidget* container) {
  const res::Dialog* t = GetTemplate();
  if (!t) {
    LogLine("ui: dialog template %d is missing", templateId_);
    return false;
  }
  // DoModal and Create pass no container, so for them the template's style alone decides.
  bool child = (t->style & WS_CHILD) != 0 || container != nullptr;
  // Dialog units come from the dialog font.
  Font font;
  // The size is given in tenths of a point, so 8 points are passed as 80.
  font.CreatePointFont(t->fontPoints * 10, t->fontFace);
  QFont qf = font.ToQFont();
  QFontMetrics fm(qf);
  int w52 =
      fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // The average letter width, rounded: 312 pixels for the 52 letters give 312 / 26 = 12, then (12
  // + 1) / 2 = 6. The lower limit of 1 keeps mapped sizes from collapsing to zero.
  baseX_ = std::max(1, (w52 / 26 + 1) / 2);
  baseY_ = std::max(1, fm.height());

  QWidget* owner = parent_ && parent_->Widget() ? parent_->Widget()->window() : nullptr;
  auto* w =
      child ? new WndWidget(container, Qt::Widget)
            : new WndWidget(owner, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
  drawsItself_ = true;
  w->setFont(qf);
  BindWidget(w, true);
  // Kept hidden for now, so that the controls can be created and filled before the window appears.
  std::uint32_t style = t->style & ~WS_VISIBLE;
  if (child) style = (style | WS_CHILD) & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU);
  ModifyStyle(0xFFFFFFFFu, style);
  if (!CreateHandle(WindowInfo{})) {
    WidgetGone();
    delete w;
    return false;
  }
  Rect client(0, 0, t->cx, t->cy);
  MapDialogRect(&client);
  w->resize(std::max(1, client.Width()), std::max(1, client.Height()));
  if (!child) {
    text_ = ResText(t->caption);
    w->setWindowTitle(ToQt(text_));
    // Without a sizing frame the user can't resize the window, so it is fixed at the size just
    // mapped from the template.
    if (!(t->style & WS_THICKFRAME)) w->setFixedSize(w->size());
  }
  if (!CreateControls(*t)) {
    DestroyWindow();
    return false;
  }
  // Centring uses the window's size, so this has to follow the resize.
  if (!child) Place(*t);
  return true;
}

// Stops at the first control that fails, and BuildWindow then gives up the whole dialog. Finished
// controls are owned by controls_.
bool Dialog::CreateControls(const res::Dialog& t) {
  for (int i = 0; i < t.controlCount; ++i) {
    const res::Control& c = t.controls[i];
    Rect r(c.x, c.y, c.x + c.cx, c.y + c.cy);
    MapDialogRect(&r);
    std::string text = ResText(c.text);
    std::unique_ptr<Wnd> ctl;
    // Stays false for a kind that has no case below, which is then reported like a failed
    // creation.
    bool ok = false;
    switch (c.kind) {
      case res::Kind::Static: {
        auto s = std::make_unique<Static>();
        ok = s->Create(text, c.style, r, this, c.id);
        ctl = std::move(s);
        break;
      }
      case res::Kind::Edit: {
        auto e = std::make_unique<Edit>();
        ok = e->Create(c.style, r, this, c.id);
        // Create takes no text for an edit, so the template's text is set once the control exists.
        if (ok && !text.empty()) e->SetWindowText(text);
        ctl = std::move(e);
        break;
      }
      // These four share one class; the style tells them apart.
      case res::Kind::Button:
      case res::Kind::Check:
      case res::Kind::Radio:
      case res::Kind::Group: {
        auto b = std::make_unique<Button>();
        ok = b->Create(text, c.style, r, this, c.id);
        ctl = std::move(b);
        break;
      }
      case res::Kind::Combo: {
        auto b = std::make_unique<ComboBox>();
        ok = b->Create(c.style, r, this, c.id);
        if (ok && !text.empty()) b->SetWindowText(text);
        ctl = std::move(b);
        break;
      }
      case res::Kind::List: {
        auto l = std::make_unique<ListBox>();
        ok = l->Create(c.style, r, this, c.id);
        ctl = std::move(l);
        break;
      }
      case res::Kind::ListView: {
        auto l = std::make_unique<ListCtrl>();
        ok = l->Create(c.style, r, this, c.id);
        ctl = std::move(l);
        break;
      }
      case res::Kind::TrackBar: {
        auto s = std::make_unique<SliderCtrl>();
        ok = s->Create(c.style, r, this, c.id);
        ctl = std::move(s);
        break;
      }
    }
    if (!ok) {
      LogLine("ui: control %d of dialog %d could not be created", c.id, templateId_);
      return false;
    }
    controls_.push_back(std::move(ctl));
  }
  return true;
}

void Dialog::Place(const res::Dialog& t) {
  QWidget* w = Widget();
  QWidget* owner = w->parentWidget() ? w->parentWidget()->window() : nullptr;
  // Without an owner the primary screen's free area is used, and a fixed rectangle where there is
  // no screen.
  QRect area =
      owner ? owner->geometry()
            : (QApplication::primaryScreen() ? QApplication::primaryScreen()->availableGeometry()
                                             : QRect(0, 0, 1024, 768));
  QPoint at;
  // A template position of 0,0 counts as "not given" and centres the dialog. Other positions are
  // dialog units measured from the owner's top left corner.
  if ((t.style & DS_CENTER) || (t.x == 0 && t.y == 0) || !owner) {
    at = area.center() - QPoint(w->width() / 2, w->height() / 2);
  } else {
    Rect p(t.x, t.y, t.x, t.y);
    MapDialogRect(&p);
    at = owner->mapToGlobal(QPoint(p.left, p.top));
  }
  w->move(at);
}

// Goes by the style bits and not by what is on the screen, since DoModal calls it before the
// window is shown. Where no control qualifies, the focus stays as it is.
void Dialog::FocusFirst() {
  if (!Widget()) return;
  for (QObject* o : Widget()->children()) {
    auto* cw = qobject_cast<QWidget*>(o);
    Wnd* c = cw ? FromWidget(cw) : nullptr;
    if (!c) continue;
    std::uint32_t s = c->GetStyle();
    if ((s & WS_TABSTOP) && (s & WS_VISIBLE) && !(s & WS_DISABLED)) {
      GotoDlgCtrl(c);
      return;
    }
  }
}

// Returns -1 when the dialog already exists or can't be built, otherwise the result passed to
// EndDialog, with IDCANCEL as the starting value.
int Dialog::DoModal() {
  if (IsCreated()) return -1;
  modal_ = true;
  ended_ = false;
  result_ = IDCANCEL;
  if (!BuildWindow(nullptr)) {
    modal_ = false;
    return -1;
  }
  if (WindowProc(WM_INITDIALOG, 0, 0)) FocusFirst();
  // OnInitDialog may already have called EndDialog; ended_ then keeps the loop from starting and
  // result_ is returned as set. A skipped dialog is never shown and counts as cancelled.
  if (!ended_ && Widget() && SkipUnattendedDialog("the dialog \"" + GetWindowText() + "\"")) {
    result_ = IDCANCEL;
  } else if (!ended_ && Widget()) {
    Widget()->setWindowModality(Qt::ApplicationModal);
    ShowWindow(SW_SHOW);
    Widget()->activateWindow();
    QEventLoop loop;
    // Set only while the loop runs, because it points to a local; EndDialog takes a null loop_ to
    // mean that there is nothing to stop.
    loop_ = &loop;
    loop.exec(QEventLoop::DialogExec);
    loop_ = nullptr;
  }
  // The window and controls are gone when DoModal returns, so callers must take values from
  // members that OnOK has filled, not from the controls.
  DestroyWindow();
  controls_.clear();
  modal_ = false;
  return result_;
}

// Returns without waiting for the user. The object has to outlive its window, as the destructor
// takes the window down.
bool Dialog::Create(int templateId, Wnd* parent) {
  if (IsCreated()) return false;
  templateId_ = templateId;
  parent_ = parent;
  modal_ = false;
  if (!BuildWindow(nullptr)) return false;
  if (WindowProc(WM_INITDIALOG, 0, 0)) FocusFirst();
  const res::Dialog* t = GetTemplate();
  // A template without WS_VISIBLE leaves the showing to the caller.
  if (t && (t->style & WS_VISIBLE)) ShowWindow(SW_SHOW);
  return true;
}

// For a modal dialog still in OnInitDialog there is no loop yet, so only the result and ended_ are
// recorded and DoModal acts on them.
void Dialog::EndDialog(int result) {
  result_ = result;
  ended_ = true;
  if (loop_) {
    loop_->exit(result);
    return;
  }
  // A modeless window is hidden, not destroyed, so its controls can still be read.
  if (!modal_) ShowWindow(SW_HIDE);
}

bool Dialog::OnInitDialog() {
  // Copies members to controls; an override that leaves out this base call has to do so itself.
  UpdateData(false);
  return true;
}

void Dialog::OnOK() {
  // A failed exchange keeps the dialog open for the user to correct the input.
  if (!UpdateData(true)) return;
  EndDialog(IDOK);
}

void Dialog::OnCancel() { EndDialog(IDCANCEL); }

void Dialog::DoDataExchange(DataExchange*) {}

// With save true the values go from the controls to the members, with false the other way. False
// is returned when there is no window or the exchange failed.
bool Dialog::UpdateData(bool save) {
  if (!IsCreated()) return false;
  DataExchange dx(this, save);
  DoDataExchange(&dx);
  return !dx.Failed();
}

// Sent as a command so that a dialog's own IDCANCEL handler also covers the close button.
void Dialog::OnClose() { SendCommand(IDCANCEL, BN_CLICKED); }

bool Dialog::OnCmdMsg(int id, unsigned code, CmdUI* ui) {
  // Mapped handlers come first, so a dialog that handles IDOK or IDCANCEL itself replaces the
  // default ending.
  if (Wnd::OnCmdMsg(id, code, ui)) return true;
  // With ui given, the call asks about a command's state and must not close the dialog.
  if (ui || code != BN_CLICKED) return false;
  if (id == IDOK) {
    OnOK();
    return true;
  }
  if (id == IDCANCEL) {
    OnCancel();
    return true;
  }
  return false;
}

// A button that currently has the default style wins over defId_, and IDOK is the last resort.
int Dialog::GetDefID() const {
  if (Widget()) {
    for (QObject* o : Widget()->children()) {
      auto* cw = qobject_cast<QWidget*>(o);
      auto* b = cw ? dynamic_cast<Button*>(FromWidget(cw)) : nullptr;
      if (b && b->GetButtonStyle() == BS_DEFPUSHBUTTON) return b->GetDlgCtrlID();
    }
  }
  return defId_ ? defId_ : IDOK;
}

bool Dialog::PreTranslateMessage(Msg& msg) {
  if (msg.message != WM_KEYDOWN) return Wnd::PreTranslateMessage(msg);
  if (msg.wParam == VK_ESCAPE) {
    SendCommand(IDCANCEL, BN_CLICKED);
    return true;
  }
  // False lets other keys go on to the focused control.
  if (msg.wParam != VK_RETURN) return false;
  Wnd* focus = GetFocus();
  if (auto* e = dynamic_cast<Edit*>(focus)) {
    // Such an edit needs Return for its own line breaks.
    if (e->IsMultiLine() && (e->GetStyle() & ES_WANTRETURN)) return false;
  }
  if (auto* b = dynamic_cast<Button*>(focus)) {
    unsigned type = b->GetButtonStyle();
    // Return presses the focused push button instead of the default one. Check boxes and radio
    // buttons don't match and fall through to the default button.
    if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_OWNERDRAW) {
      if (b->IsWindowEnabled()) SendCommand(b->GetDlgCtrlID(), BN_CLICKED);
      return true;
    }
  }
  int id = GetDefID();
  Wnd* def = GetDlgItem(id);
  // A disabled default button swallows the key. Where no control has the id the command is still
  // sent, so Return works in a dialog without an OK button.
  if (def && !def->IsWindowEnabled()) return true;
  SendCommand(id, BN_CLICKED);
  return true;
}

LResult Dialog::DefWindowProc(std::uint32_t msg, WParam w, LParam l) {
  if (msg == WM_ERASEBKGND) {
    auto* dc = reinterpret_cast<Dc*>(w);
    if (!dc) return 1;
    CtlColor c;
    c.control = this;
    c.type = CTLCOLOR_DLG;
    // The dialog's own colour is the start, the system colour stands in where none is set, and a
    // background from OnCtlColor overrides both.
    ColorRef fill = GetBackgroundColor().value_or(GetSysColor(COLOR_BTNFACE));
    if (OnCtlColor(c) && c.background) fill = *c.background;
    Rect r;
    dc->GetClipBox(&r);
    dc->FillSolidRect(r, fill);
    return 1;
  }
  return Wnd::DefWindowProc(msg, w, l);
}

// Horizontal units are quarters of baseX_, vertical ones eighths of baseY_. With bases 6 and 13,
// 200 by 100 units become 300 by 163 pixels, 162.5 being rounded up.
void Dialog::MapDialogRect(Rect* r) const {
  r->left = MulDiv(r->left, baseX_, 4);
  r->right = MulDiv(r->right, baseX_, 4);
  r->top = MulDiv(r->top, baseY_, 8);
  r->bottom = MulDiv(r->bottom, baseY_, 8);
}

bool Dialog::SetDlgItemText(int id, const std::string& text) {
  Wnd* c = GetDlgItem(id);
  if (!c) return false;
  c->SetWindowText(text);
  return true;
}

std::string Dialog::GetDlgItemText(int id) const {
  Wnd* c = GetDlgItem(id);
  return c ? c->GetWindowText() : std::string();
}

bool Dialog::SetDlgItemInt(int id, int value, bool isSigned) {
  char buf[24];
  if (isSigned)
    std::snprintf(buf, sizeof buf, "%d", value);
  else
    std::snprintf(buf, sizeof buf, "%u", static_cast<unsigned>(value));
  return SetDlgItemText(id, buf);
}

int Dialog::GetDlgItemInt(int id, bool* ok, bool isSigned) const {
  std::string t = GetDlgItemText(id);
  long long v = 0;
  bool good = isSigned ? ParseInt(t, v) : ParseUnsigned(t, v);
  if (ok) *ok = good;
  // Unreadable text and a missing control also give 0, so ok is needed to tell them from a real
  // zero.
  return good ? static_cast<int>(v) : 0;
}

bool Dialog::CheckDlgButton(int id, int state) {
  auto* b = GetDlgItemAs<Button>(id);
  if (!b) return false;
  b->SetCheck(state);
  return true;
}

int Dialog::IsDlgButtonChecked(int id) const {
  auto* b = GetDlgItemAs<Button>(id);
  // A missing button reads as unchecked.
  return b ? b->GetCheck() : BST_UNCHECKED;
}

// Expects the group's ids to be consecutive; ids without a button are skipped. A check outside the
// range, such as 0, clears the whole group.
bool Dialog::CheckRadioButton(int first, int last, int check) {
  for (int id = first; id <= last; ++id)
    if (auto* b = GetDlgItemAs<Button>(id)) b->SetCheck(id == check ? BST_CHECKED : BST_UNCHECKED);
  return true;
}

// The lowest checked id wins, and 0 means that none is checked.
int Dialog::GetCheckedRadioButton(int first, int last) const {
  for (int id = first; id <= last; ++id)
    if (auto* b = GetDlgItemAs<Button>(id); b && b->GetCheck() == BST_CHECKED) return id;
  return 0;
}

void Dialog::GotoDlgCtrl(Wnd* control) {
  if (!control || !control->Widget()) return;
  control->SetFocus();
  // As the dialog manager does, an edit that gets the focus has its text selected.
  if (auto* e = dynamic_cast<Edit*>(control)) e->SetSel(0, -1);
}

namespace {

// The focus chain is a ring over the whole window, so widgets outside this dialog have to be
// filtered out. Coming back to the start ends the search with the focus unchanged.
void MoveFocus(QWidget* dialog, bool next) {
  if (!dialog) return;
  QWidget* start = dialog->focusWidget() ? dialog->focusWidget() : dialog;
  QWidget* w = start;
  do {
    w = next ? w->nextInFocusChain() : w->previousInFocusChain();
    if (w != dialog && dialog->isAncestorOf(w) && w->isEnabled() && w->isVisibleTo(dialog) &&
        (w->focusPolicy() & Qt::TabFocus)) {
      w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
      return;
    }
  } while (w && w != start);
}

}  // namespace

void Dialog::NextDlgCtrl() { MoveFocus(Widget(), true); }

void Dialog::PrevDlgCtrl() { MoveFocus(Widget(), false); }

// Gives the edges and not the size, for example "100,50,400,250", in the form that
// SetPlacementText reads back.
std::string Dialog::GetPlacementText() const {
  Rect r;
  GetWindowRect(&r);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%d,%d,%d,%d", r.left, r.top, r.right, r.bottom);
  return buf;
}

bool Dialog::SetPlacementText(const std::string& text) {
  int l, t, r, b;
  char sep[3];
  // Any single character is accepted between the numbers, but all four numbers must be there.
  if (std::sscanf(text.c_str(), "%d%c%d%c%d%c%d", &l, &sep[0], &t, &sep[1], &r, &sep[2], &b) != 7)
    return false;
  // Empty or reversed rectangles are refused and the window stays where it is. "100,50,400,250"
  // passes and gives a window of 300 by 200.
  if (r <= l || b <= t) return false;
  SetWindowPos(nullptr, l, t, r - l, b - t, SWP_NOZORDER | SWP_NOACTIVATE);
  return true;
}

}  // namespace fw
