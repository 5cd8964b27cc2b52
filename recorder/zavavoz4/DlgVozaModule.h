// The ZAVaVoz 4 card's modal dialogs: the type of a module to add (352), a new address for
// the recorder (192), retry or offline work when no recorder answers (233), and the
// properties of a module (183) and of a bus module's ports (202). The opener copies the
// values in and takes them back on OK. Templates in recorder/res/TolvarZavaVoz4.qzr.
#pragma once

#include <string>

#include "ColorButton.h"
#include "Dialog.h"

// "Moduletyp" / "Modul type": the type text; the last one typed is kept in the profile
// (section "CDlgAddVOZAModul", "LastModul", default "DIC24") however the dialog ends.
class CDlgAddVOZAModul : public fw::Dialog {
public:
  explicit CDlgAddVOZAModul(fw::Wnd* parent = nullptr);
  ~CDlgAddVOZAModul() override;
  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;
  void OnCancel() override;

  std::string m_strType;

private:
  CColorButton m_btnOK, m_btnCancel;
};

// "Neu IP-Adr." / "New IP-Adr.": four octets 0..255.
class CDlgNewIPAddress : public fw::Dialog {
public:
  explicit CDlgNewIPAddress(fw::Wnd* parent = nullptr);
  void DoDataExchange(fw::DataExchange* dx) override;

  unsigned m_nIp[4] = {};
};

// "ZAVaVoz4 Verbindung" / "ZAVaVoz4 Connection": IDOK retries, IDCANCEL works offline.
class CDlgZAVaVoz4Connection : public fw::Dialog {
public:
  explicit CDlgZAVaVoz4Connection(fw::Wnd* parent = nullptr);
  bool OnInitDialog() override;

private:
  CColorButton m_btnRetry, m_btnOffline;
};

// "Moduleigenschaften" / "Module Properties": serial number, name and, for an output
// module, its output mode, play file and "play last record".
class CDlgModulProps : public fw::Dialog {
public:
  // The longest play file name: the output block holds 256 bytes with the terminating zero.
  static constexpr std::size_t kMaxFileName = 255;

  explicit CDlgModulProps(fw::Wnd* parent = nullptr);
  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;

  std::string m_strSerial;
  std::string m_strName;
  int m_nOutputMode = -1;
  std::string m_strOutputFile;
  bool m_bPlayLast = false;
  bool m_bOutputModule = false;  // set by the opener for an "OUT6"
  bool m_bFileChanged = false;   // a new file was chosen with "Select"

private:
  void OnSelectFile();
  CColorButton m_btnOK, m_btnCancel;
};

// "CAN Moduleigenschaften" / "CAN Modul Properties": serial number, name, the bit rates and
// terminations of the six ports (the FlexRay ports 5 and 6 only for a CAN4F).
class CDlgCANModulProps : public fw::Dialog {
public:
  explicit CDlgCANModulProps(fw::Wnd* parent = nullptr);
  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;
  void OnOK() override;

  std::string m_strSerial;
  std::string m_strName;
  std::string m_strBitRate[6];
  bool m_bTermination[6] = {};
  bool m_bFlexRay = false;  // set by the opener for a "CAN4F"
};
