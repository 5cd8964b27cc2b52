// CCardDemo on the real grid, the real link and the real profile: its table, the standard
// click handling and cell editing, the 16-bit voltage conversion, the channel preparation
// with its checks and publication, the card settings text and the factory entry.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "CardDemo.h"
#include "CardFactory.h"
#include "Dc.h"
#include "GridCellEditor.h"
#include "GridTable.h"
#include "KXDLL.h"
#include "PluginCards.h"
#include "Profile.h"
#include "QtTestSupport.h"
#include "RecorderGlobals.h"
#include "Resources.h"
#include "TestWorld.h"
#include "TextArchive.h"
#include "TextUtil.h"
#include "UiDefs.h"
#include "Wnd.h"

namespace {

// The card with its cell editor and cursor in reach of the tests.
class DemoCard : public CCardDemo {
public:
  // The getters return the base class's own state. The editor pointer may still be null, so a test
  // must check it before use.
  CGridCellEditor* Editor() const { return m_pEditor.get(); }
  int CurrentRow() const { return m_nCurrentRow; }
  int CurrentColumn() const { return m_nCurrentColumn; }
  // Sets only the flag and starts no thread, so a test can act out a running measurement without a
  // device.
  void SetRunning(bool on) { m_bRunning = on; }
  CChanDef& Row(int r) { return *GetChanDef(r); }
};

// A plain window that stands in for both the table view and the form. It has no handlers of its
// own; the click test adds them with MapMessage.
class TableView : public fw::Wnd {};

// Returns a row as the text its own Serialize writes. A default-constructed StringArchive collects
// output, one constructed from a text reads it back. Comparing these texts compares every stored
// field of two rows at once.
std::string Stored(CChanDef& d) {
  StringArchive ar;
  d.Serialize(ar);
  return ar.Text();
}

// The middle of a data cell of the (only) block as last drawn.
fw::Point CellPoint(CCard& card, int column, int row) {
  // The rectangle comes from the last drawing, so DrawTable has to run before a click is aimed
  // with this.
  return card.GetBlock(0)->GetCellRect(column, row).CenterPoint();
}

// Counts the pixels of r that match c, allowing a difference of 2 in each colour component. The
// leftmost pixel column is left out, which is why callers compare the result with (width - 1) *
// height.
int CountColor(const QImage& image, fw::Rect r, fw::ColorRef c) {
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left + 1; x < r.right; ++x) {
      const QRgb p = image.pixel(x, y);
      if (std::abs(qRed(p) - fw::GetRValue(c)) <= 2 &&
          std::abs(qGreen(p) - fw::GetGValue(c)) <= 2 && std::abs(qBlue(p) - fw::GetBValue(c)) <= 2)
        ++n;
    }
  return n;
}

// Each test gets a fresh card, a temporary directory and a sample interval of 1 ms. The recorder
// is declared before the card, so it is constructed first and destroyed last and is there for the
// card's whole life.
class CardDemo : public ::testing::Test {
protected:
  void SetUp() override {
    // The language is global and some tests switch it to German, so it is set again before each
    // test.
    fw::SetUiLanguage(fw::Language::English);
    dir = qztest::MakeTempDir("demo");
    card.MessPath = dir + "/";
    card.Messdauer = 1.0;
    card.SetClock("1", "msec", "", false, false);
  }
  bool Prepare() {
    // Both outputs are reset first, so a text or count seen afterwards comes from this call and
    // not from an earlier one.
    message.clear();
    count = -1;
    return card.PrepareChannels(count, message, true);
  }

  qztest::DialogRecorder boxes;
  DemoCard card;
  std::string dir, message;
  int count = -1;
};

