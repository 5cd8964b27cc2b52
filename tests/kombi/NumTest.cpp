// The numeric display: its five arrangements on a picture, live values from the fed link on
// the combined page, its sheet, its block, and a display without channels.
#include <QImage>
#include <cstdlib>
#include <functional>

#include "ComboBox.h"
#include "Dc.h"
#include "DiagrammFactory.h"
#include "DiagrammNum.h"
#include "KombiFixture.h"
#include "KombiIds.h"
#include "TextArchive.h"
#include "TextUtil.h"

using namespace kombitest;

namespace {

// Drives the display in two ways: on an off-screen picture, where pixels are read back by column
// and colour, and on the open page, where the main frame's cycle feeds it. The picture is a white
// 400 by 300 bitmap wrapped with its device context, so drawing calls and pixel checks work on the
// same surface. Values come from fed counters, so the expected text follows from the number of
// samples written. Settings are changed directly, through the modal sheet or through a stored
// block, then checked in the members or in the text written back.
struct Canvas {
  Canvas() {
    bitmap.CreateBitmap(400, 300);
    dc = std::make_unique<fw::Dc>(bitmap);
    Clear();
  }
  void Clear() { dc->FillSolidRect(fw::Rect(0, 0, 400, 300), fw::RGB(255, 255, 255)); }
  // The mask drops the alpha byte; Rgb() does the same, so the two results can be compared
  // directly.
  QRgb At(int x, int y) const { return dc->SurfaceImage()->pixel(x, y) & 0xFFFFFF; }
  // The columns within [top, bottom) that hold a pixel near the colour (text is smoothed).
  std::vector<int> Columns(fw::ColorRef c, int top, int bottom) const {
    // The three channel differences are added up: 19 in each gives 57 and counts, 20 in each gives
    // 60 and does not.
    const auto near = [c](QRgb p) {
      return std::abs(qRed(p) - fw::GetRValue(c)) + std::abs(qGreen(p) - fw::GetGValue(c)) +
                 std::abs(qBlue(p) - fw::GetBValue(c)) <
             60;
    };
    std::vector<int> xs;
    for (int x = 0; x < 400; ++x)
      for (int y = top; y < bottom; ++y)
        if (near(At(x, y))) {
          // One hit is enough for a column, so the break keeps the list free of duplicates and in
          // ascending order.
          xs.push_back(x);
          break;
        }
    return xs;
  }
  static QRgb Rgb(fw::ColorRef c) {
    return qRgb(fw::GetRValue(c), fw::GetGValue(c), fw::GetBValue(c)) & 0xFFFFFF;
  }
  // Declared before dc, so it is destroyed after it and outlives the context that draws on it.
  fw::Bitmap bitmap;
  std::unique_ptr<fw::Dc> dc;
};

}  // namespace

