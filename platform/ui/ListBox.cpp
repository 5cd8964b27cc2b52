/*
 * Runs a list box on top of a QListWidget, which holds all the entries and the selection; the
 * class keeps no copy of them. Create builds the widget and ties its selection and double-click
 * signals to parent notifications, and the other methods reach it through List(), giving an error
 * or empty result when there is none. Changes to entries and selection made through these methods
 * block the widget's signals, so the parent is not notified of what the program did itself.
 */
#include "ListBox.h"

#include <QSignalBlocker>

#include "ComboBox.h"
#include "ControlWidgets.h"
#include "QtText.h"

namespace fw {

namespace {
// Holds the entry's bytes exactly as passed in. Reading text back from here avoids a round trip
// through the converted display text.
constexpr int kRawRole = Qt::UserRole + 1;
constexpr int kDataRole = Qt::UserRole + 2;
}  // namespace

// Null before Create has succeeded, or when the widget is of another class; callers check for it.
QListWidget* ListBox::List() const { return qobject_cast<QListWidget*>(Widget()); }

bool ListBox::Create(std::uint32_t style, const Rect& rect, Wnd* parent, int id) {
  auto* l = new ListBoxWidget;
  l->setSelectionMode((style & LBS_EXTENDEDSEL)   ? QAbstractItemView::ExtendedSelection
                      : (style & LBS_MULTIPLESEL) ? QAbstractItemView::MultiSelection
                                                  : QAbstractItemView::SingleSelection);
  // Entries run down and wrap into a new column at the bottom edge; Adjust lays them out again
  // when the box is resized.
  if (style & LBS_MULTICOLUMN) {
    l->setFlow(QListView::TopToBottom);
    l->setWrapping(true);
    l->setResizeMode(QListView::Adjust);
  }
  l->setFrameShape((style & WS_BORDER) ? QFrame::StyledPanel : QFrame::NoFrame);
  l->setUniformItemSizes(true);
  if (!CreateControl(l, rect, style, parent, id, {})) return false;
  if (style & LBS_NOTIFY) {
    // The lambda looks the Wnd up from the widget at each signal instead of capturing this, so a
    // widget with no Wnd attached notifies nobody.
    QObject::connect(l, &QListWidget::itemSelectionChanged, l, [l] {
      if (Wnd* me = Wnd::FromWidget(l)) me->NotifyParent(LBN_SELCHANGE);
    });
    QObject::connect(l, &QListWidget::itemDoubleClicked, l, [l] {
      if (Wnd* me = Wnd::FromWidget(l)) me->NotifyParent(LBN_DBLCLK);
    });
  }
  return true;
}

std::vector<std::string> ListBox::Items() const {
  std::vector<std::string> out;
  if (QListWidget* l = List())
    for (int i = 0; i < l->count(); ++i)
      out.push_back(l->item(i)->data(kRawRole).toByteArray().toStdString());
  return out;
}

int ListBox::AddString(const std::string& text) {
  QListWidget* l = List();
  if (!l) return LB_ERR;
  int at = l->count();
  // Finds the first entry that sorts after the new one, ignoring case, and inserts before it;
  // equal entries therefore keep their order of arrival. Adding "beta" to "Alpha", "Beta", "Gamma"
  // stops at "gamma" and inserts at 2. With no greater entry it goes to the end.
  if (GetStyle() & LBS_SORT) {
    std::string key;
    for (char c : text) key += Cp1252Lower(c);
    auto items = Items();
    for (std::size_t i = 0; i < items.size(); ++i) {
      std::string other;
      for (char c : items[i]) other += Cp1252Lower(c);
      if (key < other) {
        at = static_cast<int>(i);
        break;
      }
    }
  }
  return InsertString(at, text);
}

int ListBox::InsertString(int index, const std::string& text) {
  QListWidget* l = List();
  if (!l) return LB_ERR;
  // Any index out of range, -1 included, appends. LBS_SORT is not looked at here: the entry stays
  // where the caller puts it.
  if (index < 0 || index > l->count()) index = l->count();
  QSignalBlocker block(l);
  auto* item = new QListWidgetItem(ToQt(text));
  item->setData(kRawRole, QByteArray::fromStdString(text));
  l->insertItem(index, item);
  return index;
}

int ListBox::DeleteString(int index) {
  QListWidget* l = List();
  if (!l || index < 0 || index >= l->count()) return LB_ERR;
  QSignalBlocker block(l);
  // takeItem only detaches the item and hands over its ownership, so it has to be deleted here.
  // The result is the number of entries left.
  delete l->takeItem(index);
  return l->count();
}

void ListBox::ResetContent() {
  if (QListWidget* l = List()) {
    QSignalBlocker block(l);
    l->clear();
  }
}

int ListBox::GetCount() const { return List() ? List()->count() : 0; }

int ListBox::GetCurSel() const {
  QListWidget* l = List();
  if (!l) return LB_ERR;
  // The current row of a Qt list can exist without being selected, so a single-selection list is
  // asked for its selected item instead.
  if (l->selectionMode() == QAbstractItemView::SingleSelection) {
    auto sel = l->selectedItems();
    return sel.isEmpty() ? LB_ERR : l->row(sel.front());
  }
  return l->currentRow();  // the caret of a multiple-selection list
}

int ListBox::SetCurSel(int index) {
  QListWidget* l = List();
  if (!l) return LB_ERR;
  QSignalBlocker block(l);
  // Clearing comes before the range check: SetCurSel(-1) removes the selection and still returns
  // LB_ERR.
  l->clearSelection();
  if (index < 0 || index >= l->count()) return LB_ERR;
  l->setCurrentRow(index, QItemSelectionModel::ClearAndSelect);
  return index;
}

int ListBox::GetSel(int index) const {
  QListWidget* l = List();
  if (!l || index < 0 || index >= l->count()) return LB_ERR;
  return l->item(index)->isSelected() ? 1 : 0;
}

int ListBox::SetSel(int index, bool select) {
  QListWidget* l = List();
  if (!l) return LB_ERR;
  QSignalBlocker block(l);
  // Any negative index addresses the whole list, not just -1.
  if (index < 0) {
    for (int i = 0; i < l->count(); ++i) l->item(i)->setSelected(select);
    return 0;
  }
  if (index >= l->count()) return LB_ERR;
  l->item(index)->setSelected(select);
  return 0;
}

int ListBox::GetSelCount() const {
  return List() ? static_cast<int>(List()->selectedItems().size()) : LB_ERR;
}

std::vector<int> ListBox::GetSelItems() const {
  std::vector<int> out;
  if (QListWidget* l = List())
    for (int i = 0; i < l->count(); ++i)
      if (l->item(i)->isSelected()) out.push_back(i);
  return out;
}

int ListBox::GetSelItems(int max, int* items) const {
  std::vector<int> all = GetSelItems();
  // The caller's array needs room for max entries at most. With 1, 4 and 6 selected and max 2, it
  // receives 1 and 4 and the result is 2.
  int n = std::min(max, static_cast<int>(all.size()));
  for (int i = 0; i < n; ++i) items[i] = all[static_cast<std::size_t>(i)];
  return n;
}

int ListBox::GetText(int index, std::string& text) const {
  QListWidget* l = List();
  if (!l || index < 0 || index >= l->count()) {
    text.clear();
    return LB_ERR;
  }
  text = l->item(index)->data(kRawRole).toByteArray().toStdString();
  // The length counts the stored bytes, without a terminator. An empty entry gives 0, a bad index
  // LB_ERR.
  return static_cast<int>(text.size());
}

std::string ListBox::GetText(int index) const {
  std::string t;
  GetText(index, t);
  return t;
}

int ListBox::GetTextLen(int index) const {
  std::string t;
  return GetText(index, t);
}

int ListBox::FindString(int startAfter, const std::string& prefix) const {
  return FindInList(Items(), startAfter, prefix, false);
}

int ListBox::FindStringExact(int startAfter, const std::string& text) const {
  return FindInList(Items(), startAfter, text, true);
}

int ListBox::SelectString(int startAfter, const std::string& prefix) {
  int i = FindString(startAfter, prefix);
  // Without a match the present selection stays as it is.
  if (i != LB_ERR) SetCurSel(i);
  return i;
}

int ListBox::SetItemData(int index, std::uintptr_t data) {
  QListWidget* l = List();
  if (!l || index < 0 || index >= l->count()) return LB_ERR;
  // Stored as a 64-bit unsigned value, wide enough for a pointer; GetItemData narrows it back and
  // gives 0 for an entry that never had data set.
  l->item(index)->setData(kDataRole, QVariant::fromValue<qulonglong>(data));
  return 0;
}

std::uintptr_t ListBox::GetItemData(int index) const {
  QListWidget* l = List();
  if (!l || index < 0 || index >= l->count()) return 0;
  return static_cast<std::uintptr_t>(l->item(index)->data(kDataRole).toULongLong());
}

void ListBox::SetColumnWidth(int width) {
  if (QListWidget* l = List()) l->setGridSize(QSize(width, QFontMetrics(l->font()).height() + 2));
}

int ListBox::GetTopIndex() const {
  QListWidget* l = List();
  if (!l) return 0;
  // Probes a point just inside the top left corner of the view; with no entry there, 0 is
  // returned.
  QListWidgetItem* it = l->itemAt(2, 2);
  return it ? l->row(it) : 0;
}

int ListBox::SetTopIndex(int index) {
  QListWidget* l = List();
  if (!l || index < 0 || index >= l->count()) return LB_ERR;
  // Near the end of the list the scroll range stops the move, so the entry may end up below the
  // top.
  l->scrollToItem(l->item(index), QAbstractItemView::PositionAtTop);
  return 0;
}

}  // namespace fw