TEST_F(CardDemo, OneBlockOfThirtyTwoAnalogInputs) {
  ASSERT_EQ(card.GetModuleCount(), 1);
  const CGridTable* b = card.GetBlock(0);
  // \xE4 is the single Latin-1 byte for "ä"; the caption is compared byte for byte, not as UTF-8.
  EXPECT_EQ(b->GetCaption(), "Analogeing\xE4nge  !!! DEMO !!!");
  EXPECT_EQ(b->GetHeaderRows(), 2) << "caption row shown";
  ASSERT_EQ(b->GetRowCount(), 32);
  ASSERT_EQ(b->GetColumnCount(), 13);
  const char* titles[] = {"Kanal",  "Ein",     "M.Nr",    "Name",      "Einheit",
                          "Pol.",   "von Ue1", "bis Ue2", "von Phys.", "bis Phys.",
                          "Mb.von", "Mb.bis",  "Messtakt"};
  const unsigned widths[] = {40, 30, 30, 120, 60, 80, 60, 60, 60, 60, 60, 60, 60};
  for (int c = 0; c < 13; ++c) {
    EXPECT_EQ(b->GetColumnTitle(c), titles[c]);
    EXPECT_EQ(b->GetColumnWidth(c), widths[c]);
  }
  for (int r = 0; r < 32; ++r) {
    EXPECT_EQ(b->GetRowChannel(r), r);
    EXPECT_EQ(card.Row(r).nIndex, r);
    EXPECT_EQ(card.Row(r).strVonUe, "-10");
    EXPECT_EQ(card.Row(r).strBisUe, "10");
  }
  EXPECT_EQ(card.GetChannelCount(), 32);
  EXPECT_TRUE(card.SetupHardware()) << "no dialog; the card is made anew";

  // Without four-point input the two voltage columns are hidden by a width of 0. They keep their
  // indexes 6 and 7, and switching back restores the 60.
  card.SetFourPointInput(false);
  EXPECT_EQ(b->GetColumnWidth(6), 0u);
  EXPECT_EQ(b->GetColumnWidth(7), 0u);
  card.SetFourPointInput(true);
  EXPECT_EQ(b->GetColumnWidth(6), 60u);
  EXPECT_EQ(b->GetColumnWidth(7), 60u);

  // Called twice: a repeated registration must leave the factory able to make the card.
  RegisterPluginCards();
  RegisterPluginCards();
  std::unique_ptr<CCard> made = CCardFactory::Create(CardType::Demo);
  EXPECT_NE(dynamic_cast<CCardDemo*>(made.get()), nullptr) << "card type 6";
}

TEST_F(CardDemo, ProfileSettingsAreReadAtTheStartAndWrittenBack) {
  // The fixture's card was constructed before this test touches the profile, so it shows the
  // defaults.
  EXPECT_DOUBLE_EQ(card.MaxClkrate, 1e-6);
  EXPECT_EQ(card.Differential, 0);
  {
    fw::Profile p("Tolvar");
    p.WriteString("DTBoard", "MaxClkrate", "2.5e-6");
    p.WriteInt("DTBoard", "Differential", 1);
    ASSERT_TRUE(p.Save());
  }
  {
    // The constructor reads the saved values. The changed ones reach the profile when the object
    // is destroyed at the end of this scope, so the check below must stay outside it.
    CCardDemo other;
    EXPECT_DOUBLE_EQ(other.MaxClkrate, 2.5e-6);
    EXPECT_EQ(other.Differential, 1);
    other.MaxClkrate = 4e-5;
    other.Differential = 0;
  }
  // A new Profile object, opened only after the other card is gone, so it sees what that card
  // wrote. 4e-5 comes back in the short form "4e-05".
  fw::Profile p("Tolvar");
  EXPECT_EQ(p.GetString("DTBoard", "MaxClkrate"), "4e-05");
  EXPECT_EQ(p.GetInt("DTBoard", "Differential", -1), 0);
  // The other tests of this program start from the defaults.
  p.Remove("DTBoard", "MaxClkrate");
  p.Remove("DTBoard", "Differential");
  ASSERT_TRUE(p.Save());
}

TEST_F(CardDemo, WithoutAChannelThePreparationNamesTheRowCount) {
  EXPECT_FALSE(Prepare());
  EXPECT_EQ(message, "No channels defined.");
  // The count is delivered even though the preparation fails: it is the number of table rows, not
  // of switched-on channels, which would be 0.
  EXPECT_EQ(count, 32);
  fw::SetUiLanguage(fw::Language::German);
  EXPECT_FALSE(Prepare());
  EXPECT_EQ(message, "Keine Kan\xE4le definiert");
}

