/*
 * Shows the global channel list as a sorted table whose rows can be dragged to other windows.
 * FillList copies every entry of g_KanalListe into m_Rows along with its original index, sorts the
 * copies and writes one list row per copy, so that row r always shows m_Rows[r]. DragIndices
 * relies on this match to turn rows back into list indexes, which BeginDrag packs and offers as a
 * link. The copies are a snapshot: a change to g_KanalListe reaches them only through another
 * FillList.
 */
#include "DlgKanalTabelle.h"

#include <algorithm>

#include "ChannelDrag.h"
#include "Color.h"
#include "DiagramIds.h"
#include "DragDrop.h"
#include "SkorvaIds.h"
#include "TextUtil.h"
#include "UiDefs.h"

namespace {

// Strips spaces only, no tabs. A string of nothing but spaces becomes empty, which the callers
// take as "no number".
std::string Trim(const std::string& s) {
  const std::size_t a = s.find_first_not_of(' ');
  if (a == std::string::npos) return std::string();
  const std::size_t b = s.find_last_not_of(' ');
  return s.substr(a, b - a + 1);
}

double MnrValue(const CKanalInfo& k) {
  const std::string t = Trim(k.GetMnr());
  // With -1 for a blank number, the rows "12", "" and "3" sort as "", "3", "12"; compared as text,
  // "12" would come before "3".
  return t.empty() ? -1.0 : AtofC(t);
}

}  // namespace

CDlgKanalTabelle::CDlgKanalTabelle(fw::Wnd* parent) : fw::Dialog(IDD_KANALTABELLE, parent) {
  MapNotify(IDC_KANAL_LIST, fw::LVN_BEGINDRAG, [this](fw::NmHdr* hdr, fw::LResult*) {
    BeginDrag(reinterpret_cast<fw::NmListView*>(hdr)->iItem);
  });
}

namespace {
CDlgKanalTabelle* g_pCurrent = nullptr;
}

CDlgKanalTabelle::~CDlgKanalTabelle() {
  // Cleared only while it still points here, so that destroying an older table does not unregister
  // a newer one.
  if (g_pCurrent == this) g_pCurrent = nullptr;
}

CDlgKanalTabelle* CDlgKanalTabelle::GetCurrent() { return g_pCurrent; }

bool CDlgKanalTabelle::Create(fw::Wnd* parent) {
  if (!fw::Dialog::Create(IDD_KANALTABELLE, parent)) return false;
  // Registered only once the window exists; a failed Create leaves the pointer as it was.
  g_pCurrent = this;
  return true;
}

bool CDlgKanalTabelle::OnInitDialog() {
  m_List.SubclassDlgItem(IDC_KANAL_LIST, this);
  // Must follow the subclassing, since FillList returns at once while m_List has no window.
  FillList();
  return fw::Dialog::OnInitDialog();
}

void CDlgKanalTabelle::SortByMnr(std::vector<CKanalInfo>& rows) {
  std::stable_sort(rows.begin(), rows.end(), [](const CKanalInfo& a, const CKanalInfo& b) {
    return MnrValue(a) < MnrValue(b);
  });
}

void CDlgKanalTabelle::FillList() {
  if (!m_List.IsCreated()) return;
  const fw::ColorRef info = fw::GetSysColor(fw::COLOR_INFOBK);
  m_List.SetBkColor(info);
  m_List.SetTextBkColor(info);
  // A repeated call finds the five columns left by the previous one; without this clearing six
  // more would be added to them.
  m_List.DeleteAllItems();
  while (m_List.GetColumnCount() > 0) m_List.DeleteColumn(0);
  m_List.SetExtendedStyle(fw::LVS_EX_GRIDLINES | fw::LVS_EX_FULLROWSELECT);
  // The titles are German in both languages, as the system has them.
  m_List.InsertColumn(0, "Nr", fw::LVCFMT_LEFT, 40);
  m_List.InsertColumn(1, "MNr", fw::LVCFMT_RIGHT, 50);
  m_List.InsertColumn(2, "Name", fw::LVCFMT_LEFT, 90);
  m_List.InsertColumn(3, "Einheit", fw::LVCFMT_LEFT, 45);
  m_List.InsertColumn(4, "von", fw::LVCFMT_LEFT, 45);
  m_List.InsertColumn(5, "bis", fw::LVCFMT_LEFT, 45);
  m_Rows.clear();
  bool anyMnr = false;
  for (int i = 0; i < g_KanalListe.GetSize(); ++i) {
    CKanalInfo copy = g_KanalListe[i];
    // Noted before the sort moves the copy: it is the drag's only way back to the entry in
    // g_KanalListe.
    copy.SetListIndex(i);
    anyMnr = anyMnr || !Trim(copy.GetMnr()).empty();
    m_Rows.push_back(copy);
  }
  SortByMnr(m_Rows);
  for (std::size_t r = 0; r < m_Rows.size(); ++r) {
    const CKanalInfo& k = m_Rows[r];
    const int row = m_List.InsertItem(static_cast<int>(r), FormatC("[%d]", k.GetPChan()));
    // The fixed column numbers hold here because the unneeded column is dropped only after all
    // rows are written.
    m_List.SetItemText(row, 1, Trim(k.GetMnr()));
    m_List.SetItemText(row, 2, k.GetName());
    m_List.SetItemText(row, 3, k.GetUnit());
    m_List.SetItemText(row, 4, FormatC("%g", k.GetRangeMin()));
    m_List.SetItemText(row, 5, FormatC("%g", k.GetRangeMax()));
  }
  // Only one kind of channel number is shown. The column goes rather than getting width 0:
  // the list's header keeps a minimum width for every column it shows.
  m_List.DeleteColumn(anyMnr ? 0 : 1);
}

std::vector<int> CDlgKanalTabelle::DragIndices(int draggedRow) const {
  std::vector<int> rows = m_List.IsCreated() ? m_List.GetSelectedItems() : std::vector<int>();
  if (rows.empty() && draggedRow >= 0) rows.push_back(draggedRow);
  std::vector<int> indices;
  for (int r : rows) {
    if (r < 0 || r >= static_cast<int>(m_Rows.size())) continue;
    // Counts the indexes kept, so rows skipped above do not use up places in the drag block.
    if (static_cast<int>(indices.size()) >= kKanalDragMaxIndices) break;
    indices.push_back(m_Rows[static_cast<std::size_t>(r)].GetListIndex());
  }
  return indices;
}

unsigned CDlgKanalTabelle::BeginDrag(int draggedRow) {
  const std::vector<int> indices = DragIndices(draggedRow);
  if (indices.empty()) return fw::DROPEFFECT_NONE;
  fw::DataObject data;
  data.SetData(KanalDragFormat(), PackKanalDrag(indices));
  return fw::DoDragDrop(&m_List, data, fw::DROPEFFECT_LINK);
}

// Cancelling takes the same route as the close box, so the window is hidden and can be shown
// again.
void CDlgKanalTabelle::OnCancel() { OnClose(); }

void CDlgKanalTabelle::OnClose() {
  // The main frame hides the table and keeps its menu check in step.
  if (fw::Wnd* parent = GetParent())
    parent->PostMessage(WM_KANALTABELLE_CLOSED);
  else
    ShowWindow(fw::SW_HIDE);
}

void CDlgKanalTabelle::OnSize(unsigned type, int cx, int cy) {
  fw::Dialog::OnSize(type, cx, cy);
  // The check covers a size message that comes before OnInitDialog has attached the list.
  if (m_List.IsCreated()) m_List.MoveWindow(0, 0, cx, cy);
}
