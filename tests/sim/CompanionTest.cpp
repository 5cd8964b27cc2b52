// The companions that are no link clients: the real-time companion, the sensor database
// program and the further real-time display. Each is found by its class and title,
// records what it was given and every message, and reads nothing from the link.
#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "KXDLL.h"
#include "Launcher.h"
#include "MessageBus.h"
#include "NotifyCode.h"
#include "SimStandIn.h"
#include "TestWorld.h"

namespace {

TEST(Companions, FoundRecordTheirArgumentsAndMessages) {
  for (const char* program : {"Tremwel", "Senvik", "Dravlon"}) {
    SCOPED_TRACE(program);
    qztest::StandIn standIn(program);
    // The recorder hands Dravlon the data file as one argument, blanks and all.
    const std::string file = "C:\\Daten\\Lauf 1 (Straße).kdt";
    ASSERT_TRUE(standIn.Start({file, "--", "--second"}));
    const fw::Hwnd w = standIn.WaitForWindow();
    ASSERT_NE(w, 0u);
    EXPECT_EQ(fw::FindWindow(std::string(program) + "Wnd"), w);
    EXPECT_EQ(fw::FindWindow("", program), w);

    qztest::SimLogEntry start;
    ASSERT_TRUE(standIn.WaitForEntry("start", {}, 0, &start));
    EXPECT_EQ(start.Get("program"), program);
    EXPECT_EQ(start.Int("argc"), 2);  // "--" ends the options: "--second" is given
    EXPECT_EQ(start.Get("arg1"), file);
    EXPECT_EQ(start.Get("arg2"), "--second");

    KX_WriteCommand("C:\\Daten\\x.kdt");
    ASSERT_GT(fw::BroadcastMessage(fw::RegisterWindowMessage("Skorva"), NOTIFY_ANALYSE, 0), 0);
    ASSERT_TRUE(fw::PostMessage(w, fw::WM_FW_BRINGTOFRONT, 0, 0));
    fw::LResult result = -1;
    ASSERT_TRUE(fw::SendMessage(w, 0x0B83, 3, 7, &result, 5000));
    EXPECT_EQ(result, 0);

    // Sent messages may overtake posted ones: look each up by itself.
    qztest::SimLogEntry broadcast, front, command;
    ASSERT_TRUE(standIn.WaitForEntry("broadcast", {}, 10000, &broadcast));
    EXPECT_EQ(broadcast.Int("code"), NOTIFY_ANALYSE);
    EXPECT_FALSE(broadcast.Has("text"));  // no link client
    EXPECT_TRUE(standIn.WaitForEntry("msg", [](auto& e) {
      return e.Int("msg") == static_cast<long long>(fw::WM_FW_BRINGTOFRONT);
    }));
    ASSERT_TRUE(standIn.WaitForEntry(
        "msg", [](auto& e) { return e.Int("msg") == 0x0B83; }, 0, &command));
    EXPECT_EQ(command.Int("wParam"), 3);
    EXPECT_EQ(command.Int("lParam"), 7);

    EXPECT_EQ(standIn.Stop(), 0);
    EXPECT_EQ(fw::FindWindow(std::string(program) + "Wnd"), 0u);
  }
}

}  // namespace

namespace {

// The program under test, in short: starts a stand-in the way the recorder does and
// leaves it running.
QZ_CHILD_ROLE(starter) {
  std::string reason;
  for (const std::string& program : args)
    if (fw::StartProgram(qztest::StandInPath(program), {}, &reason) < 0) return 1;
  return 0;
}

TEST(Companions, StandInsStartedByAnotherProgramAreAdoptedAndStopped) {
  const std::string folder = qztest::MakeTempDir("started");
  qztest::SetStandInLogFolder(folder);
  const int starter = qztest::StartChild("starter", {"Lorcam", "Tremwel", "Senvik"});
  qztest::SetStandInLogFolder("");
  ASSERT_GT(starter, 0);
  ASSERT_EQ(qztest::WaitChild(starter), 0);

  qztest::StandIn lorcam("");
  ASSERT_TRUE(lorcam.Adopt(qztest::StandInLogPath(folder, "Lorcam")));
  EXPECT_EQ(lorcam.Program(), "Lorcam");
  const fw::Hwnd w = lorcam.WaitForWindow();
  ASSERT_NE(w, 0u);
  fw::LResult answer = 0;
  ASSERT_TRUE(fw::SendMessage(w, 2024, 3, 0, &answer, 5000));
  EXPECT_EQ(answer, 25);
  EXPECT_EQ(lorcam.Stop(), 0);
  EXPECT_FALSE(fw::IsWindow(w));

  // What is left behind is ended in one go.
  ASSERT_TRUE(qztest::WaitForSimLogEntry(qztest::StandInLogPath(folder, "Senvik"), "window"));
  ASSERT_TRUE(qztest::WaitForSimLogEntry(qztest::StandInLogPath(folder, "Tremwel"), "window"));
  EXPECT_EQ(qztest::StopStandIns(folder), 2);
  EXPECT_EQ(fw::FindWindow("TremwelWnd"), 0u);
  EXPECT_EQ(fw::FindWindow("SenvikWnd"), 0u);
  EXPECT_EQ(qztest::StopStandIns(folder), 0);
}

}  // namespace