TEST_F(Kombi, NumericArrangementsStandWhereTheirWidthsSay) {
  CColorPalette palette;
  std::unique_ptr<CDiagramm> made(NewDiagramm(CDiagramm::kNumerisch, &palette));
  auto* d = dynamic_cast<CDiagrammNum*>(made.get());
  ASSERT_NE(d, nullptr) << "the factory makes type 1 a numeric display";
  EXPECT_EQ(d->GetTyp(), CDiagramm::kNumerisch);
  Canvas c;
  const fw::Rect p(100, 60, 380, 150);
  d->SetPosition(p, c.dc.get());
  for (int k = 0; k < 3; ++k) ASSERT_EQ(d->AddKanal(k), k);
  // A channel's text colour starts as its index, which is why the rows below are searched for
  // palette colour i.
  EXPECT_EQ(d->GetKanalPage(2)->m_nColorText, 2);
  Start();
  Feed(20);
  // This display was made by the factory and not placed on the page, so the test updates it itself
  // after the feed. Twenty samples of a counter from 0 end at 19, those of the counter from 1000
  // at 1019.
  d->Update(nullptr);
  EXPECT_EQ(d->GetValueText(0), "    19.0") << "the newest value, width 8 and one digit";
  EXPECT_EQ(d->GetValueText(1), "  1019.0");

  // Arrangement 3: a box per row, 30 pixels apart and 29 high, a title line under the top.
  const fw::ColorRef frame = palette.GetColor(CColorPalette::kGrid);
  d->DrawStatic(c.dc.get(), true);
  d->DrawSignals(c.dc.get());
  ASSERT_EQ(d->GetRows().size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // The tops are 60, 90 and 120; the third box ends with its bottom line at 148, inside the
    // rectangle that ends at 150.
    const int top = 60 + 30 * i;
    EXPECT_EQ(d->GetRows()[static_cast<std::size_t>(i)].top, top + 1);
    EXPECT_EQ(c.At(p.left + 1, top), Canvas::Rgb(frame)) << "box " << i << " top";
    EXPECT_EQ(c.At(p.left, top + 28), Canvas::Rgb(frame)) << "box " << i << " bottom";
    EXPECT_EQ(c.At(p.left, top + 29), qRgb(255, 255, 255) & 0xFFFFFF) << "between boxes";
    EXPECT_EQ(c.At(p.left + 2, top + 15), Canvas::Rgb(frame)) << "title line";
    // The value (in the channel's colour) only below the title line.
    const fw::ColorRef ink = palette.GetColor(i);
    EXPECT_TRUE(c.Columns(ink, top + 1, top + 15).empty()) << "row " << i;
    // The strip starts below the title line at top + 15 and stops before the bottom line at top +
    // 28, so frame pixels cannot pass for ink.
    EXPECT_FALSE(c.Columns(ink, top + 16, top + 28).empty()) << "row " << i;
  }

  // The other arrangements: label "N", a blank unit; the ink of row 0 within the areas.
  fw::TextMetric tm;
  c.dc->GetTextMetrics(&tm);
  const int cw = tm.tmAveCharWidth;
  ASSERT_GT(cw, 0);
  CPropPageDiagrammNum1& g = d->GetGeneralPage();
  g.m_nWidthName = 6;
  g.m_nWidthUnit = 4;
  g.m_nWidthValue = 8;
  d->GetKanalPage(0)->m_strName = "N";
  // A blank unit leaves no ink, so whatever is found must belong to the value or to the label.
  d->GetKanalPage(0)->m_strUnit = " ";
  d->ApplySettings();
  // Widths count average characters and become pixels through cw; the areas start 2 pixels inside
  // the left edge.
  const int wn = 6 * cw, wu = 4 * cw, wv = 8 * cw, left = p.left + 2;
  struct Case {
    int order, valueFrom, labelFrom;  // -1: no label
  };
  // Offsets are relative to left. In arrangement 0 the value starts after the name and two unit
  // widths, 6 + 2 * 4 = 14 characters, and ends at 22; in arrangement 2 it comes first and the
  // label follows at 8. Arrangement 3 was checked above.
  for (const Case& k : {Case{0, wn + 2 * wu, 0}, Case{1, wn, 0}, Case{2, 0, wv}, Case{4, 0, -1}}) {
    g.m_nOrder = k.order;
    d->Update(nullptr);
    // Wiped on each pass so that ink of the arrangement before cannot be counted in this one.
    c.Clear();
    d->DrawStatic(c.dc.get(), true);
    d->DrawSignals(c.dc.get());
    const std::vector<int> ink = c.Columns(palette.GetColor(0), 62, 88);
    ASSERT_FALSE(ink.empty()) << k.order;
    // The value is right-aligned in its width ("%8.1f"), the label left in its area.
    const int valueEnd = left + k.valueFrom + wv;
    int inValue = 0, inLabel = 0, elsewhere = 0;
    for (int x : ink) {
      if (x >= left + k.valueFrom && x < valueEnd)
        ++inValue;
      else if (k.labelFrom >= 0 && x >= left + k.labelFrom && x < left + k.labelFrom + wn)
        ++inLabel;
      else
        ++elsewhere;
    }
    EXPECT_GT(inValue, 0) << "arrangement " << k.order;
    // Comparing the two conditions checks both directions: a label must show where one is expected
    // and must be absent in arrangement 4.
    EXPECT_EQ(inLabel > 0, k.labelFrom >= 0) << "arrangement " << k.order;
    EXPECT_EQ(elsewhere, 0) << "arrangement " << k.order;
    EXPECT_EQ(c.At(p.left, 100), Canvas::Rgb(frame)) << "one frame around all rows";
  }

  // No new values: the texts stay.
  const std::string before = d->GetValueText(0);
  // A cycle without a preceding write brings no new samples, unlike Feed().
  run->frame().UpdateCycle();
  d->Update(nullptr);
  EXPECT_EQ(d->GetValueText(0), before);
}

