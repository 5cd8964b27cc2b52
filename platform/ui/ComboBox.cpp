/*
 * Makes a QComboBox answer like the system's combo box: by index, with CB_ERR for failure and CBN_
 * codes sent to the parent window. The entries live in the Qt widget itself, where an inserted
 * entry also keeps its cp1252 bytes and, once set, its item data under two extra roles. Searches
 * and sorting read those bytes through Raw. Calls that insert or delete entries or set the
 * selection block the box's signals meanwhile. Owner-drawn entries and the closed box both end in
 * PaintOwnerItem, which goes through a bitmap and DrawItem.
 */
#include "ComboBox.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPainter>
#include <QSignalBlocker>
#include <QStyledItemDelegate>

#include "ControlWidgets.h"
#include "Dc.h"
#include "QtText.h"

namespace fw {

namespace {

constexpr int kRawRole = Qt::UserRole + 1;   // the entry's cp1252 text
constexpr int kDataRole = Qt::UserRole + 2;  // the entry's item data

// Its parent is the box, so Qt deletes it with the box. It looks the ComboBox up at each call and
// falls back to Qt's own drawing and height when the lookup gives none.
class OwnerDrawDelegate : public QStyledItemDelegate {
public:
  explicit OwnerDrawDelegate(QComboBox* box) : QStyledItemDelegate(box), box_(box) {}
  void paint(QPainter* p, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    if (auto* c = dynamic_cast<ComboBox*>(Wnd::FromWidget(box_)))
      c->PaintItem(p, option, index.row());
    else
      QStyledItemDelegate::paint(p, option, index);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    if (auto* c = dynamic_cast<ComboBox*>(Wnd::FromWidget(box_))) s.setHeight(c->ItemHeight());
    return s;
  }

private:
  QComboBox* box_;
};

// Returns the bytes stored by InsertString, so text that does not survive a trip through Qt's
// strings still compares unchanged. An entry without that role is converted from its displayed
// text.
std::string Raw(const QComboBox* b, int i) {
  QVariant v = b->itemData(i, kRawRole);
  return v.isValid() ? v.toByteArray().toStdString() : FromQt(b->itemText(i));
}

}  // namespace

// Tries the entries in turn, beginning after startAfter and wrapping, so the entry at startAfter
// itself comes last. With 5 entries and startAfter 3 the order is 4, 0, 1, 2, 3; with -1 or an
// index out of range it is 0 to 4.
int FindInList(const std::vector<std::string>& items, int startAfter, const std::string& text,
               bool exact) {
  int n = static_cast<int>(items.size());
  if (n == 0) return CB_ERR;
  int start = (startAfter < -1 || startAfter >= n) ? -1 : startAfter;
  for (int k = 1; k <= n; ++k) {
    int i = (start + k) % n;
    const std::string& item = items[static_cast<std::size_t>(i)];
    if (exact ? EqualNoCase(item, text) : StartsWithNoCase(item, text)) return i;
  }
  return CB_ERR;
}

QComboBox* ComboBox::Box() const { return qobject_cast<QComboBox*>(Widget()); }

bool ComboBox::Create(std::uint32_t style, const Rect& rect, Wnd* parent, int id) {
  auto* b = new ComboWidget;
  bool editable = (style & CBS_TYPEMASK) != CBS_DROPDOWNLIST;
  b->setEditable(editable);
  b->setInsertPolicy(QComboBox::NoInsert);
  b->setDuplicatesEnabled(true);
  if (editable) b->setCompleter(nullptr);  // typing completes nothing
  if (style & CBS_OWNERDRAWFIXED) b->setItemDelegate(new OwnerDrawDelegate(b));
  // CreateControl deletes b when it fails, so b must not be used on this path.
  if (!CreateControl(b, rect, style, parent, id, {})) return false;
  // Qt emits activated for the user's choices and not for setCurrentIndex, so SetCurSel sends no
  // CBN_SELCHANGE. The same split holds for textEdited below and ApplyText.
  QObject::connect(b, &QComboBox::activated, b, [b] {
    if (Wnd* me = Wnd::FromWidget(b)) me->NotifyParent(CBN_SELCHANGE);
  });
  if (b->lineEdit()) {
    QObject::connect(b->lineEdit(), &QLineEdit::textEdited, b, [b] {
      if (Wnd* me = Wnd::FromWidget(b)) me->NotifyParent(CBN_EDITCHANGE);
    });
  }
  return true;
}

bool ComboBox::IsEditable() const { return Box() && Box()->isEditable(); }

void ComboBox::ApplyText(const std::string& text) {
  QComboBox* b = Box();
  if (b && b->isEditable()) b->setEditText(ToQt(text));
}

// cy covers the closed box and its list, but the widget gets just the closed height; the rest
// becomes a row count. With a font height of 16 and no height set, edit is 26 and item 20, so cy
// 126 gives 5 visible rows. A small cy still leaves one row.
void ComboBox::ApplyGeometry(int x, int y, int cx, int cy) {
  QComboBox* b = Box();
  if (!b) return;
  QFontMetrics fm(b->font());
  int edit = b->property("fwEditHeight").toInt();
  if (edit <= 0) edit = std::max(18, fm.height() + 10);
  int item = fm.height() + 4;
  b->setMaxVisibleItems(std::max(1, (cy - edit) / item));
  b->setGeometry(x, y, std::max(0, cx), edit);
}

int ComboBox::AddString(const std::string& text) {
  QComboBox* b = Box();
  if (!b) return CB_ERR;
  int at = b->count();
  // Finds the first entry that sorts after the new one, comparing lower-cased cp1252 bytes, so
  // equal texts go behind those already there. "Bach" added to "abt", "Czerny" gets index 1. This
  // relies on the list being in order already, which InsertString does not enforce.
  if (GetStyle() & CBS_SORT) {
    std::string key;
    for (char c : text) key += Cp1252Lower(c);
    for (int i = 0; i < b->count(); ++i) {
      std::string other;
      for (char c : Raw(b, i)) other += Cp1252Lower(c);
      if (key < other) {
        at = i;
        break;
      }
    }
  }
  return InsertString(at, text);
}

int ComboBox::InsertString(int index, const std::string& text) {
  QComboBox* b = Box();
  if (!b) return CB_ERR;
  if (index < 0 || index > b->count()) index = b->count();
  QSignalBlocker block(b);
  // When the new entry is the first one, Qt selects it and overwrites the edit text, so the typed
  // text is saved here and put back.
  QString keep = b->isEditable() ? b->currentText() : QString();
  b->insertItem(index, ToQt(text));
  b->setItemData(index, QByteArray::fromStdString(text), kRawRole);
  if (b->isEditable() && b->count() == 1) {
    // Qt selects the first entry of an empty box; the system does not.
    b->setCurrentIndex(-1);
    b->setEditText(keep);
  } else if (!b->isEditable() && b->count() == 1) {
    b->setCurrentIndex(-1);
  }
  return index;
}

int ComboBox::DeleteString(int index) {
  QComboBox* b = Box();
  if (!b || index < 0 || index >= b->count()) return CB_ERR;
  QSignalBlocker block(b);
  bool wasCurrent = index == b->currentIndex();
  QString keep = b->isEditable() ? b->currentText() : QString();
  b->removeItem(index);
  if (wasCurrent) {
    // The system leaves no selection (Qt would select a neighbour).
    b->setCurrentIndex(-1);
    if (b->isEditable()) b->setEditText(keep);
  }
  return b->count();
}

void ComboBox::ResetContent() {
  QComboBox* b = Box();
  if (!b) return;
  QSignalBlocker block(b);
  b->clear();
}

int ComboBox::GetCount() const { return Box() ? Box()->count() : 0; }

int ComboBox::GetCurSel() const {
  QComboBox* b = Box();
  if (!b) return CB_ERR;
  return b->currentIndex() >= 0 ? b->currentIndex() : CB_ERR;
}

int ComboBox::SetCurSel(int index) {
  QComboBox* b = Box();
  if (!b) return CB_ERR;
  QSignalBlocker block(b);
  if (index < 0 || index >= b->count()) {
    b->setCurrentIndex(-1);
    if (b->isEditable()) b->setEditText(QString());
    return CB_ERR;
  }
  b->setCurrentIndex(index);
  return index;
}

int ComboBox::GetLBText(int index, std::string& text) const {
  QComboBox* b = Box();
  if (!b || index < 0 || index >= b->count()) {
    text.clear();
    return CB_ERR;
  }
  text = Raw(b, index);
  return static_cast<int>(text.size());
}

std::string ComboBox::GetLBText(int index) const {
  std::string t;
  GetLBText(index, t);
  return t;
}

int ComboBox::GetLBTextLen(int index) const {
  std::string t;
  return GetLBText(index, t);
}

int ComboBox::FindString(int startAfter, const std::string& prefix) const {
  QComboBox* b = Box();
  if (!b) return CB_ERR;
  std::vector<std::string> items;
  for (int i = 0; i < b->count(); ++i) items.push_back(Raw(b, i));
  return FindInList(items, startAfter, prefix, false);
}

int ComboBox::FindStringExact(int startAfter, const std::string& text) const {
  QComboBox* b = Box();
  if (!b) return CB_ERR;
  std::vector<std::string> items;
  for (int i = 0; i < b->count(); ++i) items.push_back(Raw(b, i));
  return FindInList(items, startAfter, text, true);
}

int ComboBox::SelectString(int startAfter, const std::string& prefix) {
  int i = FindString(startAfter, prefix);
  if (i != CB_ERR) SetCurSel(i);
  return i;
}

int ComboBox::SetItemData(int index, std::uintptr_t data) {
  QComboBox* b = Box();
  if (!b || index < 0 || index >= b->count()) return CB_ERR;
  b->setItemData(index, QVariant::fromValue<qulonglong>(data), kDataRole);
  return 0;
}

// Gives 0 both for a bad index and for an entry whose data was never set, so callers cannot tell
// these apart.
std::uintptr_t ComboBox::GetItemData(int index) const {
  QComboBox* b = Box();
  if (!b || index < 0 || index >= b->count()) return 0;
  return static_cast<std::uintptr_t>(b->itemData(index, kDataRole).toULongLong());
}

std::string ComboBox::GetWindowText() const {
  QComboBox* b = Box();
  if (!b) return {};
  // Typed text has no stored bytes, so it is converted from Qt; a list returns the entry's own
  // bytes.
  if (b->isEditable()) return FromQt(b->currentText());
  return b->currentIndex() >= 0 ? Raw(b, b->currentIndex()) : std::string();
}

void ComboBox::ShowDropDown(bool show) {
  if (QComboBox* b = Box()) {
    if (show)
      b->showPopup();
    else
      b->hidePopup();
  }
}

bool ComboBox::GetDroppedState() const { return Box() && Box()->view()->isVisible(); }

void ComboBox::LimitText(int max) {
  QComboBox* b = Box();
  // 32767 is QLineEdit's default limit, so 0 or less lifts an earlier limit.
  if (b && b->lineEdit()) b->lineEdit()->setMaxLength(max > 0 ? max : 32767);
}

int ComboBox::SetItemHeight(int index, int height) {
  QComboBox* b = Box();
  if (!b || height <= 0) return CB_ERR;
  if (index < 0) {
    // The property lets ApplyGeometry keep this height at the next resize; setFixedHeight applies
    // it at once.
    b->setProperty("fwEditHeight", height);
    b->setFixedHeight(height);
  } else {
    b->setProperty("fwItemHeight", height);
  }
  return 0;
}

int ComboBox::GetItemHeight(int index) const {
  QComboBox* b = Box();
  if (!b) return CB_ERR;
  if (index < 0) return b->height();
  int h = b->property("fwItemHeight").toInt();
  return h > 0 ? h : QFontMetrics(b->font()).height() + 2;
}

int ComboBox::ItemHeight() {
  QComboBox* b = Box();
  if (!b) return 16;
  int h = b->property("fwItemHeight").toInt();
  if (h > 0) return h;
  // The first measurement is stored as fwItemHeight, so later calls skip MeasureItem; a height set
  // through SetItemHeight takes its place. The font-based height is filled in beforehand and
  // stands if the handler leaves it alone.
  MeasureItemStruct mis;
  mis.CtlType = ODT_COMBOBOX;
  mis.CtlID = GetDlgCtrlID();
  mis.itemID = 0;
  mis.itemWidth = b->width();
  mis.itemHeight = QFontMetrics(b->font()).height() + 2;
  MeasureItem(&mis);
  b->setProperty("fwItemHeight", mis.itemHeight);
  return mis.itemHeight;
}

void ComboBox::DrawItem(DrawItemStruct* dis) {
  if (Wnd* p = GetParent()) p->OnDrawItem(GetDlgCtrlID(), dis);
}

void ComboBox::MeasureItem(MeasureItemStruct* mis) {
  if (Wnd* p = GetParent()) p->OnMeasureItem(GetDlgCtrlID(), mis);
}

void ComboBox::OnDropDown() { NotifyParent(CBN_DROPDOWN); }
void ComboBox::OnCloseUp() { NotifyParent(CBN_CLOSEUP); }

// Draws at the origin of a bitmap as large as area, so DrawItem handlers work in local
// coordinates, then copies the image to its place. Row -1, a closed box without selection, still
// reaches DrawItem, with item data 0.
void ComboBox::PaintOwnerItem(QPainter& p, const QRect& area, int row, unsigned state) {
  if (area.width() <= 0 || area.height() <= 0) return;
  Bitmap bmp;
  if (!bmp.CreateBitmap(area.width(), area.height())) return;
  {
    Dc dc(bmp);
    ColorRef bg = (state & ODS_SELECTED) ? GetSysColor(COLOR_HIGHLIGHT) : GetSysColor(COLOR_WINDOW);
    dc.FillSolidRect(Rect(0, 0, area.width(), area.height()), bg);
    if (Box()) dc.SelectObject(FontFromQFont(Box()->font()));
    DrawItemStruct dis;
    dis.CtlType = ODT_COMBOBOX;
    dis.CtlID = GetDlgCtrlID();
    dis.itemID = row;
    dis.itemState = state;
    dis.hwndItem = GetSafeHwnd();
    dis.dc = &dc;
    dis.rcItem = Rect(0, 0, area.width(), area.height());
    dis.itemData = row >= 0 ? GetItemData(row) : 0;
    DrawItem(&dis);
  }
  p.drawImage(area.topLeft(), bmp.GetImage());
}

void ComboBox::PaintClosedItem(QPainter& p, const QRect& area) {
  QComboBox* b = Box();
  unsigned state = ODS_COMBOBOXEDIT;
  if (b && !b->isEnabled()) state |= ODS_DISABLED;
  PaintOwnerItem(p, area, b ? b->currentIndex() : -1, state);
}

void ComboBox::PaintItem(QPainter* p, const QStyleOptionViewItem& option, int row) {
  unsigned state = (option.state & QStyle::State_Selected) ? ODS_SELECTED : 0;
  PaintOwnerItem(*p, option.rect, row, state);
}

}  // namespace fw
