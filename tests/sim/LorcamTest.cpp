// The video recorder stand-in as the recorder meets it: found by its title, answering the
// hand-shake message 2024 with the frame rate it was given, late or not at all when told,
// and logging each message with the text the recorder left in the link.
#include <bit>
#include <csignal>
#include <cstdint>
#include <gtest/gtest.h>

#include "CodePage.h"
#include "KXDLL.h"
#include "Launcher.h"
#include "MessageBus.h"
#include "NotifyCode.h"
#include "SimStandIn.h"
#include "TestWorld.h"

namespace {

// The hand-shake message: wParam holds the code, lParam a number whose meaning depends on the code
// (float bits for the start, a plain integer for the trigger frame). Text does not fit into it and
// travels through the link.
constexpr std::uint32_t WM_VIDEO = 2024;
constexpr std::uint32_t WM_CLOSE = 0x0010;

// Passes the bit pattern, not the number: a plain conversion would turn 0.001 into 0, while its
// bits are 0x3A83126F. The unsigned step keeps a set sign bit from being extended into a wider
// LParam.
fw::LParam FloatBits(float value) { return std::bit_cast<std::uint32_t>(value); }

// The hand-shake as the recorder sends it: text first, then the message.
bool SendVideo(fw::Hwnd w, fw::WParam code, fw::LParam lParam, const std::string& text,
               fw::LResult* result, int timeoutMs) {
  if (!text.empty()) KX_WriteCommand(text.c_str());
  // False means that no answer came within timeoutMs; use the result only after true.
  return fw::SendMessage(w, WM_VIDEO, code, lParam, result, timeoutMs);
}

// Makes a filter for WaitForEntry that picks entries by hand-shake code. wParam is captured by
// value because the lambda outlives this call.
auto Code(long long wParam) {
  return [wParam](const qztest::SimLogEntry& e) { return e.Int("wParam") == wParam; };
}

TEST(Lorcam, FoundByTitleAndAnswersTheGivenFrameRate) {
  // Without options the rate is 25. The rate 0 is a case of its own: it must arrive as a proper
  // answer and not count as a failed send.
  struct Case {
    std::vector<std::string> args;
    long long fps;
  } cases[] = {{{}, 25}, {{"--fps", "30"}, 30}, {{"--fps", "0"}, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fps);
    qztest::StandIn lorcam("Lorcam");
    ASSERT_TRUE(lorcam.Start(c.args));
    const fw::Hwnd w = lorcam.WaitForWindow();
    ASSERT_NE(w, 0u);
    EXPECT_EQ(fw::FindWindow("", "Lorcam"), w);
    EXPECT_EQ(fw::FindWindow("LorcamWnd"), w);

    // Switching video on: the configuration path in the link, code 1.
    const std::string config = fw::Utf8ToCp1252("C:\\Messungen\\Prüfstand 2\\Lauf.tvr");
    // Starts at -1, so that the case with rate 0 cannot pass on a variable nobody wrote to.
    fw::LResult answer = -1;
    ASSERT_TRUE(SendVideo(w, 1, 0, config, &answer, 5000));
    EXPECT_EQ(answer, c.fps);

    // The start: the start text, code 0, the sample interval as float bits.
    const std::string startText = "C:\\Daten\\Lauf_001.kdt;-1.000000000000";
    ASSERT_TRUE(SendVideo(w, 0, FloatBits(0.001f), startText, &answer, 10000));
    EXPECT_EQ(answer, c.fps);

    const auto video = lorcam.Entries("video");
    ASSERT_EQ(video.size(), 2u);
    EXPECT_EQ(video[0].Int("wParam"), 1);
    // The link was given Windows-1252, the log holds UTF-8: the comparison is with the unconverted
    // text.
    EXPECT_EQ(video[0].Get("text"), "C:\\Messungen\\Prüfstand 2\\Lauf.tvr");
    EXPECT_EQ(video[1].Int("wParam"), 0);
    EXPECT_EQ(video[1].Get("text"), startText);
    EXPECT_EQ(video[1].Get("interval"), "0.001");
    const auto answers = lorcam.Entries("answer");
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[1].Int("result"), c.fps);

    EXPECT_EQ(lorcam.Stop(), 0);
    EXPECT_FALSE(fw::IsWindow(w));
  }
}

TEST(Lorcam, CodesWithoutTextLogNone) {
  qztest::StandIn lorcam("Lorcam");
  ASSERT_TRUE(lorcam.Start());
  const fw::Hwnd w = lorcam.WaitForWindow();
  ASSERT_NE(w, 0u);
  // Codes 3 and 4 carry no text. What still lies in the link must not show up in their log
  // entries.
  KX_WriteCommand("left over");
  fw::LResult answer = 0;
  ASSERT_TRUE(fw::SendMessage(w, WM_VIDEO, 3, 0, &answer, 1000));     // storing starts
  ASSERT_TRUE(fw::SendMessage(w, WM_VIDEO, 4, 1234, &answer, 1000));  // trigger frame
  const auto video = lorcam.Entries("video");
  ASSERT_EQ(video.size(), 2u);
  EXPECT_FALSE(video[0].Has("text"));
  EXPECT_EQ(video[1].Int("lParam"), 1234);
  EXPECT_FALSE(video[1].Has("text"));
}

