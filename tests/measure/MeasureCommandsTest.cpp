// The measurement commands of the configuration document, run as the menus and the tool
// bar run them (WM_COMMAND through the main frame, under the commands' enabling rules), on
// the recorder in the test's process with the test card and its real acquisition thread.
// The display stand-in (Dravlon's window logs every broadcast) hears the codes.
#include <sys/stat.h>

#include "AcqTables.h"
#include "AppTest.h"
#include "Card.h"
#include "CardFactory.h"
#include "ZavaVoz4Services.h"
#include "CommandIds.h"
#include "KXDLL.h"
#include "MainFrame.h"
#include "NotifyCode.h"
#include "RecorderGlobals.h"
#include "ResourceData.h"
#include "Resources.h"
#include "SimStandIn.h"
#include "SoundInput.h"
#include "TestWorld.h"
#include "TolvarApp.h"
#include "TolvarDoc.h"
#include "TolvarIds.h"

namespace apptest {
namespace {

using qztest::WaitUntil;

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

class Commands : public Recorder {
protected:
  void SetUp() override {
    Recorder::SetUp();
    std::string reason;
    ASSERT_TRUE(display.Start({}, &reason)) << reason;
    ASSERT_NE(display.WaitForWindow(), 0u);
    ASSERT_TRUE(qztest::ConfigureTestPlugin(true));
  }
  void TearDown() override {
    for (CTolvarDoc* doc : app ? app->GetDocuments() : std::vector<CTolvarDoc*>{})
      if (doc->IsMeasuring()) doc->OnStopMeasurement();
    WaitUntil([&] { return !app || !app->IsAnyMeasuring(); }, 10000);
    CMainFrame::SetRestartDelayAsker({});
    Recorder::TearDown();
    display.Stop();
  }

  void Command(int id) {
    Frame()->SendCommand(id);
    Pump();
  }
  // The measurement ended and its end was handled (the card stopped, the link idle).
  bool WaitForEnd(int timeoutMs = 15000) {
    return WaitUntil(
        [&] {
          return Card() && !Card()->IsRunning() && !Card()->IsDataFileOpen() && !KX_IsRunning();
        },
        timeoutMs);
  }
  // The codes the display heard since the mark.
  std::vector<int> HeardCodes(std::size_t from = 0) {
    Pump();
    std::vector<int> codes;
    const auto entries = display.Entries("broadcast");
    for (std::size_t i = from; i < entries.size(); ++i)
      codes.push_back(static_cast<int>(entries[i].Int("code")));
    return codes;
  }
  std::size_t Mark() { return display.Entries("broadcast").size(); }
  bool DisplayHeard(int code, long long lParam, std::size_t from) {
    return WaitUntil([&] {
      const auto entries = display.Entries("broadcast");
      for (std::size_t i = from; i < entries.size(); ++i)
        if (entries[i].Int("code") == code && entries[i].Int("lParam") == lParam) return true;
      return false;
    });
  }

  qztest::StandIn display{"Dravlon"};
};

TEST_F(Commands, MenuStartAndStopWriteACompleteFileWithTheCodesInOrder) {
  const std::string config = MakeConfiguration("run", 600.0);
  ASSERT_TRUE(StartApp({config}));
  const std::size_t mark = Mark();
  Command(ID_START_MEASUREMENT);
  ASSERT_TRUE(WaitForRunning(true)) << dialogs.LastText();
  EXPECT_TRUE(KX_IsRunning());
  ASSERT_TRUE(WaitUntil([] { return g_Acq.nFramesInFile.load() >= 10; }));
  // A second start while measuring is dropped by the enabling rule.
  Command(ID_START_MEASUREMENT);
  Command(ID_STOP_MEASUREMENT);
  ASSERT_TRUE(WaitForEnd());
  qztest::DataFileSummary file;
  std::string why;
  ASSERT_TRUE(qztest::ReadCompleteDataFile(dir + "/run.kdt", &file, &why)) << why;
  EXPECT_EQ(file.channels, 2);
  EXPECT_GE(file.frames, 10);
  EXPECT_TRUE(WaitUntil([&] {
    std::vector<int> codes = HeardCodes(mark);
    return std::count(codes.begin(), codes.end(), NOTIFY_STOPPED) >= 2;
  })) << "the stop command and the end of the measurement both say 2";
  EXPECT_TRUE(qztest::MeasurementCodesInOrder(HeardCodes(mark), true, &why)) << why;
  const std::vector<int> codes = HeardCodes(mark);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), NOTIFY_STARTED), 1) << "one start";
}

