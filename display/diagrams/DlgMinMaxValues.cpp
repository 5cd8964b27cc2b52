/*
 * Exchanges the settings of the min/max window's two dialogs with public members that the caller
 * sets beforehand and reads afterwards.
 */
#include "DlgMinMaxValues.h"

#include "DataExchange.h"
#include "DataWindowIds.h"

CDlgMinMaxValues::CDlgMinMaxValues(fw::Wnd* parent) : fw::Dialog(IDD_MINMAXVALUES, parent) {}

void CDlgMinMaxValues::DoDataExchange(fw::DataExchange* dx) {
  fw::DDX_Check(dx, IDC_MM_IST, m_bIst);
  fw::DDX_Check(dx, IDC_MM_MIN, m_bMin);
  fw::DDX_Check(dx, IDC_MM_MAX, m_bMax);
  fw::DDX_Check(dx, IDC_MM_MEAN, m_bMean);
  fw::DDX_Check(dx, IDC_MM_RMS, m_bRMS);
  fw::DDX_Text(dx, IDC_TOTZEIT, m_fTotZeit);
  fw::DDV_MinMaxFloat(dx, m_fTotZeit, 0, 10);
  // Names only the first button of the group; the index counts on from there, so the order of the
  // mode buttons must match the values of m_nMode.
  fw::DDX_Radio(dx, IDC_MM_MODE_ALL, m_nMode);
}

CDlgMinMaxKanal::CDlgMinMaxKanal(fw::Wnd* parent) : fw::Dialog(IDD_MINMAXKANAL, parent) {}

void CDlgMinMaxKanal::DoDataExchange(fw::DataExchange* dx) {
  fw::DDX_Text(dx, IDC_PRECISION, m_nPrecision);
}
