// The data logger on the whole display: a row per raster step with the newest value of
// each column's channel, the time column stamped only beside data columns, the columns it
// holds, its block read back byte for byte, and its pages printed to PDF and read back.
#include <gtest/gtest.h>

#include <cstdio>

#include "ChildWndDataViewLogger.h"
#include "DataWindowIds.h"
#include "DataWindows.h"
#include "MessageBox.h"
#include "Print.h"
#include "Resources.h"
#include "SettingsForm.h"
#include "TestWorld.h"

using namespace dwintest;

namespace {

// The text of a PDF file, by pdftotext ("" when the tool or the file is missing).
std::string PdfText(const std::string& pdf) {
  const std::string txt = pdf + ".txt";
  std::remove(txt.c_str());
  const std::string cmd = "pdftotext -layout '" + pdf + "' '" + txt + "' 2>/dev/null";
  if (std::system(cmd.c_str()) != 0) return {};
  return qztest::ReadFile(txt);
}

// The printed rows: lines of a time stamp followed by a value.
int RowsOnPage(const std::string& text) {
  int rows = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    int h = 0, m = 0, sec = 0;
    double value = 0;
    if (std::sscanf(line.c_str(), " %d:%d:%d %lf", &h, &m, &sec, &value) == 4) ++rows;
  }
  return rows;
}

class Logger : public DataWindows {
protected:
  void SetUp() override {
    DataWindows::SetUp();
    if (HasFatalFailure()) return;
    view = Open<CChildWndDataViewLogger>(2);
    ASSERT_NE(view, nullptr);
    view->SetClock([this] { return now; });
    view->Reset();
  }
  // One cycle with n new samples, at the given time of day.
  void Step(int n, std::time_t at) {
    now = at;
    Feed(n);
  }
  CChildWndDataViewLogger* view = nullptr;
  std::time_t now = 1700000000;  // the test's own clock
};

}  // namespace

TEST_F(Logger, WritesARowPerRasterStepWithTheNewestValues) {
  EXPECT_EQ(view->GetColumnCount(), 1) << "the time column comes with the window";
  Start();
  // Only the time column: no stamps.
  Step(10, now + 1);
  EXPECT_EQ(view->GetColumn(0).GetHistoryCount(), 0);
  view->AddKanal(0, fw::Point(), true);  // the counter
  view->AddKanal(4, fw::Point(), true);  // the channel without Mnr
  view->AddKanal(3, fw::Point(), true);  // bit 2 of the digital channel
  view->AddKanal(0, fw::Point(), true);  // the counter once more
  ASSERT_EQ(view->GetColumnCount(), 5);
  EXPECT_EQ(view->GetColumn(1).m_strTitle, "1 Zaehler");
  EXPECT_EQ(view->GetColumn(2).m_strTitle, " Ohne") << "the blank also without Mnr";
  view->SetRaster(5);
  const std::time_t t0 = now;
  // Half a second of samples per cycle; a row only once 5 whole seconds passed.
  for (int s = 1; s <= 12; ++s) Step(500, t0 + s);
  const CLogKanal& count = view->GetColumn(1);
  ASSERT_EQ(count.GetHistoryCount(), 2) << "rows at +5 s and +10 s";
  // The newest value each step saw: the counter's last sample written by then.
  EXPECT_EQ(count.GetValue(1), static_cast<float>(10 + 5 * 500 - 1));
  EXPECT_EQ(count.GetValue(0), static_cast<float>(10 + 10 * 500 - 1));
  EXPECT_EQ(view->GetColumn(4).GetValue(0), count.GetValue(0)) << "two columns of one channel";
  std::tm tm{};
  const std::time_t second = t0 + 10;
  localtime_r(&second, &tm);
  char stamp[16];
  std::snprintf(stamp, sizeof stamp, "%2d:%02d:%02d", tm.tm_hour, tm.tm_min, tm.tm_sec);
  EXPECT_EQ(view->GetColumn(0).GetText(0), stamp);
  // A bit column logs its bit.
  const float bit = view->GetColumn(3).GetValue(0);
  EXPECT_TRUE(bit == 0.0f || bit == 1.0f) << bit;

  // A column whose channel left the list logs 0 and shows blanks.
  view->GetColumn(1).m_nKanalnr = -1;
  Step(10, t0 + 15);
  EXPECT_EQ(view->GetColumn(1).GetValue(0), 0.0f);
  EXPECT_EQ(view->GetColumn(1).FormatValue(0), "        ");
}

