/*
 * Shows two modeless report lists, one of error and warning texts and one of card modules, on a
 * shared base that reads placement and column widths from the profile, fits the list to the client
 * area and writes both back on closing. The fill methods create the window when needed, rebuild
 * columns and rows from scratch and leave showing it to ShowList. A click reaches the derived
 * class through the handler mapped in the base constructor, and from there goes as a posted
 * message to the main window. Closing by any of the handlers here ends in OnCancel, which saves
 * the settings before the base class acts.
 */
#include "DlgListWindows.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "Card.h"
#include "Color.h"
#include "DialogSupport.h"
#include "RecorderGlobals.h"
#include "Resources.h"
#include "TextUtil.h"
#include "TolvarDialogIds.h"

using dialogs::GetProfileString;
using dialogs::WriteProfileString;

// ---- the common part ----------------------------------------------------------------------

CDlgListWindow::CDlgListWindow(int templateId, fw::Wnd* owner, const char* section,
                               const char* defaultPlacement, const char* defaultWidths, int columns)
    : fw::Dialog(templateId, owner),
      m_pSection(section),
      m_pDefaultPlacement(defaultPlacement),
      m_nColumns(columns) {
  m_ColWidth = ReadNumbers(GetProfileString(section, "ColWidth", defaultWidths), columns);
  const std::vector<int> defaults = ReadNumbers(defaultWidths, columns);
  // Widths the profile lacks come from the defaults at the same position: a stored "80" with the
  // defaults "50,60,60" gives 80, 60, 60.
  for (std::size_t i = m_ColWidth.size(); i < defaults.size(); ++i)
    m_ColWidth.push_back(defaults[i]);
  MapNotify(IDC_LIST_WINDOW_LIST, fw::NM_CLICK, [this](fw::NmHdr*, fw::LResult*) {
    // A click beside the rows selects nothing and shows nothing.
    const int row = m_List.GetNextItem(-1, fw::LVNI_SELECTED);
    if (row >= 0) OnRowClick(row);
  });
}

// Reads from the left and stops at the first part that is no number, overflows or lies outside
// 0..32000, keeping what came before. "50,x,70" gives just 50, and an empty text gives an empty
// vector, so callers must be ready for fewer than count numbers.
std::vector<int> CDlgListWindow::ReadNumbers(const std::string& text, int count) {
  std::vector<int> numbers;
  const char* p = text.c_str();
  while (static_cast<int>(numbers.size()) < count && *p) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(p, &end, 10);
    if (end == p || errno == ERANGE || v < 0 || v > 32000) break;
    numbers.push_back(static_cast<int>(v));
    // The end has to be caught before the step over the separator, or p would point behind the
    // terminating zero.
    if (!*end) break;
    p = end + 1;  // one separator character
  }
  return numbers;
}

// A column without a known width gets 60, the same fallback SaveSettings and FormatWidths use.
int CDlgListWindow::GetColumnWidthSetting(int column) const {
  return column >= 0 && column < static_cast<int>(m_ColWidth.size()) ? m_ColWidth[column] : 60;
}

// The list is attached first because FitList does nothing without it, and the stored placement is
// applied before the list is fitted to the window.
bool CDlgListWindow::OnInitDialog() {
  m_List.SubclassDlgItem(IDC_LIST_WINDOW_LIST, this);
  const std::string placement = GetProfileString(m_pSection, "WPos", m_pDefaultPlacement);
  if (!placement.empty()) SetPlacementText(placement);
  FitList();
  return fw::Dialog::OnInitDialog();
}

// Without a window there is nothing to measure, and saving would replace the stored widths with
// fallbacks. A column that does not exist or has no width is stored as 60. m_ColWidth is renewed
// too, so that the next fill in this run uses the widths the user left.
void CDlgListWindow::SaveSettings() {
  if (!IsCreated()) return;
  WriteProfileString(m_pSection, "WPos", GetPlacementText());
  std::vector<int> widths;
  for (int c = 0; c < m_nColumns; ++c) {
    const int w = c < m_List.GetColumnCount() ? m_List.GetColumnWidth(c) : -1;
    widths.push_back(w > 0 ? w : 60);
  }
  m_ColWidth = widths;
  WriteProfileString(m_pSection, "ColWidth", FormatWidths(widths));
}