TEST(Lorcam, LateAnswerMissesAShortTimeOutAndStaysResponsive) {
  qztest::StandIn lorcam("Lorcam");
  // --codes limits the delay to code 0; other codes get their answer at once.
  ASSERT_TRUE(lorcam.Start({"--late", "1500", "--codes", "0", "--fps", "50"}));
  const fw::Hwnd w = lorcam.WaitForWindow();
  ASSERT_NE(w, 0u);
  fw::LResult answer = 0;
  // Codes not listed are answered at once.
  ASSERT_TRUE(SendVideo(w, 1, 0, "C:\\a.tvr", &answer, 1000));
  EXPECT_EQ(answer, 50);

  EXPECT_FALSE(SendVideo(w, 0, FloatBits(0.01f), "C:\\a.kdt;-1.0", &answer, 300));
  // Still waiting to answer, it handles what else arrives.
  fw::BroadcastMessage(fw::RegisterWindowMessage("Skorva"), NOTIFY_STOPPED, 0);
  qztest::SimLogEntry broadcast, late;
  ASSERT_TRUE(lorcam.WaitForEntry(
      "broadcast", [](auto& e) { return e.Int("code") == 2; }, 10000, &broadcast));
  ASSERT_TRUE(lorcam.WaitForEntry("answer", Code(0), 10000, &late));
  // The broadcast was sent during the delay and is logged before the late answer, so the wait does
  // not block the handling of messages.
  EXPECT_LT(broadcast.Int("ms"), late.Int("ms"));
  qztest::SimLogEntry received;
  // A time-out of 0 will do: the answer is already logged, so the receipt of its message must be
  // too.
  ASSERT_TRUE(lorcam.WaitForEntry("video", Code(0), 0, &received));
  EXPECT_EQ(received.Get("mode"), "late");
  EXPECT_GE(late.Int("ms") - received.Int("ms"), 1500);

  // A caller patient enough gets the frame rate.
  ASSERT_TRUE(SendVideo(w, 0, FloatBits(0.01f), "C:\\a.kdt;-1.0", &answer, 20000));
  EXPECT_EQ(answer, 50);
  EXPECT_EQ(lorcam.Stop(), 0);
}

TEST(Lorcam, NoAnswerLeavesTheSenderWaitingButHandlesTheRest) {
  qztest::StandIn lorcam("Lorcam");
  // Only codes 0 and 5 stay unanswered. Code 3 below still gets the default rate of 25.
  ASSERT_TRUE(lorcam.Start({"--no-answer", "--codes", "0,5"}));
  const fw::Hwnd w = lorcam.WaitForWindow();
  ASSERT_NE(w, 0u);
  fw::LResult answer = 0;
  EXPECT_FALSE(SendVideo(w, 0, FloatBits(0.001f), "C:\\b.kdt;-1.0", &answer, 500));
  EXPECT_FALSE(SendVideo(w, 5, FloatBits(0.001f), "C:\\b.kdt;-1.0", &answer, 500));
  ASSERT_TRUE(fw::SendMessage(w, WM_VIDEO, 3, 0, &answer, 2000));
  EXPECT_EQ(answer, 25);
  // A close request ends it even while it keeps the hand-shake unanswered.
  EXPECT_EQ(lorcam.Stop(2000), 0);
  // The one answer is that for code 3. Closing must not answer the two held messages after all.
  EXPECT_EQ(lorcam.Entries("answer").size(), 1u);
  qztest::SimLogEntry end;
  ASSERT_TRUE(lorcam.WaitForEntry("end", {}, 0, &end));
  EXPECT_EQ(end.Get("reason"), "close");
}