// MaxClkrate is a time per channel in seconds, 1e-6 by default. With all 32 rows on, a frame needs
// at least 32 * 1e-6 = 3.2e-5 s, which is 31250 Hz. An interval of 0.00001 s is below that and
// refused, 0.0001 s is above it and accepted.
TEST_F(CardDemo, TheDeviceRateLimitsTheSampleIntervalPerChannel) {
  for (int r = 0; r < 32; ++r) card.Row(r).bEin = true;
  card.Messdauer = 0.01;
  card.SetClock("0.00001", "sec", "", false, false);
  EXPECT_FALSE(Prepare());
  EXPECT_EQ(message, "Samplerate to high\nmax:3.2e-05 sec / 31250 Hz");
  // A refused rate does not withdraw what was already put on the link, so a false result does not
  // mean that the link is empty.
  EXPECT_EQ(KX_GetNrOfChan(), 32) << "the channels stay published";
  card.SetClock("0.0001", "sec", "", false, false);
  EXPECT_TRUE(Prepare()) << message;
  fw::SetUiLanguage(fw::Language::German);
  card.SetClock("0.00001", "sec", "", false, false);
  EXPECT_FALSE(Prepare());
  EXPECT_EQ(message, "Taktrate zu hoch\nmax:3.2e-05 sec / 31250 Hz");
}

TEST_F(CardDemo, TheSixteenBitConversionIsTheLineThroughTheTwoPoints) {
  // lo and hi are the device range, spread over the raw words -32768 to 32767; vonUe and bisUe are
  // the voltages that map to von and bis. In the second case raw 0 is 0 V, the middle of -10..10,
  // and gives 50. Raw 32767 is one step short of +10 V, so the third case ends 100/65536 below
  // 100.
  struct Case {
    double lo, hi, vonUe, bisUe, von, bis;
    int raw;
    double value;
  } cases[] = {
      {-10, 10, -10, 10, 0, 100, -32768, 0.0},
      {-10, 10, -10, 10, 0, 100, 0, 50.0},
      {-10, 10, -10, 10, 0, 100, 32767, 100.0 - 100.0 / 65536.0},
      {-10, 10, 0, 10, 0, 1, 0, 0.0},             // only the upper half is used
      {-5, 5, -5, 5, -5, 5, -32768, -5.0},        // another device range
      {-10, 10, 10, -10, 0, 100, -32768, 100.0},  // falling line
  };
  for (const Case& c : cases) {
    double gain = 0, offset = 0;
    ASSERT_TRUE(
        CPluginCard::Convert16BitVoltage(c.lo, c.hi, c.vonUe, c.bisUe, c.von, c.bis, gain, offset));
    EXPECT_NEAR(c.raw * gain + offset, c.value, 1e-9)
        << c.raw << " over " << c.vonUe << ".." << c.bisUe;
  }
  // The 7s are markers: with both limits at 2 V the line has no slope, and the function must
  // return false before it writes the gain.
  double gain = 7, offset = 7;
  EXPECT_FALSE(CPluginCard::Convert16BitVoltage(-10, 10, 2, 2, 0, 100, gain, offset));
  EXPECT_EQ(gain, 7) << "nothing is computed for equal limits";
}