TEST_F(Logger, HoldsAtMost99DataColumnsAndKeepsItsTimeColumn) {
  for (int i = 0; i < 120; ++i) view->AddKanal(i % 5, fw::Point(), false);
  EXPECT_EQ(view->GetColumnCount(), 100);
  view->DeleteColumn(0);
  EXPECT_EQ(view->GetColumnCount(), 100) << "the time column cannot be deleted";
  view->DeleteColumn(99);
  EXPECT_EQ(view->GetColumnCount(), 99);
  view->RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_UPDATENOW);
  EXPECT_GT(view->GetColumnX(98), view->GetColumnX(97));
}

TEST_F(Logger, BlockReadsBackByteForByteAndDamagedValuesAreHeld) {
  view->SetName(
      "Pr\xFC"
      "fstand");
  view->AddKanal(1, fw::Point(), true);
  view->AddKanal(2, fw::Point(), true);
  view->GetColumn(1).SetPrecision(4);
  view->SetPrinter("PDF-Test", fw::Rect(1000, 2000, 1500, 2500), fw::DMORIENT_LANDSCAPE);
  view->SetGrid(1);
  fw::LogFont lf;
  lf.lfHeight = -11;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "Courier New");
  view->SetPrintFont(lf);
  StringArchive out;
  view->StoreLoad(out, true);
  const std::string& text = out.Text();
  EXPECT_NE(text.find("\nMargins:2000,1000,2500,1500\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\nOrientation:2,0,0,0\nGrid:1,0,0,0\nLogKanal:\n"), std::string::npos);
  EXPECT_NE(text.find("Bit:1\n"), std::string::npos) << "the bit column keeps its mask";

  auto* again = Open<CChildWndDataViewLogger>(2);
  ASSERT_NE(again, nullptr);
  StringArchive in(text.substr(text.find('\n') + 1));  // the caller takes the first line
  StringArchive withPlacement(text);
  again->StoreLoad(withPlacement, false);
  StringArchive twice;
  again->StoreLoad(twice, true);
  EXPECT_EQ(twice.Text(), text);
  EXPECT_EQ(again->GetMargins(), fw::Rect(1000, 2000, 1500, 2500));
  EXPECT_EQ(again->GetColumn(2).m_nKanalnr, 2);
  EXPECT_EQ(again->GetPrintFont()->GetLogFont().lfHeight, -11);

  // Damaged: margins beyond reach, an orientation and grid that are no choice, a face name
  // past its field, more columns than the window holds.
  std::string damaged = "Margins:-5,999999999,3,4\nOrientation:7\nGrid:5\n";
  for (int i = 0; i < 130; ++i) damaged += "LogKanal:\nkanalnr:0\nMnr:1\nEnd:\n";
  damaged += "Font:\nHeight:-12\nFaceName:" + std::string(80, 'x') + "\nEnd:\nEnd:\n";
  auto* third = Open<CChildWndDataViewLogger>(2);
  ASSERT_NE(third, nullptr);
  StringArchive bad(damaged);
  third->StoreLoad(bad, false);
  EXPECT_EQ(third->GetMargins(), fw::Rect(50000, 0, 4, 3));
  EXPECT_EQ(third->GetOrientation(), fw::DMORIENT_PORTRAIT);
  EXPECT_EQ(third->GetGrid(), 0);
  EXPECT_EQ(third->GetColumnCount(), 100);
  EXPECT_EQ(std::string(third->GetPrintFont()->GetLogFont().lfFaceName), std::string(31, 'x'));
}