TEST_F(Kombi, NumericDisplayLivesOnThePageThroughItsSheetAndBlock) {
  auto* d = Placed<CDiagrammNum>(CDiagramm::kNumerisch, {20, 20, 220, 120}, {0, 2});
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->GetKanalCount(), 2);
  Start();
  Feed(30);
  // No Update() call is needed here: the cycle inside Feed() reaches the diagram through the page.
  // Thirty samples end at 29.
  EXPECT_EQ(d->GetValueText(0), "    29.0") << "the page's tick";

  // The sheet: arrangement, widths and a channel's digits, name and colour.
  qztest::OnNextModalDialog([](fw::Dialog& dlg) {
    auto* sheet = dynamic_cast<fw::PropertySheet*>(&dlg);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->GetCaption(), "Numeric diagram properties");
    // The general page comes first, then one page for each of the two channels, so sheet page 1 is
    // GetKanalPage(0).
    ASSERT_EQ(sheet->GetPageCount(), 3);
    EXPECT_EQ(sheet->GetPage(1)->GetTitle(), "1.01 Zaehler");
    fw::PropertyPage* g = sheet->GetPage(0);
    g->GetDlgItemAs<fw::ComboBox>(IDC_NG_ORDER)->SetCurSel(1);
    g->SetDlgItemText(IDC_NG_WIDTH_VALUE, "10");
    g->SetDlgItemText(IDC_NG_WIDTH_UNIT, "5");
    ASSERT_TRUE(sheet->SetActivePage(1));
    fw::PropertyPage* k = sheet->GetPage(1);
    k->SetDlgItemText(IDC_NK_DIGITS, "3");
    k->SetDlgItemText(IDC_NK_NAME, "Weg");
    k->GetDlgItemAs<fw::ComboBox>(IDC_NK_COLOR)->SetCurSel(5);
    sheet->OnOK();
  });
  // Runs the sheet with the handler registered just before, which must therefore be set first;
  // true means the sheet was closed with OK.
  ASSERT_TRUE(d->ShowProperties());
  EXPECT_EQ(d->GetGeneralPage().m_nOrder, 1);
  EXPECT_EQ(d->GetGeneralPage().m_nWidthUnit, 5);
  // The format joins settings of two pages: width 10 from the general page and 3 digits from the
  // channel's page.
  EXPECT_EQ(d->GetKanalPage(0)->m_strFormat, "%10.3f");
  EXPECT_EQ(d->GetKanalPage(0)->m_nColorText, 5);
  EXPECT_EQ(d->GetKanalLabel(0), "Weg");
  Feed(10);
  // Ten more samples make 40 in all, so the counter stands at 39; six characters are padded to the
  // width of 10.
  EXPECT_EQ(d->GetValueText(0), "    39.000");

  // A digit count out of range is refused and the sheet stays; Cancel keeps the settings.
  qztest::OnNextModalDialog([](fw::Dialog& dlg) {
    auto* sheet = dynamic_cast<fw::PropertySheet*>(&dlg);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(sheet->SetActivePage(1));
    sheet->GetPage(1)->SetDlgItemText(IDC_NK_DIGITS, "21");
    sheet->GetPage(1)->SetDlgItemText(IDC_NK_NAME, "anders");
    sheet->OnOK();
    EXPECT_TRUE(dlg.IsWindowVisible()) << "21 digits are refused";
    // The refused OK leaves the modal sheet open, so the handler has to end it, and
    // ShowProperties() then returns false.
    sheet->EndDialog(fw::IDCANCEL);
  });
  EXPECT_FALSE(d->ShowProperties());
  EXPECT_EQ(d->GetKanalPage(0)->m_nDigits, 3);
  // The name typed beside the bad digit count was acceptable by itself, yet it is discarded with
  // the rest.
  EXPECT_EQ(d->GetKanalPage(0)->m_strName, "Weg");

  // The block reads back to the same text.
  StringArchive out;
  d->StoreLoad(out, true);
  const std::string text = out.Text();
  EXPECT_NE(text.find("WidthUnit:5\n"), std::string::npos);
  CColorPalette palette;
  CDiagrammNum copy(&palette);
  StringArchive in(text);
  ASSERT_TRUE(copy.StoreLoad(in, false));
  StringArchive again;
  copy.StoreLoad(again, true);
  // Writing, reading and writing again must give identical text, so a stored setting lost or
  // altered on loading would show up here.
  EXPECT_EQ(again.Text(), text);
  // The format must be ready straight after loading, with no ApplySettings() call in between.
  EXPECT_EQ(copy.GetKanalPage(0)->m_strFormat, "%10.3f");
}

