// CCard: the base class of every acquisition device of the recorder (card types 1 to 15).
//
// The configuration document owns exactly one card object. The card holds the
// measurement settings of a configuration, the channel records, the table blocks the
// views draw and edit, the binding of the hardware plug-in and the state of a running
// measurement. Its virtual operations are the only way in which the document, the
// views, the dialogs, the main frame and the acquisition thread reach the device; a card
// class overrides what its device needs (at least DrawChannelRow, TableClick,
// EditCurrentCell, PrepareChannels, Start, LoadDriver and Serialize) and inherits the rest.
//
// Files of the class: Card.cpp (settings, clock, triggers, channels, publication, start
// checks, start and stop, plug-in binding), CardTable.cpp (table blocks, selection,
// clipboard, editing), CardSettings.cpp (the "StdEinst:" block and the data header),
// CardDataFile.cpp (data-file names, checks, creation and closing, block layout,
// acquisition state).
//
// Threads: everything runs on the window thread except what the acquisition thread
// calls (WriteHeader, NextRingFile, FeedOutputBuffer, ReadBusData, AddBusValuesToFrame,
// GetFirstSampleTime, InitAcquisitionState and the block and file services). What both
// threads touch while a measurement runs is an atomic (the running flag, the frames
// written, the ring advance) or taken under a small lock (the file names, the marks);
// nothing of that is on the per-sample path. A card must not be destroyed or replaced
// while it measures: callers check IsRunning (CCardFactory::Replace refuses).
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AcqTables.h"
#include "CardMessage.h"
#include "CardWindows.h"
#include "ChanDef.h"
#include "Clock.h"
#include "DataFileSync.h"
#include "File64.h"
#include "Geometry.h"
#include "GpsReceiver.h"
#include "Library.h"
#include "MessageBus.h"
#include "PluginApi.h"

class TextArchive;
class CGridTable;
class CGridCellEditor;

namespace fw {
class Dc;
class Wnd;
class Dialog;
}  // namespace fw

// The table blocks and the cell editor are deleted where their classes are known.
struct GridTableDeleter {
  void operator()(CGridTable* table) const;
};
struct GridCellEditorDeleter {
  void operator()(CGridCellEditor* editor) const;
};

class CCard {
public:
  static constexpr int kMaxChannels = 2048;  // rows of the per-row maps
  static constexpr int kLeadBlockSize = 32;
  static constexpr int kFirstDigitalChannel = 64;

  CCard();
  CCard(const CCard&) = delete;
  CCard& operator=(const CCard&) = delete;

  // ---- Virtual operations, in slot order -------------------------------------------

