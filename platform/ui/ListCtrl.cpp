/*
 * Runs a report-style list on top of a QTableWidget: rows are items, columns are sub-items. The
 * widget holds all the state, with cell bytes, column formats and item data under item roles, and
 * colours and extended style as dynamic properties. Create has to come first, since the other
 * methods reach the table through Table() and return a failure or empty value without it.
 * Inserting rows and setting text or text colours meet in ApplyRowColors, which makes missing
 * cells and gives them the column's alignment and the list's colours.
 */
#include "ListCtrl.h"

#include <QHeaderView>
#include <QSignalBlocker>

#include "ControlWidgets.h"
#include "QtText.h"

namespace fw {

namespace {

// The bytes of a cell as passed in; GetItemText returns these and not the converted display text.
constexpr int kRawRole = Qt::UserRole + 1;
// Used twice: on a heading item it holds the column's format, on a cell of column 0 the caller's
// item data.
constexpr int kDataRole = Qt::UserRole + 2;

QColor Q(ColorRef c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }
ColorRef C(const QColor& q) { return RGB(q.red(), q.green(), q.blue()); }

Qt::Alignment Align(int format) {
  // Only the low two bits choose the alignment; other format flags are ignored, and anything but
  // right or centre is left.
  switch (format & 3) {
    case LVCFMT_RIGHT: return Qt::AlignRight | Qt::AlignVCenter;
    case LVCFMT_CENTER: return Qt::AlignHCenter | Qt::AlignVCenter;
    default: return Qt::AlignLeft | Qt::AlignVCenter;
  }
}

}  // namespace

// Null until Create has succeeded; ApplyRowColors relies on its callers having checked this.
QTableWidget* ListCtrl::Table() const { return qobject_cast<QTableWidget*>(Widget()); }

bool ListCtrl::Create(std::uint32_t style, const Rect& rect, Wnd* parent, int id) {
  auto* t = new ListViewWidget;
  t->setColumnCount(0);
  t->setRowCount(0);
  t->verticalHeader()->hide();
  t->verticalHeader()->setDefaultSectionSize(QFontMetrics(t->font()).height() + 4);
  t->verticalHeader()->setMinimumSectionSize(8);
  t->horizontalHeader()->setStretchLastSection(false);
  t->horizontalHeader()->setHighlightSections(false);
  t->horizontalHeader()->setSectionsClickable(!(style & LVS_NOSORTHEADER));
  t->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  if (style & LVS_NOCOLUMNHEADER) t->horizontalHeader()->hide();
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Clicking a selectable cell selects its whole row, which the row-based state queries below
  // build on.
  t->setSelectionBehavior(QAbstractItemView::SelectRows);
  t->setSelectionMode((style & LVS_SINGLESEL) ? QAbstractItemView::SingleSelection
                                              : QAbstractItemView::ExtendedSelection);
  t->setShowGrid(false);
  t->setWordWrap(false);
  t->setCornerButtonEnabled(false);
  t->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // Rows can be dragged out of the list, but nothing can be dropped on it.
  t->setDragEnabled(true);
  t->setDragDropMode(QAbstractItemView::DragOnly);
  // The extended style starts at 0 and lives on the widget, where SetExtendedStyle and
  // GetExtendedStyle find it.
  t->setProperty("fwLvEx", 0u);
  if (!CreateControl(t, rect, style, parent, id, {})) return false;
  QObject::connect(t, &QTableWidget::cellClicked, t, [t](int row, int col) {
    if (Wnd* me = Wnd::FromWidget(t)) {
      // The notification lives on the stack, so a handler may use the pointer only during the
      // call. The Wnd is looked up at each click, and a widget without one sends nothing.
      NmItemActivate n;
      n.hdr.code = NM_CLICK;
      n.iItem = row;
      n.iSubItem = col;
      me->NotifyParent(&n.hdr);
    }
  });
  QObject::connect(t, &QTableWidget::cellDoubleClicked, t, [t](int row, int col) {
    if (Wnd* me = Wnd::FromWidget(t)) {
      NmItemActivate n;
      n.hdr.code = NM_DBLCLK;
      n.iItem = row;
      n.iSubItem = col;
      me->NotifyParent(&n.hdr);
    }
  });
  return true;
}

// Tells the parent that a drag starts on this row; only the code and the item are filled in.
void ListCtrl::OnBeginDrag(int row) {
  NmListView n;
  n.hdr.code = LVN_BEGINDRAG;
  n.iItem = row;
  NotifyParent(&n.hdr);
}

int ListCtrl::InsertColumn(int column, const std::string& heading, int format, int width, int) {
  QTableWidget* t = Table();
  if (!t) return -1;
  // An index out of range, -1 included, appends the column. The last parameter is ignored.
  if (column < 0 || column > t->columnCount()) column = t->columnCount();
  t->insertColumn(column);
  auto* h = new QTableWidgetItem(ToQt(heading));
  h->setTextAlignment(Align(format));
  // ApplyRowColors reads the format back from the heading to align the cells. Rows already present
  // get their cells for the new column only when that function next runs on them.
  h->setData(kDataRole, format);
  t->setHorizontalHeaderItem(column, h);
  // A negative width means fit the heading: a heading 40 pixels wide gives a column of 52.
  if (width < 0) width = QFontMetrics(t->font()).horizontalAdvance(ToQt(heading)) + 12;
  t->setColumnWidth(column, width);
  return column;
}

bool ListCtrl::DeleteColumn(int column) {
  QTableWidget* t = Table();
  if (!t || column < 0 || column >= t->columnCount()) return false;
  t->removeColumn(column);
  return true;
}

int ListCtrl::GetColumnCount() const { return Table() ? Table()->columnCount() : 0; }

int ListCtrl::GetColumnWidth(int column) const {
  QTableWidget* t = Table();
  if (!t || column < 0 || column >= t->columnCount()) return 0;
  return t->columnWidth(column);
}

bool ListCtrl::SetColumnWidth(int column, int width) {
  QTableWidget* t = Table();
  if (!t || column < 0 || column >= t->columnCount()) return false;
  // A negative width becomes 0 here; unlike in InsertColumn it does not mean fitting the heading.
  t->setColumnWidth(column, std::max(0, width));
  return true;
}

// Brings one row up to date. Every column has a cell in it afterwards, which SetItemText depends
// on. The table must exist and row must be in range.
void ListCtrl::ApplyRowColors(int row) {
  QTableWidget* t = Table();
  QVariant bk = t->property("fwTextBk");
  QVariant fg = t->property("fwText");
  for (int c = 0; c < t->columnCount(); ++c) {
    QTableWidgetItem* it = t->item(row, c);
    if (!it) {
      it = new QTableWidgetItem;
      it->setData(kRawRole, QByteArray());
      t->setItem(row, c, it);
    }
    QTableWidgetItem* head = t->horizontalHeaderItem(c);
    it->setTextAlignment(Align(head ? head->data(kDataRole).toInt() : 0));
    // A colour that was never set leaves the cell's brush alone, so the palette goes on deciding.
    if (bk.isValid()) it->setBackground(bk.value<QColor>());
    if (fg.isValid()) it->setForeground(fg.value<QColor>());
  }
}

int ListCtrl::InsertItem(int item, const std::string& text) {
  QTableWidget* t = Table();
  if (!t) return -1;
  if (item < 0 || item > t->rowCount()) item = t->rowCount();
  // Silences the table widget's own signals only; its model still reports the new row, so the view
  // keeps up.
  QSignalBlocker block(t);
  t->insertRow(item);
  // Makes the cells before the text is set. With no columns yet, the row is still added but its
  // text is dropped.
  ApplyRowColors(item);
  if (t->columnCount() > 0) SetItemText(item, 0, text);
  return item;
}

bool ListCtrl::SetItemText(int item, int sub, const std::string& text) {
  QTableWidget* t = Table();
  if (!t || item < 0 || item >= t->rowCount() || sub < 0 || sub >= t->columnCount()) return false;
  QTableWidgetItem* it = t->item(item, sub);
  // ApplyRowColors creates every missing cell of the row, so the second lookup finds one.
  if (!it) {
    ApplyRowColors(item);
    it = t->item(item, sub);
  }
  it->setText(ToQt(text));
  it->setData(kRawRole, QByteArray::fromStdString(text));
  return true;
}

std::string ListCtrl::GetItemText(int item, int sub) const {
  QTableWidget* t = Table();
  if (!t) return {};
  // Qt returns null for indexes out of range as well as for cells never made, so both give an
  // empty string.
  QTableWidgetItem* it = t->item(item, sub);
  return it ? it->data(kRawRole).toByteArray().toStdString() : std::string();
}

bool ListCtrl::DeleteItem(int item) {
  QTableWidget* t = Table();
  if (!t || item < 0 || item >= t->rowCount()) return false;
  t->removeRow(item);
  return true;
}

bool ListCtrl::DeleteAllItems() {
  QTableWidget* t = Table();
  if (!t) return false;
  // Dropping the rows alone keeps the columns with their headings and widths.
  t->setRowCount(0);
  return true;
}

int ListCtrl::GetItemCount() const { return Table() ? Table()->rowCount() : 0; }

int ListCtrl::GetNextItem(int start, unsigned flags) const {
  QTableWidget* t = Table();
  if (!t) return -1;
  // The search begins after start: -1 tests from row 0, 2 tests from row 3. LVNI_SELECTED is the
  // one flag looked at; without it the next row is returned, and past the last row -1.
  for (int r = std::max(-1, start) + 1; r < t->rowCount(); ++r) {
    if (!(flags & LVNI_SELECTED) || (t->selectionModel()->isRowSelected(r, QModelIndex())))
      return r;
  }
  return -1;
}

std::vector<int> ListCtrl::GetSelectedItems() const {
  std::vector<int> out;
  // Each row found becomes the start of the next search, so the rows come out in ascending order
  // until -1 ends the loop.
  for (int r = GetNextItem(-1, LVNI_SELECTED); r >= 0; r = GetNextItem(r, LVNI_SELECTED))
    out.push_back(r);
  return out;
}

int ListCtrl::GetSelectedCount() const { return static_cast<int>(GetSelectedItems().size()); }

bool ListCtrl::SetItemState(int item, unsigned state, unsigned mask) {
  QTableWidget* t = Table();
  if (!t || item < 0 || item >= t->rowCount()) return false;
  QSignalBlocker block(t);
  auto* sm = t->selectionModel();
  QModelIndex idx = t->model()->index(item, 0);
  // mask names the bits to change, state their new values. State 0 with mask LVIS_SELECTED
  // deselects the row and leaves the focus where it is; other rows keep their selection.
  if (mask & LVIS_SELECTED)
    sm->select(idx, ((state & LVIS_SELECTED) ? QItemSelectionModel::Select
                                             : QItemSelectionModel::Deselect) |
                        QItemSelectionModel::Rows);
  // Focus can be given but not taken away here. NoUpdate moves the current cell without touching
  // the selection.
  if ((mask & LVIS_FOCUSED) && (state & LVIS_FOCUSED))
    sm->setCurrentIndex(idx, QItemSelectionModel::NoUpdate);
  return true;
}

unsigned ListCtrl::GetItemState(int item, unsigned mask) const {
  QTableWidget* t = Table();
  if (!t || item < 0 || item >= t->rowCount()) return 0;
  unsigned s = 0;
  if (t->selectionModel()->isRowSelected(item, QModelIndex())) s |= LVIS_SELECTED;
  // Focus means the table's current row, which need not be selected.
  if (t->currentRow() == item) s |= LVIS_FOCUSED;
  return s & mask;
}

bool ListCtrl::EnsureVisible(int item, bool) {
  QTableWidget* t = Table();
  if (!t || item < 0 || item >= t->rowCount()) return false;
  t->scrollToItem(t->item(item, 0));
  return true;
}

unsigned ListCtrl::SetExtendedStyle(unsigned ex) {
  QTableWidget* t = Table();
  if (!t) return 0;
  unsigned old = t->property("fwLvEx").toUInt();
  t->setProperty("fwLvEx", ex);
  // The whole style is replaced, not merged: a caller adding one flag has to pass the old ones
  // along.
  t->setShowGrid((ex & LVS_EX_GRIDLINES) != 0);
  // Without full-row selection only the first column selects its row.
  for (int r = 0; r < t->rowCount(); ++r)
    for (int c = 1; c < t->columnCount(); ++c)
      if (QTableWidgetItem* it = t->item(r, c)) {
        Qt::ItemFlags f = it->flags();
        // Column 0 is never visited and so stays selectable; the cells to its right gain or lose
        // that flag, their other flags being kept.
        it->setFlags((ex & LVS_EX_FULLROWSELECT) ? (f | Qt::ItemIsSelectable)
                                                 : (f & ~Qt::ItemIsSelectable));
      }
  return old;
}

unsigned ListCtrl::GetExtendedStyle() const {
  return Table() ? Table()->property("fwLvEx").toUInt() : 0;
}

// The list's own colours live on its rows and its viewport: the control's palette is
// the parent's to set (OnCtlColor) before each paint.
bool ListCtrl::SetTextColor(ColorRef color) {
  QTableWidget* t = Table();
  if (!t) return false;
  // Kept as a property so that rows inserted later get the colour through ApplyRowColors; the loop
  // below repaints the present ones.
  t->setProperty("fwText", Q(color));
  for (int r = 0; r < t->rowCount(); ++r) ApplyRowColors(r);
  return true;
}

bool ListCtrl::SetBkColor(ColorRef color) {
  QTableWidget* t = Table();
  if (!t) return false;
  // The property only serves GetBkColor; what shows is the Base colour of the viewport's palette.
  // Cells with a text background of their own cover it.
  t->setProperty("fwBk", Q(color));
  QPalette p = t->viewport()->palette();
  p.setColor(QPalette::Base, Q(color));
  t->viewport()->setPalette(p);
  return true;
}

bool ListCtrl::SetTextBkColor(ColorRef color) {
  QTableWidget* t = Table();
  if (!t) return false;
  // Goes behind the cells themselves and is handed to later rows in the same way as the text
  // colour.
  t->setProperty("fwTextBk", Q(color));
  for (int r = 0; r < t->rowCount(); ++r) ApplyRowColors(r);
  return true;
}

ColorRef ListCtrl::GetTextColor() const {
  QTableWidget* t = Table();
  if (!t) return 0;
  QVariant fg = t->property("fwText");
  // Before any SetTextColor the answer comes from the widget's palette.
  return C(fg.isValid() ? fg.value<QColor>() : t->palette().color(QPalette::Text));
}
ColorRef ListCtrl::GetBkColor() const {
  QTableWidget* t = Table();
  if (!t) return 0;
  QVariant bk = t->property("fwBk");
  return C(bk.isValid() ? bk.value<QColor>() : t->palette().color(QPalette::Base));
}

bool ListCtrl::SetItemData(int item, std::uintptr_t data) {
  QTableWidget* t = Table();
  if (!t || item < 0 || item >= t->rowCount() || t->columnCount() == 0) return false;
  // The value sits on the cell of column 0: it moves with its row when others are inserted or
  // deleted, and goes when that row or column is removed.
  QTableWidgetItem* it = t->item(item, 0);
  if (!it) return false;
  it->setData(kDataRole, QVariant::fromValue<qulonglong>(data));
  return true;
}

std::uintptr_t ListCtrl::GetItemData(int item) const {
  QTableWidget* t = Table();
  if (!t) return 0;
  QTableWidgetItem* it = t->item(item, 0);
  // A missing cell and a cell without data both give 0, so a stored 0 cannot be told from none.
  return it ? static_cast<std::uintptr_t>(it->data(kDataRole).toULongLong()) : 0;
}

}  // namespace fw
