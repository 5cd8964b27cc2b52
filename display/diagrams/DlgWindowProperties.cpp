/*
 * Passes a recorder name or a font height through a modal dialog; the third dialog has no fields
 * to exchange.
 */
#include "DlgWindowProperties.h"

#include "DataExchange.h"
#include "DataWindowIds.h"

CDlgRecorderName::CDlgRecorderName(fw::Wnd* parent) : fw::Dialog(IDD_RECORDERNAME, parent) {}

void CDlgRecorderName::DoDataExchange(fw::DataExchange* dx) {
  fw::DDX_Text(dx, IDC_RECORDER_NAME, m_strName);
}

CDlgFontHeight::CDlgFontHeight(fw::Wnd* parent) : fw::Dialog(IDD_FONTHEIGHT, parent) {}

void CDlgFontHeight::DoDataExchange(fw::DataExchange* dx) {
  fw::DDX_Text(dx, IDC_FONT_HEIGHT, m_nHeight);
  // The limits are public constants, so callers can apply the same range.
  fw::DDV_MinMaxInt(dx, m_nHeight, kMin, kMax);
}

CDlgEmpty::CDlgEmpty(fw::Wnd* parent) : fw::Dialog(IDD_EMPTY, parent) {}