  // Card classes free their record arrays and an open editor themselves; the base
  // deletes the table blocks and stops a measurement that is (wrongly) still running.
  virtual ~CCard();
  // The device's set-up dialog; true when the card must be created anew. Base: false.
  virtual bool SetupHardware();
  // Opens the cell editor over the current cell. Base: finds the cell, opens nothing.
  virtual void EditCurrentCell();
  // Builds the lead block and the text header of the data file (thread and window).
  virtual void WriteHeader();
  // Draws the cells of one row of a block; every card class provides it.
  virtual void DrawChannelRow(int module, fw::Dc* dc, int row);
  // All rows (header and channel rows) of one block, or of all blocks with -1.
  virtual int GetRowCount(int module);
  // Channel rows of all blocks.
  virtual int GetChannelCount();
  // Advances the file number after a finished file; true when the measurement goes on.
  virtual bool NextRingFile();
  // CAN viewer: drv_stoplog, then the plug-in is freed.
  virtual void StopLog();
  // CAN viewer: binds the plug-in, sets the bit rates, starts logging.
  virtual bool StartLog();
  // The card's "CANmode" (cards that log CAN beside their channels; 0: no CAN log). The
  // CAN viewer is offered for such a card while it is not 0.
  virtual int GetCANMode() const { return 0; }
  // Ends a measurement (after the thread ended): drv_stop, header, file, plug-in.
  virtual bool Stop();
  // Base part of the start, called by the override after it bound its plug-in.
  virtual bool Start();
  // Checks before a start; false with the reason in message. count: the card's output
  // (row count for "no channels"); start: the check is for a start.
  virtual bool PrepareChannels(int& count, std::string& message, bool start);
  // Fills rows from tab-separated lines: Mnr, Name, Unit, Pol, VonUe, BisUe, Von, Bis.
  virtual void InsertChannelText(const std::string& text, int firstRow);
  // Inserts dropped channel text at the row under the point.
  virtual void DropChannels(const std::string& text, fw::Point point);
  // Editing keys of the table view (codes of the cell editors).
  virtual void TableCommand(int code, fw::Wnd* view);
  // A click into the table; every card class provides it.
  virtual void TableClick(unsigned keys, fw::Point point, fw::Wnd* view);
  // Draws blocks first..last one below the other from origin.
  virtual void DrawTableBlocks(fw::Dc* dc, fw::Point origin, int first, int last);
  // Blocks, then every row of them, then the row marker; first -1: all blocks.
  virtual void DrawTable(fw::Dc* dc, fw::Point origin, int first, int last);
  // The settings block "StdEinst:" (the card classes add their sections around it).
  virtual void Serialize(TextArchive& ar);
  virtual void CursorUp();
  virtual void CursorDown();
  virtual void CursorRight();
  virtual void CursorLeft();
  // Called by the thread before its first poll and after each idle sleep.
  virtual void FeedOutputBuffer();
  // Width of the widest block, or of one block.
  virtual int GetTableWidth(int module);
  virtual std::string GetStatusText();
  // Device time of the newest sample (time-driven devices), seconds.
  virtual double GetFirstSampleTime();
  virtual void HighlightModule(fw::Wnd* window, int module);
  virtual bool RecordsOnDevice();
  virtual bool CanBeVideoClock(int channel);
  virtual void SetVideoClockChannel(int channel);
  virtual void StopOnDataLoss();
  virtual void ToggleGPS();
  virtual void AutoZero(int mode);
  virtual bool HasDeviceStorage();
  virtual int ScrollPosOfChannel(const fw::Rect& rect, int channel);
  virtual void ShowChannel(int mode, int channel);
  virtual void ClearChannels();
  virtual bool ModuleProperties(int module);
  virtual void DeleteModule(int module);
  virtual void AddModule(int module);
  // Publishes the switched-on channels to the link.
  virtual void PublishChannels();
  // Writes the CAN settings of the rows as a ".dbc" file chosen by the user.
  virtual void ExportCanDatabase(int firstRow);
  // Clears a row; its voltage range becomes the card's default range.
  virtual void ClearChannel(int row);
  // Called by the thread after every poll when the frame has bus words.
  virtual void ReadBusData();
  // Loads and binds the plug-in; false on failure. Base: false.
  virtual bool LoadDriver();
  virtual void ToggleFreeCANTable();
  virtual void DrawRowMarker(fw::Dc* dc, int row);
  virtual void SetOption(int value);
  virtual bool ProgramModules(bool calibrate);
  // The first block that contains the point.
  virtual bool ModuleFromPoint(fw::Point point, int& module);
  // The "Messtakt" cell: "1:<Teiler>" in red for a sub-clocked row, else "1:1" green.
  virtual void DrawDividerCell(int channel, fw::Dc* dc, int module, int row, int column);
  virtual int ReadDigitalIn(int channel);
  virtual void WriteDigitalOut(int channel, int value);
  virtual void WriteAnalogOut(int channel, double volts);
  // Pastes the channel clipboard from firstRow (the current row with -1).
  virtual void PasteChannels(int firstRow);
  // One raw value through drv_getonevalue, shown as volts, physical value, channel
  // and unit texts.
  virtual bool ReadPresentValue(int channel, std::string& volts, std::string& physical,
                                std::string& channelText, std::string& unitText);
  virtual bool LoadSingleValueDriver();
  // Further header lines of a channel (CR LF each). Base: none.
  virtual void GetExtraChannelHeader(std::string& text, int channel);
  // The two measuring-range texts of a row (empty when its ranges do not give one).
  virtual void ComputeMeasuringRange(int channel);
  // A cell edit was committed. Base: nothing.
  virtual void CommitCell(int row, int column);
  // The card's modules as the module list shows them. Base: none.
  virtual void GetModuleList(std::vector<CardModuleRow>& rows);
  virtual void SetFourPointInput(bool on);
  // Seconds the free disk holds at this clock; -1.0 without switched-on channels.
  virtual void GetDiskRecordTime(double& seconds);
  // Appends the card's own words to a frame (bus values).
  virtual void AddBusValuesToFrame(std::int64_t frameNumber, std::int16_t* frameEnd);

