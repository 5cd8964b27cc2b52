// The interface set-up dialogs: the MGC amplifier system's connection (template 160) and
// the GPS receiver's serial settings (template 200). As with the board dialogs, the
// opener copies the values in and, on IDOK, back.
#pragma once

#include <string>

#include "Dialog.h"

class CDlgMGCInterface : public fw::Dialog {
public:
  explicit CDlgMGCInterface(fw::Wnd* parent = nullptr);
  int m_nInterface = -1;  // 0 parallel, 1 network
  unsigned m_nIP[4] = {0, 0, 0, 0};
  int m_nCANHardware = -1;  // none, Vector, Kvaser

  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;

private:
  // The address edits serve the network only.
  void EnableAddress();
};

class CDlgGPSInterface : public fw::Dialog {
public:
  explicit CDlgGPSInterface(fw::Wnd* parent = nullptr);
  unsigned m_nCom = 0;  // 0..255
  std::string m_strBitRate;
  std::string m_strDatabits;
  std::string m_strStopBits;
  std::string m_strParity;
  int m_nScale = -1;  // 0 minutes x 100000, 1 degrees

  bool OnInitDialog() override;
  void OnOK() override;
  void DoDataExchange(fw::DataExchange* dx) override;
};
