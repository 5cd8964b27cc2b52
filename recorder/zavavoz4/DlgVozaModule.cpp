/*
 * Drives five modal dialogs. The opener fills the public members first; OnInitDialog then prepares
 * lists and button colours, and DoDataExchange carries the plain fields between controls and
 * members. What the exchange leaves out is copied by hand: the bit rates in OnOK, the play file in
 * OnSelectFile, a cancelled type text in OnCancel.
 */
#include "DlgVozaModule.h"

#include "Card.h"
#include "CardProfile.h"
#include "CardStrings.h"
#include "ComboBox.h"
#include "CommonDialogs.h"
#include "DataExchange.h"
#include "TextUtil.h"
#include "ZavaVoz4Ids.h"

namespace {

// Only the two colours are taken from like. The IsCreated test keeps a button that is already
// attached from being subclassed twice; a second call just changes its colours.
void Colour(fw::Dialog& dlg, int id, CColorButton& button, const CColorButton& like) {
  button.SetColors(like.GetBackgroundColor(), like.GetTextColor());
  if (!button.IsCreated()) button.SubclassDlgItem(id, &dlg);
}

const char* const kModuleTypes[] = {"DIC6B",   "DIC6L",     "MIC6",   "CHG6",   "DIC24",
                                    "DIC24DC", "DIC24PLUS", "CAN",    "CAN4F",  "DEBU",
                                    "SGU9",    "ANH100",    "ANH101", "GIM282", "OUT6"};

// Index p means the same port here, in kTermChecks, in m_strBitRate and in m_bTermination: 0 to 3
// are the CAN ports, 4 and 5 the FlexRay ports.
const int kRateCombos[6] = {IDC_CAN_RATE1, IDC_CAN_RATE2, IDC_CAN_RATE3,
                            IDC_CAN_RATE4, IDC_CAN_RATE5, IDC_CAN_RATE6};
const int kTermChecks[6] = {IDC_CAN_TERM1, IDC_CAN_TERM2, IDC_CAN_TERM3,
                            IDC_CAN_TERM4, IDC_CAN_TERM5, IDC_CAN_TERM6};

}  // namespace

// ---- CDlgAddVOZAModul ------------------------------------------------------------------------

CDlgAddVOZAModul::CDlgAddVOZAModul(fw::Wnd* parent)
    : fw::Dialog(IDD_ADD_VOZA_MODUL, parent),
      m_strType(cardprofile::GetString("CDlgAddVOZAModul", "LastModul", "DIC24")) {}

CDlgAddVOZAModul::~CDlgAddVOZAModul() {
  // Kept whether the dialog ended with OK or Cancel, as typed.
  cardprofile::WriteString("CDlgAddVOZAModul", "LastModul", m_strType);
}

bool CDlgAddVOZAModul::OnInitDialog() {
  // DDX_CBStringExact looks m_strType up in the combo, so the strings must be in place before an
  // exchange can select the last type.
  if (auto* combo = GetDlgItemAs<fw::ComboBox>(IDC_ADD_MODUL_TYPE)) {
    combo->ResetContent();
    for (const char* t : kModuleTypes) combo->AddString(t);
  }
  Colour(*this, fw::IDOK, m_btnOK, CColorButton::LightGreen());
  Colour(*this, fw::IDCANCEL, m_btnCancel, CColorButton::Red());
  return fw::Dialog::OnInitDialog();
}

void CDlgAddVOZAModul::DoDataExchange(fw::DataExchange* dx) {
  fw::DDX_CBStringExact(dx, IDC_ADD_MODUL_TYPE, m_strType);
}

// Reads the combo directly, before the base class call; otherwise the destructor would store the
// text from before the user's typing.
void CDlgAddVOZAModul::OnCancel() {
  // The profile keeps what was typed also when the dialog is cancelled.
  if (const fw::Wnd* combo = GetDlgItem(IDC_ADD_MODUL_TYPE)) m_strType = combo->GetWindowText();
  fw::Dialog::OnCancel();
}

// ---- CDlgNewIPAddress ------------------------------------------------------------------------

CDlgNewIPAddress::CDlgNewIPAddress(fw::Wnd* parent) : fw::Dialog(IDD_NEW_IP_ADDRESS, parent) {}

void CDlgNewIPAddress::DoDataExchange(fw::DataExchange* dx) {
  const int ids[4] = {IDC_IP1, IDC_IP2, IDC_IP3, IDC_IP4};
  // Stops at the first octet out of range: with 192, 168, 300 and 5 typed, i = 2 fails and the 5
  // is not read. The 300 is in m_nIp[2] by then.
  for (int i = 0; i < 4; ++i) {
    fw::DDX_Text(dx, ids[i], m_nIp[i]);
    fw::DDV_MinMaxUInt(dx, m_nIp[i], 0, 255);
    if (dx->Failed()) return;
  }
}

// ---- CDlgZAVaVoz4Connection ------------------------------------------------------------------

CDlgZAVaVoz4Connection::CDlgZAVaVoz4Connection(fw::Wnd* parent)
    : fw::Dialog(IDD_VOZA_CONNECTION, parent) {}

bool CDlgZAVaVoz4Connection::OnInitDialog() {
  Colour(*this, fw::IDOK, m_btnRetry, CColorButton::LightGreen());
  Colour(*this, fw::IDCANCEL, m_btnOffline, CColorButton::Yellow(0));
  return fw::Dialog::OnInitDialog();
}

