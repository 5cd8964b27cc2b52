// The layout document: two line recorder windows written, read and written again give
// the same bytes; the recorder's codes 8 and 9 save and open the ".skv" beside its
// configuration; damaged values are held or skipped, never used as indexes.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "DisplayRun.h"
#include "KXDLL.h"
#include "KanalInfo.h"
#include "LayoutDocument.h"
#include "LinkFeeder.h"
#include "NotifyCode.h"
#include "QtTestSupport.h"
#include "Resources.h"
#include "ShellHooks.h"
#include "SkorvaIds.h"
#include "SkorvaGlobals.h"
#include "TestWorld.h"

using namespace disptest;

namespace {

// Fixture for the layout tests. Channels are published before DisplayRun is created, because the
// run's channel list is checked right after it starts. TearDown ends the run while the feeder and
// the box recorder still exist; left to the destructor, boxes, declared last, would go first.
class Layout : public ::testing::Test {
protected:
  void SetUp() override {
    UseWholeDisplay();
    KX_Run(false);
    std::vector<qztest::FeedChannel> channels;
    for (int i = 0; i < 4; ++i) {
      qztest::FeedChannel c;
      c.mnr = std::to_string(i + 1);
      c.name = "Kanal " + std::to_string(i + 1);
      c.pchan = i;
      channels.push_back(c);
    }
    // The fourth channel has no measuring-point number and a mask of two bits, so it fills two
    // list entries. Three plain channels plus two bits give the 5 entries asserted below: indices
    // 0 to 2 are the plain channels, 3 and 4 the bits.
    channels[3].mnr.clear();
    channels[3].digMsk = 0x3;  // two bit entries
    feeder.SetChannels(channels);
    feeder.Publish(false);
    run = std::make_unique<DisplayRun>();
    ASSERT_TRUE(run->ok);
    ASSERT_EQ(g_KanalListe.GetSize(), 5);
    dir = qztest::MakeTempDir("layout");
  }
  void TearDown() override { run.reset(); }

  // Two windows with rows, channels and settings of their own.
  void MakeTwoWindows() {
    CChildWndDataViewSynchron* first = LineRecorder(run->frame(), 0);
    ASSERT_NE(first, nullptr);
    // A point at y 30000 lies below the existing rows, so the channel gets a row of its own.
    // InsertKanal then adds to row 0, and the next AddKanal opens row 1. The first window ends
    // with rows {0, 4} and {2}.
    first->AddKanal(0, fw::Point(0, 30000), true);
    first->InsertKanal(0, 4);  // the second bit entry
    first->AddKanal(2, fw::Point(0, 30000), true);
    first->SetName("Erster");
    // Range 1 becomes 30 seconds, which the file must show as "XRange:1,30".
    first->SetRange(1, 30, 0, 5);
    // The blanks before and after the numbers are deliberate: the saved YRange line must not
    // contain them.
    std::string lo = " -2.5", hi = "7.25 ";
    first->GetRow(1)->GetKanal(0)->SetYRange(lo, hi);
    // The second window has one row that holds channel 1 and the first bit entry, so both bits of
    // the digital channel are saved, each in a different window.
    CChildWndDataViewSynchron* second = OpenLineRecorder(run->frame(), {{1, 3}});
    ASSERT_NE(second, nullptr);
    second->SetName("Zweiter");
    second->SetOrientation(1);
    Settle();
  }

  qztest::LinkFeeder feeder;
  std::unique_ptr<DisplayRun> run;
  std::string dir;
  qztest::DialogRecorder boxes;  // a box that nobody answers would wait for ever
};

}  // namespace

