/*
 * Lets the user choose a board, or an interrupt and address, with the ranges and modes that go
 * with it. The combos are filled before the base class's OnInitDialog, and the board or interrupt
 * is selected after it. OnOK first exchanges the ordinary fields and then reads the board or
 * interrupt combo itself, because a missing choice must keep the old value. In the list dialogs
 * CheckBeforeOK can still refuse, and then the old board name comes back.
 */
#include "DlgBoard.h"

#include <initializer_list>

#include "ComboBox.h"
#include "DataExchange.h"
#include "DlgSetupIds.h"
#include "MessageBox.h"
#include "Resources.h"
#include "TextUtil.h"
#include "UiDefs.h"

namespace {

void FillCombo(fw::Dialog* dlg, int id, std::initializer_list<const char*> entries) {
  auto* combo = dlg->GetDlgItemAs<fw::ComboBox>(id);
  if (!combo) return;
  combo->ResetContent();
  for (const char* e : entries) combo->AddString(e);
}

bool English() { return fw::GetUiLanguage() == fw::Language::English; }

// The range combo in the running language.
void FillRanges(fw::Dialog* dlg, std::initializer_list<const char*> german,
                std::initializer_list<const char*> english) {
  // The dialogs store the index of the range, not its text, so both lists must keep the same
  // order.
  FillCombo(dlg, IDC_SETUP_RANGE, English() ? english : german);
}

}  // namespace

int SelectExactOrPrefix(fw::ComboBox* combo, const std::string& text) {
  if (!combo) return -1;
  int i = combo->FindStringExact(-1, text);
  // FindString looks for a beginning, so "n" finds "none". An empty text would begin any entry and
  // is therefore kept out of this search.
  if (i == fw::CB_ERR && !text.empty()) i = combo->FindString(-1, text);
  if (i == fw::CB_ERR) return -1;
  combo->SetCurSel(i);
  return i;
}

// ---- interrupt and address -------------------------------------------------------------

bool CDlgBoardIrq::OnInitDialog() {
  auto* combo = GetDlgItemAs<fw::ComboBox>(IDC_SETUP_BOARD);
  if (combo) {
    combo->ResetContent();
    for (int irq = 2; irq <= 15; ++irq) combo->AddString(FormatC("%d", irq));
  }
  const bool focus = fw::Dialog::OnInitDialog();
  // Only the number itself: "1" must not pick "10".
  if (combo) {
    const int i = combo->FindStringExact(-1, FormatC("%d", m_nInterrupt));
    combo->SetCurSel(i == fw::CB_ERR ? -1 : i);
  }
  return focus;
}

// The interrupt is not exchanged here: OnInitDialog selects it and OnOK reads it.
void CDlgBoardIrq::DoDataExchange(fw::DataExchange* dx) {
  fw::Dialog::DoDataExchange(dx);
  fw::DDX_Text(dx, IDC_SETUP_ADDRESS, m_strAddress);
}

void CDlgBoardIrq::OnOK() {
  if (!UpdateData(true)) return;
  auto* combo = GetDlgItemAs<fw::ComboBox>(IDC_SETUP_BOARD);
  // Without a choice the number stays what it was.
  if (combo && combo->GetCurSel() != fw::CB_ERR) m_nInterrupt = AtoiC(combo->GetWindowText());
  EndDialog(fw::IDOK);
}

CDlgBoardTBX27::CDlgBoardTBX27(fw::Wnd* parent) : CDlgBoardIrq(IDD_BOARD_TBX27, parent) {}

void CDlgBoardTBX27::DoDataExchange(fw::DataExchange* dx) {
  CDlgBoardIrq::DoDataExchange(dx);
  // Placed after the base class's exchange, so that it tests the address just read from the edit.
  fw::DDV_MaxChars(dx, m_strAddress, 4);
}

CDlgBoardDSP::CDlgBoardDSP(fw::Wnd* parent) : CDlgBoardIrq(IDD_BOARD_DSP, parent) {}

void CDlgBoardDSP::DoDataExchange(fw::DataExchange* dx) {
  CDlgBoardIrq::DoDataExchange(dx);
  fw::DDX_Radio(dx, IDC_SETUP_RANGE10, m_nRange);
}

// ---- boards the plug-in reports ----------------------------------------------------------

std::vector<std::string> CDlgBoardList::SplitBoardList(const std::string& list) {
  // Example: "A\r\rB\r" gives "A" and "B". The empty piece in the middle and the one after the
  // last CR have cr equal to start and are passed over; an empty list gives no names.
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t cr = list.find('\r', start);
    if (cr == std::string::npos) cr = list.size();
    if (cr > start) names.push_back(list.substr(start, cr - start));
    start = cr + 1;
  }
  return names;
}

std::string CDlgBoardList::NotFoundEntry(const std::string& board) {
  return board + (English() ? "  (not found)" : "  (nicht gefunden)");
}

