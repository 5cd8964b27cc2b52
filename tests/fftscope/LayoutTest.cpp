// The scope and the FFT window in the display: the add commands and the tool bar's pop-up
// make them, channels dropped land in them (the FFT window's insertion marker between
// rows), their blocks read back byte for byte, and damaged values are held or refused.
#include <gtest/gtest.h>

#include "ChannelDrag.h"
#include "ChildWndDataViewFFT.h"
#include "ChildWndDataViewScope.h"
#include "CmdTarget.h"
#include "DiagrammFFTPlot.h"
#include "DragDrop.h"
#include "Fft.h"
#include "FftScope.h"
#include "SkorvaGlobals.h"
#include "SkorvaIds.h"
#include "TestWorld.h"

namespace {

// Runs both window kinds through the main frame: commands, drops and layout files go in, and the
// views' getters, their pictures and the written bytes show what came of them. The cases share the
// frame of the base fixture and a temporary folder made anew in SetUp. A round trip writes a
// layout, loads it over the open windows and writes it again; the damaged layout is put together
// as text and only loaded. Views are fetched again from the frame after a load, and windows are
// found by their index in it.
class Layout : public fftscopetest::Windows {
protected:
  void SetUp() override {
    Windows::SetUp();
    dir = qztest::MakeTempDir("fftscope-layout");
  }
  // Packs the channel numbers as a drag from the channel list would carry them and offers only a
  // link, so the result is DROPEFFECT_LINK or, when the view refuses, DROPEFFECT_NONE.
  unsigned Drop(fw::Wnd* view, const std::vector<int>& kanaele, fw::Point at) {
    fw::DataObject data;
    data.SetData(KanalDragFormat(), PackKanalDrag(kanaele));
    return fw::DeliverDrop(view, data, at, fw::DROPEFFECT_LINK);
  }
  // Moves the frame's document path to the new file before saving. A failed save is only noted, so
  // the caller still gets whatever the file holds.
  std::string Save(const std::string& name) {
    run->frame().SetDocumentPath(dir + "/" + name);
    EXPECT_TRUE(run->frame().SaveLayout());
    return qztest::ReadFile(dir + "/" + name);
  }
  std::string dir;
};

TEST_F(Layout, TheAddCommandsMakeBothKindsAndDropsFillThem) {
  CMainFrame& frame = run->frame();
  for (int id : {ID_ADD_SCOPE, ID_ADD_FFT}) {
    fw::CmdUI ui(id);
    fw::UpdateCommandUI(&frame, ui, true);
    EXPECT_TRUE(ui.IsEnabled()) << id;
    frame.SendMessage(fw::WM_COMMAND, static_cast<fw::WParam>(id), 0);
  }
  disptest::Settle();
  // One window is there from the start, so the two commands put theirs at index 1 and 2, in the
  // order they were sent.
  ASSERT_EQ(frame.GetFrameCount(), 3);
  EXPECT_EQ(frame.GetFrame(1)->GetViewType(), 5);
  EXPECT_EQ(frame.GetFrame(2)->GetViewType(), 6);
  auto* scope = dynamic_cast<CChildWndDataViewScope*>(frame.GetFrame(1)->GetView());
  auto* fft = dynamic_cast<CChildWndDataViewFFT*>(frame.GetFrame(2)->GetView());
  ASSERT_TRUE(scope && fft);
  EXPECT_EQ(Drop(scope, {2, 1}, {20, 40}), fw::DROPEFFECT_LINK);
  EXPECT_EQ(scope->GetKanal(), 1) << "several channels: the last one stays";
  EXPECT_EQ(scope->GetYTopText(), "10");

  // Onto no row: one row per channel; onto a row: into it; between rows: a row there.
  EXPECT_EQ(Drop(fft, {0, 1}, {20, 30000}), fw::DROPEFFECT_LINK);
  // y = 30000 lies far below the window's rows. The count has to hold before rows 0 and 1 are used
  // below.
  ASSERT_EQ(fft->GetRowCount(), 2);
  EXPECT_EQ(Drop(fft, {2}, fft->GetRow(0)->GetPosition().CenterPoint()), fw::DROPEFFECT_LINK);
  EXPECT_EQ(fft->GetRow(0)->GetKanalCount(), 2);
  // Taken before the next drop, because another row moves the rectangles. The result of
  // InsertPosition is the index a new row would get: 1 in the gap, 0 above the first row, -1 on a
  // row.
  const fw::Rect r0 = fft->GetRow(0)->GetPosition(), r1 = fft->GetRow(1)->GetPosition();
  const fw::Point between(100, (r0.bottom + r1.top) / 2);
  EXPECT_EQ(fft->InsertPosition(between), 1);
  EXPECT_EQ(fft->InsertPosition({100, r0.top - 1}), 0);
  EXPECT_EQ(fft->InsertPosition(r0.CenterPoint()), -1);
  EXPECT_EQ(Drop(fft, {1}, between), fw::DROPEFFECT_LINK);
  ASSERT_EQ(fft->GetRowCount(), 3);
  EXPECT_EQ(fft->GetRow(1)->GetKanal(0)->GetKanal(), 1);
  EXPECT_EQ(fft->GetRow(2)->GetKanal(0)->GetKanal(), 1) << "the old second row moved down";
  // Colours go by the place in the row, not by the channel: channels 0 and 2 have the indices 0
  // and 1.
  for (int j = 0; j < 2; ++j) EXPECT_EQ(fft->GetRow(0)->GetKanal(j)->GetColorIndex(), j);

  // The insertion marker is drawn with not-XOR twice: nothing stays behind.
  const QImage before = fftscopetest::Picture(*fft, [&](fw::Dc* dc) { fft->PaintWindow(dc); });
  const QImage after = fftscopetest::Picture(*fft, [&](fw::Dc* dc) {
    fft->PaintWindow(dc);
    fft->DrawInsertMarker(dc, between, 1);
    fft->DrawInsertMarker(dc, between, 1);
  });
  // Painting alone must repeat exactly, or comparing the picture with the doubly drawn marker
  // would prove nothing.
  const QImage again = fftscopetest::Picture(*fft, [&](fw::Dc* dc) { fft->PaintWindow(dc); });
  EXPECT_TRUE(before == again);
  EXPECT_TRUE(before == after);
  // Drawn once, the marker has to show; otherwise a marker that draws nothing would pass the check
  // above.
  const QImage marked = fftscopetest::Picture(*fft, [&](fw::Dc* dc) {
    fft->PaintWindow(dc);
    fft->DrawInsertMarker(dc, between, 1);
  });
  EXPECT_FALSE(before == marked);

  // Editing locked: no drop.
  g_bEditAllowed = false;
  EXPECT_EQ(Drop(fft, {0}, {20, 30000}), fw::DROPEFFECT_NONE);
  // The flag is global and would lock the tests that follow. The check before it is an EXPECT, so
  // a failure there still gets here.
  g_bEditAllowed = true;
}

TEST_F(Layout, BothKindsReadBackByteForByte) {
  CMainFrame& frame = run->frame();
  // The order of opening is the order in the file and after loading: the FFT window at index 1,
  // the scope at index 2.
  auto* fft = Open<CChildWndDataViewFFT>(6);
  auto* scope = Open<CChildWndDataViewScope>(5);
  ASSERT_TRUE(fft && scope);
  fft->AddKanal(0, {0, 30000}, true);
  fft->AddKanal(1, {0, 30000}, true);
  fft->InsertKanal(1, 2);
  fft->SetName("Spektrum");
  fft->SetFFTPoints(2048);
  fft->SetFFTWindow(kFftWindowFlatTop);
  fft->SetFFTCalc(CChildWndDataViewFFT::kCalcDensity);
  fft->SetMonitor(true);
  CBorderLine line;
  line.Add(10, 0.5f);
  // 100.25 is exact as a float, 1e-3 is not: the nearest float is about 0.0010000000475, and that
  // is the text expected in the file.
  line.Add(100.25f, 1e-3f);
  line.Add(300, 2);
  fft->SetBorderLine(1, line);
  std::string lo = "0", hi = "2.5";
  fft->GetRow(0)->GetKanal(0)->SetYRange(lo, hi);
  scope->AddKanal(1, {}, true);
  scope->SetName("Oszi");
  scope->SetTimeIndex(7);
  scope->SetTriggerPos("35%");
  scope->SetTriggerSlope('-');
  scope->SetTriggerLevel("-0.25");
  scope->SetTriggerMode(1);
  scope->SetAutoY(false);
  disptest::Settle();

  const std::string first = Save("a.skv");
  EXPECT_NE(first.find("View:6\r\nWindowPlc:"), std::string::npos) << first;
  EXPECT_NE(first.find("FFTCalc:2\r\nFFTPoints:2048\r\nFFTWindow:5\r\nMonitor:1\r\n"),
            std::string::npos);
  // FMax is half the sampling rate and doesn't depend on the point count: 2048 points at 1024 Hz
  // give bins of 0.5 Hz, and 1024 of them reach 512 Hz.
  EXPECT_NE(first.find("Title:Spektrum\r\nFMax:512\r\nPalette:"), std::string::npos);
  // The first End closes the row, the next one the border line and the last one the view.
  EXPECT_NE(
      first.find("End:\r\nBl:\r\n10,0.5\r\n100.25,0.0010000000475\r\n300,2\r\nEnd:\r\nEnd:\r\n"),
      std::string::npos)
      << "the second row's border line after it";
  EXPECT_NE(first.find("View:5\r\nWindowPlc:"), std::string::npos);
  EXPECT_NE(
      first.find("Title:Oszi\r\nXTimeIdx:7\r\nKanalnr:1\r\nTriggerpos:35%\r\n"
                 "TriggerSlope:-\r\nTriggerLevel:-0.25\r\nTriggermode:1\r\nAutoY:0\r\nEnd:\r\n"),
      std::string::npos)
      << first;

  ASSERT_TRUE(frame.LoadLayout(dir + "/a.skv", true));
  disptest::Settle();
  // Still three: loading replaces the open windows instead of adding to them.
  ASSERT_EQ(frame.GetFrameCount(), 3);
  auto* fft2 = dynamic_cast<CChildWndDataViewFFT*>(frame.GetFrame(1)->GetView());
  auto* scope2 = dynamic_cast<CChildWndDataViewScope*>(frame.GetFrame(2)->GetView());
  ASSERT_TRUE(fft2 && scope2);
  EXPECT_EQ(fft2->GetBorderLine(0).count, 0) << "only the second row has a border line";
  EXPECT_EQ(fft2->GetBorderLine(1).count, 3);
  EXPECT_EQ(fft2->GetFFTPoints(), 2048);
  EXPECT_EQ(scope2->GetTriggerSlope(), '-');
  EXPECT_EQ(scope2->GetKanal(), 1);
  EXPECT_FALSE(scope2->IsAutoY());
  // Equal bytes also cover the values not read back one by one above, such as the Y range, the
  // name and the trigger position.
  EXPECT_EQ(Save("b.skv"), first);

  // Deleting the first of the two rows: the other keeps its own line.
  fft2->DeleteRow(0);
  // Border lines are kept by row index, so the line of row 1 has to move to index 0 along with its
  // row.
  EXPECT_EQ(fft2->GetBorderLine(0).count, 3);
}

TEST_F(Layout, DamagedValuesAreHeldOrRefused) {
  std::string rows;
  // Rows 0 to 9 take 80 characters each, rows 10 to 17 one more for the second digit: 1448 in all.
  // The integer division 1448 / 18 gives 80, so the substr calls below cut exactly at the ends of
  // row 0 and row 1.
  for (int i = 0; i < 18; ++i)
    rows += "Diagramm:" + std::to_string(i) +
            "\r\nDiagrammPos:1,1,5,5\r\nDiagrammKanal:0\r\nKanalnr:0\r\nMnr:1\r\nEnd:\r\nEnd:\r\n";
  std::string bl = "Bl:\r\n";
  for (int i = 0; i < 12; ++i) bl += std::to_string(i * 10) + ",1\r\n";
  bl += "End:\r\n";
  // Row 1 is replaced by one with two records, and the twelve-point border line follows it. The
  // short border line stands before any row. 18 rows with 19 records result, more than the window
  // holds of either.
  const std::string doc =
      "ShowKanalTabelle:0\r\nSecuritie:1\r\n"
      "View:6\r\nWindowPlc:0 0 400 300 0 0\r\nBl:\r\n1,1\r\n2,2\r\nEnd:\r\n"
      "FFTPoints:1000\r\nFFTWindow:9\r\nFFTCalc:-1\r\nFMax:-5\r\nSignalWidth:0\r\n" +
      rows.substr(0, rows.size() / 18 * 1) +
      "Diagramm:1\r\nDiagrammKanal:0\r\nKanalnr:1\r\nEnd:\r\nDiagrammKanal:1\r\nKanalnr:1\r\nEnd:"
      "\r\n"
      "End:\r\n" +
      bl + rows.substr(rows.size() / 18 * 2) +
      "End:\r\n"
      "View:5\r\nWindowPlc:0 0 400 300 0 0\r\nXTimeIdx:12\r\nKanalnr:77\r\nTriggerpos:150%\r\n"
      "TriggerSlope:x\r\nTriggermode:5\r\nTriggerLevel:nan\r\nEnd:\r\n"
      "View:5\r\nXTimeIdx:-3\r\nTriggerpos:-1%\r\nEnd:\r\n"
      "View:6\r\nFFTPoints:262144\r\nEnd:\r\n"
      "View:6\r\nFFTPoints:64\r\nEnd:\r\n";
  ASSERT_TRUE(qztest::WriteFile(dir + "/damaged.skv", doc));
  CMainFrame& frame = run->frame();
  ASSERT_TRUE(frame.LoadLayout(dir + "/damaged.skv", true));
  disptest::Settle();
  // One window per View block, in file order from index 0.
  ASSERT_EQ(frame.GetFrameCount(), 5);
  auto* fft = dynamic_cast<CChildWndDataViewFFT*>(frame.GetFrame(0)->GetView());
  ASSERT_NE(fft, nullptr);
  EXPECT_EQ(fft->GetFFTPoints(), 1024) << "not a power of two";
  EXPECT_EQ(fft->GetFFTWindow(), 0);
  EXPECT_EQ(fft->GetFFTCalc(), 0);
  EXPECT_EQ(fft->GetRowCount(), 16) << "rows past the 16th are read and dropped";
  // The 16 rows kept name 17 records, since row 1 has two, so the trace limit is reached on its
  // own as well.
  EXPECT_EQ(fft->GetTraceCount(), 16) << "and records past the 16th trace";
  EXPECT_EQ(fft->GetBorderLine(0).count, 0) << "a border line before any row belongs to none";
  EXPECT_EQ(fft->GetBorderLine(1).count, 10) << "ten points held";
  EXPECT_EQ(fft->GetBorderLine(1).x[9], 90.0f);
  // Neither the -5 from the file nor a zero may remain as the upper frequency.
  EXPECT_GT(fft->GetFMax(), 0.0);

  auto* scope = dynamic_cast<CChildWndDataViewScope*>(frame.GetFrame(1)->GetView());
  ASSERT_NE(scope, nullptr);
  // Numbers with a range are held at its nearer end: 12 becomes 9 and -3 becomes 0, 150% becomes
  // 100% and -1% becomes 0%. An unknown slope, mode or level falls back to a default instead.
  EXPECT_EQ(scope->GetTimeIndex(), 9);
  // The number is kept although the list has no such channel, so HasValidKanal has to be asked
  // before it serves as an index.
  EXPECT_EQ(scope->GetKanal(), 77);
  EXPECT_FALSE(scope->HasValidKanal()) << "beyond the list: nothing shown";
  EXPECT_EQ(scope->GetTriggerPosText(), "100%");
  EXPECT_EQ(scope->GetTriggerSlope(), '+');
  EXPECT_EQ(scope->GetTriggerMode(), 0);
  EXPECT_EQ(scope->GetTriggerLevel(), 0.0f);
  auto* scope2 = dynamic_cast<CChildWndDataViewScope*>(frame.GetFrame(2)->GetView());
  ASSERT_NE(scope2, nullptr);
  EXPECT_EQ(scope2->GetTimeIndex(), 0);
  EXPECT_EQ(scope2->GetTriggerPosText(), "0%");
  auto* big = dynamic_cast<CChildWndDataViewFFT*>(frame.GetFrame(3)->GetView());
  auto* small = dynamic_cast<CChildWndDataViewFFT*>(frame.GetFrame(4)->GetView());
  ASSERT_TRUE(big && small);
  EXPECT_EQ(big->GetFFTPoints(), 262144) << "a power of two the FIFO holds";
  // 64 is a power of two as well, but too small, and gives the default of 1024.
  EXPECT_EQ(small->GetFFTPoints(), 1024);
  // Running over it computes and draws without trouble.
  Start();
  // The first 1100 values already exceed the 1024 a pass needs. The window with 262144 points gets
  // only 3300 in all and is drawn without a pass.
  for (int i = 0; i < 3; ++i) Feed(1100);
  for (int i = 0; i < frame.GetFrameCount(); ++i)
    frame.GetFrame(i)->GetView()->RedrawWindow(
        nullptr, fw::RDW_INVALIDATE | fw::RDW_ERASE | fw::RDW_UPDATENOW);
  EXPECT_GT(fft->GetPassCount(), 0);
}

}  // namespace
