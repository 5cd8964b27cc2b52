/*
 * Edits the viewer settings held in m_Settings. Some controls exchange straight with that member,
 * while divider, filter mode and time mode go through members of their own that OnInitDialog fills
 * and OnOK stores back. The file buttons change m_Settings at once, so after a cancel it may
 * differ from what was put in. The conversion to text stands apart and leaves the settings alone.
 */
#include "DlgCANViewerProps.h"

#include <unistd.h>

#include <algorithm>

#include "CanFrameFile.h"
#include "CanPlayFilter.h"
#include "CodePage.h"
#include "CommonDialogs.h"
#include "DataExchange.h"
#include "MessageBox.h"
#include "Paths.h"
#include "Resources.h"
#include "TextUtil.h"
#include "TolvarCanViewIds.h"

namespace {

constexpr const char* kFilter = "Tolvar File (*.kcn)|*.kcn||";

std::string Shown(const std::string& path) { return path.empty() ? "Keine" : path; }

}  // namespace

CDlgCANViewerProps::CDlgCANViewerProps(fw::Wnd* parent) : fw::Dialog(IDD_CANVIEW_PROPS, parent) {
  MapCommand(IDC_CANPROP_PLAY_FILE, [this] { OnPlayFile(); });
  MapCommand(IDC_CANPROP_RECORD_FILE, [this] { OnRecordFile(); });
  MapCommand(IDC_CANPROP_CONVERT, [this] { OnConvert(); });
}

bool CDlgCANViewerProps::OnInitDialog() {
  // Brought into range and set before the base class call, which fills the controls: a divider of
  // 0 is shown as 1, one of 250 as 100.
  m_nDivider = static_cast<unsigned>(std::clamp(m_Settings.nTimeDivider, 1, 100));
  m_nFilterMode = std::clamp(m_Settings.nFilterMode, 0, 2);
  m_nTimeMode = m_Settings.bTimeMode ? 1 : 0;
  const bool focus = fw::Dialog::OnInitDialog();
  ShowFileNames();
  return focus;
}

void CDlgCANViewerProps::DoDataExchange(fw::DataExchange* dx) {
  fw::Dialog::DoDataExchange(dx);
  fw::DDX_Text(dx, IDC_CANPROP_DIVIDER, m_nDivider);
  fw::DDV_MinMaxUInt(dx, m_nDivider, 1, 100);
  fw::DDX_Check(dx, IDC_CANPROP_LOOP, m_Settings.bPlayLoop);
  fw::DDX_Radio(dx, IDC_CANPROP_FILTER_OFF, m_nFilterMode);
  fw::DDX_Text(dx, IDC_CANPROP_FILTER, m_Settings.strFilter);
  fw::DDX_Radio(dx, IDC_CANPROP_TIME_OFF, m_nTimeMode);
  fw::DDX_Text(dx, IDC_CANPROP_FROM, m_Settings.strVonZeit);
  fw::DDX_Text(dx, IDC_CANPROP_TO, m_Settings.strBisZeit);
}

void CDlgCANViewerProps::ShowFileNames() {
  SetDlgItemText(IDC_CANPROP_PLAY_NAME, Shown(m_Settings.strPlayFile));
  SetDlgItemText(IDC_CANPROP_RECORD_NAME, Shown(m_Settings.strRecordFile));
}

void CDlgCANViewerProps::OnPlayFile() {
  fw::FileDialog dlg(true, "kcn", m_Settings.strPlayFile, 0, kFilter, this);
  if (dlg.DoModal() != fw::IDOK) return;
  m_Settings.strPlayFile = dlg.GetPathName();
  ShowFileNames();
}

void CDlgCANViewerProps::OnRecordFile() {
  fw::FileDialog dlg(false, "kcn", m_Settings.strRecordFile,
                     fw::OFN_OVERWRITEPROMPT | fw::OFN_HIDEREADONLY, kFilter, this);
  if (dlg.DoModal() != fw::IDOK) return;
  m_Settings.strRecordFile = dlg.GetPathName();
  ShowFileNames();
}

