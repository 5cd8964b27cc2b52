// The delay of the timed restart (command 32880, resource 181): the seconds between two
// starts. The recorder's user interface may supply its own dialog through
// CMainFrame::SetRestartDelayAsker.
#pragma once

#include "Dialog.h"

class CDlgAutostart : public fw::Dialog {
public:
  explicit CDlgAutostart(fw::Wnd* parent = nullptr);
  int m_nDelay = 10;  // seconds, 1 to 86,400
  void DoDataExchange(fw::DataExchange* dx) override;
};