// The byte comparison at the end also covers settings that no getter here looks at: whatever the
// reader drops or the writer changes shows up as a difference between a.skv and b.skv.
TEST_F(Layout, WrittenReadAndWrittenAgainGivesTheSameBytes) {
  MakeTwoWindows();
  CMainFrame& frame = run->frame();
  const std::string a = dir + "/a.skv", b = dir + "/b.skv";
  // SaveLayout takes no path and writes to the document path, so that must be set first.
  frame.SetDocumentPath(a);
  ASSERT_TRUE(frame.SaveLayout());
  const std::string first = qztest::ReadFile(a);
  ASSERT_NE(first.find("View:0\r\nWindowPlc:"), std::string::npos) << first;
  EXPECT_NE(first.find("Title:Zweiter\r\n"), std::string::npos);
  EXPECT_NE(first.find("YRange:-2.5,7.25\r\n"), std::string::npos) << "blanks removed";
  EXPECT_NE(first.find("XRange:1,30\r\n"), std::string::npos);
  // The test never set a scroll range, so this is the default written out.
  EXPECT_NE(first.find("XScrollRange:10%\r\n"), std::string::npos);

  ASSERT_TRUE(frame.LoadLayout(a, true));
  Settle();
  // Loading replaces the open windows. If it added to them there would be 4.
  ASSERT_EQ(frame.GetFrameCount(), 2);
  CChildWndDataViewSynchron* one = LineRecorder(frame, 0);
  CChildWndDataViewSynchron* two = LineRecorder(frame, 1);
  ASSERT_TRUE(one && two);
  EXPECT_EQ(one->GetName(), "Erster");
  ASSERT_EQ(one->GetRowCount(), 2);
  ASSERT_EQ(one->GetRow(0)->GetKanalCount(), 2);
  // Entry 4 is the second bit of mask 0x3, hence mask 2. A load that took the channel's first
  // entry would give 1.
  EXPECT_EQ(one->GetRow(0)->GetKanal(1)->GetBitMask(), 2);
  EXPECT_EQ(one->GetRangeSeconds(1), 30.0);
  EXPECT_EQ(two->GetOrientation(), 1);
  frame.SetDocumentPath(b);
  ASSERT_TRUE(frame.SaveLayout());
  EXPECT_EQ(qztest::ReadFile(b), first);
}

TEST_F(Layout, Codes8And9SaveAndOpenTheLayoutOfTheRecordersConfiguration) {
  MakeTwoWindows();
  // The folder name has a dot of its own, so only the ending of the file name may be exchanged:
  // Konfig.tvr becomes Konfig.skv and "Projekt.Versuch" stays whole.
  const std::string config = dir + "/Projekt.Versuch/Konfig.tvr";
  ASSERT_EQ(::mkdir((dir + "/Projekt.Versuch").c_str(), 0700), 0);
  ASSERT_EQ(feeder.Broadcast(NOTIFY_CONFIG_SAVED, 0, config) > 0, true);
  const std::string skv = dir + "/Projekt.Versuch/Konfig.skv";
  // The save may finish after Broadcast has returned, so the test polls until the file has
  // content.
  ASSERT_TRUE(qztest::WaitUntil([&] { return !qztest::ReadFile(skv).empty(); }));
  const std::string saved = qztest::ReadFile(skv);
  EXPECT_NE(saved.find("Title:Erster"), std::string::npos);
  EXPECT_FALSE(run->frame().IsModified());

  // Another layout in between; code 9 brings the recorder's back.
  run->frame().OnLayoutNew();
  Settle();
  ASSERT_EQ(run->frame().GetFrameCount(), 1);
  ASSERT_EQ(LineRecorder(run->frame(), 0)->GetRowCount(), 0);
  ASSERT_GT(feeder.Broadcast(NOTIFY_CONFIG_OPENED, 0, config), 0);
  ASSERT_TRUE(qztest::WaitUntil([&] { return run->frame().GetFrameCount() == 2; }));
  CChildWndDataViewSynchron* one = LineRecorder(run->frame(), 0);
  ASSERT_NE(one, nullptr);
  EXPECT_EQ(one->GetName(), "Erster");
  EXPECT_EQ(one->GetRowCount(), 2);
  EXPECT_EQ(run->frame().GetDocumentPath(), skv);
}

