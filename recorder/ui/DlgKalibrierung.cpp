/*
 * Takes two calibration points from live readings. Refresh runs on the timer and keeps the latest
 * mean in m_dMean; a take button copies it into that point's voltage field and member and sets its
 * taken flag. Changes of the voltage fields lead through UpdateOk to CanTake, which decides
 * whether OK is possible. Results reach the caller's CalibrationPoints only in OnOK, so a
 * cancelled dialog leaves them as they were.
 */
#include "DlgKalibrierung.h"

#include "Card.h"
#include "DataExchange.h"
#include "Dc.h"
#include "DialogSupport.h"
#include "MessageBox.h"
#include "Resources.h"
#include "TextUtil.h"
#include "TolvarDialogIds.h"

// The points are kept by reference and must outlive the dialog: the channel and the coupling mode
// are read from them while it is open.
CDlgKalibrierung::CDlgKalibrierung(CCard& card, CalibrationPoints& points, fw::Wnd* parent)
    : fw::Dialog(IDD_KALIBRIERUNG, parent), m_Card(card), m_Points(points) {
  m_strVon = points.von;
  m_strBis = points.bis;
  m_strVonUe = points.vonUe;
  m_strBisUe = points.bisUe;
  m_strUnit = points.unit;
  MapCommand(IDC_CAL_TAKE_UNLOADED, [this] { TakeUnloaded(); });
  MapCommand(IDC_CAL_TAKE_LOADED, [this] { TakeLoaded(); });
  MapControl(IDC_CAL_UNLOADED_VOLTS, fw::EN_CHANGE, [this] { UpdateOk(); });
  MapControl(IDC_CAL_LOADED_VOLTS, fw::EN_CHANGE, [this] { UpdateOk(); });
}

bool CDlgKalibrierung::OnInitDialog() {
  m_editVon.SubclassDlgItem(IDC_CAL_UNLOADED_VALUE, this);
  m_editBis.SubclassDlgItem(IDC_CAL_LOADED_VALUE, this);
  dialogs::ColorDlgButton(*this, fw::IDOK, m_btnOk, CColorButton::LightGreen());
  dialogs::ColorDlgButton(*this, fw::IDCANCEL, m_btnCancel, CColorButton::Red());
  dialogs::ColorDlgButton(*this, IDC_CAL_TAKE_UNLOADED, m_btnUnloaded, CColorButton::LightGreen());
  dialogs::ColorDlgButton(*this, IDC_CAL_TAKE_LOADED, m_btnLoaded, CColorButton::LightGreen());
  m_Card.SetCalibrationView(true);
  m_bUnloadedTaken = m_bLoadedTaken = false;
  const bool focus = fw::Dialog::OnInitDialog();
  // No point is taken yet, so this starts the dialog with OK disabled.
  UpdateOk();
  SetTimer(kTimer, kIntervalMs);
  return focus;
}

void CDlgKalibrierung::DoDataExchange(fw::DataExchange* dx) {
  fw::Dialog::DoDataExchange(dx);
  fw::DDX_Text(dx, IDC_CAL_UNLOADED_VALUE, m_strVon);
  DDV_NumberWithPrefix(dx, m_strVon);
  fw::DDX_Text(dx, IDC_CAL_UNLOADED_VOLTS, m_strVonUe);
  DDV_NumberWithPrefix(dx, m_strVonUe);
  fw::DDX_Text(dx, IDC_CAL_LOADED_VALUE, m_strBis);
  DDV_NumberWithPrefix(dx, m_strBis);
  fw::DDX_Text(dx, IDC_CAL_LOADED_VOLTS, m_strBisUe);
  DDV_NumberWithPrefix(dx, m_strBisUe);
  fw::DDX_Text(dx, IDC_CAL_UNIT_UNLOADED, m_strUnit);
  fw::DDX_Text(dx, IDC_CAL_UNIT_LOADED, m_strUnit);
}

std::string CDlgKalibrierung::MeanText() const {
  // The number alone: a card's text may carry its unit (" 1.250 V").
  return FormatC("%.12g", m_dMean);
}

double CDlgKalibrierung::Volts(int id) const { return ParseNumberWithPrefix(GetDlgItemText(id)); }

// Compares what the fields hold now, not the taken means, so a voltage typed by hand counts too.
// One taken point is enough if the other field holds a different voltage.
bool CDlgKalibrierung::CanTake() const {
  if (!m_bUnloadedTaken && !m_bLoadedTaken) return false;
  return Volts(IDC_CAL_UNLOADED_VOLTS) != Volts(IDC_CAL_LOADED_VOLTS);
}

void CDlgKalibrierung::UpdateOk() {
  if (fw::Wnd* ok = GetDlgItem(fw::IDOK)) ok->EnableWindow(CanTake());
}

