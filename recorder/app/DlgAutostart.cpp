#include "DlgAutostart.h"

#include "DataExchange.h"
#include "TolvarIds.h"

CDlgAutostart::CDlgAutostart(fw::Wnd* parent) : fw::Dialog(IDD_AUTOSTART, parent) {}

void CDlgAutostart::DoDataExchange(fw::DataExchange* dx) {
  fw::Dialog::DoDataExchange(dx);
  fw::DDX_Text(dx, IDC_AUTOSTART_DELAY, m_nDelay);
  // A delay of 0 would start again at every tick of an idle program.
  fw::DDV_MinMaxInt(dx, m_nDelay, 1, 24 * 3600);
}
