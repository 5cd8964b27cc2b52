/*
 * Fits the demonstration device into the shared plug-in card code: one block of 32 analog inputs
 * whose samples come from a plug-in that is handed a replay file's path. The constructor reads two
 * profile values and builds records and table, and the destructor writes the values back. Start
 * runs StartSequence, which binds the entries through LoadDriver before the replay path goes to
 * drv_init.
 */
#include "CardDemo.h"

#include "CardProfile.h"
#include "GridTable.h"
#include "NotifyCode.h"
#include "Paths.h"
#include "TextUtil.h"

namespace {

// Positions of "von Ue1" and "bis Ue2" in the analog columns; SetFourPointInput gives them a width
// or sets it to 0.
constexpr int kFourPointColumns[] = {6, 7};
constexpr unsigned kFourPointWidth = 60;

}  // namespace

CCardDemo::CCardDemo() {
  // The default range comes first because CreateRecords can write the range limits into each row's
  // voltage texts; BuildBlock in turn needs the module made by SetModuleCount.
  SetDefaultRange();
  Differential = cardprofile::GetInt(kProfileSection, "Differential", 0);
  MaxClkrate = AtofC(cardprofile::GetString(kProfileSection, "MaxClkrate", "1e-6"));
  CreateRecords(kRows);
  SetModuleCount(1);
  BuildBlock(0, kCaption, AnalogColumns(), 0, kRows);
}

CCardDemo::~CCardDemo() {
  EndForDestruction();
  cardprofile::WriteInt(kProfileSection, "Differential", Differential);
  cardprofile::WriteString(kProfileSection, "MaxClkrate", FormatC("%g", MaxClkrate));
}

std::string CCardDemo::ReplayFilePath() {
  return fw::JoinPath(fw::ProgramFolder(), kReplayFileName);
}

bool CCardDemo::SetupHardware() { return true; }

void CCardDemo::EditCurrentCell() { StandardEditCurrentCell(AnalogCellFields()); }

void CCardDemo::DrawChannelRow(int module, fw::Dc* dc, int row) { DrawAnalogRow(module, dc, row); }

bool CCardDemo::Start() {
  return StartSequence([this] {
    const std::string path = ReplayFilePath();
    // The plug-in's answer is not looked at: a replay file it cannot use makes its
    // drv_getdata fail, which ends the measurement with the plug-in's code.
    m_pDrvInit(g_Acq.nAcqChannels, m_ChanInfo, GetSampleInterval(), path.c_str());
    return true;
  });
}

bool CCardDemo::PrepareChannels(int& count, std::string& message, bool start) {
  if (!PrepareVoltageRows(kRows, count, message, start)) return false;
  BroadcastCodes({NOTIFY_CHANNELS});
  // The channels stay published when the device is too slow for them.
  if (!CheckChannelRate(MaxClkrate, message)) return false;
  BroadcastCodes({NOTIFY_NOT_RUNNING, NOTIFY_REFRESH, NOTIFY_CHANNELS_END});
  return true;
}

void CCardDemo::TableClick(unsigned keys, fw::Point point, fw::Wnd* view) {
  StandardTableClick(keys, point, view);
}

void CCardDemo::Serialize(TextArchive& ar) { SerializeCardSettings(ar); }

bool CCardDemo::LoadDriver() {
  // The first entry that does not bind ends the chain, and StartSequence then unloads the library.
  return LoadPlugin(kPluginName) && BindEntry("drv_init", m_pDrvInit) &&
         BindEntry("drv_run", m_pDrvRun) && BindEntry("drv_stop", m_pDrvStop) &&
         BindEntry("drv_getdata", m_pDrvGetData);
}

void CCardDemo::CommitCell(int, int) { RepaintTable(); }

void CCardDemo::SetFourPointInput(bool on) {
  CGridTable* b = GetBlock(0);
  if (!b) return;
  for (int c : kFourPointColumns) b->SetColumnWidth(c, on ? kFourPointWidth : 0);
}
