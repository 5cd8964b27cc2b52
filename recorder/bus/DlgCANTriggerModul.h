// Dialog 196: finds and programs the CAN trigger module of video recordings, a small
// device on the CAN bus that reports trigger events under a user-chosen identifier. It
// talks to the bus through the CAN plug-in's log and send functions, which its opener
// (CCardCAN::EditTriggerModule) binds and hands over; the module listens on its fixed
// programming identifier 0x10:
//   'i'                   identify; it answers 'a', any byte, its identifier (low byte first)
//   'n', any, id lo, hi   takes a new user identifier
//   'b', any, kb lo, hi   takes a new bit rate in kbit/s
// The dialog has no OK or Cancel button: Enter and the close box both end it, and the
// opener takes the identifier and the port the controls show.
#pragma once

#include <string>

#include "Dialog.h"
#include "PluginApi.h"
#include "ToolTipCtrl.h"

// The plug-in's functions the dialog uses (drv_sendcan may be missing: nothing is sent).
struct CanLogFunctions {
  DRV_SETBITRATE setBitrate = nullptr;
  DRV_STARTLOG startLog = nullptr;
  DRV_GETLOG getLog = nullptr;
  DRV_SENDCAN sendCan = nullptr;
  DRV_STOPLOG stopLog = nullptr;
};

class CDlgCANTriggerModul : public fw::Dialog {
public:
  static constexpr int kModuleId = 0x10;

  // Reads the bit rate and the number base from the profile section "DlgCANCamera".
  CDlgCANTriggerModul(const CanLogFunctions& plugin, fw::Wnd* parent = nullptr);
  // Writes them back.
  ~CDlgCANTriggerModul() override;

  // The identifier text read in the number base (0 decimal, 1 hexadecimal); an empty text,
  // or one of another base, gives 0.
  int GetIdValue() const;
  // The identifier in the number base ("" for 0).
  static std::string FormatId(int id, int base);

  std::string m_strId;
  int m_nBase = 0;
  std::string m_strBitrate = "500000";
  std::string m_strPort;

  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;
  void OnOK() override;
  void OnCancel() override;

  // Button 1007: tries both ports at the five bit rates until the module answers; the
  // controls show where it was found (and stay as they were when it was not).
  bool OnScan();
  // Button 1008: the identifier and the bit rate of the controls into the module.
  void OnProg();
  // Radio buttons 1102 and 1135: the identifier is shown in the other base.
  void OnBaseChanged();

private:
  void Wait(int ms);
  // The newest frame of identifier 0x10 of the logged frames, fetched until the log is
  // empty; false when none came.
  bool NewestModuleFrame(CCANFrame& frame);
  void Send(int port, const std::uint8_t* data, int length);
  void ShowState(const std::string& text);

  CanLogFunctions m_Plugin;
  fw::ToolTipCtrl m_ToolTip;
};