TEST_F(Commands, StartWithoutStoringWritesNoFileAndStaysWithoutStoring) {
  const std::string config = MakeConfiguration("plain", 600.0);
  ASSERT_TRUE(StartApp({config}));
  const std::size_t mark = Mark();
  Command(ID_START_WITHOUT_STORING);
  ASSERT_TRUE(WaitForRunning(true)) << dialogs.LastText();
  ASSERT_TRUE(
      WaitUntil([] { return g_nSamplesReceived.load() > 0 || g_Acq.nFramesInFile.load() > 0; }));
  Command(ID_STOP_MEASUREMENT);
  ASSERT_TRUE(WaitForEnd());
  EXPECT_FALSE(Exists(dir + "/plain.kdt"));
  std::string why;
  EXPECT_TRUE(WaitUntil([&] {
    return qztest::MeasurementCodesInOrder(HeardCodes(mark), false, &why);
  })) << why;
  // The storage mode stays 0 and is saved so.
  EXPECT_EQ(Card()->StorageMode, 0);
  ASSERT_TRUE(ActiveDoc()->DoSave(config, true));
  EXPECT_NE(qztest::ReadFile(config).find("StorageMode:0\r\n"), std::string::npos);
}

TEST_F(Commands, ASecondConfigurationNeitherStartsNorClosesWhileTheFirstMeasures) {
  const std::string first = MakeConfiguration("first", 600.0);
  const std::string second = MakeConfiguration("second", 600.0);
  ASSERT_TRUE(StartApp({first}));
  app->SetOpenMode(CTolvarApp::kOpenSecond);
  ASSERT_NE(app->OpenDocumentFile(second), nullptr);
  std::vector<CTolvarDoc*> docs = app->GetDocuments();
  ASSERT_EQ(docs.size(), 2u);
  CTolvarDoc* a = docs[0]->GetPathName() == first ? docs[0] : docs[1];
  CTolvarDoc* b = a == docs[0] ? docs[1] : docs[0];
  ASSERT_TRUE(a->StartMeasurement()) << dialogs.LastText();
  ASSERT_TRUE(a->IsMeasuring());
  // The other configuration: no start by any path, no close.
  EXPECT_FALSE(b->IsMeasurementReady());
  EXPECT_FALSE(b->StartMeasurement());
  b->OnStartWithoutStoring();
  EXPECT_FALSE(b->IsMeasuring());
  dialogs.Clear();
  EXPECT_FALSE(b->SaveModified());
  EXPECT_EQ(dialogs.LastText(), fw::LoadString(IDS_MEASUREMENT_RUNNING));
  EXPECT_EQ(app->GetDocuments().size(), 2u);
  EXPECT_TRUE(a->IsMeasuring());
  a->OnStopMeasurement();
  ASSERT_TRUE(WaitUntil(
      [&] { return !a->GetCard()->IsRunning() && !a->GetCard()->IsDataFileOpen(); }, 15000));
  EXPECT_TRUE(Exists(dir + "/first.kdt"));
  EXPECT_FALSE(Exists(dir + "/second.kdt"));
  EXPECT_TRUE(b->SaveModified()) << "idle again: closing is allowed";
}