  // ---- Table blocks and editing (CardTable.cpp) ------------------------------------

  // The old blocks are destroyed and n fresh ones created (none for 0).
  void SetModuleCount(int n);
  int GetModuleCount() const { return static_cast<int>(m_Blocks.size()); }
  CGridTable* GetBlock(int module) const;
  void SetScrollOffset(fw::Point offset);
  // True and the hit cell when a block holds the point.
  bool HitTest(fw::Point point, int& column, int& row, int& channel, int& module);
  // The block showing a channel and the row within it; module -1 when none.
  void ChannelToModule(int channel, int& module, int& row);
  // Closes the open editor; a change marks the document modified and commits the cell.
  void EndCellEdit(bool commit);
  bool IsEditing() const { return m_pEditor != nullptr; }
  void ToggleChannelSelection(int row, unsigned keys);
  int GetSelectedChannels(std::vector<int>& rows);
  int IsChannelSelected(std::vector<int>& rows, int row, bool& found);
  bool IsRowSelected(int row) const;
  // Every channel of the table.
  void SelectAllChannels();
  void CopyChannels(int row);
  void CutChannels(int row);
  // Texts other programs drop whose first word (up to a tab, blank or line end) names
  // their kind: "MSL:" measuring points, "SEN:" sensors (also the sensor table's
  // "SEN:ZavaVoz2"), "CAN:" CAN and "FIBEX:" FlexRay signals. The families that take them
  // read them in their InsertChannelText; the base's row filling leaves them alone, since
  // they are no channel list.
  static bool IsKeyedChannelText(const std::string& text);
  // A measuring-point number for a pasted row that no other row has.
  std::string FormatChannelNumber(int number, int exceptRow);
  static int GetClipboardCount();
  static const CChanDef& GetClipboardRecord(int k);

  // ---- Settings services (Card.cpp) --------------------------------------------------