TEST_F(CardDemo, ThePreparationLaysOutConvertsAndPublishes) {
  // Rows 3 and 20 are far apart, so a mix-up of table row and position among the switched-on
  // channels shows. This row keeps the default limits of -10 and 10 V.
  CChanDef& a = card.Row(3);
  a.bEin = true;
  a.strMnr = "12";
  a.strName = "Pressure";
  a.strUnit = "bar";
  a.strPol = "+";
  a.strVon = "0";
  a.strBis = "100";
  CChanDef& b = card.Row(20);
  b.bEin = true;
  b.strName = "Slow";
  b.strVon = "-1";
  b.strBis = "1";
  b.strVonUe = "-2,5";  // as the number cells take them
  b.strBisUe = "2.5";
  b.bSubClk = true;
  card.Teiler = 4;
  card.Messdauer = 1.0;
  ASSERT_TRUE(Prepare()) << message;

  // Only switched-on rows get an entry, in row order: entry 0 is row 3 and entry 1 is row 20.
  ASSERT_EQ(g_Acq.nAcqChannels, 2);
  EXPECT_EQ(g_Acq.nWordsPerFrame, 2);
  EXPECT_EQ(card.m_nHeaderChannels, 2);
  EXPECT_EQ(card.m_HeaderChannels[0], 3);
  EXPECT_EQ(card.m_HeaderChannels[1], 20);
  EXPECT_EQ(card.m_ChanInfo[1].nSourceRow, 20);
  EXPECT_EQ(card.m_ChanInfo[1].nKind, QZ_CHAN_ANALOG);
  EXPECT_EQ(g_Acq.Chan[0].Kind, 0);
  EXPECT_EQ(g_Acq.Chan[0].Divider, 1);
  // Teiler applies only to a row with bSubClk set; the other channel keeps a divider of 1.
  EXPECT_EQ(g_Acq.Chan[1].Divider, 4);
  EXPECT_NEAR(-32768 * g_Acq.Chan[0].Gain + g_Acq.Chan[0].Offset, 0.0, 1e-9);
  EXPECT_NEAR(0 * g_Acq.Chan[0].Gain + g_Acq.Chan[0].Offset, 50.0, 1e-9);
  // 2.5 V (raw 8,192) is the top of the second row's line.
  EXPECT_NEAR(8192 * g_Acq.Chan[1].Gain + g_Acq.Chan[1].Offset, 1.0, 1e-9);

  ASSERT_EQ(KX_GetNrOfChan(), 2);
  EXPECT_STREQ(KX_GetChanName(0), "Pressure");
  EXPECT_STREQ(KX_GetChanMstnr(0), "12");
  EXPECT_STREQ(KX_GetChanUnit(0), "bar");
  EXPECT_EQ(KX_GetChanPChan(0), 3);
  EXPECT_EQ(KX_GetChanPChan(1), 20);
  EXPECT_DOUBLE_EQ(KX_GetChanClkrate(0), 0.001);
  EXPECT_DOUBLE_EQ(KX_GetChanClkrate(1), 0.004) << "divider x sample interval";
  double r1 = 0, r2 = 0, r3 = 0, r4 = 0;
  // The first pair is the row's own physical range, the second the same line drawn out to the
  // device limits. From -1 at -2.5 V to 1 at 2.5 V the slope is 0.4 per volt, so -10 V gives -4
  // and 10 V gives 4.
  KX_GetChanRange(1, r1, r2, r3, r4);
  EXPECT_DOUBLE_EQ(r1, -1.0);
  EXPECT_DOUBLE_EQ(r2, 1.0);
  EXPECT_DOUBLE_EQ(r3, -4.0) << "the measuring range over the device's -10..10 V";
  EXPECT_DOUBLE_EQ(r4, 4.0);
  EXPECT_STREQ(KX_GetXUnit(), "");
  // The x unit is empty until now. With an external clock the link carries ClkEinheit, but only
  // after the channels are prepared again.
  card.ExternTakt = 1;
  card.ClkEinheit = "m";
  ASSERT_TRUE(Prepare()) << message;
  EXPECT_STREQ(KX_GetXUnit(), "m");
}

TEST_F(CardDemo, EqualVoltageLimitsAreRefusedNamingTheChannel) {
  // Row 0 is valid, so the faulty row 7 is the second active channel. The message must give the
  // row number 7, not the position 1.
  card.Row(0).bEin = true;
  card.Row(0).strVon = "0";
  card.Row(0).strBis = "1";
  CChanDef& d = card.Row(7);
  d.bEin = true;
  d.strMnr = "7.01";
  d.strName = "Temp";
  d.strVon = "0";
  d.strBis = "100";
  d.strVonUe = "5";
  // "5" and "5.0" differ as text but not as numbers; the limits are compared after conversion.
  d.strBisUe = "5.0";
  EXPECT_FALSE(Prepare());
  EXPECT_EQ(message,
            "Channel 7 (7.01 Temp): \"von Ue1\" and \"bis Ue2\" are equal, the channel "
            "cannot be converted.");
  // Empty limits both read as 0 and so count as equal. Without a strMnr the message gives the name
  // alone in the brackets.
  d.strVonUe.clear();
  d.strBisUe.clear();
  d.strMnr.clear();
  EXPECT_FALSE(Prepare()) << "empty limits are equal limits";
  EXPECT_EQ(message,
            "Channel 7 (Temp): \"von Ue1\" and \"bis Ue2\" are equal, the channel "
            "cannot be converted.");
  // The lower limit stays empty and reads as 0, so 0..10 V is a usable line.
  d.strBisUe = "10";
  EXPECT_TRUE(Prepare()) << message;
}

