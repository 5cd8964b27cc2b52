// The board set-up dialogs of the plug-in card families: the DSP card and the TBX27 card
// (interrupt and base address of the kernel driver, the DSP card's input range), the DT
// boards, the DT board with VTBS device and the Multichoice card (the board the plug-in
// reports, input mode, range and the family's extras).
//
// None of them talks to a device or the settings store: the opener sets the members,
// runs the dialog and on IDOK takes the members back and applies them. Templates:
// recorder/res/TolvarSetup.qzr; ids: DlgSetupIds.h.
#pragma once

#include <string>
#include <vector>

#include "Dialog.h"

namespace fw {
class ComboBox;
}

// Selects the entry that equals text, else the first that begins with it; -1 (and no
// selection change) when none does.
int SelectExactOrPrefix(fw::ComboBox* combo, const std::string& text);

// Interrupt number and base address of a kernel driver: the interrupt combo (1003, "2" to
// "15") and the address edit (1000).
class CDlgBoardIrq : public fw::Dialog {
public:
  int m_nInterrupt = 0;      // a text that is no number reads as 0
  std::string m_strAddress;  // hexadecimal text

  bool OnInitDialog() override;
  void OnOK() override;
  void DoDataExchange(fw::DataExchange* dx) override;

protected:
  explicit CDlgBoardIrq(int templateId, fw::Wnd* parent) : fw::Dialog(templateId, parent) {}
};

// The TBX27 card (template 142): an address of at most 4 characters.
class CDlgBoardTBX27 : public CDlgBoardIrq {
public:
  explicit CDlgBoardTBX27(fw::Wnd* parent = nullptr);
  void DoDataExchange(fw::DataExchange* dx) override;
};

// The DSP card (template 143): with the input range.
class CDlgBoardDSP : public CDlgBoardIrq {
public:
  explicit CDlgBoardDSP(fw::Wnd* parent = nullptr);
  int m_nRange = -1;  // 0 +-10 V, 1 +-5 V, -1 none
  void DoDataExchange(fw::DataExchange* dx) override;
};

// What the dialogs of boards the plug-in reports share: the board list (names separated
// by CR) fills combo 1003 and the current board is selected by its exact name, else the
// first name it begins. A stored board that is no longer in the list stays, shown as not
// found, and OK keeps it.
class CDlgBoardList : public fw::Dialog {
public:
  std::string m_strBoardList;
  std::string m_strBoard;

  bool OnInitDialog() override;
  void OnOK() override;

  // The pieces of a board list (empty pieces left out).
  static std::vector<std::string> SplitBoardList(const std::string& list);
  // The entry that stands for a stored board the plug-in does not report.
  static std::string NotFoundEntry(const std::string& board);

protected:
  explicit CDlgBoardList(int templateId, fw::Wnd* parent) : fw::Dialog(templateId, parent) {}
  // After the data were exchanged on OK; false keeps the dialog open.
  virtual bool CheckBeforeOK() { return true; }

private:
  int m_nNotFoundEntry = -1;
};

// DT boards (template 140).
class CDlgBoardDT : public CDlgBoardList {
public:
  explicit CDlgBoardDT(fw::Wnd* parent = nullptr);
  int m_nInputMode = 0;  // 0 single ended, 1 differential
  int m_nRange = 0;      // "-10 bis 10 Volt", "0 bis 10 Volt", "-5 bis 5 Volt", "0 bis 5 Volt"
  bool m_bLZB = false;

  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;
  // "Der eingestellte Messbereich wird von der aktuellen Messkarte nicht unterstützt"
  static const char* const kUnipolarRefused;

protected:
  // A DT9802 board has no unipolar ranges.
  bool CheckBeforeOK() override;
};

// DT board with VTBS device (template 254, German only).
class CDlgBoardDTVTBS : public CDlgBoardList {
public:
  explicit CDlgBoardDTVTBS(fw::Wnd* parent = nullptr);
  int m_nRange = 0;
  int m_nInputMode = 0;
  int m_nVTBS = -1;  // 0 VTC, 1 VTIC

  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;
};

// Multichoice card (template 252).
class CDlgBoardMC : public CDlgBoardList {
public:
  explicit CDlgBoardMC(fw::Wnd* parent = nullptr);
  int m_nInputMode = 0;
  int m_nRange = -1;        // "-10 bis 10 Volt", "0 bis 10 Volt"
  int m_nCANHardware = -1;  // none, Vector, Kvaser, Eberspaecher
  int m_nVTBS = -1;         // none, VTC, VTIC
  bool m_bLZB = false;

  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;
};
