// CCardVOZA: the card of the ZAVaVoz 4 scan-module recorder (card type 14), reached only
// through the plug-in "VOZA.DLL" (VozaApi.h), by Ethernet or USB/Firewire.
//
// The card holds 2048 channel records, the configured modules (CVOZAModul, in table
// order), the modules of the last scan and the recorder unit; its channel table is a
// column of sections, one per module and one per bus port (CardVOZASections.cpp). It binds
// the process's one handle on the plug-in (g_hVozaDll) and connects to the recorder when
// it is made; a card whose plug-in cannot be bound is no card (the document deletes it).
//
// Files: CardVOZA.cpp (binding, connection, the slots of CCard and the services),
// CardVOZASections.cpp (the table sections, channel defaults, record shifts, module edits
// and drops), CardVOZAScan.cpp (scan and merge, connection settings), CardVOZASettings.cpp
// (the settings text), CardVOZAAmplifier.cpp (the amplifier table), CardVOZAPrepare.cpp
// (the channel preparation, the frame layout, the sensor conversion, the publication).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Card.h"
#include "CardType.h"
#include "Color.h"
#include "VOZAModul.h"
#include "VozaApi.h"
#include "ZavaVoz4Services.h"

class CDataFile;
class CDlgVOZAScan;
class CVozaBusData;

// To the main window: the modules need programming (wParam 1).
inline constexpr std::uint32_t WM_VOZA_REPROGRAM = fw::WM_USER + 22;

class CCardVOZA : public CCard, public CZavaVoz4Services {
public:
  static constexpr int kCardType = CardType::ZavaVoz4;
  // The most signals a bus port shows; the records of the amplifier table.
  static constexpr int kMaxPortSignals = 128;
  static constexpr int kAmplifierRecords = QZ_VOZA_AMPLIFIER_RECORDS;
  static constexpr int kGpsChannels = 8;  // channels of the GPS module
  // Profile section of the connection settings (shared with the CAN cards).
  static constexpr const char* kProfileSection = "CAN";

  CCardVOZA();
  ~CCardVOZA() override;

  // ---- slots of CCard
  bool SetupHardware() override { return true; }
  // The channel preparation (CardVOZAPrepare.cpp): checks the table against the modules,
  // lays out the frame (amplifier words, CAN, FlexRay, GPS), the plug-in records, the bus
  // descriptors and the output block, and publishes the channels.
  bool PrepareChannels(int& count, std::string& message, bool start) override;
  void PublishChannels() override;
  // The measurement (CardVOZAMeasure.cpp): the quiet module scan, the base start, the
  // amplifier table, the bus ports, drv_run and the acquisition thread. False while
  // running, and then the bus origin is kept.
  bool Start() override;
  // drv_stop, the file finished and closed; the plug-in stays bound.
  bool Stop() override;
  // No data came for the time-out: the measurement ends as a stop ends it, then the
  // configuration is saved and the program quits (CCard::QuitAfterDataLoss).
  void StopOnDataLoss() override;
  void WriteHeader() override;
  void ReadBusData() override;
  // Output mode 1 (CardVOZAOutput.cpp): the file's values, scaled and saturated, into the
  // room the plug-in's output buffers have; zeros once the file is used up.
  void FeedOutputBuffer() override;
  void AddBusValuesToFrame(std::int64_t frameNumber, std::int16_t* frameEnd) override;
  // The bus time in seconds: a bus-only card's frames follow it.
  double GetFirstSampleTime() override;
  std::string GetStatusText() override;
  CVozaBusData& GetBusData() { return *m_pBus; }
  // drv_init with the records of the last preparation (without the GPS values), the
  // amplifier table, the interval, the restart mode and the output block; the medium
  // trigger's checks after it (CardVOZAProgram.cpp). False while measuring, without a call.
  bool ProgramModules(bool calibrate) override;
  bool HasDeviceStorage() override { return true; }
  bool RecordsOnDevice() override { return StorageMode == 2; }
  int AcqPositionOfRow(int row) const override;
  int GetRowCount(int module) override;
  int GetTableWidth(int module) override;
  void Serialize(TextArchive& ar) override;
  void DropChannels(const std::string& text, fw::Point point) override;
  bool ModuleProperties(int module) override;
  void DeleteModule(int section) override;
  void AddModule(int module) override;
  void ClearChannel(int channel) override;
  void ClearChannels() override;
  void ToggleGPS() override;
  bool LoadDriver() override;
  void GetModuleList(std::vector<CardModuleRow>& rows) override;

