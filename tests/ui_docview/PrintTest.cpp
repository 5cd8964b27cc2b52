// Printing: a document of two pages to the PDF printer, read back with poppler's tools
// (page count, page size, text); the device capabilities a page layout computes with;
// unknown printers; the page set-up through the dialog hooks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "Print.h"
#include "TestWorld.h"
#include "DocViewFixture.h"

using namespace fw;

namespace {

bool HaveTool(const char* name) {
  std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
  return std::system(cmd.c_str()) == 0;
}

std::string RunCommand(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

std::string PdfInfo(const std::string& path, const char* key) {
  std::string info = RunCommand("pdfinfo '" + path + "' 2>/dev/null");
  auto at = info.find(key);
  if (at == std::string::npos) return {};
  auto end = info.find('\n', at);
  std::string v = info.substr(at + std::string(key).size(), end - at - std::string(key).size());
  return v.substr(v.find_first_not_of(' '));
}

void PrintLine(PrinterDc& dc, int y, const std::string& text) {
  Font f;
  // 12 points on the printer: height from its resolution, as page layouts compute it.
  f.CreateFont(-12 * dc.GetDeviceCaps(LOGPIXELSY) / 72, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0,
               "Arial");
  dc.SelectObject(f);
  dc.TextOut(0, y, text);
}

}  // namespace

TEST(Print, ATwoPageDocumentToPdfWithItsTextAndDeviceCapabilities) {
  if (!HaveTool("pdfinfo") || !HaveTool("pdftotext"))
    GTEST_SKIP() << "poppler-utils are not installed";
  std::string pdf = qztest::MakeTempDir("print") + "/log.pdf";
  AddPdfPrinter("QZ PDF", pdf);
  PrinterDc dc;
  DevMode dm;
  dm.dmFields = DM_ORIENTATION;
  dm.dmOrientation = DMORIENT_PORTRAIT;
  std::string reason;
  ASSERT_TRUE(dc.CreateDC("QZ PDF", &dm, &reason)) << reason;

  // A4 at 600 dpi with an unprintable edge: the printable area lies inside the page.
  int dpi = dc.GetDeviceCaps(LOGPIXELSY);
  EXPECT_EQ(dpi, 600);
  EXPECT_EQ(dc.GetDeviceCaps(LOGPIXELSX), 600);
  int pw = dc.GetDeviceCaps(PHYSICALWIDTH), ph = dc.GetDeviceCaps(PHYSICALHEIGHT);
  EXPECT_NEAR(pw, 210.0 / 25.4 * dpi, 3);
  EXPECT_NEAR(ph, 297.0 / 25.4 * dpi, 3);
  int ox = dc.GetDeviceCaps(PHYSICALOFFSETX), oy = dc.GetDeviceCaps(PHYSICALOFFSETY);
  EXPECT_GT(ox, 0);
  EXPECT_GT(oy, 0);
  EXPECT_NEAR(dc.GetDeviceCaps(HORZRES) + 2 * ox, pw, 2);
  EXPECT_NEAR(dc.GetDeviceCaps(VERTRES) + 2 * oy, ph, 2);
  // What a layout with 20 mm margins computes (the data logger's frame).
  int top = 2000 * dpi / 2540 - oy;
  int bottom =
      dc.GetDeviceCaps(VERTRES) - (2000 * dpi / 2540 - (ph - oy - dc.GetDeviceCaps(VERTRES)));
  EXPECT_GT(bottom - top, 200 * dpi / 25.4 * 1.2);

  ASSERT_GT(dc.StartDoc("Skorva Datalogger"), 0);
  ASSERT_GT(dc.StartPage(), 0);
  PrintLine(dc, top, "Manueller Datenlog Seite 1");
  dc.MoveTo(0, top + 200);
  dc.LineTo(1000, top + 200);
  ASSERT_GT(dc.EndPage(), 0);
  ASSERT_GT(dc.StartPage(), 0);
  PrintLine(dc, top, "Seite 2: \xD6ltemperatur");
  ASSERT_GT(dc.EndPage(), 0);
  ASSERT_GT(dc.EndDoc(), 0);
  EXPECT_EQ(dc.GetPageCount(), 2);

  EXPECT_EQ(PdfInfo(pdf, "Pages:"), "2");
  std::string text = RunCommand("pdftotext -layout '" + pdf + "' - 2>/dev/null");
  EXPECT_NE(text.find("Manueller Datenlog Seite 1"), std::string::npos) << text;
  EXPECT_NE(text.find("Seite 2: \xC3\x96ltemperatur"), std::string::npos) << text;
  EXPECT_NE(text.find('\f'), std::string::npos);  // a page break between them

  // Landscape from the device mode: wider than high, also in the file.
  dm.dmOrientation = DMORIENT_LANDSCAPE;
  PrinterDc wide;
  ASSERT_TRUE(wide.CreateDC("QZ PDF", &dm));
  EXPECT_GT(wide.GetDeviceCaps(PHYSICALWIDTH), wide.GetDeviceCaps(PHYSICALHEIGHT));
  std::string other = qztest::MakeTempDir("print") + "/wide.pdf";
  ASSERT_GT(wide.StartDoc("quer", other), 0);  // to a file of the caller's choice
  wide.StartPage();
  PrintLine(wide, 100, "quer");
  wide.EndPage();
  wide.EndDoc();
  std::string size = PdfInfo(other, "Page size:");
  double w = 0, h = 0;
  ASSERT_EQ(std::sscanf(size.c_str(), "%lf x %lf", &w, &h), 2) << size;
  EXPECT_GT(w, h);
  AddPdfPrinter("QZ PDF", "");
}

TEST(Print, UnknownPrintersFailWithAReasonAndWriteNothing) {
  PrinterDc dc;
  std::string reason;
  EXPECT_FALSE(dc.CreateDC("Kein solcher Drucker", nullptr, &reason));
  EXPECT_NE(reason.find("Kein solcher Drucker"), std::string::npos) << reason;
  EXPECT_FALSE(dc.IsCreated());
  EXPECT_LT(dc.StartDoc("x"), 0);
  EXPECT_LT(dc.StartPage(), 0);
  EXPECT_LT(dc.EndDoc(), 0);
  // A printer whose file cannot be written: the document does not start.
  AddPdfPrinter("Broken PDF", "/nonexistent-folder/qz/out.pdf");
  ASSERT_TRUE(dc.CreateDC("Broken PDF"));
  EXPECT_LT(dc.StartDoc("nothing"), 0);
  AddPdfPrinter("Broken PDF", "");
  EXPECT_FALSE(dc.CreateDC("Broken PDF"));
}

TEST(Print, PageSetupChoosesPrinterMarginsAndOrientation) {
  docviewtest::Hooks hooks;
  PageSetupDialog dlg;
  dlg.SetPrinterName("alt");
  dlg.SetMargins(Rect(1000, 2000, 1000, 2000));
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(dlg.GetDeviceName(), "alt");
  hooks.pageSetupOk = true;
  hooks.pageSetupAnswer.printerName = std::string(40, 'P');
  hooks.pageSetupAnswer.margins = Rect(1000, 2000, 1500, 2500);
  hooks.pageSetupAnswer.orientation = DMORIENT_LANDSCAPE;
  EXPECT_EQ(dlg.DoModal(), IDOK);
  Rect m;
  dlg.GetMargins(&m);
  EXPECT_EQ(m, Rect(1000, 2000, 1500, 2500));
  EXPECT_EQ(dlg.GetOrientation(), DMORIENT_LANDSCAPE);
  DevMode dm = dlg.GetDevMode();
  EXPECT_EQ(dm.dmDeviceName.size(), 31u);  // the device mode keeps what its field holds
  EXPECT_EQ(dm.dmOrientation, DMORIENT_LANDSCAPE);
  EXPECT_TRUE(dm.dmFields & DM_ORIENTATION);
}