void CDlgListWindow::OnCancel() {
  // The close box and Esc come here: the window keeps its place for the next time.
  SaveSettings();
  fw::Dialog::OnCancel();
}

// Enter takes the same way out as Esc, so the settings are saved then as well.
void CDlgListWindow::OnOK() { OnCancel(); }

void CDlgListWindow::OnSize(unsigned type, int cx, int cy) {
  fw::Dialog::OnSize(type, cx, cy);
  FitList();
}

// A size message may come before the list is attached, and a window smaller than the margins
// leaves no rectangle to give the list; both cases leave it as it is.
void CDlgListWindow::FitList() {
  if (!m_List.IsCreated()) return;
  fw::Rect r = GetClientRect();
  r.top += kListMarginTop;
  r.bottom -= kListMarginBottom;
  if (r.right > r.left && r.bottom > r.top) m_List.MoveWindow(r);
}

// ---- CDlgErrorList ---------------------------------------------------------------------------

CDlgErrorList::CDlgErrorList(fw::Wnd* owner)
    : CDlgListWindow(IDD_ERROR_LIST, owner, "DlgErrorList", "100,100,200,200", "50,60", 1) {}

// True when the window exists already or could be created; the fill and show methods give up on
// false.
bool CDlgErrorList::CreateWindow() { return IsCreated() || Create(); }

// "3,17,Overflow" gives channel 3, number "17" and message "Overflow". A text that does not start
// with a number keeps channel -1, an empty number and the whole text as its message, so it can
// still be listed.
bool CDlgErrorList::SplitEntry(const std::string& text, int& channel, std::string& number,
                               std::string& message) {
  channel = -1;
  number.clear();
  message = text;
  const char* p = text.c_str();
  char* end = nullptr;
  errno = 0;
  const long first = std::strtol(p, &end, 10);
  // A long may be wider than an int, so the range is checked before the value is narrowed.
  if (end == p || errno == ERANGE || first < -0x7FFFFFFF || first > 0x7FFFFFFF) return false;
  channel = static_cast<int>(first);
  message.clear();
  if (!*end) return true;
  p = end + 1;
  const long second = std::strtol(p, &end, 10);
  if (end != p) number = FormatC("%d", static_cast<int>(second));
  if (*end) message = end + 1;
  return true;
}

void CDlgErrorList::FillList(const std::vector<std::string>& errors,
                             const std::vector<std::string>& warnings) {
  if (!CreateWindow()) return;
  m_List.SetTextColor(fw::RGB(255, 0, 0));
  m_List.DeleteAllItems();
  while (m_List.GetColumnCount() > 0) m_List.DeleteColumn(0);
  const int first = GetColumnWidthSetting(0);
  m_List.InsertColumn(0, fw::LoadString(IDS_COLUMN_CHANNEL), fw::LVCFMT_LEFT, first);
  // The message column takes the rest, short of a horizontal scroll bar.
  const int rest = m_List.GetClientRect().Width() - first - 4;
  m_List.InsertColumn(1, fw::LoadString(IDS_COLUMN_MESSAGE), fw::LVCFMT_LEFT, std::max(rest, 60));
  m_List.SetExtendedStyle(fw::LVS_EX_GRIDLINES | fw::LVS_EX_FULLROWSELECT);
  // Runs parallel to the rows: it is emptied when they are deleted and gets one entry per inserted
  // row, so a row's index finds its channel in OnRowClick.
  m_RowChannels.clear();
  for (const std::vector<std::string>* texts : {&errors, &warnings}) {
    // Errors come first, and the limit applies to both kinds separately, so many errors cannot
    // push the warnings out.
    const std::size_t n = std::min<std::size_t>(texts->size(), kMaxRowsEach);
    for (std::size_t i = 0; i < n; ++i) {
      int channel = -1;
      std::string number, message;
      SplitEntry((*texts)[i], channel, number, message);
      const int row = m_List.InsertItem(m_List.GetItemCount(), number);
      m_List.SetItemText(row, 1, message);
      m_RowChannels.push_back(channel);
    }
  }
}