TEST(Lorcam, EndsOnCloseQuitAndSignal) {
  // Four ways to end it. A posted and a sent close must log the same reason, while quit and signal
  // have their own.
  enum How { PostClose, SendClose, Quit, Term };
  struct Case {
    How how;
    const char* reason;
  } cases[] = {{PostClose, "close"}, {SendClose, "close"}, {Quit, "quit"}, {Term, "signal"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    qztest::StandIn lorcam("Lorcam");
    ASSERT_TRUE(lorcam.Start());
    const fw::Hwnd w = lorcam.WaitForWindow();
    ASSERT_NE(w, 0u);
    switch (c.how) {
      case PostClose: ASSERT_TRUE(fw::PostMessage(w, WM_CLOSE, 0, 0)); break;
      // The window goes away because of this very message, yet the sender must still get its reply
      // and not run into the time-out.
      case SendClose: ASSERT_TRUE(fw::SendMessage(w, WM_CLOSE, 0, 0, nullptr, 5000)); break;
      case Quit: ASSERT_TRUE(fw::PostMessage(w, fw::WM_FW_QUIT, 0, 0)); break;
      // SIGTERM has to be caught: a process killed by it would leave neither status 0 nor an "end"
      // entry.
      case Term: ASSERT_EQ(::kill(lorcam.Pid(), SIGTERM), 0); break;
    }
    // Wait and not Stop, which would send a close request of its own and hide that the chosen way
    // had no effect.
    EXPECT_EQ(lorcam.Wait(), 0);
    qztest::SimLogEntry end;
    ASSERT_TRUE(lorcam.WaitForEntry("end", {}, 0, &end));
    EXPECT_EQ(end.Get("reason"), c.reason);
    EXPECT_FALSE(fw::IsWindow(w));
  }
}

TEST(Lorcam, LogsBroadcastsWithTheirCommandText) {
  qztest::StandIn lorcam("Lorcam");
  ASSERT_TRUE(lorcam.Start());
  ASSERT_NE(lorcam.WaitForWindow(), 0u);
  const std::uint32_t skorva = fw::RegisterWindowMessage("Skorva");
  KX_WriteCommand(fw::Utf8ToCp1252("C:\\Versuch\\Größe.tvr").c_str());
  ASSERT_GT(fw::BroadcastMessage(skorva, NOTIFY_CONFIG_OPENED, 0), 0);
  // Waits until the first broadcast is logged before the next is sent, which fixes the order that
  // all[0] relies on.
  ASSERT_TRUE(lorcam.WaitForEntry("broadcast", [](auto& e) { return e.Int("code") == 9; }));
  ASSERT_GT(fw::BroadcastMessage(skorva, NOTIFY_STATE, 4), 0);
  qztest::SimLogEntry state;
  ASSERT_TRUE(lorcam.WaitForEntry(
      "broadcast", [](auto& e) { return e.Int("code") == 7; }, 10000, &state));
  EXPECT_EQ(state.Int("lParam"), 4);
  // The path still lies in the link, but a state broadcast has no text of its own, so none may be
  // logged.
  EXPECT_FALSE(state.Has("text"));
  const auto all = lorcam.Entries("broadcast");
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].Get("text"), "C:\\Versuch\\Größe.tvr");
}

TEST(Lorcam, BadOptionsEndWithStatus2) {
  // Values missing, negative, with letters behind the number or empty, a gap in the list of codes,
  // an unknown option, and --late together with --no-answer, which exclude each other.
  const std::vector<std::vector<std::string>> cases = {
      {"--fps"},       {"--fps", "-1"},     {"--fps", "25fps"}, {"--late", "x"},
      {"--codes", ""}, {"--codes", "0,,5"}, {"--bogus"},        {"--late", "10", "--no-answer"},
      {"--log", ""}};
  for (const auto& args : cases) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args[1] : ""));
    std::string reason;
    const int pid = fw::StartProgram(qztest::StandInPath("Lorcam"), args, &reason);
    // The start itself succeeds; it is the program that rejects its options, so the error shows
    // only in its exit status.
    ASSERT_GT(pid, 0) << reason;
    EXPECT_EQ(fw::WaitForProgram(pid, 10000), 2);
  }
}

// As the recorder starts it: no options on the command line, log and options from the
// environment that the test leaves for its children.
TEST(Lorcam, TakesLogFolderAndOptionsFromTheEnvironment) {
  const std::string folder = qztest::MakeTempDir("lorcam-env");
  qztest::SetStandInLogFolder(folder);
  qztest::SetStandInOptions("Lorcam", "--fps 60");
  std::string reason;
  const int pid = fw::StartProgram(qztest::StandInPath("Lorcam"), {}, &reason);
  // The child got its environment at the start, so the settings can go at once. They are cleared
  // before the assertion, because a failure there leaves the test and would hand them on to later
  // ones.
  qztest::SetStandInOptions("Lorcam", "");
  qztest::SetStandInLogFolder("");
  ASSERT_GT(pid, 0) << reason;
  const std::string log = qztest::StandInLogPath(folder, "Lorcam");
  qztest::SimLogEntry window;
  ASSERT_TRUE(qztest::WaitForSimLogEntry(log, "window", {}, 10000, &window));
  // No StandIn object belongs to this process, so the window handle is taken from the log.
  const fw::Hwnd w = static_cast<fw::Hwnd>(window.Int("hwnd", 0));
  fw::LResult answer = 0;
  ASSERT_TRUE(fw::SendMessage(w, WM_VIDEO, 1, 0, &answer, 5000));
  EXPECT_EQ(answer, 60);
  ASSERT_TRUE(fw::PostMessage(w, WM_CLOSE, 0, 0));
  EXPECT_EQ(fw::WaitForProgram(pid, 10000), 0);
  // The process has ended, so the entry must be there already: no waiting.
  EXPECT_TRUE(qztest::WaitForSimLogEntry(log, "end", {}, 0));

  // A word that is no option cannot come from the environment.
  qztest::SetStandInOptions("Lorcam", "--fps 60 oops");
  const int bad = fw::StartProgram(qztest::StandInPath("Lorcam"), {}, &reason);
  qztest::SetStandInOptions("Lorcam", "");
  ASSERT_GT(bad, 0) << reason;
  EXPECT_EQ(fw::WaitForProgram(bad, 10000), 2);
}

}  // namespace