TEST_F(CardDemo, ClicksSelectSwitchSubClockAndEdit) {
  TableView view, form;
  ASSERT_TRUE(view.Create(nullptr, fw::Rect(0, 0, 800, 520), 0));
  ASSERT_TRUE(form.Create(nullptr, fw::Rect(0, 0, 100, 100), 0));
  int modified = 0, formTold = 0;
  view.MapMessage(WM_MODIFIED, [&](fw::WParam, fw::LParam) -> fw::LResult {
    ++modified;
    return 0;
  });
  form.MapMessage(WM_FORM_TAKE_VALUES, [&](fw::WParam, fw::LParam) -> fw::LResult {
    ++formTold;
    return 0;
  });
  card.SetFormView(&form);
  {
    // The first drawing gives the cells their rectangles; CellPoint needs them for all clicks
    // below.
    fw::ClientDc dc(&view);
    card.DrawTable(&dc, fw::Point(0, 0), -1, 0);
  }

  // An unnamed row switched on gets a name, a unit and a physical range.
  card.TableClick(0, CellPoint(card, 1, 2), &view);
  EXPECT_TRUE(card.Row(2).bEin);
  // Texts are compared exactly: the English name has two blanks before the single digit, the
  // German one below has one.
  EXPECT_EQ(card.Row(2).strName, "Channel  2");
  EXPECT_EQ(card.Row(2).strUnit, "Volt");
  EXPECT_EQ(card.Row(2).strVon, "-10.0");
  EXPECT_EQ(card.Row(2).strBis, "10.0");
  EXPECT_EQ(modified, 1);
  EXPECT_EQ(formTold, 1);
  EXPECT_EQ(card.GetTableView(), &view);
  EXPECT_EQ(card.CurrentRow(), 2);
  EXPECT_EQ(card.CurrentColumn(), 1);

  // A named row keeps what it has, on and off.
  CChanDef& named = card.Row(5);
  named.strName = "Druck";
  named.strUnit = "bar";
  named.strVon = "0";
  named.strBis = "5";
  card.TableClick(0, CellPoint(card, 1, 5), &view);
  EXPECT_TRUE(named.bEin);
  card.TableClick(0, CellPoint(card, 1, 5), &view);
  EXPECT_FALSE(named.bEin);
  EXPECT_EQ(named.strName, "Druck");
  EXPECT_EQ(named.strUnit, "bar");
  EXPECT_EQ(named.strVon, "0");
  EXPECT_EQ(named.strBis, "5");
  // One message for row 2, then one each for switching row 5 on and off.
  EXPECT_EQ(modified, 3);

  fw::SetUiLanguage(fw::Language::German);
  card.TableClick(0, CellPoint(card, 1, 9), &view);
  EXPECT_EQ(card.Row(9).strName, "Kanal 9");

  // With Ctrl held, a click in column 0 toggles the selection of that row and leaves other rows
  // selected; the second click on row 4 takes only that row out.
  card.TableClick(fw::MK_CONTROL, CellPoint(card, 0, 4), &view);
  card.TableClick(fw::MK_CONTROL, CellPoint(card, 0, 6), &view);
  EXPECT_TRUE(card.IsRowSelected(4));
  EXPECT_TRUE(card.IsRowSelected(6));
  card.TableClick(fw::MK_CONTROL, CellPoint(card, 0, 4), &view);
  EXPECT_FALSE(card.IsRowSelected(4));

  card.TableClick(0, CellPoint(card, 12, 3), &view);
  EXPECT_TRUE(card.Row(3).bSubClk);
  card.TableClick(0, CellPoint(card, 12, 3), &view);
  EXPECT_FALSE(card.Row(3).bSubClk);
  EXPECT_FALSE(card.IsEditing()) << "none of these columns edits";
  // The fourth message came from row 9. Selecting rows and toggling the sub-clock added none.
  EXPECT_EQ(modified, 4) << "only the switch marks the document";

  // Columns 2 to 5 edit texts, 6 to 9 numbers; the range columns are not edited.
  struct Edit {
    int column;
    int type;
  } edits[] = {{2, GRIDCELL_TEXT}, {5, GRIDCELL_TEXT}, {6, GRIDCELL_NUMBER}, {9, GRIDCELL_NUMBER}};
  for (const Edit& e : edits) {
    // Each click finds the editor of the previous round still open, so it has to close that one
    // and open the next over its own cell.
    card.TableClick(0, CellPoint(card, e.column, 8), &view);
    ASSERT_NE(card.Editor(), nullptr);
    ASSERT_TRUE(card.Editor()->IsOpen()) << e.column;
    EXPECT_EQ(card.Editor()->GetType(), e.type) << e.column;
    // Over the cell, inside its lines.
    EXPECT_EQ(card.Editor()->GetControl()->GetParent(), &view);
    // The control is two pixels narrower than the cell, which leaves the cell's lines visible.
    EXPECT_EQ(card.Editor()->GetControl()->GetClientRect().Width(),
              card.GetBlock(0)->GetCellRect(e.column, 8).Width() - 2);
  }
  card.TableClick(0, CellPoint(card, 3, 8), &view);
  ASSERT_TRUE(card.Editor() && card.Editor()->IsOpen());
  card.Editor()->GetControl()->SetWindowText("Kraft");
  card.TableClick(0, CellPoint(card, 10, 8), &view);  // commits the open edit first
  EXPECT_EQ(card.Row(8).strName, "Kraft");
  EXPECT_TRUE(card.Editor() == nullptr || !card.Editor()->IsOpen()) << "Mb.von is not edited";
  // The column widths add up to 780, so x = 790 lies to the right of the table. Such a click
  // leaves the current column at 10.
  card.TableClick(0, fw::Point(790, 515), &view);  // outside the block
  EXPECT_EQ(card.CurrentColumn(), 10);
}

