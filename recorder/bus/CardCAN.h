// CCardCAN: the card of card types 11 ("CAN Vector") and 12 ("CAN KVASER"). It records the
// CAN signals a CAN interface receives through its plug-in ("CANVector.DLL" or
// "CANKVASER.DLL"), and it configures the CAN measurement modules on the bus (Thermo-Scan,
// AD-Scan and DUAL-Scan families, CCANModul) through the module server "D3UZIZ.D3UZIZ".
// The channel table has one block per configured module and, when switched on, the free
// CAN table (a module of type 0, the last block) for CAN signals of no module.
//
// Files: CardCAN.cpp (construction, plug-ins, ports, clock, settings text), CardCANTable.cpp
// (blocks, drawing, scaling, cell editing), CardCANModules.cpp (scan, merge, identifier
// overlaps, programming), CardCANImport.cpp (module commands, drops and channel texts),
// CardCANMeasure.cpp (preparation, publication, start, data header, ".dbc" exports, the
// trigger module).
//
// The plug-ins are loaded for one task at a time (the port list, a measurement, the CAN
// viewer, a present value, the trigger module). The module server is connected for one
// scan or one programming; its failures are told once, at the operation's end.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CanCardServices.h"
#include "CanModul.h"
#include "CardType.h"
#include "PluginCard.h"

class CD3UZIZDispatch;
class CDlgCSMScan;

class CCardCAN : public CPluginCard, public CCanCardServices {
public:
  static constexpr const char* kVectorPlugin = "CANVector.DLL";
  static constexpr const char* kKvaserPlugin = "CANKVASER.DLL";
  static constexpr const char* kValuePlugin = "CAN.DLL";

  // cardType: CardType::CanVector or CardType::CanKvaser (chooses the plug-in and the
  // prefix of the module server's device names).
  explicit CCardCAN(int cardType);
  ~CCardCAN() override;

  // ---- Overridden operations, in slot order
  bool SetupHardware() override;
  void EditCurrentCell() override;
  // The text header of a data file (the lead block's header offset stays the writer's).
  void WriteHeader() override;
  void DrawChannelRow(int module, fw::Dc* dc, int row) override;
  // Scan, module and video checks, the plug-in's start, the acquisition thread.
  bool Start() override;
  // The acquisition tables of the switched-on channels of the blocks, the base's checks,
  // the publication to the link.
  bool PrepareChannels(int& count, std::string& message, bool start) override;
  void InsertChannelText(const std::string& text, int channel) override;
  void DropChannels(const std::string& text, fw::Point point) override;
  void TableClick(unsigned keys, fw::Point point, fw::Wnd* view) override;
  void Serialize(TextArchive& ar) override;
  void ClearChannels() override;
  bool ModuleProperties(int module) override;
  void DeleteModule(int module) override;
  void AddModule(int module) override;
  // The base's export from the free table's first channel.
  void ExportCanDatabase(int firstRow) override;
  void ClearChannel(int channel) override;
  bool LoadDriver() override;
  void ToggleFreeCANTable() override;
  void DrawRowMarker(fw::Dc* dc, int channel) override;
  bool ProgramModules(bool calibrate) override;
  bool LoadSingleValueDriver() override;
  void ComputeMeasuringRange(int channel) override;
  void CommitCell(int channel, int column) override;

  // ---- CCanCardServices
  int GetTriggerModuleCanId() const override { return CANVideoCtrlId; }
  int GetFrameTriggerCanId() const override { return CANTriggerId; }
  void MergeScannedModules(bool takeOver, bool addNew) override;
  int GetCanModuleCount() const override { return static_cast<int>(Modules.size()); }
  bool IsTypedModule(int block) const override;
  bool IsFreeTableWithOneModule() const override;
  bool IsAnyPortEnabled() const override;
  bool ScanModules(bool showWindow) override;
  void SetTriggerFromChannel(int channel) override;
  void SetTakeFoundModules(std::function<void()> take) override;
  void ExportDbc(int module) override;
  void EditTriggerModule() override;

  // ---- Ports and clock (CardCAN.cpp)
  // The port list of the plug-in (after a configuration is read, at every scan).
  void ReadCANPorts();
  int GetPortCount() const { return m_nPortCount; }
  const CANModulePort& GetPort(int i) const { return m_Ports[i == 1 ? 1 : 0]; }
  // The sample period (seconds) and the trigger identifier from the modules.
  void UpdateClockFromModules();
  int GetCardType() const { return m_nCardType; }