void CDlgKalibrierung::TakeUnloaded() {
  // Only the voltage changes: the physical values typed so far stay.
  SetDlgItemText(IDC_CAL_UNLOADED_VOLTS, MeanText());
  m_dUnloadedVolts = m_dMean;
  m_Card.SetCalibrationView(false);
  // The flag has to be set before UpdateOk, because CanTake reads it; a change notification from
  // the text set above would still find it unset.
  m_bUnloadedTaken = true;
  UpdateOk();
  if (m_bLoadedTaken && m_dUnloadedVolts == m_dLoadedVolts)
    fw::MessageBox(this, fw::LoadString(IDS_REPEAT_LOADED), {}, fw::MB_OK | fw::MB_ICONEXCLAMATION);
}

// Mirror of TakeUnloaded. m_dMean changes only with a successful reading, so taking both points
// between two readings gives equal voltages and brings up the message.
void CDlgKalibrierung::TakeLoaded() {
  SetDlgItemText(IDC_CAL_LOADED_VOLTS, MeanText());
  m_dLoadedVolts = m_dMean;
  m_Card.SetCalibrationView(false);
  m_bLoadedTaken = true;
  UpdateOk();
  if (m_bUnloadedTaken && m_dUnloadedVolts == m_dLoadedVolts)
    fw::MessageBox(this, fw::LoadString(IDS_REPEAT_UNLOADED), {},
                   fw::MB_OK | fw::MB_ICONEXCLAMATION);
}

void CDlgKalibrierung::OnOK() {
  // Enter presses OK even while it is disabled.
  if (!CanTake()) return;
  if (!UpdateData(true)) return;
  m_Points.von = m_strVon;
  m_Points.bis = m_strBis;
  m_Points.vonUe = m_strVonUe;
  m_Points.bisUe = m_strBisUe;
  m_Points.unloadedTaken = m_bUnloadedTaken;
  m_Points.loadedTaken = m_bLoadedTaken;
  // These are the means as taken; the texts vonUe and bisUe may have been edited since and then
  // differ. For a point that was not taken the number says nothing, so its flag must be asked
  // first.
  m_Points.unloadedVolts = m_dUnloadedVolts;
  m_Points.loadedVolts = m_dLoadedVolts;
  EndDialog(fw::IDOK);
}

void CDlgKalibrierung::OnTimer(std::uintptr_t id) {
  if (id == kTimer) {
    Refresh();
    return;
  }
  fw::Dialog::OnTimer(id);
}

void CDlgKalibrierung::Refresh() {
  std::string unused1, unused2;
  // After a failed reading m_dMean keeps the last good value, and that is what a take button would
  // use.
  if (m_Card.ReadPresentValue(m_Points.channel, m_strMean, m_strDeviation, unused1, unused2)) {
    m_dMean = ParseNumberWithPrefix(m_strMean);
    ++m_nReadings;
  }
  if (!IsCreated()) return;
  fw::ClientDc dc(this);
  Draw(dc);
}

void CDlgKalibrierung::OnPaint() {
  fw::PaintDc dc(this);
  Draw(dc);
}

void CDlgKalibrierung::Draw(fw::Dc& dc) {
  fw::Wnd* display = GetDlgItem(IDC_CAL_DISPLAY);
  if (!display) return;
  fw::Rect r;
  display->GetWindowRect(&r);
  ScreenToClient(&r);
  // The bands leave a gap of 2 pixels: in a display from 0 to 100 the upper one spans 0 to 65 and
  // the lower one 67 to 100.
  const fw::Rect upper(r.left, r.top, r.right, r.bottom - 35);
  const fw::Rect lower(r.left, r.bottom - 33, r.right, r.bottom);
  fw::Font big;
  // The size is in tenths of a point, so 300 means 30 points.
  big.CreatePointFont(300, "ARIAL", &dc);
  dc.SetBkMode(fw::TRANSPARENT);
  dc.SetTextColor(fw::RGB(0, 0, 0));
  auto line = [&](const fw::Rect& band, const char* label, const std::string& number) {
    dc.FillSolidRect(band, kDisplayColor);
    fw::Rect text(band.left + 4, band.top, band.right - 4, band.bottom);
    dc.DrawText(label, &text, fw::DT_LEFT | fw::DT_VCENTER | fw::DT_SINGLELINE);
    const fw::Font old = dc.SelectObject(big);
    // The card's text is parsed and formatted anew, so a unit it carries does not appear beside
    // the V added here.
    const std::string value = FormatNumberUnit(ParseNumberWithPrefix(number)) + "V";
    dc.DrawText(value, &text, fw::DT_RIGHT | fw::DT_VCENTER | fw::DT_SINGLELINE);
    dc.SelectObject(old);
  };
  line(upper, m_Points.couplingMode == 1 || m_Points.couplingMode == 2 ? "rms" : "mean", m_strMean);
  line(lower, "sdev", m_strDeviation);
}

void CDlgKalibrierung::OnDestroy() {
  KillTimer(kTimer);
  // However the dialog ends, the card's read-out is no longer for a calibration.
  m_Card.SetCalibrationView(false);
  fw::Dialog::OnDestroy();
}