  bool SetStartTriggerChannel(const std::string& text);
  bool SetStopTriggerChannel(const std::string& text);
  std::string GetStartTriggerText();
  std::string GetStopTriggerText();
  void GetChannelNameList(std::vector<std::string>& list);
  // Stores Clkrate, ClkUnitScale and Clk2 and computes the sample interval.
  void SetClock(const std::string& rate, const std::string& unit, const std::string& clk2,
                bool fromText, bool direct);
  double GetSampleInterval() const { return m_dSampleInterval; }
  // Seconds still to record.
  double GetRemainingTime();
  // Voltage range from the range code.
  void SetDefaultRange();
  std::int64_t GetDiskFreeBytes();
  bool IsRunning() const { return m_bRunning.load(); }
  // The stop command and the thread at its end clear the flag; the card class's start
  // sets it.
  void ClearRunning() { m_bRunning = false; }
  // Where the texts of every card go (CardMessage.h); the program sets it before a card
  // works.
  static void SetMessageHandler(CardMessageHandler handler);
  // Hands one text to the handler; true when it was a question answered yes.
  static bool Tell(CCardMessage::Kind kind, const std::string& text,
                   const std::string& caption = {});
  // Video clock divider from the video recorder's frame rate; false (and a message, no
  // video clock) for a rate of 0 or below.
  bool SetVideoFrameRate(double framesPerSecond);
  int GetVideoDivider() const { return m_nVideoDivider; }
  double GetVideoFrameInterval() const { return m_dVideoFrameInterval; }
  void ShowCommentEditor();
  void TakeCommentText();
  // The comment as the data-file header takes it (the acquisition thread writes headers
  // while the comment editor may change the comment).
  std::string GetCommentText();
  // The comment window (a dialog from template 145 with the text in control 1057);
  // the recorder's user interface may supply its own class.
  static void SetCommentEditorFactory(std::function<std::unique_ptr<fw::Dialog>()> factory);
  // The module list window (189): created on first use, filled and shown; refilled when
  // it exists after the card's modules changed.
  void ShowModuleWindow();
  void RefreshModuleWindow();
  // The two-point calibration dialog over a channel of this card; true on OK.
  bool RunCalibrationDialog(CalibrationPoints& points);
  void AddMarker();
  std::vector<std::int64_t> GetMarks();
  void ToggleSensorMode() { m_bSensorMode = !m_bSensorMode; }
  // The GPS interface dialog (200) on the receiver's serial settings and coordinate
  // scale; on OK they are stored and the latitude row and the row after it get the unit
  // of the scale. True for OK.
  bool GPSSettingsDialog();
  void SetCalibrationView(bool on) { m_bCalibrationView = on; }
  bool CanExportCanDatabase();
  void ComputeCANRange(int row);
  static std::string GetInputModeText(bool differential);
  void ShowRebootHint();
  void StartSoundRecording();
  void StopSoundRecording();
  // The end of the data-loss stop of the card classes whose device may stop delivering
  // (ZAVaVoz 4, FlexRay), after they closed their measurement: the configuration is saved
  // (command 57603 to the main window), the display is told to quit (code 14), the
  // time-out notice (205) is shown, and the program ends with exit status 1.
  [[noreturn]] void QuitAfterDataLoss();
  // The two texts ComputeMeasuringRange filled.
  const std::string& GetRangeLowText() const { return m_strRangeLow; }
  const std::string& GetRangeHighText() const { return m_strRangeHigh; }
  // The channel record of a row, nullptr outside the card's records.
  CChanDef* GetChanDef(int row) const;
  int GetChanDefCount() const { return m_nChanDefCount; }
  // The acquisition channel of a row, -1 when off. Base: its position among the
  // switched-on rows (a card class whose frame orders its channels otherwise overrides it).
  virtual int AcqPositionOfRow(int row) const;
  int GetSwitchedOnCount() const;

  // The windows the card talks to.
  void SetTableView(fw::Wnd* view) { m_pTableView = view; }
  fw::Wnd* GetTableView() const { return m_pTableView; }
  void SetFormView(fw::Wnd* view);
  fw::Wnd* GetFormView() const { return m_pFormView; }
  // The form's handle, for posts from the acquisition thread (WM_ACQ_END and friends).
  fw::Hwnd GetFormViewHwnd() const { return m_hFormView; }

  // ---- Plug-in binding ---------------------------------------------------------------

  // Frees the plug-in, forgets its handle and every entry point bound since.
  void UnloadDriver();
  bool IsDriverLoaded() const { return m_Plugin.IsLoaded(); }
  int GetLog(CCANFrame* buffer);
  void SendCan(int id, int length, const std::uint8_t* data);

  // ---- Data files (CardDataFile.cpp) ---------------------------------------------------