// ---- CDlgModulProps --------------------------------------------------------------------------

CDlgModulProps::CDlgModulProps(fw::Wnd* parent) : fw::Dialog(IDD_MODUL_PROPS, parent) {
  MapCommand(IDC_MODUL_SELECT_FILE, [this] { OnSelectFile(); });
}

bool CDlgModulProps::OnInitDialog() {
  m_bFileChanged = false;
  if (!m_bOutputModule)
    for (int id : {IDC_MODUL_OUT_GROUP, IDC_MODUL_OUT_OFF, IDC_MODUL_OUT_PC, IDC_MODUL_OUT_LOOP,
                   IDC_MODUL_OUT_SMM, IDC_MODUL_OUT_FILE, IDC_MODUL_SELECT_FILE})
      if (fw::Wnd* w = GetDlgItem(id)) w->ShowWindow(fw::SW_HIDE);
  Colour(*this, fw::IDOK, m_btnOK, CColorButton::LightGreen());
  Colour(*this, fw::IDCANCEL, m_btnCancel, CColorButton::Red());
  const bool focus = fw::Dialog::OnInitDialog();
  // The file name is not part of DoDataExchange, so it is shown by hand here and again after a new
  // choice.
  SetDlgItemText(IDC_MODUL_OUT_FILE, m_strOutputFile);
  return focus;
}

void CDlgModulProps::DoDataExchange(fw::DataExchange* dx) {
  fw::DDX_Text(dx, IDC_MODUL_SERIAL, m_strSerial);
  fw::DDX_Text(dx, IDC_MODUL_NAME, m_strName);
  // The mode is the zero-based position in the radio group that starts at this id, -1 while none
  // is chosen. Reordering the group in the template would change what a stored number means.
  fw::DDX_Radio(dx, IDC_MODUL_OUT_OFF, m_nOutputMode);
  fw::DDX_Check(dx, IDC_MODUL_PLAY_LAST, m_bPlayLast);
}

void CDlgModulProps::OnSelectFile() {
  UpdateData(true);
  fw::FileDialog dlg(true, "kdt", {}, fw::OFN_HIDEREADONLY, "Data file(*.kdt;*.wav)|*.kdt;*.wav||",
                     this);
  dlg.SetInitialDir(GetFolderPart(m_strOutputFile));
  if (dlg.DoModal() != fw::IDOK) return;
  const std::string path = dlg.GetPathName();
  // The output block carries the name in 256 bytes with its terminating zero.
  if (path.size() > kMaxFileName) {
    CCard::Tell(CCardMessage::kWarning,
                FillText(CardText("Der Dateiname ist l\xE4nger als %d Zeichen:\n%s",
                                  "The file name is longer than %d characters:\n%s"),
                         {FormatC("%d", static_cast<int>(kMaxFileName)), path}));
    return;
  }
  // Reached only by a path of at most 255 bytes. A path of 256 is refused above, with the old name
  // and m_bFileChanged left as they were.
  m_strOutputFile = path;
  SetDlgItemText(IDC_MODUL_OUT_FILE, m_strOutputFile);
  m_bFileChanged = true;
}

// ---- CDlgCANModulProps -----------------------------------------------------------------------

CDlgCANModulProps::CDlgCANModulProps(fw::Wnd* parent) : fw::Dialog(IDD_CAN_MODUL_PROPS, parent) {}

bool CDlgCANModulProps::OnInitDialog() {
  static const char* const kCanRates[] = {"125000", "250000", "500000", "1000000"};
  static const char* const kFlexRayRates[] = {"2500000", "5000000", "8000000", "10000000"};
  for (int p = 0; p < 6; ++p) {
    auto* combo = GetDlgItemAs<fw::ComboBox>(kRateCombos[p]);
    if (!combo) continue;
    combo->ResetContent();
    // Both rate tables need the same number of entries: with different sizes the conditional would
    // yield a pointer instead of an array, and the loop would not compile.
    for (const char* r : p < 4 ? kCanRates : kFlexRayRates) combo->AddString(r);
    // A rate that is not in the list gives -1, which leaves the combo without a selection; OnOK
    // relies on that.
    combo->SetCurSel(combo->FindStringExact(-1, m_strBitRate[p]));
  }
  for (int id : {IDC_CAN_RATE5, IDC_CAN_RATE6, IDC_CAN_TERM5, IDC_CAN_TERM6})
    if (fw::Wnd* w = GetDlgItem(id)) w->EnableWindow(m_bFlexRay);
  return fw::Dialog::OnInitDialog();
}

void CDlgCANModulProps::DoDataExchange(fw::DataExchange* dx) {
  fw::DDX_Text(dx, IDC_MODUL_SERIAL, m_strSerial);
  fw::DDX_Text(dx, IDC_MODUL_NAME, m_strName);
  for (int p = 0; p < 6; ++p) fw::DDX_Check(dx, kTermChecks[p], m_bTermination[p]);
}

// DoDataExchange does not carry the bit rates, so they are copied back here, before the base class
// ends the dialog.
void CDlgCANModulProps::OnOK() {
  // A combo without a selection keeps the module's text (a rate not in the list).
  for (int p = 0; p < 6; ++p) {
    auto* combo = GetDlgItemAs<fw::ComboBox>(kRateCombos[p]);
    if (combo && combo->GetCurSel() >= 0) m_strBitRate[p] = combo->GetLBText(combo->GetCurSel());
  }
  fw::Dialog::OnOK();
}
