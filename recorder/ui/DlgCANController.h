// The CAN controller settings of the recorder (command 32863): the bit rates of the two
// CAN ports and, for the CAN cards, whether CAN measurement modules are connected to each
// (CDlgCANController, template 172); for the Multichoice and ZAVaVoz 4 cards the delay of
// CAN over USB instead (CDlgCANUsbDelay, template 178). The opener copies the values in
// and takes them back on IDOK; a bit-rate list without a chosen entry keeps its text.
#pragma once

#include <string>

#include "Dialog.h"
#include "NumUnitEdit.h"

class CDlgCANController : public fw::Dialog {
public:
  explicit CDlgCANController(fw::Wnd* parent = nullptr);
  std::string m_strBitRate1 = "500000";
  std::string m_strBitRate2 = "500000";
  bool m_bModules1 = true;
  bool m_bModules2 = true;
  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;
};

class CDlgCANUsbDelay : public fw::Dialog {
public:
  explicit CDlgCANUsbDelay(fw::Wnd* parent = nullptr);
  std::string m_strDelay = "0";  // seconds
  std::string m_strBitRate1 = "500000";
  std::string m_strBitRate2 = "500000";
  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;

private:
  CNumUnitEdit m_Delay;
};