TEST_F(Commands, ReadyAndCalibrationModesOfTheFamiliesThatHaveThem) {
  const std::string config = MakeConfiguration("ready", 0.5);
  ASSERT_TRUE(StartApp({config}));
  CCard* card = Card();
  // Cards without the ready mode start at once and have no ready command.
  EXPECT_TRUE(ActiveDoc()->IsMeasurementReady());
  Command(ID_READY);
  EXPECT_FALSE(card->m_bReadyState);

  card->m_bHasReadyMode = true;
  EXPECT_FALSE(ActiveDoc()->IsMeasurementReady()) << "not ready yet";
  Command(ID_START_MEASUREMENT);
  EXPECT_FALSE(card->IsRunning());
  std::size_t mark = Mark();
  Command(ID_READY);
  EXPECT_TRUE(card->m_bReadyState);
  EXPECT_TRUE(DisplayHeard(NOTIFY_READY, 1, mark));
  EXPECT_TRUE(ActiveDoc()->IsMeasurementReady());

  // The calibration question: Cancel starts nothing and broadcasts nothing.
  Command(ID_CALIBRATION_MODE);
  EXPECT_TRUE(card->m_bCalibrationMode);
  mark = Mark();
  dialogs.Clear();
  dialogs.AnswerNext(fw::IDCANCEL);
  Command(ID_START_MEASUREMENT);
  EXPECT_EQ(dialogs.LastText(), "Hinweis: Kalibriermessung");
  EXPECT_FALSE(card->IsRunning());
  qztest::ProcessEvents(100);
  EXPECT_TRUE(HeardCodes(mark).empty());
  // OK starts; the end of the measurement leaves the ready state.
  dialogs.AnswerNext(fw::IDOK);
  Command(ID_START_MEASUREMENT);
  ASSERT_TRUE(WaitUntil([&] { return card->IsRunning() || Exists(dir + "/ready.kdt"); }))
      << dialogs.LastText();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_FALSE(card->m_bReadyState);
  EXPECT_FALSE(ActiveDoc()->IsMeasurementReady());
  // Switching the calibration mode off says so.
  dialogs.Clear();
  Command(ID_CALIBRATION_MODE);
  EXPECT_FALSE(card->m_bCalibrationMode);
  EXPECT_EQ(dialogs.LastText(), "Kalibriermodus ausgeschaltet");
  // A second ready command leaves the ready state again, with 23 and 0.
  Command(ID_READY);
  mark = Mark();
  Command(ID_READY);
  EXPECT_FALSE(card->m_bReadyState);
  EXPECT_TRUE(DisplayHeard(NOTIFY_READY, 0, mark));
}

TEST_F(Commands, TimedRestartStartsAtOnceAndAgainAfterTheDelayUntilSwitchedOff) {
  // A scratch name ('x' first): each start replaces the file without a question.
  const std::string config = MakeConfiguration("xrestart", 0.3);
  ASSERT_TRUE(StartApp({config}));
  CMainFrame::SetRestartDelayAsker([](int* seconds) {
    *seconds = 1;
    return true;
  });
  const std::size_t mark = Mark();
  // Not armed: the settings command does nothing.
  Command(ID_TIMED_RESTART_SETTINGS);
  EXPECT_EQ(Frame()->m_nTimedRestartState, 0);
  qztest::ProcessEvents(200);
  EXPECT_FALSE(Card()->IsRunning());
  Command(ID_TIMED_RESTART);
  EXPECT_EQ(Frame()->m_nTimedRestartState, 1);
  Command(ID_TIMED_RESTART_SETTINGS);
  EXPECT_EQ(Frame()->m_nTimedRestartState, 2);
  auto starts = [&] {
    const std::vector<int> codes = HeardCodes(mark);
    return std::count(codes.begin(), codes.end(), NOTIFY_STARTED);
  };
  EXPECT_TRUE(WaitUntil([&] { return starts() >= 2; }, 15000))
      << "the start at once and one after the delay";
  Command(ID_TIMED_RESTART);
  EXPECT_EQ(Frame()->m_nTimedRestartState, 0);
  ASSERT_TRUE(WaitForEnd());
  const auto counted = starts();
  qztest::ProcessEvents(1500);
  EXPECT_EQ(starts(), counted) << "no start after the switch-off";
}

TEST_F(Commands, TheSoundSwitchNeedsADeviceAndAnIdleConfiguration) {
  const std::string config = MakeConfiguration("sound", 600.0);
  ASSERT_TRUE(StartApp({config}));
  const int device = g_nSoundDevice;
  g_bSoundRecorder = false;
  g_nSoundDevice = -1;
  dialogs.Clear();
  Command(ID_SOUND_RECORDER);
  EXPECT_EQ(dialogs.LastText(), fw::LoadString(IDS_NO_SOUND_DEVICE));
  EXPECT_FALSE(g_bSoundRecorder);
  g_nSoundDevice = 0;
  // Sequential files with an automatic restart do not go with sound.
  g_bSequentialMeasurement = true;
  Card()->AutoRestart = 1;
  Command(ID_SOUND_RECORDER);
  EXPECT_EQ(dialogs.LastText(), fw::LoadString(IDS_SOUND_SEQUENTIAL));
  EXPECT_FALSE(g_bSoundRecorder);
  g_bSequentialMeasurement = false;
  Command(ID_SOUND_RECORDER);
  EXPECT_TRUE(g_bSoundRecorder);
  Command(ID_SOUND_RECORDER);
  EXPECT_FALSE(g_bSoundRecorder);
  // While measuring the switch is disabled.
  Command(ID_START_WITHOUT_STORING);
  ASSERT_TRUE(WaitForRunning(true));
  Command(ID_SOUND_RECORDER);
  EXPECT_FALSE(g_bSoundRecorder);
  g_nSoundDevice = device;
}

