/*
 * Ties the card to its plug-in library: loads and binds it, initialises the recorder, offers a
 * connection dialog when there is no answer, and releases everything on destruction. The library
 * belongs to the process through g_hVozaDll, while the bound entry points belong to the card, so
 * loading and binding are separate steps and the pointers must be forgotten before the library is
 * freed. The later methods answer questions about modules by way of table sections, using
 * m_SectionModule and m_SectionPort, both indexed by section.
 */
#include "CardVOZA.h"

#include <algorithm>

#include "CardFactory.h"
#include "CardProfile.h"
#include "CardStrings.h"
#include "DataFile.h"
#include "Clock.h"
#include "DlgVozaModule.h"
#include "DlgVOZAScan.h"
#include "DlgWaitMessage.h"
#include "GridTable.h"
#include "Log.h"
#include "MessageBus.h"
#include "RecorderGlobals.h"
#include "VozaBusData.h"
#include "Wnd.h"
#include "ZavaVoz4Ids.h"

namespace {

// The acquisition thread's sleep after an empty poll while this card is the device.
constexpr int kIdleSleepMs = 10;
constexpr int kCoreIdleSleepMs = 30;

const char* const kDllError =
    "DLL Error.\nThis can have different reasons.\nThe dll is missing, sub dll are missing, "
    "version of dll is to old";

}  // namespace

void RegisterZavaVoz4Card() {
  if (!CCardFactory::IsRegistered(CCardVOZA::kCardType))
    CCardFactory::Register(CCardVOZA::kCardType, [] { return std::make_unique<CCardVOZA>(); });
}

// ---- Construction, connection, destruction ---------------------------------------------

CCardVOZA::CCardVOZA()
    : m_ChanDefs(std::make_unique<CChanDef[]>(kMaxChannels)),
      m_Amplifiers(kAmplifierRecords, VozaAmplifierRecord{}),
      m_pBus(std::make_unique<CVozaBusData>()) {
  // The plug-in is the process's (g_hVozaDll): a stop keeps its entry points.
  m_bKeepDriver = true;
  // Has to come before the first ConnectOnce, which passes the address on to the plug-in.
  ReadConnectionSettings();
  for (int i = 0; i < kMaxChannels; ++i) m_ChanDefs[i].nIndex = i;
  // Hands over a bare pointer while this card keeps owning the array; the destructor withdraws it
  // again.
  SetChannelRecords(m_ChanDefs.get(), kMaxChannels);
  m_bSensorMode = false;
  SetClock("1", "kHz", "", false, false);
  RebuildChannelTable();

  const std::unique_ptr<CDlgWaitMessage> wait = CDlgWaitMessage::Show(
      IsEthernet() ? "Scan Module (Ethernet)" : "Scan Module (USB / Firewire)");
  // A failure leaves a card without bound entry points, which is why the calls through them test
  // the pointer first.
  if (!LoadDriver()) {
    Tell(CCardMessage::kError, kDllError);
    return;
  }
  // Repeats only while the recorder does not answer and the user confirms the dialog. An unknown
  // module, any other status or a cancelled dialog ends the loop.
  while (true) {
    const int status = ConnectOnce();
    if (status == QZ_VOZA_STATUS_UNKNOWN_MODULE) {
      TellUnknownModule();
      break;
    }
    if (status != QZ_VOZA_STATUS_NO_CONNECTION) break;
    PostToMainWnd(WM_BRING_TO_FRONT);
    CDlgZAVaVoz4Connection dlg;
    if (dlg.DoModal() != fw::IDOK) break;  // work offline
    // A fresh load and binding of the plug-in: the recorder may answer it now.
    UnloadVoza();
    LoadVozaPlugin();
    if (!LoadDriver()) {
      Tell(CCardMessage::kError, kDllError);
      return;
    }
  }
  if (m_bPanelLocked && m_pLockLmfPanel) m_pLockLmfPanel(1);
  g_Acq.nIdleSleepMs = kIdleSleepMs;
  m_nHighlightedModule = -1;
}

