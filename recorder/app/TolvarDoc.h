// CTolvarDoc: the recorder's configuration document (".tvr"). It owns the one card object
// of the card type chosen in the application, lets the card write and read the whole file
// text, lays out its two windows (the control form and the channel table, each in a
// frameless CChildFrame) and carries the entry points of the measurement commands that
// the menus, the tool bar, the display's codes, outside programs and the command line
// reach.
//
// The card is shared with the acquisition thread while it measures: it is never deleted,
// replaced or emptied then (the card factory refuses, and the commands that would are
// disabled or refused while any configuration measures).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Document.h"
#include "Geometry.h"
#include "MessageBus.h"

class CCard;
class CZarveskDocument;
struct CTextConversionOptions;
class CDlgWaitMessage;
class CWndCANViewer;
class CWndMnrPos;
class CWndNavigator;
class CErrorListWindow;
class QEventLoop;
namespace fw {
class CmdUI;
}

// View hints of the document (UpdateAllViews).
enum TolvarHint : long {
  HINT_REFRESH = 0,       // redraw
  HINT_FORM_TO_CARD = 1,  // the control form hands its values to the card
  HINT_NEW_CARD = 2,      // the views take the card anew (contents, table size)
  HINT_MODULES = 3,
  HINT_CARD_TYPE = 4,
  HINT_MODULE_TABS = 6  // the table ends a cell edit and rebuilds its module tabs
};

// Width of the control form of the last layout; the table view takes it as its smallest
// width when it fits the main window to the table.
extern int g_nControlFormWidth;
// Set by the control form while a sequence of measurements runs; sound recording and an
// automatic restart do not go together.
extern bool g_bSequentialMeasurement;
// Set when a measurement starts with card type 14; selects the deferred video start.
extern bool g_bZavaVoz4VideoMode;

class CTolvarDoc : public fw::Document {
public:
  CTolvarDoc();
  ~CTolvarDoc() override;

  // ---- the framework's document
  bool OnNewDocument() override;
  bool OnOpenDocument(const std::string& path) override;
  bool OnSaveDocument(const std::string& path) override;
  void OnCloseDocument() override;
  // Refused while any configuration measures.
  bool SaveModified() override;
  void Serialize(fw::Archive& ar) override;
  void DeleteContents() override;

  // ---- the card
  // Creates the card for the application's card type (replacing the current one); the
  // reference stays empty for type 0, unknown types and a ZAVaVoz 4 card without plug-in.
  // False (and the card kept) while it measures.
  bool CreateCard();
  // Deletes the card; false (and the card kept) while it measures.
  bool DeleteCard();
  CCard* GetCard() const { return m_pCard.get(); }
  // The card exists and its acquisition runs.
  bool IsMeasuring() const;
  // A start or the video switch waits (handling messages) for the video program: the
  // configuration counts as measuring then, so that nothing closes or replaces it and no
  // second start begins meanwhile.
  bool IsBusy() const { return m_nBusy > 0; }
  // Counts the configuration busy while it lives: also a dialog that works on the card's
  // plug-in (the voltmeter), so that no start, no close and no card change comes between.
  struct BusyScope {
    explicit BusyScope(CTolvarDoc& d) : doc(d) { ++doc.m_nBusy; }
    ~BusyScope() { --doc.m_nBusy; }
    CTolvarDoc& doc;
  };
  bool IsCANCard() const;
  bool IsMultichoiceCard() const;
  bool IsFlexRayCard() const;
  bool IsZavaVoz4Card() const;
  int GetModuleCount();
  // The CAN module finder's modules: unless cancelled, merged into the card's list, the
  // configuration marked modified and the views updated.
  void TakeFoundCANModules(bool cancelled);
  // The ZAVaVoz 4 module finder: mode 0 takes its modules, mode 1 its connection (the
  // card reconnects and scans); the table then rebuilds its module tabs.
  void TakeFoundScanModules(int mode);
  // The ZAVaVoz 4 recorder's new address (dialog 192), or message 4093 when no recorder
  // is connected; the module finder's button 1009.
  void SetModuleIPAddress();

  // Places the control form at the top left of rect and the table below it (or over the
  // whole rect when the measurement parameters are hidden).
  void ArrangeViews(const fw::Rect& rect);
  // Command 1037: the card's check-only preparation; when it fails the error list, or
  // its message when the card gave no errors.
  void CheckConfiguration();
  // The modeless "Errors and Warnings" window with the card's errors and warnings:
  // created on first use, filled and shown. CloseErrorList closes and deletes it.
  void ShowErrorList();
  void CloseErrorList();
  CErrorListWindow* GetErrorList() const { return m_pErrorList.get(); }
  // The table's 32951: the check of a start, its errors or warnings shown, then the
  // ZAVaVoz 4 card calibrates the channel.
  void CalibrateZavaVoz4Channel(int channel);
  // The voltmeter (32814 on the first channel, the table's 32919 on the clicked one): the
  // card's single-value driver is loaded for it and unloaded after it.
  bool CanOpenDvm() const;
  void OpenDvm(int channel);
  // The views hand their values to the card (hint 1); false when a field refused its text
  // (its message was shown and the focus stands in it): the start or save does not go on.
  bool TakeFormValues();
  // Said by a view during hint 1 when a field refused its text.
  void RejectFormValues() { m_bFormRejected = true; }

