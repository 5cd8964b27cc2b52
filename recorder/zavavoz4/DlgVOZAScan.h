// CDlgVOZAScan: the module finder of the ZAVaVoz 4 card ("Modulfinder" / "Module Finder",
// template 351): a modeless window without owner that lists the modules of the last scan,
// lets the user drag them onto the channel table (to assign a serial number or to insert
// a module), take them all, switch the interface, test and set the recorder's address and
// scan again. The card makes a new one after every scan with the finder shown.
//
// Its buttons act on the active configuration through the main window (the commands of
// ZavaVoz4Services.h); the first scan of a configuration without modules takes them all
// at once and hides the finder.
#pragma once

#include <string>
#include <vector>

#include "ColorButton.h"
#include "Dialog.h"
#include "ListCtrl.h"

class CCardVOZA;

class CDlgVOZAScan : public fw::Dialog {
public:
  explicit CDlgVOZAScan(CCardVOZA& card);
  ~CDlgVOZAScan() override;

  // Creates the window modeless, without owner, and shows it.
  bool Create();
  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;
  void OnCancel() override;

  // Refills the list: every scanned module, or only those without a place in the table.
  void FillList(bool onlyNew);
  // The same in the list mode the radio buttons chose.
  void FillList() { FillList(m_nDragMode == 1); }
  // What dragging a row offers: "Modul:\t<index>" or, in insert mode, "ModulInsert:\t<index>".
  std::string DragText(int row) const;
  // The scanned module of each list row.
  const std::vector<int>& GetRowModules() const { return m_RowModule; }
  fw::ListCtrl& GetList() { return m_List; }

  unsigned m_nIp[4] = {};
  int m_nInterface = 0;  // 0 USB/Firewire, 1 Ethernet
  int m_nDragMode = 0;   // 0 assign a serial number, 1 insert a new module
  std::string m_strDllText;

private:
  void OnTransferAll();
  void OnRescan();
  void OnSetIpAddress();
  void OnPing();
  void OnBeginDrag(int row);
  void Hide();

  CCardVOZA& m_Card;
  fw::ListCtrl m_List;
  std::vector<int> m_RowModule;
  CColorButton m_btnTransfer, m_btnRescan, m_btnCancel;
};