bool CDlgBoardList::OnInitDialog() {
  auto* combo = GetDlgItemAs<fw::ComboBox>(IDC_SETUP_BOARD);
  // -1 equals CB_ERR and so matches no real selection; a second opening must not keep the old
  // index.
  m_nNotFoundEntry = -1;
  if (combo) {
    combo->ResetContent();
    for (const std::string& name : SplitBoardList(m_strBoardList)) combo->AddString(name);
  }
  const bool focus = fw::Dialog::OnInitDialog();
  if (combo && SelectExactOrPrefix(combo, m_strBoard) < 0) {
    combo->SetCurSel(-1);
    if (!m_strBoard.empty()) {
      // The marked text is for show: OnOK knows the entry by this index and does not take its text
      // as a board name.
      m_nNotFoundEntry = combo->AddString(NotFoundEntry(m_strBoard));
      combo->SetCurSel(m_nNotFoundEntry);
    }
  }
  return focus;
}

void CDlgBoardList::OnOK() {
  if (!UpdateData(true)) return;
  auto* combo = GetDlgItemAs<fw::ComboBox>(IDC_SETUP_BOARD);
  // CheckBeforeOK reads m_strBoard, so the new name must be set before the check and put back when
  // it refuses.
  const std::string before = m_strBoard;
  if (combo) {
    const int sel = combo->GetCurSel();
    // The stored board that is not reported, or no choice at all, keeps the stored name.
    if (sel != fw::CB_ERR && sel != m_nNotFoundEntry) m_strBoard = combo->GetWindowText();
  }
  if (!CheckBeforeOK()) {
    m_strBoard = before;
    return;
  }
  EndDialog(fw::IDOK);
}

// ---- DT boards ---------------------------------------------------------------------------

const char* const CDlgBoardDT::kUnipolarRefused =
    "Der eingestellte Messbereich wird von der aktuellen Messkarte nicht unterst\xFCtzt";

CDlgBoardDT::CDlgBoardDT(fw::Wnd* parent) : CDlgBoardList(IDD_BOARD_DT, parent) {}

bool CDlgBoardDT::OnInitDialog() {
  FillRanges(this, {"-10 bis 10 Volt", "0 bis 10 Volt", "-5 bis 5 Volt", "0 bis 5 Volt"},
             {"-10 to 10 Volt", "0 to 10 Volt", "-5 to 5 Volt", "0 to 5 Volt"});
  return CDlgBoardList::OnInitDialog();
}

void CDlgBoardDT::DoDataExchange(fw::DataExchange* dx) {
  CDlgBoardList::DoDataExchange(dx);
  fw::DDX_Radio(dx, IDC_SETUP_SINGLE, m_nInputMode);
  fw::DDX_CBIndex(dx, IDC_SETUP_RANGE, m_nRange);
  fw::DDX_Check(dx, IDC_SETUP_LZB, m_bLZB);
}

bool CDlgBoardDT::CheckBeforeOK() {
  // Six characters are compared, so a longer name that begins with "DT9802" counts too. Indexes 1
  // and 3 are the two ranges that start at 0 volts; with index 2, -5 to 5 volts, OK goes through.
  if (m_strBoard.compare(0, 6, "DT9802") == 0 && (m_nRange == 1 || m_nRange == 3)) {
    fw::MessageBox(this, kUnipolarRefused, {}, fw::MB_OK);
    return false;
  }
  return true;
}

CDlgBoardDTVTBS::CDlgBoardDTVTBS(fw::Wnd* parent) : CDlgBoardList(IDD_BOARD_DTVTBS, parent) {}

bool CDlgBoardDTVTBS::OnInitDialog() {
  FillCombo(this, IDC_SETUP_RANGE,
            {"-10 bis 10 Volt", "0 - 10 Volt", "-5 bis 5 Volt", "0 bis 5 Volt"});
  return CDlgBoardList::OnInitDialog();
}

void CDlgBoardDTVTBS::DoDataExchange(fw::DataExchange* dx) {
  CDlgBoardList::DoDataExchange(dx);
  fw::DDX_CBIndex(dx, IDC_SETUP_RANGE, m_nRange);
  fw::DDX_Radio(dx, IDC_SETUP_SINGLE, m_nInputMode);
  fw::DDX_Radio(dx, IDC_SETUP_VTC, m_nVTBS);
}

CDlgBoardMC::CDlgBoardMC(fw::Wnd* parent) : CDlgBoardList(IDD_BOARD_MC, parent) {}

bool CDlgBoardMC::OnInitDialog() {
  FillRanges(this, {"-10 bis 10 Volt", "0 bis 10 Volt"}, {"-10 to 10 Volt", "0 to 10 Volt"});
  return CDlgBoardList::OnInitDialog();
}

void CDlgBoardMC::DoDataExchange(fw::DataExchange* dx) {
  CDlgBoardList::DoDataExchange(dx);
  // A radio group is named by its first button; the member is the chosen button's place in the
  // group, -1 for none.
  fw::DDX_Radio(dx, IDC_SETUP_SINGLE, m_nInputMode);
  fw::DDX_CBIndex(dx, IDC_SETUP_RANGE, m_nRange);
  fw::DDX_Radio(dx, IDC_SETUP_CAN_NONE, m_nCANHardware);
  fw::DDX_Radio(dx, IDC_SETUP_VTBS_NONE, m_nVTBS);
  fw::DDX_Check(dx, IDC_SETUP_LZB, m_bLZB);
}
