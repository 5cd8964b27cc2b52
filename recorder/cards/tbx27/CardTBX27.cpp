/*
 * Ties a 32-row voltage table to a kernel driver and a plug-in, leaving most of the work to shared
 * base class helpers. The constructor must build the records before the table block that shows
 * them.
 */
#include "CardTBX27.h"

#include "DlgBoard.h"
#include "GridTable.h"
#include "KernelDriver.h"
#include "NotifyCode.h"

CCardTBX27::CCardTBX27() {
  SetDefaultRange();
  CreateRecords(kRows);
  SetModuleCount(1);
  BuildBlock(0, "Analogeing\xE4nge", AnalogColumns(), 0, kRows);
  // The acquisition thread sleeps this long after an empty poll. ResetDescription leaves the value
  // alone, so setting it once here is enough.
  g_Acq.nIdleSleepMs = kIdleSleepMs;
}

CCardTBX27::~CCardTBX27() { EndForDestruction(); }

bool CCardTBX27::SetupHardware() {
  CDlgBoardTBX27 dlg(GetTableView());
  // The driver set-up's result only decides whether the reboot hint appears; the method returns
  // true either way.
  if (SetupKernelDriver({kDriverKey, kInterruptKey, kIoKey, kDriverFile}, dlg)) ShowRebootHint();
  return true;
}

void CCardTBX27::EditCurrentCell() { StandardEditCurrentCell(AnalogCellFields()); }

void CCardTBX27::DrawChannelRow(int module, fw::Dc* dc, int row) { DrawAnalogRow(module, dc, row); }

bool CCardTBX27::Start() { return StartPlainPlugin(kPluginName, m_pDrvInit); }

bool CCardTBX27::PrepareChannels(int& count, std::string& message, bool start) {
  if (!PrepareVoltageRows(kRows, count, message, start)) return false;
  BroadcastCodes({NOTIFY_NOT_RUNNING, NOTIFY_CHANNELS, NOTIFY_REFRESH, NOTIFY_CHANNELS_END});
  return true;
}

void CCardTBX27::TableClick(unsigned keys, fw::Point point, fw::Wnd* view) {
  StandardTableClick(keys, point, view);
}

void CCardTBX27::Serialize(TextArchive& ar) { SerializeCardSettings(ar); }

bool CCardTBX27::LoadSingleValueDriver() {
  // The entry is looked up only once the library has loaded.
  return LoadDriverLibrary(kPluginName, true) && BindEntry("drv_getonevalue", m_pDrvGetOneValue);
}

void CCardTBX27::CommitCell(int, int) { RepaintTable(); }