void CDlgCANViewerProps::OnConvert() {
  // The play file is only the starting suggestion; the choice made here does not replace it.
  fw::FileDialog dlg(true, "kcn", m_Settings.strPlayFile, fw::OFN_FILEMUSTEXIST, kFilter, this);
  if (dlg.DoModal() != fw::IDOK) return;
  ConvertToText(dlg.GetPathName());
}

bool CDlgCANViewerProps::ConvertToText(const std::string& record) {
  const std::string text = KcnTextName(record);
  std::string reason;
  KcnConversion result;
  // When record and text are the same file, the conversion's result is ignored and control goes on
  // to the failure message below with whatever reason it gave. Otherwise an existing text is
  // replaced only on Yes; No is the default button and ends without a further message. Where no
  // such text exists, the conversion runs without a question.
  if (IsSameFile(record, text)) {
    // Never over the record itself (a link, or a record named like its text).
    ConvertKcnToText(record, text, result, reason);
  } else if (::access(fw::NativePath(text).c_str(), F_OK) == 0 &&
             fw::MessageBox(
                 this, FormatC(fw::LoadString(IDS_CANVIEW_CONVERT_OVERWRITE).c_str(), text.c_str()),
                 "kcn -> txt",
                 fw::MB_YESNO | fw::MB_ICONQUESTION | fw::MB_DEFBUTTON2) != fw::IDYES) {
    return false;
  } else if (ConvertKcnToText(record, text, result, reason)) {
    fw::MessageBox(this,
                   FormatC(fw::LoadString(IDS_CANVIEW_CONVERTED).c_str(),
                           static_cast<long long>(result.frames), text.c_str(),
                           static_cast<long long>(result.leftover)),
                   "kcn -> txt", fw::MB_OK | fw::MB_ICONINFORMATION);
    return true;
  }
  fw::MessageBox(this, FormatC(fw::LoadString(IDS_CANVIEW_CONVERT_FAILED).c_str(), reason.c_str()),
                 "kcn -> txt", fw::MB_OK | fw::MB_ICONEXCLAMATION);
  return false;
}

void CDlgCANViewerProps::OnOK() {
  // The exchange writes the loop choice and the filter and time texts into m_Settings even if a
  // later check refuses them, so m_Settings counts only once OK has closed the dialog.
  if (!UpdateData(true)) return;
  CCANPlayFilter filter;
  std::string reason;
  // With the filter off its text is not parsed, so an unfinished one does not block OK.
  if (m_nFilterMode != 0 && !filter.Parse(m_Settings.strFilter, reason)) {
    fw::MessageBox(this, FormatC(fw::LoadString(IDS_CANVIEW_BAD_FILTER).c_str(), reason.c_str()),
                   "Filter", fw::MB_OK | fw::MB_ICONEXCLAMATION);
    GotoDlgCtrl(GetDlgItem(IDC_CANPROP_FILTER));
    return;
  }
  // Parsed only to test the texts; the numbers are dropped and the settings keep the texts.
  double from = 0, to = 0;
  if (m_nTimeMode == 1 &&
      (!ParseSeconds(m_Settings.strVonZeit, from) || !ParseSeconds(m_Settings.strBisZeit, to))) {
    fw::MessageBox(this, fw::LoadString(IDS_CANVIEW_BAD_TIME), "Play.-Zeitbereich",
                   fw::MB_OK | fw::MB_ICONEXCLAMATION);
    return;
  }
  m_Settings.nTimeDivider = static_cast<int>(m_nDivider);
  // A radio group with no button selected yields -1, which is stored as 0, filter off.
  m_Settings.nFilterMode = std::max(0, m_nFilterMode);
  m_Settings.bTimeMode = m_nTimeMode == 1;
  m_Settings.strFilter = CCANPlayFilter::RemoveBlanks(m_Settings.strFilter);
  EndDialog(fw::IDOK);
}
