/*
 * Moves the settings of the data logger's two property dialogs between controls and members, with
 * a range check on each typed number.
 */
#include "DlgLoggerProperties.h"

#include "DataExchange.h"
#include "DataWindowIds.h"

CDlgLoggerProperties::CDlgLoggerProperties(fw::Wnd* parent)
    : fw::Dialog(IDD_LOGGERPROPERTIES, parent) {}

void CDlgLoggerProperties::DoDataExchange(fw::DataExchange* dx) {
  fw::DDX_Text(dx, IDC_LOG_RASTER, m_nRaster);
  // Placed after the exchange of its field, so that it judges the value just read.
  fw::DDV_MinMaxInt(dx, m_nRaster, 1, 3600);
  fw::DDX_Radio(dx, IDC_RADIO_FIRST, m_nGrid);
}

CDlgLogColumn::CDlgLogColumn(fw::Wnd* parent) : fw::Dialog(IDD_LOGCOLUMN, parent) {}

void CDlgLogColumn::DoDataExchange(fw::DataExchange* dx) {
  fw::DDX_Text(dx, IDC_PRECISION, m_nPrecision);
  fw::DDV_MinMaxInt(dx, m_nPrecision, 1, 10);
}