  // ---- the services of CZavaVoz4Services
  bool IsPluginBound() const override { return m_pInitDLL != nullptr; }
  bool IsBusOnly() const override { return m_bBusOnly; }
  int GetScannedModuleCount() const override { return static_cast<int>(m_ScanModules.size()); }
  int GetModuleCount() const override { return static_cast<int>(m_Modules.size()); }
  void GetModuleNames(std::vector<std::string>& names) const override;
  void GetModuleSections(int module, int& first, int& last) const override;
  int GetSectionModule(int section) const override;
  int GetChannelModule(int channel) override;
  int GetModuleType(int module) const override;
  void ScanModules(bool showFinder) override;
  void MergeScannedModules(bool rebuildOnMatch, bool appendNew) override;
  void TakeConnectionSettings() override;
  bool Reconnect() override;
  std::string GetRecorderText() const override { return m_strRecorderText; }
  bool EditModuleIPAddress() override;
  // The recorder's medium (CardVOZAProgram.cpp): drv_GetRecState(1), its start and stop;
  // storage mode 2 has no acquisition thread, so the running flag follows the medium.
  std::int64_t GetRecState() override;
  bool StartLMFMeasurement() override;
  void StopLMFMeasurement() override;
  void SetDeviceRecordingRunning(bool running) override { m_bRunning = running; }

  // ---- the table (CardVOZASections.cpp)
  // Sections, rows and channel numbers from the configured modules; the GPS module comes
  // and goes with "Include GPS Information".
  void RebuildChannelTable();
  // Captions, pictures and styles of the sections ("Not assigned" for modules the last
  // scan did not find).
  void UpdateModuleSections();
  // Adds a module of a type name ("DIC6B", "DIC24DC", ...) before the module at position
  // (the end when past the last). False for an unknown name or when its channels do not
  // fit the channel list (the user is told).
  bool InsertModuleOfType(const std::string& typeName, int position);
  // Every bus port whose last signal has a CAN identifier gets an empty row after it;
  // true when a row was added.
  bool AddEmptySignalRows(int module);
  // The bus port (0..5) of a section, -1 for a module's own section.
  int GetSectionPort(int section) const;
  int GetSectionCount() const { return CCard::GetModuleCount(); }
  // Channels the configured modules take.
  int GetConfiguredChannelCount() const;
  bool HasOUT6Module() const { return m_bHasOUT6; }
  int GetFirstGpsChannel() const { return m_nFirstGpsChannel; }

  // ---- the table's cells, editors, marker and highlight (CardVOZATable.cpp)
  // What one cell of a row shows and how it is edited.
  struct TableCell {
    std::string text;
    unsigned align = 0;  // fw::DT_LEFT, DT_CENTER or DT_RIGHT
    bool filled = false;
    fw::ColorRef fill = 0;
    fw::ColorRef color = 0;             // of the text
    bool divider = false;               // drawn by DrawDividerCell
    int editor = -1;                    // cell type of CGridCellEditor, -1 none
    const std::string* list = nullptr;  // the choices of a list editor
    std::string* target = nullptr;      // the record's field the editor writes
  };
  void DrawChannelRow(int section, fw::Dc* dc, int row) override;
  void DrawRowMarker(fw::Dc* dc, int channel) override;
  void EditCurrentCell() override;
  void DrawDividerCell(int channel, fw::Dc* dc, int section, int row, int column) override;
  void HighlightModule(fw::Wnd* view, int section) override;
  // A cell of a row of a section as the table draws and edits it (row within the section).
  TableCell DescribeCell(int section, int row, int column);
  // The last column of a section's rows (the marker's end), -1 for no section.
  int GetRowLastColumn(int section) const;
  // The divider column of a module type in the current sensor mode, -1 none.
  int GetDividerColumn(int section) const;
  // Every pixel channel c becomes (c (255 - weight) + t weight) / 255, t that of colour.
  static void TintRect(fw::Dc& dc, const fw::Rect& rect, fw::ColorRef colour, int weight);
  int GetHighlightedModule() const { return m_nHighlightedModule; }
  bool IsChannelChanged(int c) const { return c >= 0 && c < kMaxChannels && m_bChanged[c]; }
  void SetChannelChanged(int c, bool on) {
    if (c >= 0 && c < kMaxChannels) m_bChanged[c] = on;
  }

