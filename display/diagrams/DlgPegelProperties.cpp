/*
 * Edits the level monitor's dead time and the limits, digits and sounds of one row. The numbers
 * pass through DoDataExchange in both directions, while the sound paths are set by ChooseSound and
 * the exchange merely displays them.
 */
#include "DlgPegelProperties.h"

#include "CommonDialogs.h"
#include "DataExchange.h"
#include "DataWindowIds.h"

CDlgPegelProperties::CDlgPegelProperties(fw::Wnd* parent)
    : fw::Dialog(IDD_PEGELPROPERTIES, parent) {}

void CDlgPegelProperties::DoDataExchange(fw::DataExchange* dx) {
  fw::DDX_Text(dx, IDC_TOTZEIT, m_fTotZeit);
  fw::DDV_MinMaxFloat(dx, m_fTotZeit, 0, 10);
}

CDlgPegelKanal::CDlgPegelKanal(fw::Wnd* parent) : fw::Dialog(IDD_PEGELKANAL, parent) {
  MapCommand(IDC_PK_SOUND, [this] { ChooseSound(m_strSoundFile, IDC_PK_SOUND_TEXT, "*.wav"); });
  MapCommand(IDC_PK_WARNSOUND,
             [this] { ChooseSound(m_strSoundFileWarning, IDC_PK_WARNSOUND_TEXT, {}); });
}

void CDlgPegelKanal::ChooseSound(std::string& file, int textId, const std::string& proposed) {
  fw::FileDialog dlg(true, "wav", proposed, fw::OFN_HIDEREADONLY, kSoundFilter, this);
  // A cancelled file dialog leaves both the path and the shown text alone. A chosen path goes
  // straight into the member and stays there even if the row's own dialog is cancelled afterwards,
  // so the caller should take the members only after OK.
  if (dlg.DoModal() != fw::IDOK) return;
  file = dlg.GetPathName();
  SetDlgItemText(textId, file);
}

void CDlgPegelKanal::DoDataExchange(fw::DataExchange* dx) {
  fw::DDX_Text(dx, IDC_PK_UPPER, m_dUpperLimit);
  fw::DDX_Text(dx, IDC_PK_UPPER_WARN, m_dUpperWarnLimit);
  fw::DDX_Text(dx, IDC_PK_LOWER_WARN, m_dLowerWarnLimit);
  fw::DDX_Text(dx, IDC_PK_LOWER, m_dLowerLimit);
  fw::DDX_Text(dx, IDC_PRECISION, m_nPrecision);
  // The paths are shown; the buttons change them.
  if (!dx->m_bSaveAndValidate) {
    SetDlgItemText(IDC_PK_SOUND_TEXT, m_strSoundFile);
    SetDlgItemText(IDC_PK_WARNSOUND_TEXT, m_strSoundFileWarning);
  }
}
