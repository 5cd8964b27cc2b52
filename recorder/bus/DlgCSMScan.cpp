/*
 * Lists the card's found modules and turns a dragged row into a text that names the module by its
 * index. The radio buttons set both the drag mode and the filter of the list, and FillList
 * rebuilds the rows together with m_RowModules, through which a row is traced back to its module.
 * Those indices hold only while the card's list is unchanged, so the list must be refilled after a
 * new scan. Every way of closing goes through OnCancel, which stores the window's place.
 */
#include "DlgCSMScan.h"

#include "CanStrings.h"
#include "CardCAN.h"
#include "CardProfile.h"
#include "Color.h"
#include "DragDrop.h"
#include "TextUtil.h"
#include "UiDefs.h"

CDlgCSMScan::CDlgCSMScan(CCardCAN& card)
    : fw::Dialog(IDD_CAN_FOUND_MODULES, nullptr), m_Card(card) {
  MapControl(IDC_CSM_TAKE, fw::BN_CLICKED, [this] { OnTake(); });
  MapControl(IDC_CSM_ASSIGN, fw::BN_CLICKED, [this] {
    m_nDragMode = 0;
    FillList(false);
  });
  // Inserting offers only modules that are not configured yet, while assigning lists them all.
  MapControl(IDC_CSM_INSERT, fw::BN_CLICKED, [this] {
    m_nDragMode = 1;
    FillList(true);
  });
  MapNotify(IDC_CSM_LIST, fw::LVN_BEGINDRAG, [this](fw::NmHdr* hdr, fw::LResult*) {
    OnBeginDrag(reinterpret_cast<fw::NmListView*>(hdr)->iItem);
  });
}

CDlgCSMScan::~CDlgCSMScan() = default;

bool CDlgCSMScan::Open() {
  // A window that exists already is just shown again; the list is filled in OnInitDialog, on
  // creation.
  if (!IsCreated() && !Create()) return false;
  ShowWindow(fw::SW_SHOW);
  return true;
}

bool CDlgCSMScan::OnInitDialog() {
  // The list must be attached before FillList runs, which returns at once without it.
  m_List.SubclassDlgItem(IDC_CSM_LIST, this);
  m_List.SetBkColor(fw::GetSysColor(fw::COLOR_INFOBK));
  m_List.SetTextBkColor(fw::GetSysColor(fw::COLOR_INFOBK));
  const int x = cardprofile::GetInt(kSection, "XDlg", 10);
  const int y = cardprofile::GetInt(kSection, "YDlg", 40);
  SetWindowPos(fw::wndTop, x, y, 0, 0, fw::SWP_NOSIZE | fw::SWP_NOOWNERZORDER);
  CheckRadioButton(IDC_CSM_ASSIGN, IDC_CSM_INSERT, IDC_CSM_ASSIGN);
  const bool focus = fw::Dialog::OnInitDialog();
  FillList(false);
  return focus;
}

void CDlgCSMScan::FillList(bool onlyNew) {
  if (!m_List.IsCreated()) return;
  m_List.DeleteAllItems();
  while (m_List.GetColumnCount() > 0) m_List.DeleteColumn(0);
  m_List.InsertColumn(0, "SN", fw::LVCFMT_LEFT, 50);
  m_List.InsertColumn(1, "Typ", fw::LVCFMT_LEFT, 140);
  m_List.InsertColumn(2, "CANid", fw::LVCFMT_LEFT, 50);
  // The first three columns take 50 + 140 + 50 = 240 pixels and 4 are left spare. A client width
  // of 400 gives the last column 156; it never gets less than 60.
  const int rest = m_List.GetClientRect().Width() - 240 - 4;
  m_List.InsertColumn(3, CanString(IDS_CAN_STATE), fw::LVCFMT_LEFT, rest > 60 ? rest : 60);
  m_List.SetExtendedStyle(fw::LVS_EX_GRIDLINES | fw::LVS_EX_FULLROWSELECT);
  m_RowModules.clear();
  for (std::size_t i = 0; i < m_Card.FoundModules.size(); ++i) {
    const CCANModul& m = m_Card.FoundModules[i];
    if (onlyNew && m.Found) continue;
    const int row = m_List.InsertItem(m_List.GetItemCount(), FormatC("%05d", m.SerialNo));
    m_List.SetItemText(row, 1, m.GetTypeName());
    m_List.SetItemText(row, 2, FormatC("%d", m.GetChannelCANId(-1)));
    m_List.SetItemText(row, 3, CanString(m.Found ? IDS_CAN_ASSIGNED : IDS_CAN_NEW));
    // Skipped modules make row and index differ: if module 1 of 0, 1 and 2 is configured, the rows
    // 0 and 1 stand for modules 0 and 2.
    m_RowModules.push_back(static_cast<int>(i));
  }
}

int CDlgCSMScan::ModuleOfRow(int row) const {
  return row >= 0 && row < static_cast<int>(m_RowModules.size())
             ? m_RowModules[static_cast<std::size_t>(row)]
             : -1;
}

std::string CDlgCSMScan::DragText(int row) const {
  const int module = ModuleOfRow(row);
  // An empty text tells OnBeginDrag that there is nothing to drag.
  if (module < 0) return {};
  return FormatC(m_nDragMode == 1 ? "ModulInsert:\t%d" : "Modul:\t%d", module);
}

void CDlgCSMScan::OnBeginDrag(int row) {
  const std::string text = DragText(row);
  if (text.empty()) return;
  fw::DataObject data;
  data.SetText(text);
  fw::DoDragDrop(&m_List, data, fw::DROPEFFECT_COPY);
}

void CDlgCSMScan::SavePlace() {
  if (!IsCreated()) return;
  fw::Rect r;
  GetWindowRect(&r);
  cardprofile::WriteInt(kSection, "XDlg", r.left);
  cardprofile::WriteInt(kSection, "YDlg", r.top);
}

void CDlgCSMScan::OnTake() {
  m_Card.TakeFoundModules();
  OnCancel();
}

void CDlgCSMScan::OnCancel() {
  // The place is read while the window still exists, before the base class closes it.
  SavePlace();
  fw::Dialog::OnCancel();
}

// Enter closes the window without taking the modules over.
void CDlgCSMScan::OnOK() { OnCancel(); }