  // ---- table clicks, keys, commits and the remaining slots (CardVOZACommands.cpp)
  void TableClick(unsigned keys, fw::Point point, fw::Wnd* view) override;
  void CursorRight() override;
  void CursorLeft() override;
  void CommitCell(int channel, int column) override;
  bool CanBeVideoClock(int channel) override;
  void SetVideoClockChannel(int channel) override;
  int ScrollPosOfChannel(const fw::Rect& rect, int channel) override;
  void ShowChannel(int mode, int value) override;
  void ExportCanDatabase(int firstRow) override;
  void ComputeMeasuringRange(int) override {}
  // The plug-in has no CAN log: nothing is called and nothing unbound.
  bool StartLog() override { return false; }
  void StopLog() override {}
  // The commands of the table and the form (dialogs 191, 230, 235, 227).
  bool IsRPMChannel(int channel) const override;
  bool EditRPMParameters(int channel) override;
  bool EditOptionalColumns() override;
  void RebuildTable() override;
  bool SelectMeasuringPoint(int module, int channel) override;
  bool EditSMMTrigger() override;
  // "number\tname\tunit" of every switched-on channel, in list order.
  void ListActiveChannels(std::vector<std::string>& list) const;
  // Off, or on with the defaults of an empty name and measuring point.
  void SetChannelOn(int channel, bool on);
  // Every channel of the channel's module takes its divider.
  void CopyDividerToModule(int channel);

  // ---- channel texts dropped on the table (CardVOZAImport.cpp)
  // "MSL:" measuring points, "SEN:ZavaVoz2" a sensor table, "SEN:" a channel's sensor,
  // "CAN:" and "FIBEX:" bus signals, from the channel under the drop on.
  void InsertChannelText(const std::string& text, int row) override;
  // One more signal row at channel in the bus port a section shows; false when the port or
  // the channel list is full.
  bool InsertSignalRow(int module, int section, int channel);
  // A name "<digits>_<word>" gives its digits to the measuring point and keeps the word.
  void SplitMnrFromName(int channel);
  // The wanted range of a bus signal from its factor, offset, length and format.
  void SetSignalRange(int channel);