CCardVOZA::~CCardVOZA() {
  // The thread reads this card's rings: it ends before they go.
  ClearRunning();
  JoinAcquisitionThread();
  // Needs the entry point, so it must run before the bound pointers are cleared below.
  if (m_bPanelLocked && m_pLockLmfPanel) m_pLockLmfPanel(0);
  // The connection settings go back also when the recorder never answered.
  WriteConnectionSettings();
  EndCellEdit(false);
  m_pFinder.reset();
  // The plug-in stays loaded for the next card; only this card's entry points go.
  for (auto& forget : m_BoundEntries) forget();
  m_BoundEntries.clear();
  // The member array is freed after this body, so the pointer to it is withdrawn first.
  SetChannelRecords(nullptr, 0);
  // The next card inherits the core's defaults, not this card's settings.
  g_Acq.nIdleSleepMs = kCoreIdleSleepMs;
  g_Acq.bBusFlag = false;
  g_Acq.nVideoThreshold7 = AcqTables::kDefaultVideoThreshold7;
  g_Acq.nVideoThreshold3 = AcqTables::kDefaultVideoThreshold3;
}

void CCardVOZA::ReadConnectionSettings() {
  USBFirewire = cardprofile::GetInt(kProfileSection, "USBFirewire", 0);
  // The keys count from 1: ip[0] is stored as "ip1". WriteConnectionSettings has to use the same
  // names.
  for (int i = 0; i < 4; ++i)
    ip[i] = cardprofile::GetInt(kProfileSection, "ip" + std::to_string(i + 1), 0);
}

void CCardVOZA::WriteConnectionSettings() {
  cardprofile::WriteInt(kProfileSection, "USBFirewire", USBFirewire);
  for (int i = 0; i < 4; ++i)
    cardprofile::WriteInt(kProfileSection, "ip" + std::to_string(i + 1), ip[i]);
}

template <typename F>
bool CCardVOZA::BindVoza(const char* name, F& entry) {
  entry = g_hVozaDll.Function<F>(name);
  // Returning false also stops the && chain in LoadDriver, so the names after the missing one are
  // not looked up.
  if (!entry) {
    fw::LogLine("VOZA.DLL: the entry point %s is missing", name);
    UnloadDriver();
    return false;
  }
  // The closure keeps the address of the pointer, not its value, so that running it later clears
  // the pointer itself. The entry passed in must therefore be a member of this card; a local
  // variable would leave a dangling address.
  F* slot = &entry;
  m_BoundEntries.push_back([slot] { *slot = nullptr; });
  return true;
}

