/*
 * Holds small option dialogs whose controls are tied to public members by DoDataExchange, so an
 * opener sets the members, runs the dialog and reads them again. The two autostart dialogs share a
 * file chooser that changes nothing but the path. The text export dialog also loads its members
 * from the profile when constructed and writes one of two sets back when destroyed: the members
 * after an accepted OK, otherwise the values it had read.
 */
#include "DlgRecordingOptions.h"

#include "ComboBox.h"
#include "CommonDialogs.h"
#include "DataExchange.h"
#include "DialogSupport.h"
#include "TolvarDialogIds.h"

namespace {

// The file-open dialog of the document choosers: true with the chosen full path.
bool ChooseDocument(fw::Wnd* parent, const char* defExt, const char* filter, std::string& path) {
  // The path serves as the proposed name and as the result; when the user cancels, it keeps its
  // old value.
  fw::FileDialog dlg(true, defExt, path, 0, filter, parent);
  if (dlg.DoModal() != fw::IDOK) return false;
  path = dlg.GetPathName();
  return true;
}

}  // namespace

// ---- CDlgDataLossTimeout ----------------------------------------------------------------------

CDlgDataLossTimeout::CDlgDataLossTimeout(fw::Wnd* parent)
    : fw::Dialog(IDD_DATA_LOSS_TIMEOUT, parent) {}

void CDlgDataLossTimeout::DoDataExchange(fw::DataExchange* dx) {
  fw::Dialog::DoDataExchange(dx);
  fw::DDX_Text(dx, IDC_DATA_LOSS_SECONDS, m_nTimeout);
  // The check follows the exchange because it tests the value just read; 0 or 31 seconds is
  // refused.
  fw::DDV_MinMaxUInt(dx, m_nTimeout, 1, 30);
}

// ---- CDlgZarveskAutostart ---------------------------------------------------------------------

CDlgZarveskAutostart::CDlgZarveskAutostart(fw::Wnd* parent)
    : fw::Dialog(IDD_ZARVESK_AUTOSTART, parent) {
  MapCommand(IDC_CHOOSE_DOCUMENT, [this] { OnChooseDocument(); });
}

bool CDlgZarveskAutostart::OnInitDialog() {
  // The color buttons are attached to their controls before the base class finishes the
  // initialization.
  dialogs::ColorDlgButton(*this, fw::IDOK, m_btnOk, CColorButton::LightGreen());
  dialogs::ColorDlgButton(*this, fw::IDCANCEL, m_btnCancel, CColorButton::Red());
  dialogs::ColorDlgButton(*this, IDC_CHOOSE_DOCUMENT, m_btnDocument, CColorButton::Yellow(0));
  return fw::Dialog::OnInitDialog();
}

void CDlgZarveskAutostart::DoDataExchange(fw::DataExchange* dx) {
  fw::Dialog::DoDataExchange(dx);
  // The member is the index within the radio group that starts with this button; -1 means that
  // none is checked.
  fw::DDX_Radio(dx, IDC_ZARVESK_NONE, m_nStartCondition);
  fw::DDX_Text(dx, IDC_ZARVESK_DOC, m_strDocument);
  fw::DDX_Check(dx, IDC_ZARVESK_VIDEO, m_bPlayVideo);
}

void CDlgZarveskAutostart::OnChooseDocument() {
  // Only the path changes: what was chosen in the other controls stays.
  if (ChooseDocument(this, "pln", "Zarvesk File (*.pln)|*.pln||", m_strDocument))
    SetDlgItemText(IDC_ZARVESK_DOC, m_strDocument);
}

// ---- CDlgTolvarAutostart ----------------------------------------------------------------------

CDlgTolvarAutostart::CDlgTolvarAutostart(fw::Wnd* parent)
    : fw::Dialog(IDD_TOLVAR_AUTOSTART, parent) {
  MapCommand(IDC_CHOOSE_DOCUMENT, [this] { OnChooseDocument(); });
}

void CDlgTolvarAutostart::DoDataExchange(fw::DataExchange* dx) {
  fw::Dialog::DoDataExchange(dx);
  fw::DDX_Radio(dx, IDC_TOLVAR_NONE, m_nMode);
  fw::DDX_Text(dx, IDC_TOLVAR_DOC, m_strDocument);
}

void CDlgTolvarAutostart::OnChooseDocument() {
  // As in the other autostart dialog, the path goes to the member and the field, so a later OK
  // reads back the chosen one.
  if (ChooseDocument(this, "tvr", "Tolvar File (*.tvr)|*.tvr||", m_strDocument))
    SetDlgItemText(IDC_TOLVAR_DOC, m_strDocument);
}

// ---- CDlgExportAscii --------------------------------------------------------------------------