  // ---- the channel preparation and the sensor conversion (CardVOZAPrepare.cpp)
  static constexpr int kMaxBusSignals = 1024;  // descriptors of each bus family
  static constexpr int kMaxBusWords = 256;     // frame words of each bus family
  static constexpr int kMaxBusDataBytes = 254;
  static constexpr int kOutputChannels = 6;
  // One CAN or FlexRay signal as the card cuts it out of the bus records.
  struct VozaBusSignal {
    std::int32_t id = 0;  // CAN identifier or FlexRay slot
    std::int32_t baseCycle = 0;
    std::int32_t cycleRep = 1;
    std::int32_t bitOffset = 0;  // start bit mod 8
    std::uint32_t mask = 0;      // the lowest n bits
    std::uint32_t signMask = 0;  // signed formats: the bits above n
    std::int32_t firstByte = 0;  // start bit / 8
    std::int32_t format = 0;
    bool wide = false;  // two frame words
    std::int32_t dataBytes = 8;
    std::int32_t port = 0;
    std::int32_t channel = 0;  // acquisition channel
    std::int32_t ring = 0;     // first word of the family's words
  };
  // "Error:"/"Warning:" lines "channel,acqIndex,..." (an error marks the channel).
  void AddError(const std::string& text, int channel, int acqIndex);
  void AddWarning(const std::string& text, int channel, int acqIndex);
  // Sensor mode: the amplifier range of a channel from its wanted range and sensor data,
  // with its gain and offset. With acqIndex 0 or more (the preparation) a wanted range
  // past the largest range is warned about.
  void ComputeSensorRange(int channel, int acqIndex = -1);
  void CheckSensorCalDates();
  bool IsWantedRangeInside(int channel) const;
  // The output module's playback channels (mode 1: file channels, -1 no file, -2 no
  // samples, -3 another interval; modes 2, 3: routing by measuring point, 0).
  int PrepareOutputChannels(int firstChannel, bool takeRanges);
  double GetSensorGain(int c) const { return m_SensorGain[c]; }
  double GetSensorOffset(int c) const { return m_SensorOffset[c]; }
  bool IsCalExpired(int c) const { return m_bCalExpired[c]; }
  int GetPluginRecordCount() const { return m_nPluginRecords; }
  const std::vector<VozaBusSignal>& GetCanSignals() const { return m_CanSignals; }
  const std::vector<VozaBusSignal>& GetFlexRaySignals() const { return m_FlexRaySignals; }
  const std::int32_t* GetCanWordPositions() const { return m_CanWordPos; }
  const std::int32_t* GetFlexRayWordPositions() const { return m_FlexRayWordPos; }
  int GetCanWordCount() const { return m_nCanWords; }
  int GetFlexRayWordCount() const { return m_nFlexRayWords; }
  int GetGpsWordCount() const { return m_nGpsWords; }
  // The first frame word of a row, -1 when it takes none.
  int GetRowWord(int row) const { return row >= 0 && row < kMaxChannels ? m_RowWord[row] : -1; }
  bool IsPlayRecordings() const { return m_bPlayRecordings; }
  bool GetPlayLastRecording() const { return m_bPlayNewest; }
  // ---- programming (CardVOZAProgram.cpp)
  // drv_initCAN for the first bus module the scan found (none: no call).
  void ConfigureCANBuses();
  // The recorder's medium header (CardVOZAMedia.cpp), after a programming while the
  // recorder reports its medium: the data-file header without trigger positions, copied to
  // "<LMFFolder>/YYYYMMDD_hhmmss.khd" (profile "Einstellungen", default ~/lmf; lines end CR
  // CR LF) and handed to drv_writeLMFHeader packed. A copy that fails is logged and shown
  // in the status bar.
  void WriteMediaHeader();
  // "c1:", a line feed and the LZW-packed header, every zero byte written as "DEAF".
  static std::string PackMediaHeader(const std::string& header);
  static std::string EscapeZeroBytes(const std::uint8_t* bytes, std::size_t length);
  // The largest record the recorder's firmware takes (129,024 bytes above 2.54).
  int GetMediaHeaderLimit() const;
  // False when the copy cannot be written; path its name either way.
  static bool WriteMediaHeaderCopy(const std::string& header, std::string& path);
  // The first configured "CAN" or "CAN4F" module the last scan found; nullptr none.
  const CVOZAModul* FindBusModule() const;
  // The medium trigger's channel: 0 for an empty text, by measuring-point number (compared
  // as numbers) for a text beginning with a digit, else by name; -1 none.
  int FindSMMTriggerChannel() const;
  // 2 (power-on restart) in storage modes 2 and 3 with SMMPwrRstrt, else 0.
  int GetRestartMode() const;
  int CountGpsRecords() const;

  // The link's range of an acquisition channel.
  void GetPublishedRange(int e, double& low, double& high) const;

