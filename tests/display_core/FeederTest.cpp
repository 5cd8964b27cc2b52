// The link feeder program as the display tests use it: a separate process that plays the
// recorder, seen from a display-like window of this process.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Clock.h"
#include "KXDLL.h"
#include "LinkFeeder.h"
#include "MessageBus.h"
#include "NotifyCode.h"

namespace {

// One broadcast as it arrived: the code from the WPARAM and the value beside it. Text stays empty
// for codes that carry none.
struct Received {
  int code;
  long long lParam;
  std::string text;  // the command text when the code carries one
};

// A reachable window like the display's main window, collecting the broadcast codes.
class DisplayWindow {
public:
  // The message number is registered before the window exists, because the handler compares
  // against it. The handler holds this, so the object must stay at its address while the window
  // lives.
  DisplayWindow() {
    msg_ = fw::RegisterWindowMessage(NOTIFY_MESSAGE_NAME);
    fw::WindowInfo info;
    info.className = "SkorvaWnd";
    info.title = "Skorva";
    info.reachable = true;
    hwnd_ = fw::CreateWindowHandle(
        [this](std::uint32_t m, fw::WParam w, fw::LParam l) -> fw::LResult {
          if (m == msg_) {
            // The command text is read while the message is being handled, so each record keeps
            // the text that belongs to its own broadcast.
            const int code = static_cast<int>(w);
            got.push_back({code, l, NotifyCarriesText(code) ? KX_ReadCommand() : ""});
          }
          return 0;
        },
        info);
  }
  // Takes the window away before the members go, since its handler writes to got.
  ~DisplayWindow() { fw::DestroyWindowHandle(hwnd_); }
  // Handles messages until pred holds.
  bool Pump(const std::function<bool()>& pred, int timeoutMs = 10000) {
    // The deadline is compared through a signed difference, which survives the tick counter
    // wrapping round: until = 5 with the counter at 0xFFFFFFFB still gives 10 ms left. The
    // condition is tested before the deadline, so one that already holds succeeds without handling
    // a message.
    const std::uint32_t until = fw::GetTickCount() + static_cast<std::uint32_t>(timeoutMs);
    while (!pred()) {
      if (static_cast<int>(until - fw::GetTickCount()) <= 0) return false;
      fw::MsgQueue::Current().WaitAndDispatch(10);
    }
    return true;
  }
  // Looks through everything received so far, so a code that came earlier ends the wait at once.
  // To wait for a second broadcast of the same code, a test would need another condition.
  bool PumpUntilCode(int code, int timeoutMs = 10000) {
    return Pump([&] { return Has(code); }, timeoutMs);
  }
  bool Has(int code) const {
    for (const Received& r : got)
      if (r.code == code) return true;
    return false;
  }
  // The codes in order of arrival, so that a test can compare a whole sequence in one step.
  std::vector<int> Codes() const {
    std::vector<int> codes;
    for (const Received& r : got) codes.push_back(r.code);
    return codes;
  }
  fw::Hwnd hwnd_ = 0;
  std::uint32_t msg_ = 0;
  std::vector<Received> got;
};

// Two option pairs that become link channels 0 and 1: an analog ramp and a digital counter whose
// mask 0x5 lets bits 0 and 2 through.
const char* kChannels[] = {
    "--channel", "mnr=11,name=Drehzahl äu,unit=1/min,pchan=3,wave=ramp,freq=2,amp=5", "--channel",
    "mnr=12,name=Schalter,pchan=64,mask=0x5,wave=digital,freq=100"};

// Puts the channel definitions in front, so they are known before a command such as publish in the
// tail is carried out.
std::vector<std::string> Args(std::initializer_list<std::string> tail) {
  std::vector<std::string> args(std::begin(kChannels), std::end(kChannels));
  args.insert(args.end(), tail);
  return args;
}

// The whole run is scripted on the command line. The sleep at the end keeps the feeder process
// alive while this process reads the link after the stop.
TEST(LinkFeeder, PublishesWritesAtItsRateAndBroadcastsWithTexts) {
  DisplayWindow display;
  ASSERT_NE(display.hwnd_, 0u);
  qztest::FeederProcess feeder;
  ASSERT_TRUE(feeder.Start(
      Args({"--rate", "1000", "publish", "start", "run", "0.3", "broadcast", "6", "0",
            "C:\\Daten\\Lauf 7.kdt", "broadcast", "7", "2", "stop", "sleep", "5000"})));
  ASSERT_NE(feeder.WaitForLine("ready "), "");
  EXPECT_NE(fw::FindWindow("TolvarWnd"), 0u);  // the display's "recorder exists" check
  ASSERT_TRUE(display.PumpUntilCode(NOTIFY_STOPPED));
  // Publishing accounts for 10 to 13 and the start for 1; then come the two broadcasts and the
  // stop. This order fixes the indices below: got[5] is code 6 with its path and got[6] is code 7
  // with its value.
  EXPECT_EQ(display.Codes(), (std::vector<int>{10, 11, 12, 13, 1, 6, 7, 2}));
  EXPECT_EQ(display.got[5].text, "C:\\Daten\\Lauf 7.kdt");
  EXPECT_EQ(display.got[6].lParam, RECORDER_STATE_START_TRIGGER);

  // The channels as published, texts in the system's code page.
  ASSERT_EQ(KX_GetNrOfChan(), 2);
  EXPECT_STREQ(KX_GetChanMstnr(0), "11");
  // The name was given with a two-byte UTF-8 letter and must arrive with the single byte E4.
  EXPECT_STREQ(KX_GetChanName(0), "Drehzahl \xE4u");
  EXPECT_EQ(KX_GetChanPChan(1), 64);
  EXPECT_EQ(KX_GetDigMsk(1), 5);
  // Seconds from one sample to the next: 1 / 1000 for the rate given.
  EXPECT_DOUBLE_EQ(KX_GetChanClkrate(0), 0.001);
  EXPECT_FALSE(KX_IsRunning());
  // Exactly rate x seconds samples, with the waves' values.
  KX_FreezeBuffers(KXCLIENT_OUTSIDE1);
  ASSERT_EQ(KX_CheckChan(KXCLIENT_OUTSIDE1, 0), 300);
  ASSERT_EQ(KX_CheckChan(KXCLIENT_OUTSIDE1, 1), 300);
  std::vector<float> v(300);
  KX_ReadChan(KXCLIENT_OUTSIDE1, 0, v.data(), 300);
  // The same ramp as in kChannels, set up again here so that FeedValue can give the expected
  // sample. Both must be changed together.
  qztest::FeedChannel ramp;
  ramp.wave = qztest::FeedWave::Ramp;
  ramp.frequency = 2;
  ramp.amplitude = 5;
  for (int n : {0, 1, 124, 299})
    EXPECT_FLOAT_EQ(v[static_cast<std::size_t>(n)], qztest::FeedValue(ramp, n, 1000)) << n;
  // At 1000 samples a second and 100 Hz each count lasts 10 samples, so sample 55 belongs to count
  // 5. The later samples are taken from the middle of a count, away from the steps.
  KX_ReadChan(KXCLIENT_OUTSIDE1, 1, v.data(), 300);
  EXPECT_EQ(v[0], 0.0f);
  EXPECT_EQ(v[15], 1.0f);  // counter 1 at 100 Hz, masked with 0x5
  EXPECT_EQ(v[25], 0.0f);  // counter 2 & 5
  EXPECT_EQ(v[55], 5.0f);  // counter 5 & 5
  // Ends the process without waiting for the rest of its sleep.
  feeder.Kill();
}

// Here the feeder is led step by step through its input. Its answers are awaited line by line, and
// broadcasts are awaited at the window, since the two arrive by different ways.
TEST(LinkFeeder, TakesCommandsFromStandardInputAndAnswersLikeARecorder) {
  DisplayWindow display;
  qztest::FeederProcess feeder;
  ASSERT_TRUE(feeder.Start(Args({"--stdin", "--answer", "publish-quiet"})));
  ASSERT_NE(feeder.WaitForLine("ready "), "");
  ASSERT_NE(feeder.WaitForLine("ok publish-quiet"), "");
  // The path contains a space: the rest of the line after the number is the text, not just its
  // next word.
  ASSERT_TRUE(feeder.Send("broadcast 9 0 C:\\Proj\\Test 7\\run.tvr"));
  ASSERT_TRUE(display.PumpUntilCode(NOTIFY_CONFIG_OPENED));
  EXPECT_EQ(display.got.back().text, "C:\\Proj\\Test 7\\run.tvr");
  // An unknown command is answered and does not end the feeder; the steps below use the same
  // process.
  ASSERT_TRUE(feeder.Send("frobnicate"));
  EXPECT_EQ(feeder.WaitForLine("error"), "error unknown command \"frobnicate\"");

  // The display's start button: code 3 makes the feeder start (code 1) ...
  const std::uint32_t msg = fw::RegisterWindowMessage(NOTIFY_MESSAGE_NAME);
  fw::BroadcastMessage(msg, NOTIFY_START, 0);
  ASSERT_TRUE(display.PumpUntilCode(NOTIFY_STARTED));
  EXPECT_EQ(feeder.WaitForLine("received 3"), "received 3 0");
  EXPECT_TRUE(KX_IsRunning());
  // ... and writes until told; the outside programs' stop command ends the measurement.
  ASSERT_TRUE(feeder.Send("run"));
  KX_FreezeBuffers(KXCLIENT_OUTSIDE2);
  // The buffers are frozen again on each pass, so that the count can grow with what the feeder has
  // written meanwhile.
  ASSERT_TRUE(display.Pump([] {
    KX_FreezeBuffers(KXCLIENT_OUTSIDE2);
    return KX_CheckChan(KXCLIENT_OUTSIDE2, 0) >= 20;
  }));
  EXPECT_TRUE(EX_Stop());
  EXPECT_EQ(feeder.WaitForLine("excommand"), "excommand 4 0 ");
  ASSERT_TRUE(display.PumpUntilCode(NOTIFY_STOPPED));
  // The run command is still open after the recording has stopped; this ends it, and its "ok run"
  // comes only then.
  ASSERT_TRUE(feeder.Send("stop"));
  EXPECT_NE(feeder.WaitForLine("ok run"), "");
  ASSERT_TRUE(feeder.Send("quit"));
  // Waiting for the exit first makes the next check sound: the recorder window must be gone once
  // its process has ended.
  EXPECT_EQ(feeder.Wait(), 0);
  EXPECT_EQ(fw::FindWindow("TolvarWnd"), 0u);
}

// Each line gets a process of its own and must end with exit code 2. The cases cover an unknown
// option, bad wave, number and key in a channel, a zero rate, a missing text and unknown commands.
TEST(LinkFeeder, RefusesABadCommandLine) {
  const std::vector<std::vector<std::string>> bad = {
      {"--bogus"},
      {"--channel", "name=A,wave=triangle"},
      {"--channel", "pchan=x"},
      {"--channel", "colour=red"},
      {"--rate", "0"},
      {"broadcast", "6"},  // code 6 carries a text
      {"write"},
      {"jump"},
  };
  for (const auto& args : bad) {
    qztest::FeederProcess feeder;
    ASSERT_TRUE(feeder.Start(args));
    EXPECT_EQ(feeder.Wait(), 2) << args[0];
  }
}

// Calls the parser directly, without a process. The r3 and r4 keys fill range[2] and range[3]
// behind min and max.
TEST(LinkFeeder, ChannelDefinitions) {
  qztest::FeedChannel c;
  std::string reason;
  ASSERT_TRUE(qztest::ParseChannelDef(
      "mnr=5,name=Druck,unit=bar,pol=unipolar,pchan=-2,clk=0.5,min=0,max=250,r3=1,r4=2,"
      "mask=0x80000000,wave=square,freq=0.25,amp=3,offset=-1",
      c, &reason))
      << reason;
  EXPECT_EQ(c.name, "Druck");
  EXPECT_EQ(c.pchan, -2);
  // Bit 31 makes the stored value negative as an int, hence the cast before comparing.
  EXPECT_EQ(static_cast<unsigned>(c.digMsk), 0x80000000u);
  EXPECT_EQ(c.wave, qztest::FeedWave::Square);
  EXPECT_DOUBLE_EQ(c.range[1], 250.0);
  EXPECT_DOUBLE_EQ(c.range[3], 2.0);
  // At one sample a second, 0.25 Hz is a period of four samples: 0 and 1 are the high half, -1 + 3
  // = 2, and 2 and 3 the low half, -1 - 3 = -4.
  EXPECT_FLOAT_EQ(qztest::FeedValue(c, 0, 1.0), 2.0f);   // first half period: offset + amp
  EXPECT_FLOAT_EQ(qztest::FeedValue(c, 3, 1.0), -4.0f);  // second half: offset - amp
  // An exponent without digits must not pass as the number 1, and the reason has to name the key
  // at fault.
  EXPECT_FALSE(qztest::ParseChannelDef("clk=1e", c, &reason));
  EXPECT_NE(reason.find("clk"), std::string::npos);
  // Needs 33 bits; it must be refused, not cut down to 32.
  EXPECT_FALSE(qztest::ParseChannelDef("mask=0x1FFFFFFFF", c, &reason));
  EXPECT_FALSE(qztest::ParseChannelDef("name", c, &reason));
}

}  // namespace