void CDlgErrorList::ShowList() {
  if (!CreateWindow()) return;
  ShowWindow(fw::SW_SHOW);
}

void CDlgErrorList::CloseList() {
  if (IsCreated() && IsWindowVisible()) OnCancel();
}

void CDlgErrorList::OnRowClick(int row) {
  // A row without a channel (-1) has nothing to show in the table, so no message is posted.
  if (row >= static_cast<int>(m_RowChannels.size()) || m_RowChannels[row] < 0) return;
  PostToMainWnd(WM_SHOW_CHANNEL, 1, m_RowChannels[row]);
}

// Only the channel column is stored, because FillList computes the message column from the space
// left over.
std::string CDlgErrorList::FormatWidths(const std::vector<int>& widths) const {
  return FormatC("%d", widths.empty() ? 60 : widths[0]);
}

// ---- CDlgNavigator ---------------------------------------------------------------------------

CDlgNavigator::CDlgNavigator(CCard& card, fw::Wnd* owner)
    : CDlgListWindow(IDD_NAVIGATOR, owner, "DlgNavigator", "100,100,250,200", "50,60,60", 3),
      m_Card(card) {}

bool CDlgNavigator::CreateWindow() { return IsCreated() || Create(); }

// The base class attaches the list, so the colors can be set only after it has run.
bool CDlgNavigator::OnInitDialog() {
  const bool focus = CDlgListWindow::OnInitDialog();
  const fw::ColorRef info = fw::GetSysColor(fw::COLOR_INFOBK);
  m_List.SetBkColor(info);
  m_List.SetTextBkColor(info);
  return focus;
}

void CDlgNavigator::FillModuleList() {
  if (!CreateWindow()) return;
  SetWindowText("Module");
  m_List.SetTextColor(fw::RGB(0, 0, 0));
  m_List.DeleteAllItems();
  while (m_List.GetColumnCount() > 0) m_List.DeleteColumn(0);
  const char* titles[] = {"SN", "Name", "Type"};
  for (int c = 0; c < 3; ++c)
    m_List.InsertColumn(c, titles[c], fw::LVCFMT_LEFT, GetColumnWidthSetting(c));
  m_List.SetExtendedStyle(fw::LVS_EX_GRIDLINES | fw::LVS_EX_FULLROWSELECT);
  std::vector<CardModuleRow> modules;
  m_Card.GetModuleList(modules);
  for (const CardModuleRow& m : modules) {
    const int row = m_List.InsertItem(m_List.GetItemCount(), m.serialNumber);
    m_List.SetItemText(row, 1, m.name);
    m_List.SetItemText(row, 2, m.typeName);
  }
}

void CDlgNavigator::ShowList() {
  if (!CreateWindow()) return;
  ShowWindow(fw::SW_SHOW);
}

void CDlgNavigator::CloseList() {
  if (IsCreated() && IsWindowVisible()) OnCancel();
}

// Posts 0 with a row index where the error list posts 1 with a channel. The rows are appended in
// the order of GetModuleList, so the index is the module's position in that list.
void CDlgNavigator::OnRowClick(int row) { PostToMainWnd(WM_SHOW_CHANNEL, 0, row); }

std::string CDlgNavigator::FormatWidths(const std::vector<int>& widths) const {
  auto w = [&](std::size_t i) { return i < widths.size() ? widths[i] : 60; };
  return FormatC("%d,%d,%d", w(0), w(1), w(2));
}