  // ---- calibration, present values and auto zero (CardVOZACalibrate.cpp)
  // A "SGU9" channel, and in sensor mode a "DIC6B", "DIC24", "ANH100" or "ANH101" one.
  bool CanCalibrate(int channel) const override;
  // Runs the channel alone against the recorder with the calibration dialog; OK takes the
  // points (a "SGU9" its sensitivity and nominal value). The on flags come back and the
  // modules are programmed again.
  void CalibrateChannel(int channel) override;
  // Mean (rms for the alternating couplings of "DIC6B"/"DIC24") and standard deviation
  // of the last complete second of the channel under calibration; the input range grows
  // past 1.1 times the peak, and falls only while rangeFollows.
  double GetPresentStatistics(int channel, double* deviation, bool rangeFollows);
  bool ReadPresentValue(int channel, std::string& volts, std::string& physical,
                        std::string& channelText, std::string& unitText) override;
  bool LoadSingleValueDriver() override;
  // The input range in volts of the channel under calibration.
  double GetCalibrationRange() const { return m_dCalRange; }
  // Auto zero of the selected "SGU9" channels; a channel that fails or does not finish
  // within m_nAutoZeroTimeoutMs gets error 3157.
  void AutoZero(int mode) override;
  bool HasSGU9Module() const override { return m_bHasSGU9; }
  // ---- output playback (CardVOZAPlayback.cpp)
  // Output mode 3 with routed outputs: the medium's recordings can be played.
  bool CanPlayCH10() const override;
  // The recordings of the medium (names the plug-in gives, separated by tabs).
  int EnumerateCH10Files(std::vector<std::string>& list);
  // The newest recording, or the one chosen in dialog 238, played through the outputs.
  void PlayCH10Recording() override;
  void StopCH10Playback() override;
  bool IsPlayingBack() const override { return m_bPlayingBack; }
  const std::string& GetChosenRecording() const { return m_strChosenRecording; }
  static constexpr int kCalRingWords = 1000000;
  static constexpr std::uint32_t kRangeSettleMs = 500;
  int m_nAutoZeroWaitMs = 10000;     // the recorder zeroes before it is asked
  int m_nAutoZeroTimeoutMs = 30000;  // per channel

  // ---- the amplifier table (CardVOZAAmplifier.cpp)
  void BuildAmplifierTable();
  const VozaAmplifierRecord* GetAmplifierTable() const { return m_Amplifiers.data(); }

  // ---- scan and connection (CardVOZAScan.cpp)
  // drv_setipadr(1, ...) with the new recorder address.
  void SetModuleIPAddress();
  // The smallest sample interval the configured modules allow.
  void UpdateMinSamplePeriod();
  double GetMinSamplePeriod() const { return m_dMinSamplePeriod; }

  // ---- what the dialogs and tests read
  std::vector<CVOZAModul>& Modules() { return m_Modules; }
  const std::vector<CVOZAModul>& GetScannedModules() const { return m_ScanModules; }
  const CVOZAModul& GetRecorderUnit() const { return m_RecorderUnit; }
  CDlgVOZAScan* GetFinder() const { return m_pFinder.get(); }
  bool IsPanelLocked() const { return m_bPanelLocked; }
  const VozaOutputBlock& GetOutputBlock() const { return m_OutputBlock; }

  // ---- settings (the profile's "CAN" section and the settings text)
  std::int32_t USBFirewire = 0;  // 1 Ethernet, any other value USB/Firewire
  std::int32_t ip[4] = {};       // the recorder's address for Ethernet
  std::int32_t m_NewIp[4] = {};  // a new address for the recorder
  bool ColLabel = false;
  bool ColPolarity = false;
  bool ColTruerange = false;
  bool SMMTrgOn = false;
  std::string SMMTrgCH;
  std::int32_t SMMPostTrg = 5;
  std::int32_t SMMElapseTime = 0;
  std::int32_t SMMPreTrigger = 5;
  std::string SMMTrgLvl = "50";
  bool SMMRstrt = false;
  bool SMMRetrg = false;
  bool SMMPwrRstrt = false;

private:
  // The preparation (CardVOZAPrepare.cpp).
  void ResetPreparation();
  // An acquisition channel of a row with its frame words (and a plug-in record); -1 and an
  // error when the tables are full.
  int AddAcqChannel(int row, int pluginKind, int words, bool pluginRecord);
  bool PrepareAmplifierChannel(int c, int& n, double interval);
  bool PrepareBusSignal(int c, int port, int& n);
  bool PrepareGpsValue(int c, int k, int& n);
  void CheckCouplingAndFilter(int c, const CVOZAModul& m, int n);
  void CheckIcpRanges();
  void CheckCounterPairs();
  int PortOfChannel(const CVOZAModul& m, int c) const;
  // The module's position in the configured list and the channel's place in it (-1).
  int CalibrationModule(int channel, int& place) const;