  // The table's delete command (32861): the selected channels after question 3092, or
  // without a selection the given one after question 3132; refused while measuring.
  void DeleteChannels(int channel);

  // Forwarders of the remote codes to the card.
  void WriteAnalogOut(int channel, double volts);
  void WriteDigitalOut(int channel, int value);
  int ReadDigitalIn(int channel);
  void SetOption(int value);
  void ShowChannel(int mode, int channel);

  // ---- the analysis program (TolvarDocAnalysis.cpp)
  // 32778: hands the card's data file to a running analysis program (after question
  // 3089, code 16) and brings it to the front, or starts it with the file.
  void OnOfflineAnalysis();
  // The automatic hand-over of a finished data file through the automation object: one
  // re-create and retry when the object's first call fails, then a message (shown once
  // until a hand-over succeeds). False when nothing was handed over.
  bool HandOverToAnalysis(const std::string& file);

  // ---- programs beside the recorder (TolvarDocPrograms.cpp)
  // 32779: starts the display when it is not there (and waits for its window) and shows
  // it; while nothing measures it gets the configuration's channels, and a display just
  // started the configuration's layout.
  void OnVisualisation();
  // 32806: brings the calculator to the front, or starts it.
  static void OnCalculator();

  // ---- data conversion (TolvarDocConvert.cpp)
  // 32872: the chosen data files into ".xls" text with the options of dialog 215.
  void OnDataConversion();
  // Converts each file in turn; the files that could not be converted, or stopped early,
  // are listed in one message at the end. True when every file converted whole.
  bool ConvertDataFiles(const std::vector<std::string>& paths,
                        const CTextConversionOptions& options);

  // ---- the CAN viewer and the navigator (TolvarDocViewers.cpp)
  // 32856: the CAN viewer of the card, made on first use (it then has the focus).
  void OnCANViewer();
  // Stops the viewer's replay, log and recording and deletes it; before the card goes.
  void CloseCANViewer();
  // The viewer with this window handle closed itself (WM_USER+14): it is deleted.
  void OnCANViewerClosed(fw::Hwnd viewer);
  CWndCANViewer* GetCANViewer() const { return m_pCANViewer.get(); }
  // The viewer is offered for the card (CAN cards; cards whose CAN mode is on).
  bool HasCANViewer() const;
  // 32905: the navigator and "MNR Pos", made on first use, shown.
  void OnNavigator();
  CWndNavigator* GetNavigator() const { return m_pNavigator.get(); }
  CWndMnrPos* GetMnrPos() const { return m_pMnrPos.get(); }

  // ---- measurement commands
  // 32782: the start with storing.
  void OnStartMeasurement();
  // What every start does: checks and publication, the card's start, codes 1 and 23 and
  // the link's running flag. True when the card runs afterwards.
  bool StartMeasurement();
  // 32835: storage mode 0, then the start; a waiting remote code 18 gets its new file.
  void OnStartWithoutStoring();
  // 32781: clears the card's running flag; the acquisition thread ends the measurement.
  void OnStopMeasurement();
  // WM_ACQ_END of the acquisition thread (through the control form).
  void OnMeasurementEnd();
  // Remote code 18: a new data file; while idle, waits (handling messages) for a start
  // without storing. False when the wait ended because the program is asked to quit (the
  // quit request is passed on) or when no card exists.
  bool WaitForStartAndSwitchFile();
  bool IsWaitingForStart() const { return m_pWait && m_pWait->waiting; }
  // Remote code 19: the data file is closed, storing pauses.
  void RequestFileClose();
  // 32934: enters or leaves the ready state (families with the ready mode).
  void OnReady();
  // 32936: switches the calibration mode (the same families).
  void OnCalibrationMode();
  // 32870: switches video recording with the video recorder program on or off.
  void OnVideoRecorder();
  // The wait notice of the camera start; shown while the video program is waited for.
  void ShowCameraWaitWindow(bool show);
  bool IsCameraWaitShown() const { return m_bCameraWait; }
  // A start of 32782 would be taken now: a card, ready (when the card has the ready mode),
  // nothing measures and nothing else keeps the start commands off.
  bool IsMeasurementReady() const;
  // The Hardware menu: the card type of a menu entry.
  void OnSelectCardType(int cardType);
  static int CardTypeOfCommand(int command);
  // The Hardware menu's card-type commands.
  static std::vector<int> CardTypeCommands();

  // ---- members of the configuration (profile "Einstellungen", shared by all documents)
  std::string m_strZarveskPath = "c:\\Zarvesk\\";
  std::string m_strSkorvaPath = "c:\\Skorva\\";
  bool m_bFourPointInput = false;
  int m_nDataLossTimeout = 20;  // seconds without samples before the watchdog stops
  bool m_bModuleTabs = true;
  bool m_bFitWindow = true;
  bool m_bSaveAfterRingFile = false;