TEST_F(Kombi, NumericDisplayTakesDamagedBlocksAndNoChannels) {
  CColorPalette palette;
  CDiagrammNum d(&palette);
  // The inner PropertiesZiel block has its own Order and End. If it were not skipped as a whole,
  // its Order:1 would replace the outer 99, which is held to 4.
  std::string text =
      "DiagrammPos:10,10,200,100\nPropertiesDiag:\nOrder:99\nWidthName:-4\n"
      "WidthValue:100000\nPropertiesZiel:\nOrder:1\nEnd:\nEnd:\n";
  // Writes 34 channels, more than the display takes, with valid list indices 0 to 2. The first has
  // -3 digits and the others 40, so both ends of the digit range are tried.
  for (int i = 0; i < 34; ++i)
    text += "DiagrammKanal:" + std::to_string(i % 3) +
            "\nPropertiesKanal:\nStellen:" + std::to_string(i == 0 ? -3 : 40) + "\nEnd:\n";
  text += "End:\n";
  StringArchive in(text);
  // Loading still reports success: bad numbers are held to their limits and surplus channels are
  // left out.
  ASSERT_TRUE(d.StoreLoad(in, false));
  const CPropPageDiagrammNum1& g = d.GetGeneralPage();
  EXPECT_EQ(g.m_nOrder, 4) << "held to the arrangements; a foreign block passed over";
  EXPECT_EQ(g.m_nWidthName, 0);
  EXPECT_EQ(g.m_nWidthValue, CPropPageDiagrammNum1::kMaxWidth);
  EXPECT_EQ(d.GetKanalCount(), CDiagrammNum::kMaxKanaele) << "a 33rd channel is refused";
  EXPECT_EQ(d.GetKanalPage(0)->m_nDigits, 0);
  EXPECT_EQ(d.GetKanalPage(1)->m_nDigits, CPropPageDiagrammNum::kMaxDigits);

  // Without channels: no rows, the background only.
  CDiagrammNum empty(&palette);
  Canvas c;
  empty.SetPosition({50, 50, 150, 150}, c.dc.get());
  empty.DrawStatic(c.dc.get(), false);
  empty.DrawSignals(c.dc.get());
  EXPECT_TRUE(empty.GetRows().empty());
  // The point is the middle of the rectangle, where a channel's row might otherwise have covered
  // the background.
  EXPECT_EQ(c.At(100, 100), Canvas::Rgb(palette.GetColor(CColorPalette::kDiagBack)));
  EXPECT_EQ(empty.Update(c.dc.get()), 0);
}