  void BuildFileNameTemplate();
  void FormatFileName();
  bool PrepareFileName();
  // Existing files of the names a start writes: a start (start true) replaces "x" names
  // at once and asks before any other is replaced, naming the file or the range, with
  // "No" as the default; false when the answer keeps them. A check touches and asks
  // nothing.
  bool CheckExistingFiles(bool start);
  // Finishes the data files of the data folder that a recording left unfinished (killed,
  // crashed, without power), so that every reader opens them. Not while measuring.
  std::vector<FinishedFile> FinishUnfinishedFiles();
  // Creates the data file (and the CAN raw file) of a start, a ring's next file or a
  // switch. With error the reason of a failure goes there instead of being told (the
  // acquisition thread tells nothing itself).
  bool CreateDataFiles(std::string* error = nullptr);
  bool WriteLeadBlock();
  bool WriteHeaderText();
  // Lead block, text header and end of file of the open data file, which stays open.
  bool FinishDataFile();
  // FinishDataFile (unless told otherwise), then the data and CAN raw files are closed.
  bool CloseDataFile(bool finish = true);
  bool WriteBlock();
  bool ReadBlock();
  // Writes bytes of the block buffer from offset at their place in the current block.
  bool WriteBlockPart(std::int64_t offset, std::int64_t bytes);
  // The acquisition thread's frames of the open data file so far are written: they become
  // what the file's description beside it names once they are on the disk (DataFileSync.h).
  void DescribeFile();
  // The lead block with the header offset of a file whose last block is blockIndex, and
  // the text header last built.
  std::string FileDescription(std::int64_t blockIndex) const;
  // Waits until what was written of the data files is on the disk.
  void SyncDataFiles() { m_FileSync.Drain(); }
  void ResetBlockPointers() { g_Acq.ResetBlockPointers(); }
  // Distinct dividers, frames per block, regions and block size; false with the reason
  // when no whole frame fits a block or a block exceeds the block buffer.
  bool ComputeBlockLayout(std::string& message);
  // Counters, positions and triggers at the start and at every new file.
  void InitAcquisitionState();
  bool IsDataFileOpen() const { return m_DataFile.IsOpen(); }
  // The same for the window thread while the acquisition thread owns the file.
  bool IsStoringToFile() const { return m_bFileOpen.load(); }
  CFile64& GetDataFile() { return m_DataFile; }
  CFile64& GetCanRawFile() { return m_CanRawFile; }
  std::string GetDataFileName();
  void SetDataFileName(const std::string& name);
  std::string GetHandOverFileName();
  void SetHandOverFileName(const std::string& name);
  bool IsNumberedFiles() const { return m_bNumberedFiles; }
  // The data-file name of a number under the current template.
  std::string FileNameOfNumber(int number) const;
  std::int64_t GetBytesNeeded() const { return m_nBytesNeeded; }
  const std::string& GetHeaderText() const { return m_strHeader; }
  const std::uint8_t* GetLeadBlock() const { return m_LeadBlock; }
  std::int64_t GetFramesWritten() const { return m_nFramesWritten.load(); }
  void SetFramesWritten(std::int64_t frames) { m_nFramesWritten.store(frames); }
  // Set by the thread when it advanced the number for the file it closed last, so that
  // the stop does not advance it again.
  std::atomic<bool> m_bRingAdvanced{false};

  // ---- Requests and notices while measuring (CardDataFile.cpp) -------------------------

  // A new data file named by the link's command text. The acquisition thread carries it
  // out at its next frame: the open file is finished completely (block, header, lead
  // block), then the new one is created and counted from its first frame. True when the
  // request was taken (a measurement runs and the name is not empty); a file that cannot
  // be created ends the measurement with WM_ACQ_END and its reason.
  bool SwitchDataFile();
  // The thread closes the data file at its next frame and goes on without storing until
  // the next SwitchDataFile. False when no data file is open.
  bool RequestFileClose();
  // The name SwitchDataFile asked for (the thread takes it once).
  std::string TakeSwitchFileName();
  bool IsSwitchPending();
  // Posts msg to the form view. A text travels as a copy that the receiver takes once
  // with TakeAcqText(lParam); lParam is 0 without a text. False without a form view.
  bool PostAcqNotice(std::uint32_t msg, fw::WParam wParam, const std::string& text = {});
  std::string TakeAcqText(fw::LParam id);
  // Set by the thread when a plug-in or storage failure ended the measurement: the stop
  // then reports it (false) and the text says why. Cleared by the start.
  void SetAcqFailure(const std::string& text);
  bool HasAcqFailure();
  std::string GetAcqFailure();

  // ---- Header text services (CardSettings.cpp) ----------------------------------------

