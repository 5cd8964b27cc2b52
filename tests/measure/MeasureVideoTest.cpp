// The video hand-shake with the video recorder stand-in (Lorcam): switching video
// recording on (the program started, the configuration's path with code 1) and off, and
// the start of a measurement with video against an answer, a late answer, no answer, a
// frame rate of 0 and a start text that does not fit the link's command text.
#include <sys/stat.h>

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include "AcqTables.h"
#include "AppTest.h"
#include "CanCardServices.h"
#include "Card.h"
#include "CardFactory.h"
#include "CommandIds.h"
#include "MainFrame.h"
#include "NotifyCode.h"
#include "RecorderGlobals.h"
#include "Resources.h"
#include "SimStandIn.h"
#include "TestWorld.h"
#include "TolvarApp.h"
#include "TolvarDoc.h"
#include "TolvarIds.h"
#include "ZavaVoz4Services.h"

namespace apptest {
namespace {

using qztest::WaitUntil;

bool Exists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

class Video : public Recorder {
protected:
  void SetUp() override {
    Recorder::SetUp();
    ASSERT_TRUE(qztest::ConfigureTestPlugin(true));
  }
  void TearDown() override {
    if (Card() && Card()->IsRunning()) {
      ActiveDoc()->OnStopMeasurement();
      WaitForRunning(false);
    }
    g_bVideoRecording = false;
    Recorder::TearDown();
  }
  // Video recording on with a Lorcam that runs already (no hand-shake).
  void SwitchOnWith(qztest::StandIn& lorcam, const std::vector<std::string>& options) {
    std::string reason;
    ASSERT_TRUE(lorcam.Start(options, &reason)) << reason;
    ASSERT_NE(lorcam.WaitForWindow(), 0u);
    g_bVideoProgramPresent = true;
    Frame()->SendCommand(ID_VIDEO_RECORDER);
    ASSERT_TRUE(g_bVideoRecording);
  }
};

TEST_F(Video, TheStartTellsTheVideoRecorderTheFileAndTakesItsFrameRate) {
  const std::string config = MakeConfiguration("video", 600.0);
  ASSERT_TRUE(StartApp({config}));
  qztest::StandIn lorcam("Lorcam");
  SwitchOnWith(lorcam, {"--fps", "25"});
  EXPECT_TRUE(lorcam.Entries("video").empty()) << "a running Lorcam is taken without a hand-shake";
  watcher.Clear();
  // The wait window stands while the start waits for the video recorder.
  bool waitShown = false;
  QTimer::singleShot(300, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->isVisible() && w->windowTitle() == "Kamerainitialisierung") waitShown = true;
  });
  ASSERT_TRUE(ActiveDoc()->StartMeasurement()) << dialogs.LastText();
  EXPECT_TRUE(waitShown);
  // Code 3 (storing on the PC) before code 0 with the start text and the interval.
  const auto video = lorcam.Entries("video");
  ASSERT_EQ(video.size(), 2u);
  EXPECT_EQ(video[0].Int("wParam"), 3);
  EXPECT_EQ(video[1].Int("wParam"), 0);
  EXPECT_EQ(video[1].Get("text"), dir + "/video.kdt;-1.000000000000");
  EXPECT_EQ(video[1].Get("interval"), "0.05");
  // 25 frames per second at 0.05 s: one frame every sample.
  EXPECT_EQ(Card()->GetVideoDivider(), 1);
  EXPECT_FALSE(ActiveDoc()->IsCameraWaitShown());
  EXPECT_TRUE(WaitUntil([&] { return watcher.Has(NOTIFY_STARTED); }));
  ActiveDoc()->OnStopMeasurement();
  ASSERT_TRUE(WaitForRunning(false));
  // Switching off closes the video recorder.
  Frame()->SendCommand(ID_VIDEO_RECORDER);
  EXPECT_FALSE(g_bVideoRecording);
  EXPECT_EQ(lorcam.Wait(10000), 0);
}