CDlgExportAscii::CDlgExportAscii(fw::Wnd* parent) : fw::Dialog(IDD_EXPORT_ASCII, parent) {
  using namespace dialogs;
  m_bXSpalte = GetProfileInt(kSection, "XSpalte", 0);
  m_bNamen = GetProfileInt(kSection, "Namen", 0);
  m_bEinheit = GetProfileInt(kSection, "Einheit", 0);
  m_strSpaltentrenner = GetProfileString(kSection, "Spaltentrenner", "Tab");
  m_nNachKomma = static_cast<unsigned>(GetProfileInt(kSection, "NachKomma", 3));
  m_nBreite = static_cast<unsigned>(GetProfileInt(kSection, "Breite", 12));
  m_nDezPkt = GetProfileInt(kSection, "DezPkt", 0);
  m_nExp = GetProfileInt(kSection, "Exp", 0);
  // Must stay behind the last profile read: a member filled later would be written back with its
  // built-in default when the dialog is cancelled.
  m_Read = Current();
}

// The profile is written in either case, so after the first use the section holds a complete set
// of values, even if these are the defaults.
CDlgExportAscii::~CDlgExportAscii() { Write(m_bTaken ? Current() : m_Read); }

CDlgExportAscii::Values CDlgExportAscii::Current() const {
  // The order must match the fields of Values. Several neighbors have the same type, so two
  // swapped entries would compile and be stored under each other's key.
  return {m_bXSpalte,  m_bNamen,  m_bEinheit, m_strSpaltentrenner,
          m_nNachKomma, m_nBreite, m_nDezPkt,  m_nExp};
}

// The keys must be those the constructor reads, or a value would fall back to its default the next
// time.
void CDlgExportAscii::Write(const Values& v) const {
  using namespace dialogs;
  WriteProfileInt(kSection, "XSpalte", v.xSpalte);
  WriteProfileInt(kSection, "Namen", v.namen);
  WriteProfileInt(kSection, "Einheit", v.einheit);
  WriteProfileString(kSection, "Spaltentrenner", v.spaltentrenner);
  WriteProfileInt(kSection, "NachKomma", static_cast<int>(v.nachKomma));
  WriteProfileInt(kSection, "Breite", static_cast<int>(v.breite));
  WriteProfileInt(kSection, "DezPkt", v.dezPkt);
  WriteProfileInt(kSection, "Exp", v.exp);
}

void CDlgExportAscii::OnOK() {
  // A refused field keeps the dialog open and m_bTaken false, so a cancel after it still writes
  // the old values. The members are current once this succeeds, hence the direct EndDialog.
  if (!UpdateData(true)) return;
  m_bTaken = true;
  EndDialog(fw::IDOK);
}

bool CDlgExportAscii::OnInitDialog() {
  if (auto* delimiter = GetDlgItemAs<fw::ComboBox>(IDC_EXPORT_DELIMITER)) {
    // These texts are also what the member and the profile hold, since the exchange takes the
    // entry's text and not its index.
    delimiter->AddString(",");
    delimiter->AddString("Tab");
  }
  return fw::Dialog::OnInitDialog();
}

void CDlgExportAscii::DoDataExchange(fw::DataExchange* dx) {
  fw::Dialog::DoDataExchange(dx);
  fw::DDX_Check(dx, IDC_EXPORT_X_COLUMN, m_bXSpalte);
  fw::DDX_Check(dx, IDC_EXPORT_NAMES, m_bNamen);
  fw::DDX_Check(dx, IDC_EXPORT_UNIT, m_bEinheit);
  fw::DDX_CBString(dx, IDC_EXPORT_DELIMITER, m_strSpaltentrenner);
  // Unbounded digits or widths made lines of gigabytes.
  fw::DDX_Text(dx, IDC_EXPORT_FRACTION, m_nNachKomma);
  // Each limit is checked right behind its own field, so that a refusal concerns the number just
  // read: 18 digits or a width of 65 is rejected.
  fw::DDV_MinMaxUInt(dx, m_nNachKomma, 0, kMaxFraction);
  fw::DDX_Text(dx, IDC_EXPORT_WIDTH, m_nBreite);
  fw::DDV_MinMaxUInt(dx, m_nBreite, 0, kMaxWidth);
  fw::DDX_Radio(dx, IDC_EXPORT_POINT, m_nDezPkt);
  fw::DDX_Radio(dx, IDC_EXPORT_EXPONENTIAL, m_nExp);
}

// ---- CDlgMnrPosition --------------------------------------------------------------------------

CDlgMnrPosition::CDlgMnrPosition(fw::Wnd* parent) : fw::Dialog(IDD_MNR_POSITION, parent) {}

void CDlgMnrPosition::DoDataExchange(fw::DataExchange* dx) {
  fw::Dialog::DoDataExchange(dx);
  // The number is kept as text, and no range is checked here.
  fw::DDX_Text(dx, IDC_MNR_NUMBER, m_strNumber);
}
