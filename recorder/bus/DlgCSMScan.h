// CDlgCSMScan: the modeless window of the modules the last scan found (template 174). Its
// list shows the card's found modules; a row dragged onto the channel table assigns the
// module's serial number to the configured module under the drop ("Modul:\t<index>") or
// inserts it as a new module ("ModulInsert:\t<index>"), by the radio buttons. "Take over"
// (1007) hands every found module to the configuration; the window keeps its place in the
// profile section "DlgCSMScan" ("XDlg", "YDlg").
#pragma once

#include <vector>

#include "Dialog.h"
#include "ListCtrl.h"

class CCardCAN;

class CDlgCSMScan : public fw::Dialog {
public:
  static constexpr const char* kSection = "DlgCSMScan";

  explicit CDlgCSMScan(CCardCAN& card);
  ~CDlgCSMScan() override;

  // Creates the window at its place, fills it with every found module and shows it.
  bool Open();
  // Refills the list: every found module, or with onlyNew those not configured yet.
  void FillList(bool onlyNew);
  // The found module of a list row, -1 outside the list.
  int ModuleOfRow(int row) const;
  // 0: a drag assigns, 1: a drag inserts.
  int GetDragMode() const { return m_nDragMode; }
  // The text a drag of a row carries.
  std::string DragText(int row) const;

  bool OnInitDialog() override;
  void OnCancel() override;
  void OnOK() override;

private:
  void OnTake();
  void OnBeginDrag(int row);
  void SavePlace();

  CCardCAN& m_Card;
  fw::ListCtrl m_List;
  std::vector<int> m_RowModules;  // list row -> index into the found modules
  int m_nDragMode = 0;
};