TEST_F(Logger, PrintsAManualPageAndAutomaticPagesReadBackFromThePdf) {
  const std::string dir = qztest::MakeTempDir("logger-print");
  const std::string pdf = dir + "/page.pdf";
  fw::AddPdfPrinter("Test-PDF", pdf);
  view->SetName("Bank 4");
  view->AddKanal(0, fw::Point(), true);
  view->AddKanal(1, fw::Point(), true);
  view->GetColumn(2).SetPrecision(1);
  // A print font of 8 points; the default (3 points for the printer, scaled once more by
  // its resolution) is larger than a title line holds.
  fw::LogFont lf;
  lf.lfHeight = -8;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "Arial");
  view->SetPrintFont(lf);
  Start();
  // Without a printer: printing is off and automatic printing cannot be switched on.
  EXPECT_FALSE(view->SetAutoPrint(true));
  EXPECT_FALSE(view->IsAutoPrint());
  // An unknown printer: the message, nothing printed.
  view->SetPrinter("Nirgendwo", fw::Rect(1000, 1000, 1000, 1000), fw::DMORIENT_PORTRAIT);
  boxes.Clear();
  EXPECT_FALSE(view->PrintPage(true));
  EXPECT_EQ(boxes.LastText(), fw::LoadString(IDS_UNDEFINED_PRINTER));

  view->SetPrinter("Test-PDF", fw::Rect(1000, 1000, 1000, 1000), fw::DMORIENT_PORTRAIT);
  const std::time_t t0 = now;
  for (int s = 1; s <= 3; ++s) Step(1000, t0 + s);
  ASSERT_TRUE(view->PrintPage(true));
  std::string text = PdfText(pdf);
  if (text.empty()) GTEST_SKIP() << "pdftotext is not installed";
  EXPECT_NE(text.find("Manueller Datenlog vom"), std::string::npos) << text;
  EXPECT_NE(text.find("Bank 4"), std::string::npos);
  EXPECT_NE(text.find(fw::LoadString(IDS_TIME_COLUMN)), std::string::npos);
  EXPECT_NE(text.find("Zaehler"), std::string::npos);
  EXPECT_NE(text.find("Sinus"), std::string::npos);
  // The counter's newest values of the three rows, oldest first, as the column formats them.
  const std::size_t a = text.find(" 999.00"), b = text.find("1999.00"), c = text.find("2999.00");
  ASSERT_NE(a, std::string::npos) << text;
  ASSERT_NE(b, std::string::npos);
  ASSERT_NE(c, std::string::npos);
  EXPECT_LT(a, b);
  EXPECT_LT(b, c) << "the newest row is the lowest line";

  // Automatic pages: a page whenever the rows of a page are full.
  ASSERT_TRUE(view->SetAutoPrint(true));
  const int perPage = view->GetRowsPerPage();
  ASSERT_GT(perPage, 3);
  std::remove(pdf.c_str());
  std::time_t t = t0 + 3;
  // The counter stood at 1 after switching on: the first page comes with row perPage + 1.
  for (int r = 0; r < perPage; ++r) Step(10, ++t);
  EXPECT_EQ(qztest::ReadFile(pdf), "") << "no page before it is full";
  Step(10, ++t);
  text = PdfText(pdf);
  EXPECT_NE(text.find("Automatischer Datenlog von"), std::string::npos) << text;
  EXPECT_NE(text.find("Seite 1 Bank 4"), std::string::npos) << text;
  EXPECT_EQ(RowsOnPage(text), perPage) << text;
  for (int r = 0; r < perPage; ++r) Step(10, ++t);
  text = PdfText(pdf);
  EXPECT_NE(text.find("Seite 2 Bank 4"), std::string::npos) << text;
  fw::AddPdfPrinter("Test-PDF", {});
}

TEST_F(Logger, AutomaticPrintingIsRefusedWhenNotOneRowFitsOnAPage) {
  const std::string dir = qztest::MakeTempDir("logger-margins");
  fw::AddPdfPrinter("Test-PDF", dir + "/never.pdf");
  // Margins of 14 cm on an A4 page leave less than one row.
  view->SetPrinter("Test-PDF", fw::Rect(1000, 14000, 1000, 14500), fw::DMORIENT_PORTRAIT);
  boxes.Clear();
  EXPECT_FALSE(view->SetAutoPrint(true));
  EXPECT_FALSE(view->IsAutoPrint());
  EXPECT_EQ(boxes.LastText(), fw::LoadString(IDS_NO_ROW_ON_PAGE));
  fw::AddPdfPrinter("Test-PDF", {});
}
