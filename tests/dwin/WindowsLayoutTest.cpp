// The four window kinds in the display: the add commands make them, channels dropped from
// the channel table land in them, and a layout document with all four reads back byte for
// byte; a document with a 33rd window passes over its rows.
#include <gtest/gtest.h>

#include "ChannelDrag.h"
#include "CmdTarget.h"
#include "ChildWndDataViewLogger.h"
#include "ChildWndDataViewMinMax.h"
#include "ChildWndDataViewPegel.h"
#include "DataWindows.h"
#include "DragDrop.h"
#include "SkorvaIds.h"
#include "TestWorld.h"

using namespace dwintest;

namespace {

// Adds to the shared fixture a drop as the channel table would deliver it, so that the tests reach
// each view through its own drop handling and not through AddKanal.
class Windows : public DataWindows {
protected:
  void Drop(fw::Wnd* view, const std::vector<int>& kanaele) {
    fw::DataObject data;
    data.SetData(KanalDragFormat(), PackKanalDrag(kanaele));
    // The view must answer with the link effect even when it refuses some of the channels, as the
    // min/max window does with the bit below.
    EXPECT_EQ(fw::DeliverDrop(view, data, fw::Point(20, 40), fw::DROPEFFECT_LINK),
              fw::DROPEFFECT_LINK);
  }
};

}  // namespace

TEST_F(Windows, TheAddCommandsMakeEachKindAndDropsFillThem) {
  CMainFrame& frame = run->frame();
  ASSERT_EQ(frame.GetFrameCount(), 1) << "the new layout's line recorder";
  // The order of the ids fixes the frame indices checked below: the line recorder is frame 0, so
  // these three become frames 1 to 3 with view types 2, 3 and 4.
  for (int id : {ID_ADD_LOGGER, ID_ADD_MINMAX, ID_ADD_PEGEL}) {
    fw::CmdUI ui(id);
    fw::UpdateCommandUI(&frame, ui, true);
    EXPECT_TRUE(ui.IsEnabled()) << id;
    frame.SendMessage(fw::WM_COMMAND, static_cast<fw::WParam>(id), 0);
  }
  disptest::Settle();
  ASSERT_EQ(frame.GetFrameCount(), 4);
  EXPECT_EQ(frame.GetFrame(1)->GetViewType(), 2);
  EXPECT_EQ(frame.GetFrame(2)->GetViewType(), 3);
  EXPECT_EQ(frame.GetFrame(3)->GetViewType(), 4);
  auto* logger = dynamic_cast<CChildWndDataViewLogger*>(frame.GetFrame(1)->GetView());
  auto* minmax = dynamic_cast<CChildWndDataViewMinMax*>(frame.GetFrame(2)->GetView());
  auto* pegel = dynamic_cast<CChildWndDataViewPegel*>(frame.GetFrame(3)->GetView());
  // A view of another class casts to null, so this stops the test before the pointers are used.
  ASSERT_TRUE(logger && minmax && pegel);
  Drop(logger, {0, 3, 1});
  // Three dropped channels give four columns, as one is not a channel. The drop's order is kept:
  // entry 3, dropped second, is column 2.
  ASSERT_EQ(logger->GetColumnCount(), 4);
  EXPECT_EQ(logger->GetColumn(2).m_strTitle, "3 Bit 2") << "the bit keeps its own entry";
  minmax->SetMode(2);
  Drop(minmax, {1, 2});
  EXPECT_EQ(minmax->GetRowCount(), 4) << "three of mode 0, the sine; the bit refused";
  Drop(pegel, {4});
  ASSERT_EQ(pegel->GetRowCount(), 1);
  EXPECT_EQ(pegel->GetRow(0).m_strTitle, "Ohne");
}

TEST_F(Windows, ALayoutWithAllFourKindsReadsBackByteForByte) {
  CMainFrame& frame = run->frame();
  auto* logger = Open<CChildWndDataViewLogger>(2);
  auto* minmax = Open<CChildWndDataViewMinMax>(3);
  auto* pegel = Open<CChildWndDataViewPegel>(4);
  ASSERT_TRUE(logger && minmax && pegel);
  logger->AddKanal(0, fw::Point(), true);
  logger->AddKanal(2, fw::Point(), true);
  logger->SetName("Logger");
  minmax->SetName("Extreme");
  minmax->SetMode(2);
  pegel->AddKanal(1, fw::Point(), true);
  pegel->SetName("Pegel");
  disptest::Settle();
  const std::string dir = qztest::MakeTempDir("four");
  frame.SetDocumentPath(dir + "/a.skv");
  ASSERT_TRUE(frame.SaveLayout());
  const std::string first = qztest::ReadFile(dir + "/a.skv");
  // Without this check a kind missing from both saves would still compare equal.
  for (const char* kind : {"View:0\r\n", "View:2\r\n", "View:3\r\n", "View:4\r\n"})
    EXPECT_NE(first.find(kind), std::string::npos) << kind;
  ASSERT_TRUE(frame.LoadLayout(dir + "/a.skv", true));
  disptest::Settle();
  // Loading replaces the open windows; adding to them would give eight.
  ASSERT_EQ(frame.GetFrameCount(), 4);
  // The second save gets a file of its own: over a.skv, a save that wrote nothing would match too.
  frame.SetDocumentPath(dir + "/b.skv");
  ASSERT_TRUE(frame.SaveLayout());
  EXPECT_EQ(qztest::ReadFile(dir + "/b.skv"), first);

  // 33 windows: the last one's block, rows and all, is passed over.
  std::string many = first;
  // The level monitor was opened last, so the text from its view line to the end is one whole
  // window block that can be repeated.
  const std::size_t level = first.find("View:4\r\n");
  ASSERT_NE(level, std::string::npos);
  const std::string block = first.substr(level);
  // The four windows of the saved layout and 30 copies make 34 blocks; loading must still succeed
  // and stop at kMaxFrames.
  for (int i = 0; i < 30; ++i) many += block;
  ASSERT_TRUE(qztest::WriteFile(dir + "/many.skv", many));
  ASSERT_TRUE(frame.LoadLayout(dir + "/many.skv", true));
  disptest::Settle();
  EXPECT_EQ(frame.GetFrameCount(), CMainFrame::kMaxFrames);
}