// A card that records on its own media as the ZAVaVoz 4 device does.
class CMediaTestCard : public qztest::CAppTestCard, public CZavaVoz4Services {
public:
  bool IsBusOnly() const override { return false; }
  int GetScannedModuleCount() const override { return 1; }
  std::int64_t GetRecState() override { return medium; }
  bool StartLMFMeasurement() override {
    ++starts;
    return true;
  }
  void StopLMFMeasurement() override { ++stops; }
  void SetDeviceRecordingRunning(bool running) override { m_bRunning = running; }
  bool RecordsOnDevice() override { return StorageMode == 2; }
  int medium = 1;
  int starts = 0;
  int stops = 0;
};

TEST_F(Commands, RecordingOnTheDevicesMediaStartsAndStopsAndIsUndoneWhenTheStartFails) {
  constexpr int kMediaCardType = 9;
  if (!CCardFactory::IsRegistered(kMediaCardType))
    CCardFactory::Register(kMediaCardType, [] { return std::make_unique<CMediaTestCard>(); });
  const std::string config = MakeConfiguration("media", 600.0);
  ASSERT_TRUE(StartApp({config}));
  app->m_nCardType = kMediaCardType;
  ASSERT_TRUE(ActiveDoc()->CreateCard());
  ActiveDoc()->UpdateAllViews(nullptr, HINT_NEW_CARD);
  auto* card = dynamic_cast<CMediaTestCard*>(Card());
  ASSERT_NE(card, nullptr);
  card->MessPath = dir + "/";
  card->MessDatei = "media";
  card->Messdauer = 600.0;
  // The test sets the card's fields itself; the control form shows them before each
  // start, which reads the form.
  auto start = [&] {
    ActiveDoc()->UpdateAllViews(nullptr, HINT_NEW_CARD);
    return ActiveDoc()->StartMeasurement();
  };

  // Storage mode 2: the device alone, no thread, no broadcast.
  card->StorageMode = 2;
  std::size_t mark = Mark();
  EXPECT_TRUE(start());
  EXPECT_EQ(card->starts, 1);
  EXPECT_TRUE(card->IsRunning());
  ActiveDoc()->OnStopMeasurement();
  EXPECT_EQ(card->stops, 1);
  EXPECT_FALSE(card->IsRunning());
  qztest::ProcessEvents(200);
  const std::vector<int> codes = HeardCodes(mark);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), NOTIFY_STARTED), 0);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), NOTIFY_STOPPED), 0);

  // Storage mode 3 without a medium: nothing starts.
  card->StorageMode = 3;
  card->medium = 0;
  dialogs.Clear();
  EXPECT_FALSE(start());
  EXPECT_EQ(dialogs.LastText(), fw::LoadString(IDS_NO_LMF_MEDIA));
  EXPECT_EQ(card->starts, 1);

  // Storage mode 3 with a medium and a data folder that is not there: the device's
  // recording, started first, is stopped again.
  card->medium = 1;
  card->MessPath = dir + "/missing/";
  EXPECT_FALSE(start());
  EXPECT_EQ(card->starts, 2);
  EXPECT_EQ(card->stops, 2);
  EXPECT_FALSE(card->IsRunning());

  // With the folder there: both record, and the stop ends both.
  card->MessPath = dir + "/";
  ASSERT_TRUE(start()) << dialogs.LastText();
  EXPECT_EQ(card->starts, 3);
  ActiveDoc()->OnStopMeasurement();
  EXPECT_EQ(card->stops, 3);
  ASSERT_TRUE(WaitForEnd());
  app->m_nCardType = CardType::Demo;
}

}  // namespace
}  // namespace apptest
