// The dialogs of the CAN measurement modules: the type of a module to add (163) and the
// CAN and measurement settings of one module (165 Thermo-Scan MiniModul, 347 AD-Scan
// MiniModul, 348 Counter-Scan MiniModul, 349 AD-Scan and DUAL-Scan). The opener copies the
// values in and takes them back on IDOK. The clock is kept as the text of the chosen entry:
// a stored clock that is not in the list opens with no entry chosen and stays as it was.
#pragma once

#include <string>
#include <vector>

#include "Dialog.h"

// Template 163: one of "Thermo-Scan MiniModul", "Thermo-Scan MiniModul MC", "AD-Scan
// MiniModul", "Thermo-Scan", "AD-Scan", "DUAL-Scan".
class CDlgModulTyp : public fw::Dialog {
public:
  explicit CDlgModulTyp(fw::Wnd* parent = nullptr);
  std::string m_strType = "Thermo-Scan";
  // The module type of a type name (CCANModul), 0 for none.
  static int TypeOfName(const std::string& name);
  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;
};

// What every module dialog shows: the serial number (not the Counter-Scan's), the CAN
// identifier text, the byte order (0 Intel, 1 Motorola) and the clock.
class CDlgCanModule : public fw::Dialog {
public:
  CDlgCanModule(int templateId, fw::Wnd* parent);
  unsigned m_nSerialNo = 0;
  std::string m_strCanId;
  int m_nByteOrder = 0;
  std::string m_strClock;
  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;

protected:
  // The clock entries of the module.
  virtual std::vector<std::string> ClockEntries() const = 0;
  // Refills the clock list and chooses the stored clock's entry (none when it is not in
  // the list).
  void FillClockList();
  // The chosen entry's text of a list, or keep when none is chosen.
  std::string ChosenText(int id, const std::string& keep) const;
  bool m_bHasSerialNo = true;
};

// Template 165: the resolution index ("0.1", "1.0" °C) is chosen only where the module
// has one (not a Thermo-Scan).
class CDlgThermoScanMini : public CDlgCanModule {
public:
  explicit CDlgThermoScanMini(fw::Wnd* parent = nullptr);
  int m_nResolution = 0;
  bool m_bResolutionEnabled = true;
  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;

protected:
  std::vector<std::string> ClockEntries() const override;
};

// Template 347: the sensor supply in volts.
class CDlgADScanMini : public CDlgCanModule {
public:
  explicit CDlgADScanMini(fw::Wnd* parent = nullptr);
  std::string m_strSensVers = "0";
  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;

protected:
  std::vector<std::string> ClockEntries() const override;
};

// Template 348 (German only): identifier, byte order and clock.
class CDlgCounterScanMini : public CDlgCanModule {
public:
  explicit CDlgCounterScanMini(fw::Wnd* parent = nullptr);

protected:
  std::vector<std::string> ClockEntries() const override;
};

// Template 349: AD-Scan, or DUAL-Scan with its caption; the clock list follows the channel
// count (1, 2 or 14; any other count is taken as 14).
class CDlgADScan : public CDlgCanModule {
public:
  explicit CDlgADScan(fw::Wnd* parent = nullptr);
  int m_nChannels = 14;
  bool m_bDualScan = false;
  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;
  void OnChannelsChanged();

protected:
  std::vector<std::string> ClockEntries() const override;
};
