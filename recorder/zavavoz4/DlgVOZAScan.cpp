/*
 * Shows the modules found by the card's scan in a list and passes them to the configuration,
 * singly by drag and drop or all together. FillList builds the rows and notes the scan index
 * behind each one; DragText turns a row back into that index for the drop target. Transfers,
 * rescans and address changes go to the main window as commands, and the card is changed directly
 * only when there is no main window. Closing hides the window and stores its position, so it can
 * be shown again.
 */
#include "DlgVOZAScan.h"

#include <algorithm>

#include "CardProfile.h"
#include "CardStrings.h"
#include "CardVOZA.h"
#include "Color.h"
#include "Cursor.h"
#include "DataExchange.h"
#include "DragDrop.h"
#include "IcmpPing.h"
#include "RecorderGlobals.h"
#include "TextUtil.h"
#include "ZavaVoz4Ids.h"

namespace {

constexpr const char* kSection = "DlgVOZAScan";
constexpr int kPingTimeoutMs = 2000;

}  // namespace

CDlgVOZAScan::CDlgVOZAScan(CCardVOZA& card) : fw::Dialog(IDD_VOZA_SCAN, nullptr), m_Card(card) {
  // The address is copied and limited to 0 to 255, the range DoDataExchange accepts: 300 becomes
  // 255. Edits in the window change these copies and not the card.
  for (int i = 0; i < 4; ++i) m_nIp[i] = static_cast<unsigned>(std::clamp(card.ip[i], 0, 255));
  m_nInterface = card.USBFirewire == 1 ? 1 : 0;
  m_strDllText = card.GetRecorderText();
  MapCommand(IDC_VOZA_TRANSFER_ALL, [this] { OnTransferAll(); });
  MapCommand(IDC_VOZA_RESCAN, [this] { OnRescan(); });
  MapCommand(IDC_VOZA_SET_IP, [this] { OnSetIpAddress(); });
  MapCommand(IDC_VOZA_PING, [this] { OnPing(); });
  // The radio must be read before the list is filled, so that a drag that follows uses the new
  // mode. Assigning lists all scanned modules, inserting only the new ones.
  MapCommand(IDC_VOZA_ASSIGN, [this] {
    UpdateData(true);
    FillList(false);
  });
  MapCommand(IDC_VOZA_INSERT, [this] {
    UpdateData(true);
    FillList(true);
  });
  // The interface radios are only read back.
  MapCommand(IDC_VOZA_USB, [this] { UpdateData(true); });
  MapCommand(IDC_VOZA_ETHERNET, [this] { UpdateData(true); });
  MapNotify(IDC_VOZA_MODULE_LIST, fw::LVN_BEGINDRAG, [this](fw::NmHdr* hdr, fw::LResult*) {
    const auto* lv = reinterpret_cast<const fw::NmListView*>(hdr);
    OnBeginDrag(lv ? lv->iItem : -1);
  });
}

CDlgVOZAScan::~CDlgVOZAScan() {
  // Done in the destructor body, while the list and button members attached to the window's
  // controls still exist.
  if (IsCreated()) DestroyWindow();
}

bool CDlgVOZAScan::Create() {
  if (!fw::Dialog::Create()) return false;
  ShowWindow(fw::SW_SHOW);
  return true;
}

bool CDlgVOZAScan::OnInitDialog() {
  m_List.SubclassDlgItem(IDC_VOZA_MODULE_LIST, this);
  const fw::ColorRef info = fw::GetSysColor(fw::COLOR_INFOBK);
  m_List.SetBkColor(info);
  m_List.SetTextBkColor(info);
  for (auto [id, button, like] :
       {std::tuple{IDC_VOZA_TRANSFER_ALL, &m_btnTransfer, &CColorButton::LightGreen()},
        std::tuple{IDC_VOZA_RESCAN, &m_btnRescan, &CColorButton::LightGreen()},
        std::tuple{int{fw::IDCANCEL}, &m_btnCancel, &CColorButton::Red()}}) {
    button->SetColors(like->GetBackgroundColor(), like->GetTextColor());
    button->SubclassDlgItem(id, this);
  }
  const bool focus = fw::Dialog::OnInitDialog();
  SetDlgItemText(IDC_VOZA_DLL_TEXT, m_strDllText);
  const int x = cardprofile::GetInt(kSection, "XDlg", 10);
  const int y = cardprofile::GetInt(kSection, "YDlg", 40);
  SetWindowPos(fw::wndTop, x, y, 0, 0, fw::SWP_NOSIZE | fw::SWP_NOOWNERZORDER);
  FillList(false);
  // The first scan of a configuration without modules takes them all at once.
  if (m_Card.GetScannedModuleCount() > 0 && m_Card.GetModuleCount() == 0)
    PostMessage(fw::WM_COMMAND, IDC_VOZA_TRANSFER_ALL, 0);
  return focus;
}

void CDlgVOZAScan::DoDataExchange(fw::DataExchange* dx) {
  const int ids[4] = {IDC_IP1, IDC_IP2, IDC_IP3, IDC_IP4};
  fw::DDX_Radio(dx, IDC_VOZA_USB, m_nInterface);
  for (int i = 0; i < 4; ++i) {
    fw::DDX_Text(dx, ids[i], m_nIp[i]);
    // Each number is checked directly after its own transfer, so a rejected value belongs to the
    // field just read. UpdateData then fails, and OnRescan and OnPing stop.
    fw::DDV_MinMaxUInt(dx, m_nIp[i], 0, 255);
  }
  fw::DDX_Radio(dx, IDC_VOZA_ASSIGN, m_nDragMode);
}