  // Binding and connection (CardVOZA.cpp).
  template <typename F>
  bool BindVoza(const char* name, F& entry);
  // Frees the plug-in after every entry point bound from it is forgotten.
  void UnloadVoza();
  // drv_setipadr for Ethernet, then drv_initDLL; the status.
  int ConnectOnce();
  void TellUnknownModule();
  bool IsEthernet() const { return USBFirewire == 1; }
  void ReadConnectionSettings();
  void WriteConnectionSettings();
  void RepaintTable();
  void TellTableModified();
  void TellMainWindow(std::uint32_t msg, fw::WParam wParam = 0);

  // The imports (CardVOZAImport.cpp); false when a bus text did not fit its row.
  void ImportMeasuringPoints(const std::vector<std::string>& items, int row);
  void ImportSensorTable(const std::string& text, int row);
  void ImportSensorItems(const std::vector<std::string>& items, int row);
  bool ImportBusSignals(const std::vector<std::string>& items, int row, bool flexRay);

  // The table (CardVOZASections.cpp).
  void BuildSectionColumns(CGridTable& section, const CVOZAModul& module, int port);
  // Room for n records before module m (nothing moves when m is past the last module).
  void InsertRecords(int first, int n);
  void RemoveRecords(int first, int n);
  // Moves one record's place (and what goes with it) to another.
  void MoveRecord(int from, int to);
  void ResetRecord(int channel);
  void ClearModuleChannel(int channel, const CVOZAModul& module, int place);
  // Whether n more channels fit the channel list; tells the user when not.
  bool ChannelsFit(int n, const std::string& what);
  // Where new modules go: before the GPS module when it stands last.
  int AppendPosition() const;
  void RefreshAfterModuleEdit();
  void RefreshFinder();
  // The section under a point (table hit, else a caption), -1 none.
  int SectionFromPoint(fw::Point point);

  // Channel records and modules.
  std::unique_ptr<CChanDef[]> m_ChanDefs;
  bool m_bChanged[kMaxChannels] = {};      // set by edits, cleared by programming
  int m_ChannelModule[kMaxChannels] = {};  // module of each channel (the rebuild's)
  std::vector<CVOZAModul> m_Modules;
  std::vector<CVOZAModul> m_ScanModules;
  CVOZAModul m_RecorderUnit;
  std::string m_strRecorderText;
  std::vector<int> m_SectionModule;
  std::vector<int> m_SectionPort;
  bool m_bHasSGU9 = false;
  bool m_bHasOUT6 = false;
  bool m_bBusOnly = false;
  int m_nFirstGpsChannel = -1;
  int m_nHighlightedModule = -1;
  double m_dMinSamplePeriod = 1e-8;
  bool m_bPanelLocked = false;
  std::vector<VozaAmplifierRecord> m_Amplifiers;
  VozaOutputBlock m_OutputBlock{};
  std::unique_ptr<CDlgVOZAScan> m_pFinder;

  // What the preparation laid out.
  double m_SensorGain[kMaxChannels] = {};
  double m_SensorOffset[kMaxChannels] = {};
  bool m_bCalExpired[kMaxChannels] = {};
  int m_RowAcq[kMaxChannels] = {};   // first acquisition channel of a row, -1 none
  int m_RowWord[kMaxChannels] = {};  // its first frame word
  int m_nPluginRecords = 0;
  int m_nPluginWords = 0;
  std::vector<VozaBusSignal> m_CanSignals;
  std::vector<VozaBusSignal> m_FlexRaySignals;
  std::int32_t m_CanWordPos[kMaxBusWords] = {};  // frame word of each CAN word
  std::int32_t m_FlexRayWordPos[kMaxBusWords] = {};
  int m_nCanWords = 0;
  int m_nFlexRayWords = 0;
  int m_nGpsWords = 0;
  bool m_bBusPresent = false;
  bool m_bPlayRecordings = false;
  bool m_bPlayNewest = false;
  bool m_bTablesFull = false;