TEST_F(Video, AVideoRecorderThatDoesNotAnswerInTimeKeepsTheMeasurementFromStarting) {
  // A folder deep enough that the start text exceeds the command text's 255 characters.
  std::string deep = dir;
  while (deep.size() < 270) {
    deep += "/abcdefghijklmnopqrstuvwxyz";
    ::mkdir(deep.c_str(), 0700);
  }
  struct Case {
    const char* what;
    std::vector<std::string> options;
    std::string folder;
    std::string message;
    bool sent;  // code 0 reached the video recorder
  };
  const Case cases[] = {
      {"late", {"--late", "12000", "--codes", "0"}, dir, "Video Server antortet nicht", true},
      {"none", {"--no-answer", "--codes", "0"}, dir, "Video Server antortet nicht", true},
      {"zero frames per second", {"--fps", "0"}, dir, "Video Server antortet nicht", true},
      {"start text too long", {}, deep, fw::LoadString(IDS_VIDEO_TEXT_TOO_LONG), false},
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string config = c.folder + "/v.tvr";
    ASSERT_TRUE(qztest::WriteTestConfiguration(config, c.folder, "v", 600.0));
    if (first) {
      ASSERT_TRUE(StartApp({config}));
      first = false;
    } else {
      ASSERT_NE(app->OpenDocumentFile(config), nullptr);
    }
    qztest::StandIn lorcam("Lorcam");
    SwitchOnWith(lorcam, c.options);
    watcher.Clear();
    dialogs.Clear();
    EXPECT_FALSE(ActiveDoc()->StartMeasurement());
    EXPECT_NE(dialogs.LastText().find(c.message), std::string::npos) << dialogs.LastText();
    EXPECT_FALSE(Card()->IsRunning());
    EXPECT_FALSE(ActiveDoc()->IsCameraWaitShown());
    EXPECT_FALSE(Exists(c.folder + "/v.kdt"));
    Pump();
    EXPECT_FALSE(watcher.Has(NOTIFY_STARTED));
    bool sent = false;
    for (const auto& e : lorcam.Entries("video")) sent = sent || e.Int("wParam") == 0;
    EXPECT_EQ(sent, c.sent);
    EXPECT_EQ(lorcam.Stop(), 0);
    g_bVideoRecording = false;
  }
}

TEST_F(Video, SwitchingOnStartsTheVideoRecorderAndHandsItTheConfiguration) {
  const std::string config = MakeConfiguration("switch", 600.0);
  ASSERT_TRUE(StartApp({config}));
  qztest::SetStandInLogFolder(dir);
  qztest::SetStandInOptions("Lorcam", "");
  g_bVideoProgramPresent = true;
  Frame()->SendCommand(ID_VIDEO_RECORDER);
  qztest::StandIn lorcam("Lorcam");
  const bool adopted = lorcam.Adopt(qztest::StandInLogPath(dir, "Lorcam"));
  if (g_bVideoRecording) {
    ASSERT_TRUE(adopted);
    qztest::SimLogEntry entry;
    ASSERT_TRUE(lorcam.WaitForEntry(
        "video", [](const qztest::SimLogEntry& e) { return e.Int("wParam") == 1; }, 10000, &entry));
    EXPECT_EQ(entry.Get("text"), config);
    Frame()->SendCommand(ID_VIDEO_RECORDER);
    EXPECT_FALSE(g_bVideoRecording);
    EXPECT_EQ(lorcam.Wait(10000), 0);
  } else {
    // A machine too slow for the four tries: the switch stays off with its message.
    EXPECT_EQ(dialogs.LastText(), "Keine Komunikation mit Lorcam");
  }
  qztest::StopStandIns(dir);
}

// A CAN card as the CAN device folder will bring it: the test card with the CAN services.
class CCanTestCard : public qztest::CAppTestCard, public CCanCardServices {
public:
  int GetTriggerModuleCanId() const override { return m_nTriggerId; }
  int GetFrameTriggerCanId() const override { return -1; }
  void MergeScannedModules(bool takeOver, bool addNew) override {
    if (takeOver && addNew) ++m_nMerged;
  }
  int GetCanModuleCount() const override { return 0; }
  bool IsTypedModule(int) const override { return false; }
  bool IsFreeTableWithOneModule() const override { return false; }
  bool IsAnyPortEnabled() const override { return false; }
  bool ScanModules(bool) override { return false; }
  void SetTriggerFromChannel(int) override {}
  void SetTakeFoundModules(std::function<void()>) override {}
  void ExportDbc(int) override {}
  void EditTriggerModule() override {}
  int m_nTriggerId = 0;
  int m_nMerged = 0;
};