  static void WriteVersionLine(std::string& header);
  // A value as a header line holds it: control characters (a line break would split the
  // header) left out.
  static std::string HeaderValue(const std::string& text);
  // The type a channel's values are stored with in a data block ("int16", "uint32",
  // "real", ...), as the header's "typ:" names it.
  static const char* StoredSampleType(const AcqChannel& c);
  // The acquisition channel whose block region header channel k describes.
  int HeaderAcqChannel(int k) const;
  static std::string GetTextLine(const std::string& text, int n);
  static int FindTextLine(const std::string& text, const std::string& line);

  // ---- Settings (stored by Serialize) ------------------------------------------------

  std::string ZarveskFileName;
  bool ZarveskPlayVideo = false;
  std::int32_t ZarveskAutoStart = 0;   // 0 none, 1 after the measurement, 2 after each file
  std::int32_t TriggerKanalStop = -1;  // channel row of the stop trigger, -1 none
  std::int32_t TriggerKanalStart = -1;
  std::int32_t AutoRestart = 0;
  std::int32_t ExternTakt = 0;
  std::int32_t OverwriteRing = 0;
  std::int32_t AnzahlDateien = 0;
  // Number of the next data file; the thread advances it while a ring of files runs.
  std::atomic<std::int32_t> CurrentNo{0};
  std::string ClkEinheit = "sec";
  std::string Clkrate = "0.05";
  std::string ClkUnitScale = "sec";
  std::string Clk2;
  double LevelStartTrigger = 0.0;
  double LevelStopTrigger = 0.0;
  std::string MessDatei = "test";
  std::string MessPath = "c:\\";
  double Messdauer = 120.0;
  double SecVorTrigger = 0.0;
  double SecNachTrigger = 0.0;
  std::int32_t Teiler = 1;
  bool FlankStartTrigger = true;
  bool FlankStopTrigger = false;
  bool b32Bit = false;  // "32Bit": the device's counters deliver 32-bit values
  bool FreeCANTable = false;
  std::int32_t StorageMode = 1;  // 0 none, 1 data file, 2 device media, 3 both
  bool bIncludeGPS = false;      // the "GPS:" block follows

  // ---- Working fields that card classes and the thread use ---------------------------

  std::int32_t Differential = 0;  // input mode of the card classes that have one
  // Acquisition description, laid out by the card class's PrepareChannels: the data-file
  // channels (their rows, in acquisition order), one plug-in record per acquisition
  // channel, and for cards whose file channels differ from acquisition channels the map
  // from file channel to acquisition channel.
  std::int32_t m_HeaderChannels[kMaxAcqChannels] = {};
  int m_nHeaderChannels = 0;
  ChanInfo m_ChanInfo[kMaxAcqChannels] = {};
  std::int32_t m_FileToAcq[kMaxAcqChannels] = {};
  bool m_bFileToAcqMap = false;  // the header follows m_FileToAcq (else channel k is k)
  bool m_b32BitHeader = false;   // the header says "typ:int32"
  int m_nFirstDigitalChannel = kFirstDigitalChannel;
  // The card's voltage range and its code (0: -10..10, 1: 0..10, 2: -5..5, 3: 0..5).
  double m_dRangeLow = -10.0;
  double m_dRangeHigh = 10.0;
  int m_nRangeCode = 0;
  int m_nVideoClockChannel = -1;  // channel row of the video clock
  bool m_bDeviceRecording = false;
  // The ready and calibration modes of the families that have them (the DT board in its
  // LZB mode sets m_bHasReadyMode); the document's commands 32934 and 32936 switch them.
  bool m_bHasReadyMode = false;
  bool m_bReadyState = false;
  bool m_bCalibrationMode = false;
  bool m_bGreyTable = false;
  bool m_bSensorMode = false;
  bool m_bCalibrationView = false;  // read by the card's present value while calibrating
  // What the last check found ("n,n,message": the channel a click selects, the number
  // shown, the text); card classes whose check reports errors fill them.
  std::vector<std::string> m_ErrorList;
  std::vector<std::string> m_WarningList;
  bool m_bPendingEdit = false;     // set by tables that edit in two steps
  bool m_bTimeDriven = false;      // no frames: the thread counts frames from the device time,
                                   // after a 200 ms wait before the first poll
  bool m_bTimeDriven2 = false;     // the same without the wait
  double m_dLastDeviceTime = 0.0;  // thread
  std::time_t m_tStartTime = 0;
  CGpsReceiver m_Gps;
  std::string m_strComment;