void CDlgVOZAScan::FillList(bool onlyNew) {
  if (!m_List.IsCreated()) return;
  const CVOZAModul& unit = m_Card.GetRecorderUnit();
  SetDlgItemText(IDC_VOZA_UNIT_SERIAL, unit.m_strSerial);
  SetDlgItemText(IDC_VOZA_UNIT_FIRMWARE, unit.GetFirmware());
  m_List.DeleteAllItems();
  while (m_List.GetColumnCount() > 0) m_List.DeleteColumn(0);
  m_List.InsertColumn(0, "SN", fw::LVCFMT_LEFT, 50);
  m_List.InsertColumn(1, "Type", fw::LVCFMT_LEFT, 60);
  m_List.InsertColumn(2, "Fw", fw::LVCFMT_LEFT, 60);
  // 170 is the width of the three columns before, 50 + 60 + 60. A client width of 300 leaves 126
  // for the state; a narrow list still gets 60.
  const int rest = m_List.GetClientRect().Width() - 170 - 4;
  m_List.InsertColumn(3, CardString(IDS_VOZA_STATE), fw::LVCFMT_LEFT, std::max(rest, 60));
  m_List.SetExtendedStyle(fw::LVS_EX_GRIDLINES | fw::LVS_EX_FULLROWSELECT);
  m_RowModule.clear();
  const std::vector<CVOZAModul>& modules = m_Card.GetScannedModules();
  for (int i = 0; i < static_cast<int>(modules.size()); ++i) {
    const CVOZAModul& m = modules[static_cast<std::size_t>(i)];
    // A scanned module has its place in the table when a configured module matched it.
    const bool assigned = m.m_nScanIndex >= 0;
    if (onlyNew && assigned) continue;
    const int row = m_List.InsertItem(m_List.GetItemCount(), m.m_strSerial);
    m_List.SetItemText(row, 1, m.GetTypeName());
    m_List.SetItemText(row, 2, m.GetFirmware());
    m_List.SetItemText(row, 3, CardString(assigned ? IDS_VOZA_ASSIGNED : IDS_VOZA_NEW));
    // Rows are appended in the order of this vector, so a row number is also its index here. If
    // module 0 is assigned and 1 and 2 are new, the filtered rows 0 and 1 hold 1 and 2.
    m_RowModule.push_back(i);
  }
}

std::string CDlgVOZAScan::DragText(int row) const {
  if (row < 0 || row >= static_cast<int>(m_RowModule.size())) return {};
  // The number is the scan index, not the row: in the example of FillList, row 1 in insert mode
  // gives "ModulInsert:\t2". An invalid row gives an empty text, which cancels the drag.
  return (m_nDragMode == 1 ? "ModulInsert:\t" : "Modul:\t") +
         FormatC("%d", m_RowModule[static_cast<std::size_t>(row)]);
}

void CDlgVOZAScan::OnBeginDrag(int row) {
  UpdateData(true);
  if (row < 0) row = m_List.GetNextItem(-1, fw::LVNI_SELECTED);
  const std::string text = DragText(row);
  if (text.empty()) return;
  fw::DataObject data;
  data.SetText(text);
  fw::DoDragDrop(&m_List, data, fw::DROPEFFECT_COPY);
}

void CDlgVOZAScan::Hide() {
  if (!IsCreated()) return;
  fw::Rect r;
  GetWindowRect(&r);
  cardprofile::WriteInt(kSection, "XDlg", r.left);
  cardprofile::WriteInt(kSection, "YDlg", r.top);
  ShowWindow(fw::SW_HIDE);
}

void CDlgVOZAScan::OnCancel() { Hide(); }

void CDlgVOZAScan::OnTransferAll() {
  // The active configuration takes the modules (marks itself modified, updates its views).
  if (g_hMainWnd)
    fw::SendMessage(g_hMainWnd, fw::WM_COMMAND, ID_VOZA_TAKE_MODULES, 0);
  else
    m_Card.MergeScannedModules(true, true);
  // The message was sent, not posted, so the modules have been handled by the time the window
  // disappears.
  Hide();
}

void CDlgVOZAScan::OnRescan() {
  if (!UpdateData(true)) return;
  fw::WaitCursor wait;
  // Posted: the scan that follows replaces this window.
  PostToMainWnd(fw::WM_COMMAND, ID_VOZA_TAKE_CONNECTION, 0);
}

void CDlgVOZAScan::OnSetIpAddress() {
  fw::WaitCursor wait;
  if (g_hMainWnd) fw::SendMessage(g_hMainWnd, fw::WM_COMMAND, ID_VOZA_SET_IP_ADDRESS, 0);
}

void CDlgVOZAScan::OnPing() {
  if (!UpdateData(true)) return;
  const std::string address = FormatC("%u.%u.%u.%u", m_nIp[0], m_nIp[1], m_nIp[2], m_nIp[3]);
  int ms = -1;
  {
    fw::WaitCursor wait;
    // Blocks for up to two seconds. The inner scope takes the wait cursor away before the result
    // is shown; a negative time means no answer, while 0 ms counts as found.
    ms = CIcmpPing().Ping(address, kPingTimeoutMs);
  }
  SetDlgItemText(IDC_VOZA_PING_RESULT,
                 CardString(ms < 0 ? IDS_VOZA_LMF_NOT_FOUND : IDS_VOZA_LMF_FOUND));
}