TEST_F(CardDemo, RowsShowSwitchRangeAndSelection) {
  CChanDef& on = card.Row(1);
  on.bEin = true;
  on.strVon = "0";
  on.strBis = "100";
  CChanDef& selected = card.Row(2);
  selected.bEin = true;
  card.ToggleChannelSelection(2, 0);
  fw::Bitmap bmp;
  ASSERT_TRUE(bmp.CreateBitmap(800, 520));
  {
    // The drawing context ends with this scope, before the image is taken from the bitmap.
    fw::Dc dc(bmp);
    card.DrawTable(&dc, fw::Point(0, 0), -1, 0);
  }
  const QImage image = bmp.GetImage();
  const CGridTable* b = card.GetBlock(0);
  // True if more than half of the counted pixels have the colour. Text covers part of a cell, so a
  // full match cannot be asked for. The width is reduced by 1 because CountColor skips the left
  // pixel column.
  auto mostly = [&](int column, int row, fw::ColorRef color) {
    const fw::Rect r = b->GetCellRect(column, row);
    return CountColor(image, r, color) > (r.Width() - 1) * r.Height() / 2;
  };
  const fw::ColorRef grey = fw::RGB(192, 192, 192), green = fw::RGB(0, 192, 0);
  // 255 - 192 = 63: the grey of an unselected row turned round. White cells become black in the
  // same way, while the switch cell keeps its green.
  const fw::ColorRef inverted = fw::RGB(63, 63, 63);
  EXPECT_TRUE(mostly(0, 0, grey));
  EXPECT_TRUE(mostly(1, 0, grey)) << "switched off";
  EXPECT_TRUE(mostly(1, 1, green)) << "switched on";
  EXPECT_TRUE(mostly(10, 1, grey));
  EXPECT_TRUE(mostly(11, 1, grey));
  EXPECT_TRUE(mostly(3, 0, fw::RGB(255, 255, 255)));
  // The selected row: inverted but for its switch.
  EXPECT_TRUE(mostly(0, 2, inverted));
  EXPECT_TRUE(mostly(1, 2, green));
  EXPECT_TRUE(mostly(10, 2, inverted));
  EXPECT_TRUE(mostly(3, 2, fw::RGB(0, 0, 0)));
}