  // Entry points the thread and the base call; the card class binds them in its
  // LoadDriver with BindEntry. Valid only while the plug-in is loaded.
  DRV_RUN m_pDrvRun = nullptr;
  DRV_GETDATA m_pDrvGetData = nullptr;
  DRV_STOP m_pDrvStop = nullptr;
  DRV_ANALOGOUT m_pDrvAnalogOut = nullptr;
  DRV_GETONEVALUE m_pDrvGetOneValue = nullptr;
  DRV_SETBITRATE m_pDrvSetBitrate = nullptr;
  DRV_STARTLOG m_pDrvStartLog = nullptr;
  DRV_GETLOG m_pDrvGetLog = nullptr;
  DRV_SENDCAN m_pDrvSendCan = nullptr;
  DRV_STOPLOG m_pDrvStopLog = nullptr;

  // The acquisition thread of a running measurement (the card class's start creates
  // it with the card as argument; the stop and the destructor wait for it).
  std::thread m_AcqThread;
  // Set by the thread as the very last thing it does (StartAcquisitionThread clears it).
  std::atomic<bool> m_bAcqThreadEnded{true};
  // Waits at most timeoutMs for the thread's end and joins it; false when it still runs.
  bool WaitForAcquisitionThread(int timeoutMs);

  // The table's cell cursor: channel row and column.
  int GetCurrentRow() const { return m_nCurrentRow; }
  int GetCurrentColumn() const { return m_nCurrentColumn; }

protected:
  // Loads the plug-in by its bare Windows name from the program folder. On failure the
  // system's reason is told (an information titled "Error") and the result is false.
  bool LoadPlugin(const char* windowsName);
  // Looks one entry point up by name; a missing one unloads the plug-in and gives false
  // (without a message: the first missing entry point ends the bind). Bound entry points
  // are forgotten again by UnloadDriver.
  template <typename F>
  bool BindEntry(const char* name, F& entry) {
    entry = m_Plugin.Function<F>(name);
    if (!entry) {
      UnloadDriver();
      return false;
    }
    F* slot = &entry;
    m_BoundEntries.push_back([slot] { *slot = nullptr; });
    return true;
  }
  // The card's records (the card class owns the array).
  void SetChannelRecords(CChanDef* records, int count);
  // The checks every start shares (base PrepareChannels), after the card class laid
  // out the acquisition tables.
  bool CheckBeforeStart(std::string& message, bool start);
  // The lead block and the header text up to its "endheader:" line (with the trigger
  // positions when asked), for WriteHeader and card classes that write their own.
  void StartHeader(bool triggerPositions);
  // The same without its "endheader:" line, for card classes that add lines of their own
  // in the header's first part; with utcTime a "starttimeUTC:" line follows the start time.
  void BeginHeader(bool triggerPositions, bool utcTime);
  // Lines of a channel's header block: "ampli", "offset", "ylow", "yhigh"; "mnr", "name",
  // "unit"; the "$" lines of polarity, voltage and physical range and the measuring range
  // of the row; "clk" and "frames" of the file's frames.
  static void AppendScaleLines(std::string& header, const AcqChannel& c, const CChanDef& d);
  static void AppendNameLines(std::string& header, const CChanDef& d);
  void AppendRangeLines(std::string& header, int row, const CChanDef& d);
  void AppendClockLines(std::string& header, const AcqChannel& c, std::int64_t frames) const;
  // "$Comment:" with the comment and a "$Marke" line for each time mark in it not before
  // the start ("----------", a line end, "dd.mm.yyyy hh:mm:ss", a line end, its text);
  // nothing for an empty comment. Lines of the comment that would read as one of the
  // header's keys get a blank before them.
  void AppendCommentLines(std::string& header);
  // The texts of ReadPresentValue for a raw value (a 16-bit count over the card's range)
  // of a channel; false for a row the card does not have.
  bool PresentValueTexts(int channel, int raw, std::string& volts, std::string& physical,
                         std::string& channelText, std::string& unitText);
  // Stops and frees what a failed start took (block buffer, plug-in, data file).
  void AbandonStart();
  // The last step of a start that runs the plug-in and the sound recording: the acquisition
  // thread at priority. Should it not start, the plug-in and the sound stop, undo frees what
  // the card took (AbandonStart among it), the state goes back to off, the user is told and
  // the answer is false.
  bool StartAcquisitionOrUndo(fw::ThreadPriority priority, const std::function<void()>& undo);
  // Waits for the acquisition thread after the running flag was cleared.
  void JoinAcquisitionThread();

