// CTestCard: a card class over the test plug-in "TESTPLUGIN.DLL", made of the
// device-specific operations only, the way every card class is made: 8 analog rows in
// one table block, the 16-bit voltage conversion, the start sequence with drv_init.
//
// Rows with nWorkA = 3 are acquired as 32-bit values (two words, Kind 3); the plug-in
// must then be told so (qz_testplugin_setwords). Rows at or above m_nFirstDigitalChannel
// are digital words (one word, gain 1, plug-in kind QZ_CHAN_DIGITAL_WORD) whose header
// channel is a bit. drv_analogout is bound when the plug-in has it. Tests may hook in
// after the channel layout (to change gains, kinds, channel counts) and at the thread
// start (StartAcquisitionThread for the real thread; nothing is started without a hook).
#pragma once

#include <functional>
#include <string>

#include "Card.h"

class CTestCard : public CCard {
public:
  static constexpr int kRows = 8;
  static constexpr const char* kPluginName = "TESTPLUGIN.DLL";

  CTestCard();
  ~CTestCard() override;

  void EditCurrentCell() override;
  void DrawChannelRow(int module, fw::Dc* dc, int row) override;
  bool Start() override;
  bool PrepareChannels(int& count, std::string& message, bool start) override;
  void TableClick(unsigned keys, fw::Point point, fw::Wnd* view) override;
  void Serialize(TextArchive& ar) override;
  bool LoadDriver() override;
  bool LoadSingleValueDriver() override;
  void CommitCell(int row, int column) override;

  CChanDef m_Records[kRows];
  DRV_INIT_DEMO m_pDrvInit = nullptr;
  std::string m_strPluginName = kPluginName;
  // Called after the acquisition layout, before the base checks.
  std::function<void()> m_AfterLayout;
  // Started in place of the acquisition thread, with the card running.
  std::function<void(CCard*)> m_StartThread;
  int m_nCommits = 0;

  // For tests: the cell cursor.
  void SetCurrentCell(int row, int column) {
    m_nCurrentRow = row;
    m_nCurrentColumn = column;
  }
  int CurrentRow() const { return m_nCurrentRow; }
  int CurrentColumn() const { return m_nCurrentColumn; }
  CGridCellEditor* Editor() const { return m_pEditor.get(); }
  void SetMarkedRow(int row) { m_nMarkedRow = row; }
  int AcqPosMap(int row) const { return m_AcqPos[row]; }
};