  // The video hand-shake: message 2024 to the window titled "Lorcam" with the link's
  // command text written before. True with the answer when it came in time.
  static constexpr std::uint32_t kVideoMessage = 2024;
  static bool SendVideoCode(fw::WParam code, fw::LParam lParam, int timeoutMs,
                            fw::LResult* answer = nullptr);
  // The start text of the hand-shake for the card's current data file.
  static std::string VideoStartText(CCard& card);
  // The sample interval as the bits of a 32-bit float (lParam of codes 0 and 5).
  static fw::LParam IntervalBits(double seconds);

private:
  // "Please select a measurement card ..." with where the sample configuration lies.
  static void ShowSelectCardMessage();
  void OnUpdateStart(fw::CmdUI* ui);
  void OnUpdateStartPlain(fw::CmdUI* ui);
  void OnUpdateStartWithoutStoring(fw::CmdUI* ui);
  void OnUpdateStop(fw::CmdUI* ui);
  void OnUpdateCardType(fw::CmdUI* ui);
  bool StartAllowed() const;
  void OpenTableFrame();
  void ShowStartFailure(const std::string& message);
  void OnUpdateReady(fw::CmdUI* ui);
  void OnUpdateVideoRecorder(fw::CmdUI* ui);
  // The option commands: 32932 (data-loss time-out), 32873 (the analysis program's
  // autostart), 32942 (comment editor), 32904 (module list), 32814 (voltmeter).
  void MapOptionCommands();
  // The module commands of the CAN cards (TolvarDocCan.cpp): 32840/32844 scan, 32850/32916
  // program, 32866 the free CAN table.
  void MapCanCommands();
  void MapViewerCommands();
  void MapConversionCommands();
  void MapAnalysisCommands();
  // 32862 select all, 32796 four-point input, 32956 Dravlon.
  void MapToolCommands();
  // 32779 visualisation, 32806 calculator.
  void MapProgramCommands();
  void OnScanHardware();
  void OnProgramModules();
  // Commands 32883 and 32918 (and the program button) of a ZAVaVoz 4 card: the channels are
  // checked and prepared (the errors shown on failure), then the modules programmed.
  void ProgramZavaVoz4Modules(bool calibrate);
  // Command 32920: the check like a start, then auto zero of the marked "SGU9" channels;
  // channels that could not be zeroed are listed.
  void AutoZeroZavaVoz4();
  // The ZAVaVoz 4 card's preparation of a start (start true: auto zero, calibration) or of
  // a programming, after the form's values; its errors or message shown on failure, its
  // warnings with start. False when it failed.
  bool PrepareZavaVoz4(bool start);
  // The ZAVaVoz 4 card's: 32949 (module tabs) and the module finder's commands.
  void MapZavaVoz4Commands();
  // The MGC card's 32811 (TolvarDocMgc.cpp): the amplifiers' configuration read.
  void MapMgcCommands();
  void OnReadMgcConfiguration();
  void OnDataLossTimeout();
  void OnZarveskAutostart();
  // Steps of the start: the video start before the card starts (false ends the start)
  // and the deferred one after the first samples.
  bool StartVideoBeforeCard(bool* deferred);
  void StartVideoDeferred();
  // Code 0 or 5 of the start: the start text (refused when it does not fit the command
  // text), the send, the frame rate to the card. False when the video start failed.
  bool SendVideoStart(fw::WParam code);
  // What a start stopped half-way leaves behind: the device's own recording.
  void UndoDeviceRecording();
  // What the destructor of the system does, once: code 23 with 0 and the profile values.
  void Release();

  // The wait of remote code 18. It outlives the document when the configuration is
  // closed while the wait's loop runs, so the waiting handler never touches a deleted one.
  struct WaitState {
    QEventLoop* loop = nullptr;
    bool waiting = false;  // cleared by the start without storing
    bool result = false;
    bool alive = true;  // cleared when the document goes
    // The new file's name as code 18 brought it: the start in between broadcasts code 6
    // with a text of its own through the same command text.
    std::string fileName;
  };

  bool m_bCameraWait = false;
  std::unique_ptr<CDlgWaitMessage> m_pCameraWait;
  int m_nBusy = 0;
  bool m_bFormRejected = false;
  std::unique_ptr<CCard> m_pCard;
  std::unique_ptr<CErrorListWindow> m_pErrorList;
  std::unique_ptr<CWndCANViewer> m_pCANViewer;
  std::unique_ptr<CWndNavigator> m_pNavigator;
  std::unique_ptr<CWndMnrPos> m_pMnrPos;
  std::shared_ptr<WaitState> m_pWait;
  // The analysis program's object: made at the first hand-over, kept while the document lives.
  std::unique_ptr<CZarveskDocument> m_pZarvesk;
  bool m_bAnalysisFailureTold = false;
  bool m_bReleased = false;
};