TEST_F(CardDemo, TheSettingsTextHoldsEveryRowAndRowZeroOnceMore) {
  // Numbers, names and ranges differ from row to row, so a record stored under the wrong row is
  // noticed. The switches follow different patterns, every third and every fifth row.
  for (int r = 0; r < 32; ++r) {
    CChanDef& d = card.Row(r);
    d.strMnr = FormatC("%d", 100 + r);
    d.strName = FormatC("Row %d", r);
    d.strUnit = r % 2 ? "bar" : "V";
    d.strVon = FormatC("%d", -r);
    d.strBis = FormatC("%d", r * 10);
    d.bEin = r % 3 == 0;
    d.bSubClk = r % 5 == 0;
  }
  card.Clkrate = "0.002";
  StringArchive out;
  card.Serialize(out);
  const std::string& text = out.Text();
  ASSERT_EQ(text.rfind("StdEinst:\n", 0), 0u) << "the base block comes first";
  // The search goes on from the last hit, so the records must stand in ascending row order. Each
  // must follow its "Kanal:" line directly, with nothing between.
  std::size_t at = 0;
  for (int r = 0; r < 32; ++r) {
    const std::string line = FormatC("\nKanal:%d\n", r);
    const std::size_t found = text.find(line, at);
    ASSERT_NE(found, std::string::npos) << r;
    ASSERT_EQ(text.compare(found + line.size(), Stored(card.Row(r)).size(), Stored(card.Row(r))), 0)
        << r;
    at = found + line.size();
  }
  // The repeated record of row 0 comes last. Reading it again must leave row 0 unchanged, which
  // the comparison after loading covers, and it must not be numbered as a row 32.
  const std::string tail = Stored(card.Row(0));
  ASSERT_GT(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << "row 0's record closes the text";
  EXPECT_EQ(text.find("Kanal:32"), std::string::npos);

  DemoCard loaded;
  StringArchive in(text);
  loaded.Serialize(in);
  for (int r = 0; r < 32; ++r) EXPECT_EQ(Stored(loaded.Row(r)), Stored(card.Row(r))) << r;
  EXPECT_EQ(loaded.Clkrate, "0.002");

  // Rows the table does not have, and lines that name no row, change nothing.
  DemoCard other;
  // Row 32 is one past the end, -1 lies before the start, and "x" is no number and must not be
  // taken as row 0. Each of their records has to be skipped whole, so that the valid one for row 3
  // is still found.
  StringArchive damaged(
      "Kanal:32\nName:beyond\nEnd:\nKanal:x\nName:word\nEnd:\nKanal:-1\n"
      "Name:negative\nEnd:\nKanal:3\nName:three\nEnd:\n");
  other.Serialize(damaged);
  EXPECT_EQ(other.Row(3).strName, "three");
  for (int r = 0; r < 32; ++r) {
    if (r == 3) continue;
    EXPECT_TRUE(other.Row(r).strName.empty()) << r;
  }
}

TEST_F(CardDemo, NoSecondStartWhileRunning) {
  // Start must check the flag before anything else: it returns false without loading the plug-in
  // and, as the last check shows, without a message box.
  card.SetRunning(true);
  EXPECT_FALSE(card.Start());
  EXPECT_FALSE(card.IsDriverLoaded()) << "the plug-in is not even loaded";
  card.SetRunning(false);
  EXPECT_TRUE(card.LoadDriver()) << "DEMO.so beside the programs";
  // The entry pointer is set while the plug-in is loaded and cleared by UnloadDriver, so a stale
  // pointer cannot be called afterwards.
  EXPECT_NE(card.m_pDrvInit, nullptr);
  card.UnloadDriver();
  EXPECT_EQ(card.m_pDrvInit, nullptr);
  EXPECT_EQ(boxes.MessageBoxCount(), 0u);
}

}  // namespace