bool CCardVOZA::LoadDriver() {
  // A bound card returns at once, so a fresh binding needs UnloadVoza first, as in the
  // constructor's retry and in Reconnect.
  if (IsPluginBound()) return true;
  if (!g_hVozaDll.IsLoaded()) return false;
  // The order of the plug-in's interface; the first missing one ends the binding and
  // forgets what was bound before it.
  return BindVoza("drv_initDLL", m_pInitDLL) && BindVoza("drv_scanmodul", m_pScanModul) &&
         BindVoza("drv_init", m_pInit) && BindVoza("drv_initCAN", m_pInitCAN) &&
         BindVoza("drv_initTRG", m_pInitTRG) &&
         BindVoza("drv_FirstSampleTimeStamp", m_pFirstSampleTimeStamp) &&
         BindVoza("drv_run", m_pDrvRun) && BindVoza("drv_stop", m_pDrvStop) &&
         BindVoza("drv_getdata", m_pDrvGetData) && BindVoza("drv_setipadr", m_pSetIpAdr) &&
         BindVoza("drv_getipadr", m_pGetIpAdr) && BindVoza("drv_getlog", m_pDrvGetLog) &&
         BindVoza("drv_writeLMFHeader", m_pWriteLMFHeader) &&
         BindVoza("drv_StartLMFMeasurement", m_pStartLMFMeasurement) &&
         BindVoza("drv_StopLMFMeasurement", m_pStopLMFMeasurement) &&
         BindVoza("drv_lockLmfPanel", m_pLockLmfPanel) && BindVoza("drv_AutoZero", m_pAutoZero) &&
         BindVoza("drv_AutoZeroGetState", m_pAutoZeroGetState) &&
         BindVoza("drv_getCANVOZA", m_pGetCANVOZA) &&
         BindVoza("drv_getFLEXRAYVOZA", m_pGetFLEXRAYVOZA) &&
         BindVoza("drv_SetOption", m_pSetOption) && BindVoza("drv_GetRecState", m_pGetRecState) &&
         BindVoza("drv_SendCANmessage", m_pSendCANmessage) &&
         BindVoza("drv_DatCANGetBusLoad", m_pDatCANGetBusLoad) &&
         BindVoza("drv_SetRange", m_pSetRange) && BindVoza("drv_GetRange", m_pGetRange) &&
         BindVoza("drv_FullCal", m_pFullCal) &&
         BindVoza("drv_GetOutBufferFree", m_pGetOutBufferFree) &&
         BindVoza("drv_WriteOutBuffer", m_pWriteOutBuffer) &&
         BindVoza("drv_EnumerateCH10FilesFromSMM", m_pEnumerateCH10Files) &&
         BindVoza("drv_PlayCH10FilesFromSMM", m_pPlayCH10Files) &&
         BindVoza("drv_StopCH10FilesFromSMM", m_pStopCH10Files);
}

void CCardVOZA::UnloadVoza() {
  // Nothing may call into the library once it is gone.
  UnloadDriver();
  g_hVozaDll.Free();
}

int CCardVOZA::ConnectOnce() {
  if (!m_pInitDLL) return QZ_VOZA_STATUS_NO_CONNECTION;
  // The address is set before the initialisation call. Index 0 goes with the connection address
  // here, index 1 with the new address in SetModuleIPAddress.
  if (IsEthernet() && m_pSetIpAdr) m_pSetIpAdr(0, ip[0], ip[1], ip[2], ip[3]);
  std::int32_t status = 0;
  std::uint8_t locked = 0;
  m_pInitDLL(&status, &locked);
  // Decides later whether the constructor locks the panel and whether the destructor and Reconnect
  // unlock it.
  m_bPanelLocked = locked != 0;
  if (m_bPanelLocked && m_pGetRecState) m_pGetRecState(0);
  return status;
}

void CCardVOZA::TellUnknownModule() {
  Tell(CCardMessage::kError, CardString(IDS_VOZA_UNKNOWN_MODULE));
  PostToMainWnd(WM_BRING_TO_FRONT);
  // The program ends: it cannot work with a recorder that holds a module it does not know.
  fw::MsgQueue::Current().Quit();
}

// Makes a single attempt, unlike the constructor's loop: after the dialog it does not connect
// again. The result is true on every path, so it does not tell whether the recorder answered;
// failures are shown to the user instead.
bool CCardVOZA::Reconnect() {
  // Unlocking goes through the old binding, so it has to precede UnloadVoza.
  if (m_bPanelLocked && m_pLockLmfPanel) m_pLockLmfPanel(0);
  m_bPanelLocked = false;
  if (g_hVozaDll.IsLoaded()) {
    UnloadVoza();
    fw::Sleep(1000);
  }
  LoadVozaPlugin();
  if (!LoadDriver()) {
    Tell(CCardMessage::kError, kDllError);
    return true;
  }
  const int status = ConnectOnce();
  if (status == QZ_VOZA_STATUS_UNKNOWN_MODULE) {
    TellUnknownModule();
  } else if (status == QZ_VOZA_STATUS_NO_CONNECTION) {
    PostToMainWnd(WM_BRING_TO_FRONT);
    CDlgZAVaVoz4Connection dlg;
    dlg.DoModal();
  }
  return true;
}

// ---- Windows ------------------------------------------------------------------------------

void CCardVOZA::RepaintTable() {
  if (fw::Wnd* view = GetTableView()) view->Invalidate();
}