  // The calibration (CardVOZACalibrate.cpp): the raw ring of the channel under
  // calibration, one plug-in read, one second in volts, the last statistics.
  int m_nCalChannel = -1;
  std::vector<std::int16_t> m_CalRing;
  int m_nCalFill = 0;
  std::vector<std::int16_t> m_CalRead;
  std::vector<float> m_CalValues;
  double m_dCalRange = 0.0;
  int m_nCouplingMode = 0;
  double m_dCalMean = 0.0;
  double m_dCalDeviation = 0.0;
  bool m_bCalReadFailed = false;

  // The measurement (CardVOZAMeasure.cpp).
  void LoadBusSignals();
  static std::string PlayFileNotOpenText();
  std::unique_ptr<CVozaBusData> m_pBus;
  std::unique_ptr<CDataFile> m_pPlayFile;  // output mode 1 plays it while measuring
  std::string m_strStatus;

  // Output mode 1 (CardVOZAOutput.cpp): the file opened for the start, the next file
  // sample of each output, the values of one read.
  bool OpenPlayFile();
  std::int64_t m_OutputPos[kOutputChannels] = {};
  std::vector<float> m_OutputValues;

  // The playback (CardVOZAPlayback.cpp).
  std::string m_strChosenRecording;
  bool m_bPlayingBack = false;

  // Entry points of the plug-in besides the base's (drv_run, drv_stop, drv_getdata,
  // drv_getlog); valid while g_hVozaDll stays loaded.
  DRV_VOZA_INITDLL m_pInitDLL = nullptr;
  DRV_VOZA_SCANMODUL m_pScanModul = nullptr;
  DRV_VOZA_INIT m_pInit = nullptr;
  DRV_VOZA_INITCAN m_pInitCAN = nullptr;
  DRV_VOZA_INITTRG m_pInitTRG = nullptr;
  DRV_VOZA_FIRSTSAMPLETIMESTAMP m_pFirstSampleTimeStamp = nullptr;
  DRV_VOZA_SETIPADR m_pSetIpAdr = nullptr;
  DRV_VOZA_GETIPADR m_pGetIpAdr = nullptr;
  DRV_VOZA_WRITELMFHEADER m_pWriteLMFHeader = nullptr;
  DRV_VOZA_STARTLMFMEASUREMENT m_pStartLMFMeasurement = nullptr;
  DRV_VOZA_STOPLMFMEASUREMENT m_pStopLMFMeasurement = nullptr;
  DRV_VOZA_LOCKLMFPANEL m_pLockLmfPanel = nullptr;
  DRV_VOZA_AUTOZERO m_pAutoZero = nullptr;
  DRV_VOZA_AUTOZEROGETSTATE m_pAutoZeroGetState = nullptr;
  DRV_VOZA_GETCANVOZA m_pGetCANVOZA = nullptr;
  DRV_VOZA_GETFLEXRAYVOZA m_pGetFLEXRAYVOZA = nullptr;
  DRV_VOZA_SETOPTION m_pSetOption = nullptr;
  DRV_VOZA_GETRECSTATE m_pGetRecState = nullptr;
  DRV_VOZA_SENDCANMESSAGE m_pSendCANmessage = nullptr;
  DRV_VOZA_DATCANGETBUSLOAD m_pDatCANGetBusLoad = nullptr;
  DRV_VOZA_SETRANGE m_pSetRange = nullptr;
  DRV_VOZA_GETRANGE m_pGetRange = nullptr;
  DRV_VOZA_FULLCAL m_pFullCal = nullptr;
  DRV_VOZA_GETOUTBUFFERFREE m_pGetOutBufferFree = nullptr;
  DRV_VOZA_WRITEOUTBUFFER m_pWriteOutBuffer = nullptr;
  DRV_VOZA_ENUMERATECH10FILESFROMSMM m_pEnumerateCH10Files = nullptr;
  DRV_VOZA_PLAYCH10FILESFROMSMM m_pPlayCH10Files = nullptr;
  DRV_VOZA_STOPCH10FILESFROMSMM m_pStopCH10Files = nullptr;
};

// Enters CCardVOZA in the card factory as card type 14 (once; the program calls it at start).
void RegisterZavaVoz4Card();
