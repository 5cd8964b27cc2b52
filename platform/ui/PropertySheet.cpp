/*
 * Runs a window of tabs whose pages are built only when first shown. GetTemplate sizes the window
 * from the pages' templates, OnInitDialog makes one empty container per tab, and SetActivePage
 * asks the old page, builds the new one in its container and then moves the tab widget along.
 * pages_, containers_ and the tabs share one index, so pages must be added before the window is
 * built. active_ is -1 while no page is active, and switching_ marks tab changes made by the code
 * itself, which OnTabChanged ignores.
 */
#include "PropertySheet.h"

#include <QApplication>
#include <QPointer>
#include <QTabWidget>
#include <QWidget>
#include <QWindow>
#include <algorithm>

#include "QtText.h"
#include "Resources.h"
#include "UiDefs.h"

namespace fw {

namespace {

// Dialog units around the tabs and under them for the buttons.
constexpr int kMargin = 7;
constexpr int kTabFrame = 18;  // the tab row and frame around a page
constexpr int kButtonW = 50, kButtonH = 14;

}  // namespace

// ---------------------------------------------------------------------------------------
// Page

PropertyPage::PropertyPage(int templateId) : Dialog(templateId, nullptr) {}

PropertyPage::~PropertyPage() = default;

std::string PropertyPage::GetTitle() const {
  if (!title_.empty()) return title_;
  const res::Dialog* t = GetTemplate();
  return t ? ResText(t->caption) : std::string();
}

// The sheet is noted before the window is built, so that the page can already reach it, and
// WM_INITDIALOG goes out last, when the controls it fills exist.
bool PropertyPage::CreateIn(PropertySheet* sheet, QWidget* container) {
  sheet_ = sheet;
  parent_ = sheet;
  if (!BuildWindow(container)) return false;
  ModifyStyle(0, WS_CHILD | WS_VISIBLE);
  Widget()->move(0, 0);
  Widget()->show();
  WindowProc(WM_INITDIALOG, 0, 0);
  return true;
}

bool PropertyPage::OnSetActive() { return true; }

bool PropertyPage::OnKillActive() { return UpdateData(true); }

void PropertyPage::OnOK() {
  if (sheet_) sheet_->SendCommand(IDOK, BN_CLICKED);
}

void PropertyPage::OnCancel() {
  if (sheet_) sheet_->SendCommand(IDCANCEL, BN_CLICKED);
}

// ---------------------------------------------------------------------------------------
// Sheet

PropertySheet::PropertySheet(const std::string& caption, Wnd* parent, int selectPage)
    : Dialog(0, parent), caption_(caption), startPage_(selectPage) {}

PropertySheet::~PropertySheet() {
  // The pages' windows go with the sheet's; the page objects belong to their owner.
  DestroyQuietly();
  // The pages must still exist here; without this reset a page that lives on would point at a
  // destroyed sheet.
  for (PropertyPage* p : pages_) p->sheet_ = nullptr;
}

void PropertySheet::AddPage(PropertyPage* page) {
  if (page) pages_.push_back(page);
}

PropertyPage* PropertySheet::GetPage(int index) const {
  return index >= 0 && index < GetPageCount() ? pages_[static_cast<std::size_t>(index)] : nullptr;
}

int PropertySheet::GetActiveIndex() const { return active_; }

// Computed anew on each call into members of the sheet, so the pointer is good only as long as the
// sheet lives. A largest page of 200 x 100 units gives a width of 200 + 14 + 8 = 222 and a height
// of 125 + 7 + 14 + 7 = 153; OK starts at x 111, Cancel at 165.
const res::Dialog* PropertySheet::GetTemplate() const {
  int cx = 120, cy = 40;
  for (PropertyPage* p : pages_)
    if (const res::Dialog* t = p->GetTemplate()) {
      cx = std::max<int>(cx, t->cx);
      cy = std::max<int>(cy, t->cy);
    }
  const int width = cx + 2 * kMargin + 8;
  const int tabsBottom = kMargin + cy + kTabFrame;
  const int height = tabsBottom + kMargin + kButtonH + kMargin;
  const std::uint32_t buttonStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  const int y = tabsBottom + kMargin;
  const int okX = width - kMargin - 2 * kButtonW - 4;
  buttons_[0] = {IDOK,
                 res::Kind::Button,
                 {"OK", nullptr},
                 static_cast<std::int16_t>(okX),
                 static_cast<std::int16_t>(y),
                 kButtonW,
                 kButtonH,
                 buttonStyle | BS_DEFPUSHBUTTON};
  buttons_[1] = {IDCANCEL,
                 res::Kind::Button,
                 {"Abbrechen", "Cancel"},
                 static_cast<std::int16_t>(okX + kButtonW + 4),
                 static_cast<std::int16_t>(y),
                 kButtonW,
                 kButtonH,
                 buttonStyle};
  template_.id = 0;
  template_.caption = {"", nullptr};
  template_.x = template_.y = 0;
  template_.cx = static_cast<std::int16_t>(std::min(width, 32767));
  template_.cy = static_cast<std::int16_t>(std::min(height, 32767));
  template_.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
  template_.fontPoints = 8;
  template_.fontFace = "MS Shell Dlg";
  template_.controls = buttons_;
  template_.controlCount = 2;
  return &template_;
}

bool PropertySheet::OnInitDialog() {
  SetWindowText(caption_);
  Rect area(kMargin, kMargin, template_.cx - kMargin, template_.cy - 2 * kMargin - kButtonH);
  MapDialogRect(&area);
  tabs_ = new QTabWidget(Widget());
  tabs_->setGeometry(area.left, area.top, area.Width(), area.Height());
  containers_.clear();
  for (PropertyPage* p : pages_) {
    auto* c = new QWidget();
    tabs_->addTab(c, ToQt(p->GetTitle()));
    containers_.push_back(c);
  }
  tabs_->show();
  const int start = std::clamp(startPage_, 0, std::max(0, GetPageCount() - 1));
  if (GetPageCount() > 0) {
    active_ = -1;
    SetActivePage(start);
  }
  // Connected only now: adding the first tab already emits currentChanged, which would ask for a
  // page whose container is not yet in containers_.
  QObject::connect(tabs_, &QTabWidget::currentChanged, tabs_,
                   [this](int index) { OnTabChanged(index); });
  // The focus in the page shown, as in a dialog.
  if (PropertyPage* page = GetActivePage()) {
    page->TakeFocus();
    return false;
  }
  return true;
}

bool PropertySheet::SetActivePage(int index) {
  PropertyPage* page = GetPage(index);
  if (!page || !tabs_) return false;
  if (index == active_) return true;
  // The page being left is asked before anything is switched, so a refusal or a failed build
  // leaves active_ as it was.
  if (PropertyPage* old = GetActivePage(); old && old->IsCreated() && !old->OnKillActive())
    return false;
  if (!page->IsCreated() && !page->CreateIn(this, containers_[static_cast<std::size_t>(index)]))
    return false;
  active_ = index;
  if (tabs_->currentIndex() != index) {
    switching_ = true;
    tabs_->setCurrentIndex(index);
    switching_ = false;
  }
  page->OnSetActive();
  page->TakeFocus();
  return true;
}

// Qt has already changed the tab when this runs, so a refusal is undone by going back to active_.
void PropertySheet::OnTabChanged(int index) {
  if (switching_) return;
  if (SetActivePage(index)) return;
  // The page being left refused its values: it stays.
  switching_ = true;
  tabs_->setCurrentIndex(active_);
  switching_ = false;
}

// Stops at the first page that refuses: with pages 0 to 2 built and page 1 refusing, page 0 has
// already taken its values, page 2 is not asked and tab 1 comes up. A page never shown has no
// controls to read, so its members stay.
void PropertySheet::OnOK() {
  for (int i = 0; i < GetPageCount(); ++i) {
    PropertyPage* p = GetPage(i);
    if (!p->IsCreated()) continue;
    if (!p->UpdateData(true)) {
      if (i != active_) {
        // active_ still names the old page; without the flag OnTabChanged would put that page
        // through OnKillActive again.
        switching_ = true;
        tabs_->setCurrentIndex(i);
        switching_ = false;
        active_ = i;
      }
      return;
    }
  }
  EndDialog(IDOK);
}

void PropertySheet::OnDestroy() {
  // The pages' windows are children of the tabs: they go now, and are built again when the
  // sheet runs again.
  for (PropertyPage* p : pages_)
    if (p->IsCreated()) p->DestroyWindow();
  // The tab widget goes with its parent window; the null pointer makes SetActivePage refuse until
  // the sheet is built again.
  tabs_ = nullptr;
  containers_.clear();
  active_ = -1;
  Dialog::OnDestroy();
}

// ---------------------------------------------------------------------------------------

bool ReachableWhileModal(Wnd* window) {
  QWidget* modal = QApplication::activeModalWidget();
  if (!window || !window->Widget() || !modal) return false;
  QWidget* top = window->Widget()->window();
  if (top == modal || !top->windowHandle() || !modal->windowHandle()) return false;
  QWindow* own = top->windowHandle();
  QPointer<QWindow> before = own->transientParent();
  // A window belonging to the modal one is not blocked by it; the old owner comes back
  // when the modal one goes.
  own->setTransientParent(modal->windowHandle());
  QPointer<QWidget> keep(top);
  // Runs when the modal widget is deleted, not when it is only hidden. With top as context the
  // connection ends if top goes first, and an old owner deleted meanwhile reads as null.
  QObject::connect(modal, &QObject::destroyed, top, [keep, before] {
    if (keep && keep->windowHandle()) keep->windowHandle()->setTransientParent(before);
  });
  return true;
}

}  // namespace fw