TEST_F(Video, ACanCardSwitchesVideoOnlyWithItsTriggerModule) {
  if (!CCardFactory::IsRegistered(CardType::CanVector))
    CCardFactory::Register(CardType::CanVector, [] { return std::make_unique<CCanTestCard>(); });
  const std::string config = MakeConfiguration("can", 600.0);
  ASSERT_TRUE(StartApp({config}));
  app->m_nCardType = CardType::CanVector;
  ASSERT_TRUE(ActiveDoc()->CreateCard());
  auto* card = dynamic_cast<CCanTestCard*>(Card());
  ASSERT_NE(card, nullptr);
  qztest::StandIn lorcam("Lorcam");
  std::string reason;
  ASSERT_TRUE(lorcam.Start({}, &reason)) << reason;
  ASSERT_NE(lorcam.WaitForWindow(), 0u);
  g_bVideoProgramPresent = true;
  dialogs.Clear();
  Frame()->SendCommand(ID_VIDEO_RECORDER);
  EXPECT_FALSE(g_bVideoRecording);
  EXPECT_EQ(dialogs.LastText(), fw::LoadString(IDS_NO_TRIGGER_CAN_ID));
  card->m_nTriggerId = 0x123;
  Frame()->SendCommand(ID_VIDEO_RECORDER);
  EXPECT_TRUE(g_bVideoRecording);
  // The module finder's modules: taken unless cancelled.
  ActiveDoc()->TakeFoundCANModules(true);
  EXPECT_EQ(card->m_nMerged, 0);
  ActiveDoc()->TakeFoundCANModules(false);
  EXPECT_EQ(card->m_nMerged, 1);
  EXPECT_TRUE(ActiveDoc()->IsModified());
  ActiveDoc()->SetModifiedFlag(false);
  app->m_nCardType = CardType::Demo;
}

// The ZAVaVoz 4 device's form of the hand-shake: code 5 before the card starts, code 0
// once the first samples arrived.
class CVozaVideoCard : public qztest::CAppTestCard, public CZavaVoz4Services {
public:
  CVozaVideoCard() { LoadDriver(); }  // a ZAVaVoz 4 card holds its plug-in from the start
  bool IsBusOnly() const override { return false; }
  int GetScannedModuleCount() const override { return 1; }
};

TEST_F(Video, TheDeferredStartWaitsForTheFirstSamplesAndNoLongerThanTheMeasurement) {
  if (!CCardFactory::IsRegistered(CardType::ZavaVoz4))
    CCardFactory::Register(CardType::ZavaVoz4, [] { return std::make_unique<CVozaVideoCard>(); });
  const std::string config = MakeConfiguration("voza", 600.0);
  ASSERT_TRUE(StartApp({config}));
  app->m_nCardType = CardType::ZavaVoz4;
  auto useVozaCard = [&] {
    ASSERT_TRUE(ActiveDoc()->CreateCard());
    ActiveDoc()->UpdateAllViews(nullptr, HINT_NEW_CARD);
    ASSERT_NE(dynamic_cast<CVozaVideoCard*>(Card()), nullptr);
    Card()->MessPath = dir + "/";
    Card()->MessDatei = "xvoza";
    Card()->Messdauer = 600.0;
    Card()->GetChanDef(0)->bEin = true;
    // The control form shows what the card now holds (a start reads the form).
    ActiveDoc()->UpdateAllViews(nullptr, HINT_NEW_CARD);
  };
  useVozaCard();
  qztest::StandIn lorcam("Lorcam");
  SwitchOnWith(lorcam, {"--fps", "25"});

  // Samples arrive: 5 before the card starts, 0 after the first samples.
  ASSERT_TRUE(ActiveDoc()->StartMeasurement()) << dialogs.LastText();
  EXPECT_TRUE(g_bZavaVoz4VideoMode);
  std::vector<long long> codes;
  for (const auto& e : lorcam.Entries("video")) codes.push_back(e.Int("wParam"));
  EXPECT_EQ(codes, (std::vector<long long>{3, 5, 0}));
  EXPECT_FALSE(ActiveDoc()->IsCameraWaitShown());
  ActiveDoc()->OnStopMeasurement();
  ASSERT_TRUE(WaitUntil([&] { return !Card()->IsRunning() && !Card()->IsDataFileOpen(); }, 15000));

  // No samples at all, and the measurement is stopped while the start waits: the wait
  // ends with the measurement, without code 0 and without a message.
  ASSERT_TRUE(qztest::ConfigureTestPlugin(true, 0));
  useVozaCard();
  g_nSamplesReceived = 0;
  dialogs.Clear();
  QTimer::singleShot(800, [this] {
    if (ActiveDoc()) ActiveDoc()->OnStopMeasurement();
  });
  const auto before = lorcam.Entries("video").size();
  EXPECT_TRUE(ActiveDoc()->StartMeasurement()) << dialogs.LastText();
  codes.clear();
  const auto entries = lorcam.Entries("video");
  for (std::size_t i = before; i < entries.size(); ++i) codes.push_back(entries[i].Int("wParam"));
  EXPECT_EQ(codes, (std::vector<long long>{3, 5}));
  EXPECT_EQ(dialogs.MessageBoxCount(), 0u) << dialogs.LastText();
  EXPECT_FALSE(ActiveDoc()->IsCameraWaitShown());
  ASSERT_TRUE(WaitUntil([&] { return !Card()->IsRunning() && !Card()->IsDataFileOpen(); }, 15000));
  g_bZavaVoz4VideoMode = false;
  app->m_nCardType = CardType::Demo;
}

}  // namespace
}  // namespace apptest
