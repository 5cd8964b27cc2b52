// The main frame's device side: the ZAVaVoz 4 timer with its data-loss watchdog, the
// remote control box on its port (a box with modem lines, and a serial line without
// them), the analog-output tick log and the release notes.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>

#include "AnalogOutTickLog.h"
#include "AppTest.h"
#include "Card.h"
#include "CardFactory.h"
#include "ReleaseNotes.h"
#include "KXDLL.h"
#include "MainFrame.h"
#include "Paths.h"
#include "RemoteControlBox.h"
#include "Serial.h"
#include "SimSerialDevice.h"
#include "TestWorld.h"
#include "TolvarApp.h"
#include "TolvarDoc.h"
#include "TolvarIds.h"
#include "ZavaVoz4Services.h"

namespace apptest {
namespace {

using qztest::WaitUntil;

// ---------------------------------------------------------------------------------------
// The tick log

TEST(TickLog, StoresTheMillisecondsBetweenCodesUntilFull) {
  CAnalogOutTickLog log;
  EXPECT_TRUE(log.Append(1000));
  EXPECT_TRUE(log.Append(1250));
  EXPECT_TRUE(log.Append(1250 + 70000));  // low 16 bits of the distance
  EXPECT_EQ(log.GetEntry(0), 1000);
  EXPECT_EQ(log.GetEntry(1), 250);
  EXPECT_EQ(log.GetEntry(2), 70000 & 0xFFFF);
  log.Clear();
  for (std::size_t i = 0; i < CAnalogOutTickLog::kCapacity; ++i)
    ASSERT_TRUE(log.Append(static_cast<std::uint32_t>(i)));
  EXPECT_TRUE(log.IsFull());
  EXPECT_FALSE(log.Append(5)) << "nothing beyond its end";
  EXPECT_EQ(log.GetCount(), CAnalogOutTickLog::kCapacity);
  log.Clear();
  EXPECT_EQ(log.GetCount(), 0u);
}

TEST(TickLog, WritesLittleEndianAndNeverThroughALink) {
  const std::string folder = qztest::MakeTempDir("ticks");
  CAnalogOutTickLog log;
  log.Append(0x0102);
  log.Append(0x0102 + 0x0304);
  const std::string file = folder + "/AnalogOutTiming.bin";
  ASSERT_TRUE(qztest::WriteFile(file, "a much longer old content"));
  ASSERT_TRUE(log.WriteFile(file));
  EXPECT_EQ(qztest::ReadFile(file), std::string("\x02\x01\x04\x03", 4)) << "truncated and written";
  // A link planted in the file's place is refused and its target stays.
  const std::string target = folder + "/precious";
  ASSERT_TRUE(qztest::WriteFile(target, "precious"));
  const std::string link = folder + "/link.bin";
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  std::string reason;
  EXPECT_FALSE(log.WriteFile(link, &reason));
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(qztest::ReadFile(target), "precious");
  // So is a FIFO, without waiting for a reader.
  const std::string fifo = folder + "/fifo.bin";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_FALSE(log.WriteFile(fifo));
  // The default lives in the user's data folder.
  const std::string path = CAnalogOutTickLog::DefaultPath();
  EXPECT_EQ(path.rfind(fw::UserDataFolder(), 0), 0u) << path;
}

// ---------------------------------------------------------------------------------------
// Release notes

TEST(ReleaseNotes, AllLinesOrTheChangesSinceTheLastVersion) {
  const std::string notes = "Tolvar\r\n-1.20 new\r\nA\r\n-1.10 older\r\nB\r\n-1.00 first\r\nC\r\n";
  std::string text, caption;
  ASSERT_TRUE(SelectReleaseNotes(notes, "1.20", "1.20", &text, &caption));
  EXPECT_EQ(text, notes);
  EXPECT_TRUE(caption.empty());
  ASSERT_TRUE(SelectReleaseNotes(notes, "1.05", "1.20", &text, &caption));
  EXPECT_EQ(text, "Tolvar\r\n-1.20 new\r\nA\r\n-1.10 older\r\nB\r\n");
  EXPECT_NE(caption.find("1.05"), std::string::npos);
  ASSERT_TRUE(SelectReleaseNotes(notes, "1.10", "1.20", &text, &caption));
  EXPECT_EQ(text, "Tolvar\r\n-1.20 new\r\nA\r\n");
  EXPECT_FALSE(SelectReleaseNotes(notes, "0.00", "1.20", &text, &caption)) << "first start";
  EXPECT_FALSE(SelectReleaseNotes(notes, "x", "1.20", &text, &caption));
  // A stored version above every header (a downgrade): only what stands before the first.
  ASSERT_TRUE(SelectReleaseNotes(notes, "5.00", "1.20", &text, &caption));
  EXPECT_EQ(text, "Tolvar\r\n");
  // The program's own notes begin with its version.
  const std::string own = LoadTolvarReleaseNotes(true);
  ASSERT_TRUE(SelectReleaseNotes(own, "0.95", "1.00", &text, &caption));
  EXPECT_NE(text.find("-1.00"), std::string::npos);
}

// ---------------------------------------------------------------------------------------
// The ZAVaVoz 4 timer and its watchdog

// A card of type 14 for the core: the test card with the services of the ZAVaVoz 4 card.
class CVozaTestCard : public qztest::CAppTestCard, public CZavaVoz4Services {
public:
  CVozaTestCard() { LoadDriver(); }  // a ZAVaVoz 4 card holds its plug-in from the start
  bool IsBusOnly() const override { return busOnly; }
  int GetScannedModuleCount() const override { return 1; }
  std::string GetStatusText() override { return "LMF ok"; }
  void StopOnDataLoss() override { ++dataLossStops; }
  bool busOnly = false;
  int dataLossStops = 0;
};

class Device : public Recorder {
protected:
  void SetUp() override {
    Recorder::SetUp();
    if (!CCardFactory::IsRegistered(CardType::ZavaVoz4))
      CCardFactory::Register(CardType::ZavaVoz4, [] { return std::make_unique<CVozaTestCard>(); });
  }
};

TEST_F(Device, TheWatchdogStopsOnceWhenNoSamplesArrive) {
  ASSERT_TRUE(qztest::WriteRecorderProfile(14));
  // A device that delivers nothing.
  ASSERT_TRUE(qztest::ConfigureTestPlugin(true, 0));
  ASSERT_TRUE(StartApp({MakeConfiguration("quiet", 600.0)}));
  auto* card = dynamic_cast<CVozaTestCard*>(Card());
  ASSERT_NE(card, nullptr);
  ActiveDoc()->m_nDataLossTimeout = 3;
  ASSERT_TRUE(ActiveDoc()->StartMeasurement()) << dialogs.LastText();
  g_nSamplesReceived = 0;
  for (int s = 0; s < 2; ++s) Frame()->OnDeviceTimer();
  EXPECT_EQ(card->dataLossStops, 0);
  EXPECT_EQ(std::string(KX_GetState()), "LMF ok") << "the state text reaches the link";
  Frame()->OnDeviceTimer();
  EXPECT_EQ(card->dataLossStops, 1) << "at the timeout";
  EXPECT_FALSE(card->IsRunning());
  ASSERT_TRUE(WaitUntil([&] { return !card->IsDataFileOpen(); }));
  EXPECT_EQ(card->dataLossStops, 1);
}

TEST_F(Device, SamplesOrABusOnlyConfigurationKeepTheWatchdogQuiet) {
  ASSERT_TRUE(qztest::WriteRecorderProfile(14));
  ASSERT_TRUE(qztest::ConfigureTestPlugin(true, 0));
  ASSERT_TRUE(StartApp({MakeConfiguration("busy", 600.0)}));
  auto* card = dynamic_cast<CVozaTestCard*>(Card());
  ASSERT_NE(card, nullptr);
  ActiveDoc()->m_nDataLossTimeout = 2;
  ASSERT_TRUE(ActiveDoc()->StartMeasurement());
  for (int s = 0; s < 5; ++s) {
    g_nSamplesReceived = 10;
    Frame()->OnDeviceTimer();
  }
  EXPECT_EQ(card->dataLossStops, 0);
  card->busOnly = true;
  g_nSamplesReceived = 0;
  for (int s = 0; s < 5; ++s) Frame()->OnDeviceTimer();
  EXPECT_EQ(card->dataLossStops, 0);
  EXPECT_TRUE(card->IsRunning());
}

TEST_F(Device, OtherCardTypesHaveNoWatchdog) {
  ASSERT_TRUE(qztest::ConfigureTestPlugin(true, 0));
  ASSERT_TRUE(StartApp({MakeConfiguration("six", 600.0)}));
  ASSERT_TRUE(ActiveDoc()->StartMeasurement());
  g_nSamplesReceived = 0;
  for (int s = 0; s < 30; ++s) Frame()->OnDeviceTimer();
  EXPECT_TRUE(Card()->IsRunning());
  EXPECT_EQ(Frame()->GetDataLossSeconds(), 0);
}

// ---------------------------------------------------------------------------------------
// The remote control box

// A box on a port with modem lines: the test holds the keys, the port records the lamp.
struct BoxLines {
  std::uint32_t keys = 0;
  std::vector<std::pair<bool, bool>> lines;  // DTR, RTS as set
};

class TestBoxPort : public CRemoteBoxPort {
public:
  explicit TestBoxPort(BoxLines* lines) : m_(lines) {}
  bool GetModemStatus(std::uint32_t& bits) override {
    bits = m_->keys;
    return true;
  }
  bool SetLines(bool dtr, bool rts) override {
    m_->lines.push_back({dtr, rts});
    return true;
  }

private:
  BoxLines* m_;
};

class Box : public Recorder {
protected:
  void SetUp() override {
    Recorder::SetUp();
    SetRemoteBoxPortFactory([this] { return std::make_unique<TestBoxPort>(&lines); });
    previous = SetShutdownHandler([this](std::string*) {
      ++shutdowns;
      return true;
    });
  }
  void TearDown() override {
    if (Frame()) Frame()->SetRemoteBox(false);
    SetRemoteBoxPortFactory({});
    SetShutdownHandler(previous);
    Recorder::TearDown();
  }
  // The box on, ticked by the test alone: the frame's own 100 ms timer would also count
  // down the lock while the test waits for the measurement on a slow machine.
  void SwitchOnBox() {
    Frame()->SetRemoteBox(true);
    Frame()->KillTimer(CMainFrame::kTimerRemoteBox);
  }
  void Ticks(int n) {
    for (int i = 0; i < n; ++i) {
      Frame()->SendMessage(fw::WM_TIMER, CMainFrame::kTimerRemoteBox, 0);
      qztest::ProcessEvents(0);
    }
  }
  BoxLines lines;
  int shutdowns = 0;
  ShutdownHandler previous;
};

TEST_F(Box, TheStartKeyStartsAndStopsWithALockBetween) {
  ASSERT_TRUE(qztest::ConfigureTestPlugin(true));
  ASSERT_TRUE(StartApp({MakeConfiguration("box", 600.0)}));
  SwitchOnBox();
  ASSERT_TRUE(Frame()->IsRemoteBoxOn());
  lines.keys = fw::MS_CTS_ON;
  Ticks(1);
  ASSERT_TRUE(WaitForRunning(true)) << dialogs.LastText();
  // Held down, the key does nothing more until the lock has run out.
  Ticks(CRemoteControlBox::kLockTicks - 1);
  EXPECT_TRUE(Card()->IsRunning());
  ASSERT_FALSE(lines.lines.empty());
  EXPECT_EQ(lines.lines.back(), std::make_pair(true, true)) << "the lamp is on while measuring";
  Ticks(2);
  ASSERT_TRUE(WaitForRunning(false));
  lines.keys = 0;
  Ticks(2);
  EXPECT_EQ(lines.lines.back(), std::make_pair(true, false));
  EXPECT_EQ(shutdowns, 0);
}

TEST_F(Box, HoldingTheShutdownKeySavesTheConfigurationAndAsksForTheShutdown) {
  const std::string cfg = MakeConfiguration("down", 600.0);
  ASSERT_TRUE(StartApp({cfg}));
  ASSERT_TRUE(::unlink(cfg.c_str()) == 0);
  SwitchOnBox();
  lines.keys = fw::MS_DSR_ON;
  Ticks(CRemoteControlBox::kShutdownTicks);
  EXPECT_EQ(shutdowns, 0) << "held for less than its time";
  // Let go and press again: the count starts over.
  lines.keys = 0;
  Ticks(1);
  lines.keys = fw::MS_DSR_ON;
  Ticks(CRemoteControlBox::kShutdownTicks);
  EXPECT_EQ(shutdowns, 0);
  Ticks(1);
  EXPECT_EQ(shutdowns, 1);
  EXPECT_EQ(lines.lines.back(), std::make_pair(false, false)) << "both lines dropped";
  struct stat st {};
  EXPECT_EQ(::stat(cfg.c_str(), &st), 0) << "the configuration went to its file first";
}

TEST_F(Box, ASerialLineWithoutModemLinesKeepsTheBoxSilent) {
  qztest::SimSerialDevice device;
  ASSERT_TRUE(device.Ok()) << device.Error();
  ::setenv("QZ_COM1", device.Path().c_str(), 1);
  SetRemoteBoxPortFactory({});  // the port through the serial layer
  ASSERT_TRUE(qztest::ConfigureTestPlugin(true));
  ASSERT_TRUE(StartApp({MakeConfiguration("pty", 600.0)}));
  SwitchOnBox();
  auto* port = dynamic_cast<CSerialRemoteBoxPort*>(Frame()->GetRemoteBox()->GetPort());
  ASSERT_NE(port, nullptr);
  EXPECT_TRUE(port->IsOpen());
  Ticks(50);
  EXPECT_FALSE(Card()->IsRunning());
  EXPECT_EQ(shutdowns, 0);
  Frame()->SetRemoteBox(false);
  ::unsetenv("QZ_COM1");
}

TEST_F(Box, ThePortsCommandStaysDisabledAndTheStoredSwitchIsNotApplied) {
  ASSERT_TRUE(qztest::WriteRecorderProfile(6, {{"Window size", "Remote", "1"}}));
  ASSERT_TRUE(StartApp());
  EXPECT_FALSE(Frame()->IsRemoteBoxOn());
  EXPECT_FALSE(Frame()->QueryCommandEnabled(ID_REMOTE_BOX, true));
}

}  // namespace
}  // namespace apptest