  // ---- Table state
  std::vector<std::unique_ptr<CGridTable, GridTableDeleter>> m_Blocks;
  std::unique_ptr<CGridCellEditor, GridCellEditorDeleter> m_pEditor;
  int m_nCurrentRow = 0;  // channel
  int m_nCurrentColumn = 2;
  int m_nMarkedRow = -1;
  std::uint8_t m_Selection[kMaxChannels] = {};
  int m_nSelectionAnchor = -1;
  int m_AcqPos[kMaxChannels] = {};  // per row: position among the switched-on rows or -1
  bool m_bEditDone = false;
  fw::Wnd* m_pTableView = nullptr;
  fw::Wnd* m_pFormView = nullptr;
  fw::Hwnd m_hFormView = 0;

  // ---- Records and running state
  CChanDef* m_pChanDef = nullptr;
  int m_nChanDefCount = 0;
  std::atomic<bool> m_bRunning{false};
  double m_dSampleInterval = 0.05;
  int m_nVideoDivider = 0;
  double m_dVideoFrameInterval = 0.0;
  std::string m_strRangeLow, m_strRangeHigh;

  // ---- File state
  bool m_bNumberedFiles = false;
  std::string m_strTemplatePrefix;  // folder and the name up to the number field
  std::string m_strTemplateSuffix;  // the name after the number field, with ".kdt"
  int m_nNumberDigits = 0;
  int m_nFolderLength = 0;
  std::int64_t m_nBytesNeeded = 0;
  std::string m_strHeader;
  std::uint8_t m_LeadBlock[kLeadBlockSize] = {};
  std::atomic<std::int64_t> m_nFramesWritten{0};
  CFile64 m_DataFile;
  CFile64 m_CanRawFile;
  int m_Dividers[kMaxDistinctDividers] = {};
  int m_nDividers = 0;

  // ---- Plug-in
  fw::Library m_Plugin;
  // The plug-in stays loaded after a stop (a family that loads it once per card).
  bool m_bKeepDriver = false;
  std::vector<std::function<void()>> m_BoundEntries;

private:
  bool MatchTriggerChannel(const std::string& text, std::int32_t& trigger);
  void SetupTrigger(TriggerState& t, int row, double level, bool flank, bool start);

  void ClearAcqNotices();

  std::mutex m_nameLock;  // the file names the thread and the window thread share
  std::string m_strDataFileName;
  std::string m_strHandOverName;
  std::string m_strSwitchName;                   // asked for by SwitchDataFile
  std::map<fw::LParam, std::string> m_AcqTexts;  // texts of posted notices, by id
  fw::LParam m_nLastAcqText = 0;
  std::string m_strAcqFailure;
  bool m_bAcqFailed = false;
  std::atomic<bool> m_bFileOpen{false};  // the data file is open
  bool m_bFileFinished = false;          // the open data file has its header and lead block
  CDataFileSync m_FileSync;
  std::mutex m_markLock;  // the marks and the comment (the thread reads both)
  std::vector<std::int64_t> m_Marks;
  std::unique_ptr<fw::Dialog> m_pCommentEditor;
  std::unique_ptr<CModuleListWindow> m_pModuleWindow;
};