void CCardVOZA::TellTableModified() {
  if (fw::Wnd* view = GetTableView()) view->SendMessage(WM_MODIFIED);
}

void CCardVOZA::TellMainWindow(std::uint32_t msg, fw::WParam wParam) { PostToMainWnd(msg, wParam); }

void CCardVOZA::GetModuleList(std::vector<CardModuleRow>& rows) {
  rows.clear();
  for (const CVOZAModul& m : m_Modules)
    rows.push_back({m.m_strSerial, m.ModuleName, m.GetTypeName()});
}

// ---- Services -------------------------------------------------------------------------------

void CCardVOZA::GetModuleNames(std::vector<std::string>& names) const {
  // Appends without clearing, unlike GetModuleList: names already in the vector stay in front.
  for (const CVOZAModul& m : m_Modules) names.push_back(m.GetTypeName());
}

// Without a matching section the result is 0 and -1, so that a loop from first to last runs zero
// times. With m_SectionModule holding 0, 1, 1, 2, module 1 gives 1 and 2. Only the two ends are
// reported, so callers that walk the range count on a module's sections being adjacent.
void CCardVOZA::GetModuleSections(int module, int& first, int& last) const {
  first = 0;
  last = -1;
  bool found = false;
  for (int s = 0; s < static_cast<int>(m_SectionModule.size()); ++s) {
    if (m_SectionModule[s] != module) continue;
    if (!found) first = s;
    last = s;
    found = true;
  }
  if (!found) first = 0;
}

int CCardVOZA::GetSectionModule(int section) const {
  return section >= 0 && section < static_cast<int>(m_SectionModule.size())
             ? m_SectionModule[section]
             : -1;
}

int CCardVOZA::GetSectionPort(int section) const {
  return section >= 0 && section < static_cast<int>(m_SectionPort.size()) ? m_SectionPort[section]
                                                                          : -1;
}

int CCardVOZA::GetChannelModule(int channel) {
  // If the lookup leaves section at -1, GetSectionModule answers -1 as well.
  int section = -1, row = -1;
  ChannelToModule(channel, section, row);
  return GetSectionModule(section);
}

int CCardVOZA::GetModuleType(int module) const {
  return module >= 0 && module < GetModuleCount() ? m_Modules[module].GetType() : VOZA_NONE;
}

bool CCardVOZA::EditModuleIPAddress() {
  CDlgNewIPAddress dlg;
  // The dialog's fields are unsigned, so a negative number would turn into a huge one: -5 is shown
  // as 0, and 300 as 255.
  for (int i = 0; i < 4; ++i) dlg.m_nIp[i] = static_cast<unsigned>(std::clamp(m_NewIp[i], 0, 255));
  // Cancelling leaves m_NewIp as it was and sends nothing.
  if (dlg.DoModal() != fw::IDOK) return false;
  for (int i = 0; i < 4; ++i) m_NewIp[i] = static_cast<int>(dlg.m_nIp[i]);
  SetModuleIPAddress();
  return true;
}

void CCardVOZA::SetModuleIPAddress() {
  if (m_pSetIpAdr) m_pSetIpAdr(1, m_NewIp[0], m_NewIp[1], m_NewIp[2], m_NewIp[3]);
}

int CCardVOZA::GetRowCount(int module) {
  // The argument is a module here but a section in the base class. Any negative module is passed
  // on as -1; otherwise the rows of the module's sections are added up.
  if (module < 0) return CCard::GetRowCount(-1);
  int first = 0, last = -1, rows = 0;
  GetModuleSections(module, first, last);
  for (int s = first; s <= last; ++s) rows += CCard::GetRowCount(s);
  return rows;
}

int CCardVOZA::GetTableWidth(int module) {
  if (module < 0) return CCard::GetTableWidth(-1);
  int first = 0, last = -1;
  GetModuleSections(module, first, last);
  // The first section's width stands for the whole module, and a module without sections is 0
  // wide.
  return last >= first ? CCard::GetTableWidth(first) : 0;
}