  // ---- Table (CardCANTable.cpp)
  void RebuildTable();
  // Block titles and states, then a repaint of the table view.
  void UpdateModuleMarks();
  // The voltage-channel scalings; the range code of the AD-Scan MiniModul.
  int ScaleADScanMiniChannel(int channel);
  void ScaleADScanChannel(int channel);
  void ToggleChannelOn(int channel);
  // The module of a channel's block and the channel's row in it (-1, -1 outside).
  bool ModuleOfChannel(int channel, int& module, int& row) const;
  // The column of a block's divider cell (after the block's last data column).
  static int DividerColumn(int type);
  // Channels of all configured modules.
  int ConfiguredChannels() const;
  // The measuring range of a channel row of a module (what its block shows in columns 6
  // and 7).
  static void MeasuringRangeOf(const CCANModul& m, int row, const CChanDef& d, std::string& low,
                               std::string& high);

  // ---- Modules (CardCANModules.cpp, CardCANImport.cpp)
  std::string FindDeviceName(CD3UZIZDispatch& server, int port);
  // The value of a key in a configuration text of the server: the text after the key's
  // first occurrence up to the next blank (at most 255 characters), "" without the key.
  static std::string GetConfigValue(const std::string& text, const std::string& key);
  // A found module from the server's configuration text.
  static CCANModul ModuleFromConfiguration(const std::string& text, int port,
                                           const std::string& device);
  void ResolveIdOverlaps();
  void MoveToFreeIdBase(int module);
  // Room for n channels at a module's first channel; false (and a message) when the
  // channels would pass the last record.
  bool InsertChannelRows(int module, int n);
  void DeleteChannelRows(int module);
  void SplitNameIntoMnr(int channel);
  // The found-modules window: opened by a scan with the window, refilled by every scan.
  CDlgCSMScan* GetFoundModulesWindow() const { return m_pFoundWindow.get(); }
  // Button 1007 of the found-modules window.
  void TakeFoundModules();

  // ---- Measurement (CardCANMeasure.cpp)
  // The ".dbc" text of a module (ExportDbc writes it): the head only for types without
  // messages.
  std::string DbcText(int module) const;

  // ---- Data (the channel records are CPluginCard's m_pRecords, 2048 of them)
  std::int32_t CANTriggerId = -1;
  std::vector<CCANModul> Modules;
  std::int32_t CANVideoCtrlId = 0;
  DRV_INIT_CAN m_pDrvInit = nullptr;
  std::vector<CCANModul> FoundModules;
  DRV_GETCANPORTS m_pDrvGetCanPorts = nullptr;
  std::string CANVideoPort;
  // drv_init of the present-value plug-in (its own library, bound while it is in use).
  DRV_INIT_CAN m_pDrvValueInit = nullptr;

private:
  // Tells the text of a failed server call once.
  static void TellServerFailure(const std::exception& e);
  // Refuses (with a message) adding n channels past the last record.
  bool RoomForChannels(int n);
  // The work of a scan or a programming on the connected server, then the release; a
  // failed call is told once there. False when the work stopped.
  bool RunOnServer(CD3UZIZDispatch& server, bool (CCardCAN::*work)(CD3UZIZDispatch&));
  bool ScanPorts(CD3UZIZDispatch& server);
  bool ProgramPorts(CD3UZIZDispatch& server);
  // Opens the device of a port; a device that cannot be opened is told (4055).
  bool OpenPort(CD3UZIZDispatch& server, const std::string& device, int port);
  // Sends a module's changed settings (a failed call throws).
  void SendModuleSettings(CD3UZIZDispatch& server, CCANModul& m);
  // What a found module dropped onto a block does ("Modul:" and "ModulInsert:").
  void DropFoundModule(const std::string& text, int block);
  void ImportMsl(const std::vector<std::string>& words, int channel);
  void ImportSensor(const std::vector<std::string>& words, int channel);
  void ImportCan(const std::vector<std::string>& words, int channel);
  // The module whose block holds a channel, or nullptr.
  CCANModul* ModuleAt(int channel, int* row = nullptr);

  int m_nCardType;
  CANModulePort m_Ports[2];
  int m_nPortCount = 0;
  std::unique_ptr<CDlgCSMScan> m_pFoundWindow;
  std::function<void()> m_TakeFoundModules;
  fw::Library m_ValuePlugin;
};