TEST_F(Layout, DamagedValuesAreHeldOrSkipped) {
  // Every kind may be registered one day: this test takes the scope away to see a block of
  // a kind that is not there passed over (the next test registers it again).
  ASSERT_TRUE(RegisterWindowKind(5, {}));
  const std::string path = dir + "/damaged.skv";
  // Each bad line tests one rule. Range indexes 7 and -1 are passed over, SignalWidth 5000 is held
  // to 99 and TopDown -4 to 0. Block 5 has a nested Diagramm, so skipping it must count both End
  // lines. The last block, View:12, is an unknown kind and the file ends without closing it.
  qztest::WriteFile(path,
                    "ShowKanalTabelle:1\r\nSecuritie:1\r\n"
                    "View:0\r\nTitle:Kaputt\r\n"
                    "XRange:7,99\r\nXRange:-1,99\r\nXRange:0,0\r\nXRange:1,-5\r\n"
                    "XRangeUnit:9,1\r\nXRangeUnit:2,77\r\nXDiv:0,0\r\nXDiv:5,3\r\n"
                    "XScrollRange:0%\r\nSignalWidth:5000\r\nTopDown:-4\r\n"
                    "Palette:1,2,3\r\n"
                    "Diagramm:0\r\nDiagrammPos:10,10,5,5\r\n"
                    "DiagrammKanal:0\r\nYRange:3,3\r\nKanalnr:999\r\nMnr:77\r\nEnd:\r\n"
                    "DiagrammKanal:7\r\nYRange:-1,1\r\nKanalnr:-7\r\nMnr:2\r\nEnd:\r\n"
                    "End:\r\n"
                    "End:\r\n"
                    "View:5\r\nWindowPlc:0 0 10 10 0 0\r\nDiagramm:0\r\nEnd:\r\nEnd:\r\n"
                    "View:12\r\n");
  ASSERT_TRUE(run->frame().LoadLayout(path, true));
  Settle();
  ASSERT_EQ(run->frame().GetFrameCount(), 1)
      << "the window kind 5 is not there: its block is passed over";
  CChildWndDataViewSynchron* v = LineRecorder(run->frame(), 0);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->GetName(), "Kaputt");
  EXPECT_EQ(v->GetRangeSeconds(0), 60.0) << "a range of 0 gives the default";
  EXPECT_EQ(v->GetRangeSeconds(1), 600.0) << "a negative range gives the default";
  EXPECT_EQ(v->GetRangeSeconds(2), 3600.0) << "unit 77 is held to the last unit";
  EXPECT_EQ(v->GetSignalWidth(), 99);
  EXPECT_EQ(v->GetOrientation(), 0);
  ASSERT_EQ(v->GetRowCount(), 1);
  ASSERT_EQ(v->GetRow(0)->GetKanalCount(), 2);
  // Neither Kanalnr 999 (the list has 5 entries) nor Mnr 77 matches, so the record stays in the
  // row with channel -1 instead of being dropped.
  EXPECT_EQ(v->GetRow(0)->GetKanal(0)->GetKanal(), -1) << "an index past the list names no channel";
  // Kanalnr -7 is unusable, but Mnr 2 belongs to list index 1. The record was written as
  // DiagrammKanal:7 and still becomes the row's second, so that number does not set its position.
  EXPECT_EQ(v->GetRow(0)->GetKanal(1)->GetKanal(), 1)
      << "found again by its measuring-point number";
  // The label is compared as single-byte text, with FC for the umlaut. The hex escape ends at "l",
  // which is no hex digit.
  EXPECT_EQ(v->GetRow(0)->GetKanalLabel(0), "Ung\xFCltig");

  // Running over it draws and never divides by the empty range of the first record.
  run->frame().OnBroadcast(NOTIFY_STARTED, 0);
  for (int i = 0; i < 5; ++i) {
    feeder.Write(50);
    run->frame().UpdateCycle();
  }
  v->RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_ERASE | fw::RDW_UPDATENOW);
  // Five ticks of 50 samples give 250 for list index 1, the channel that was found by its number.
  EXPECT_EQ(v->GetReceivedCount(1), 250);
}

TEST_F(Layout, AFileThatCannotBeReadLeavesNoWindowsAndSaysSo) {
  EXPECT_FALSE(run->frame().LoadLayout(dir + "/missing.skv", true));
  // The window that was open before the failed load is gone too: the count is 0, not 1.
  EXPECT_EQ(run->frame().GetFrameCount(), 0);
  EXPECT_NE(boxes.LastText().find("missing.skv"), std::string::npos);
  // The parent folder does not exist, so the file cannot be created and SaveLayout must return
  // false.
  run->frame().SetDocumentPath(dir + "/no/such/folder/x.skv");
  EXPECT_FALSE(run->frame().SaveLayout());
  EXPECT_EQ(boxes.LastText(), fw::LoadString(IDS_CANT_OPEN_FILE));
}
