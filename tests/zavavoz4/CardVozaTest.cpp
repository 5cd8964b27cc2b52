// The ZAVaVoz 4 card over the real stand-in VOZA.so: connection and binding, module
// records, the amplifier table, the table sections and module edits, the scan and the
// module finder, drops, and the settings text.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <cstring>

#include "CardProfile.h"
#include "CardStrings.h"
#include "ComboBox.h"
#include "Dc.h"
#include "DragDrop.h"
#include "DlgVOZAScan.h"
#include "Gdi.h"
#include "GridTable.h"
#include "MessageBox.h"
#include "MessageBus.h"
#include "Profile.h"
#include "QtTestSupport.h"
#include "RecorderGlobals.h"
#include "Resources.h"
#include "SettingsForm.h"
#include "TextArchive.h"
#include "UiDefs.h"
#include "VozaFixture.h"
#include "ZavaVoz4Ids.h"

namespace {

using vozatest::Configure;
using vozatest::DialogAnswers;
using vozatest::EndWith;

// Paints the card's table into an image so that its cells can be hit.
void Paint(CCardVOZA& card) {
  // RowPoint takes its rectangles from the blocks as last drawn, so a test paints before it aims a
  // drop, and again once the drop may have changed the table.
  fw::Bitmap bmp;
  ASSERT_TRUE(bmp.CreateBitmap(1600, 2000));
  fw::Dc dc(bmp);
  card.DrawTable(&dc, fw::Point(0, 0), -1, -1);
}

// A point inside the first data row of a section (after a Paint).
fw::Point RowPoint(CCardVOZA& card, int section) {
  const fw::Rect r = card.GetBlock(section)->GetCellRect(3, 0);
  return fw::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

// Gives the card's whole settings text. An archive made without text is written to, one made with
// text is read from. Tests compare two such texts to show that an action changed nothing.
std::string Text(CCardVOZA& card) {
  StringArchive ar;
  card.Serialize(ar);
  return ar.Text();
}

// Catches what the program posts to its main window.
class MainWindow {
public:
  // The window procedure keeps the message number and its first parameter and drops the second. It
  // captures this object, so the object has to stay where it was made while the window exists.
  MainWindow() {
    m_hwnd = fw::CreateWindowHandle(
        [this](std::uint32_t msg, fw::WParam w, fw::LParam) -> fw::LResult {
          posted.push_back({msg, static_cast<int>(w)});
          return 0;
        },
        fw::WindowInfo{"", "main", false});
    g_hMainWnd = m_hwnd;
  }
  // The global handle is cleared before the window goes, so nothing can be posted to a destroyed
  // window.
  ~MainWindow() {
    g_hMainWnd = 0;
    fw::DestroyWindowHandle(m_hwnd);
  }
  // Finds the message at any position, whatever came before or after it. Posted messages arrive
  // only when events are processed, so tests run ProcessEvents before they ask.
  bool Got(std::uint32_t msg, int w) const {
    for (auto [m, p] : posted)
      if (m == msg && p == w) return true;
    return false;
  }
  std::vector<std::pair<std::uint32_t, int>> posted;

private:
  fw::Hwnd m_hwnd = 0;
};

// ---- Connection ------------------------------------------------------------------------

class VozaConnection : public vozatest::VozaFixture {};

// The scenario lets two connection attempts fail and the third succeed. With USB that logs 8
// entries: three loads, three initDLL and two unloads between them. Ethernet adds one setipadr to
// each attempt, which makes 11.
TEST_F(VozaConnection, RetryLoadsAndBindsAfreshAndEthernetSetsTheAddressBeforeEveryAttempt) {
  for (int ethernet : {0, 1}) {
    SCOPED_TRACE(ethernet ? "Ethernet" : "USB");
    // The loaded plug-in, the log and the environment variable outlive a pass of the loop. The
    // plug-in is freed before the log is deleted, so that its unloading does not show up among the
    // entries expected from this pass.
    g_hVozaDll.Free();
    ::unlink(log.c_str());
    unsetenv("QZSIM_VOZA_ATTEMPTS");
    WriteConnection(ethernet, 10, 0, 0, 7);
    Scenario("connect 0 0 1\n");
    std::unique_ptr<CCardVOZA> card;
    {
      // OK in the connection dialog means another attempt. Two answers serve the two failures, and
      // the count of 2 shows that the successful third attempt asked nothing.
      DialogAnswers retry(IDD_VOZA_CONNECTION, {EndWith(fw::IDOK), EndWith(fw::IDOK)});
      card = MakeCard();
      EXPECT_EQ(retry.Answered(), 2);
    }
    EXPECT_TRUE(card->IsPluginBound());
    std::vector<std::string> expected;
    for (int attempt = 1; attempt <= 3; ++attempt) {
      // Each retry starts from an unloaded library, so an unload stands before every load but the
      // first.
      if (attempt > 1) expected.push_back("unload");
      expected.push_back("load");
      if (ethernet) expected.push_back("setipadr");
      expected.push_back("initDLL");
    }
    EXPECT_EQ(Kinds(), expected);
    // With USB there are no such entries and the loop body does not run. With Ethernet the four
    // numbers given to WriteConnection, 10, 0, 0 and 7, have to arrive joined as one address.
    for (const qztest::SimLogEntry& e : Entries("setipadr")) {
      EXPECT_EQ(e.Int("mode"), 0);
      EXPECT_EQ(e.Get("ip"), "10.0.0.7");
    }
    EXPECT_EQ(Entries("initDLL").back().Int("status"), 1);
  }
}

// Cancelling the connection dialog leaves the card bound to the plug-in but without a recorder.
// The scenario does offer a module, so the empty scan comes from the missing connection and not
// from an empty recorder.
TEST_F(VozaConnection, OfflineTheCardWorksAndWritesItsConnectionBackWhenItGoes) {
  WriteConnection(1, 192, 168, 0, 9);
  Scenario("connect 0\nmodule 0 SN1 1 0\n");
  std::unique_ptr<CCardVOZA> card;
  {
    DialogAnswers offline(IDD_VOZA_CONNECTION, {EndWith(fw::IDCANCEL)});
    card = MakeCard();
    EXPECT_EQ(offline.Answered(), 1);
  }
  ASSERT_TRUE(card->IsPluginBound());
  EXPECT_EQ(card->USBFirewire, 1);
  EXPECT_EQ(card->ip[3], 9);
  card->ScanModules(false);
  EXPECT_EQ(card->GetScannedModuleCount(), 0) << "no recorder, no modules";
  EXPECT_EQ(card->GetRecorderUnit().m_strSerial, "None");
  EXPECT_TRUE(card->GetRecorderText().empty());
  Configure(*card, {"DIC6B"});
  EXPECT_EQ(card->GetBlock(0)->GetStyle(), GRID_STYLE_UNASSIGNED);
  // Changed in memory only; the destructor writes them to the profile. The keys count from 1 while
  // the array counts from 0, so ip[0] is stored as ip1 and the untouched ip[3] as ip4.
  card->USBFirewire = 0;
  card->ip[0] = 172;
  card.reset();
  // Opened after the card is gone, because the values are not written before that.
  fw::Profile profile("Tolvar");
  EXPECT_EQ(profile.GetInt("CAN", "USBFirewire", -1), 0);
  EXPECT_EQ(profile.GetInt("CAN", "ip1", -1), 172);
  EXPECT_EQ(profile.GetInt("CAN", "ip4", -1), 9);
}

TEST_F(VozaConnection, AnUnknownModuleIsToldAndTheProgramQuits) {
  Scenario("connect -1\n");
  auto card = MakeCard();
  ASSERT_GE(told.Count(), 1u);
  EXPECT_EQ(told.LastText(), CardString(IDS_VOZA_UNKNOWN_MODULE));
  EXPECT_NE(told.LastText().find("Unbekantes Modul"), std::string::npos);
  // The quit waits in the message queue: the event loop ends by itself.
  bool timedOut = false;
  // A guard against hanging: if no quit was posted, the loop ends after 20 seconds with the flag
  // set, and the test fails instead of waiting for ever.
  QTimer::singleShot(20000, [&] {
    timedOut = true;
    QCoreApplication::exit(1);
  });
  QApplication::exec();
  EXPECT_FALSE(timedOut) << "the program was not asked to quit";
}

// The card locks the panel after it has read the recorder's state and unlocks it when it is
// destroyed. The log is therefore read after the reset, when both lockPanel entries, first 1 and
// then 0, are there.
TEST_F(VozaConnection, TheLockedPanelIsLockedWhileTheCardHoldsTheRecorder) {
  Scenario("panel-locked\n");
  auto card = MakeCard();
  EXPECT_TRUE(card->IsPanelLocked());
  card.reset();
  std::vector<std::string> kinds = Kinds();
  const std::vector<std::string> expected = {"load", "initDLL", "getRecState", "lockPanel",
                                             "lockPanel"};
  EXPECT_EQ(kinds, expected);
  EXPECT_EQ(Entries("lockPanel")[0].Int("lock"), 1);
  EXPECT_EQ(Entries("lockPanel")[1].Int("lock"), 0);
}

TEST_F(VozaConnection, WithoutThePluginTheCardTellsDllErrorAndIsNoCard) {
  // The plug-in was never loaded.
  CCardVOZA card;
  // Construction does not throw without the plug-in. It reports one error and leaves the card
  // unbound, and callers learn of the failure from IsPluginBound.
  EXPECT_FALSE(card.IsPluginBound());
  ASSERT_EQ(told.Count(), 1u);
  EXPECT_EQ(told.All()[0].kind, CCardMessage::kError);
  // Searching backwards from position 0 can match only at the start, so this checks how the
  // message begins and leaves the rest of its text open.
  EXPECT_EQ(told.LastText().rfind("DLL Error.", 0), 0u);
  EXPECT_TRUE(Entries("initDLL").empty());
}

// ---- Module records ----------------------------------------------------------------------

TEST(VozaModul, TheSettingsBlockKeepsEveryPortAndReadsWhatItGets) {
  // Writes a module, reads it into a new one and writes that again; equal texts show that nothing
  // is lost on the way. The six ports get 1 to 6 channels, 21 together, and rates in steps of
  // 125000, so port 5 has 750000. The odd ports are terminated.
  CVOZAModul m;
  m.SetType(VOZA_CAN4F);
  for (int p = 0; p < 6; ++p) {
    m.SetGroupCount(p, p + 1);
    m.BitRate[p] = std::to_string(125000 * (p + 1));
    m.Termination[p] = p % 2 == 1;
  }
  m.ModuleName = "Bus A";
  StringArchive out;
  m.Serialize(out);
  CVOZAModul back;
  StringArchive in(out.Text());
  back.Serialize(in);
  StringArchive again;
  back.Serialize(again);
  EXPECT_EQ(again.Text(), out.Text());
  EXPECT_EQ(back.BitRate[5], "750000");
  EXPECT_TRUE(back.Termination[5]);
  EXPECT_EQ(back.GetChannelCount(), 21);

  // A block without "End:" keeps what it read; a key it does not meet keeps its default.
  CVOZAModul cut;
  // Typ is the device's type number plus one, so 3 stands for type 2, the DIC24, and OptDC turns
  // its name into DIC24DC. BitRate1 is present but empty and reads as 0, while BitRate5 is absent
  // and keeps its default.
  StringArchive part("Typ:3\nOptDC:1\nnrofchan:24\nBitRate1:\n");
  cut.Serialize(part);
  EXPECT_EQ(cut.GetTypeName(), "DIC24DC");
  EXPECT_EQ(cut.GetChannelCount(), 24);
  EXPECT_EQ(cut.GetBitRate(0), 0) << "an empty bit rate";
  EXPECT_EQ(cut.BitRate[4], "10000000");

  CVOZAModul unknown;
  // A type number without a module behind it is kept. It gives an empty name, no bitmap and a
  // period of 1.0.
  unknown.SetType(15);
  EXPECT_EQ(unknown.GetTypeName(), "");
  EXPECT_EQ(unknown.GetTypeBitmapId(), 0);
  EXPECT_EQ(unknown.GetMinSamplePeriod(), 1.0);
  // The minor number is padded to two digits, so 2 and 5 read 2.05 and not 2.5.
  EXPECT_EQ(VozaFirmwareText(2, 5), "2.05");

  m.m_strSerial = "77";
  // Ports count from 0 here: port 2 is the third, with 3 * 125000 = 375000, and being even it has
  // no termination.
  EXPECT_EQ(m.GetDescription(2), "SN 77   Bus A       375000 Bits/sec   Termination:  off");
  EXPECT_EQ(m.GetPortBitmapId(4), IDB_VOZA_FLEXRAY1);
  CVOZAModul out6;
  out6.SetType(VOZA_OUT6);
  out6.OUT6 = 1;
  out6.OUT6File = "a.kdt";
  // Port -1 describes the module as a whole. Serial and name are empty, so only blanks stand
  // between SN and the play file.
  EXPECT_EQ(out6.GetDescription(-1), "SN " + std::string(6, ' ') + "Play:a.kdt");
}

// ---- Amplifier table --------------------------------------------------------------------

class VozaAmplifier : public vozatest::VozaFixture {};

TEST_F(VozaAmplifier, RecordsCarryThePositionsOfTheSettingsInTheirLists) {
  // A case names a module type, changes one channel's settings and checks the record built from
  // them. The settings are texts, while the record holds their positions in the lists of that
  // module type.
  struct Case {
    const char* type;
    std::function<void(CChanDef&)> set;
    std::function<void(const VozaAmplifierRecord&)> check;
  };
  const Case cases[] = {
      {"DIC24", [](CChanDef& d) { d.strVOZACoupling = "ICP"; },
       [](const VozaAmplifierRecord& a) {
         EXPECT_EQ(a.nCoupling, 2);
         EXPECT_EQ(a.nModuleType, 2);
         EXPECT_EQ(a.nRange, 9) << "the default range";
       }},
      {"MIC6", [](CChanDef& d) { d.strVOZACoupling = "AC"; },
       [](const VozaAmplifierRecord& a) {
         EXPECT_EQ(a.nCoupling, 1);
         EXPECT_EQ(a.nModuleType, 17);
         EXPECT_EQ(a.nPower, 0);
       }},
      {"DIC6B", [](CChanDef& d) { d.strVOZABereich.clear(); },
       [](const VozaAmplifierRecord& a) { EXPECT_EQ(a.nRange, -1); }},
      {"SGU9",
       [](CChanDef& d) {
         // The decimal comma is accepted: the text 2,5 has to reach the record as the number 2.5.
         d.strVOZASupply = "2,5";
         d.strClkDiv = "1:4";
       },
       [](const VozaAmplifierRecord& a) {
         double supply = 0;
         // Copied out of the record's bytes at offset 48, which checks the place of the value in
         // the record as well as the value itself.
         std::memcpy(&supply, reinterpret_cast<const char*>(&a) + 48, sizeof supply);
         EXPECT_EQ(supply, 2.5);
         EXPECT_EQ(a.nDivider, 4);
         EXPECT_EQ(a.nModuleType, 6);
       }},
      {"GIM282",
       [](CChanDef& d) {
         d.strVOZAInputMode = "Analog+RPM";
         d.strVOZACoupling = "AC 2Hz";
       },
       [](const VozaAmplifierRecord& a) {
         EXPECT_EQ(a.nInputMode, 2);
         EXPECT_EQ(a.nCoupling, 2);
         EXPECT_EQ(a.nModuleType, 99);
       }},
      {"DIC6L",
       [](CChanDef& d) {
         d.strVOZAInputMode = "RPM";
         d.dVOZAZLevel = 12.7;
         d.nVOZAZHoldoff = 33;
       },
       [](const VozaAmplifierRecord& a) {
         EXPECT_EQ(a.nInputMode, 1);
         // The level loses its fraction and is not rounded: 12.7 becomes 12.
         EXPECT_EQ(a.nZeroLevel, 12);
         EXPECT_EQ(a.nHoldoff, 33);
       }},
  };
  // One scanned module for each type among the cases, so that every case finds a serial to take
  // over below.
  Scenario(
      "module 0 S0 1 0\nmodule 2 S2 1 0\nmodule 17 S17 1 0\nmodule 6 S6 1 0\n"
      "module 99 S99 1 0\nmodule 1 S1 1 0\n");
  auto card = MakeCard();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    card->ClearChannels();
    // The ANH101 in front takes channel 0. The tested module so starts at channel 1, which keeps
    // its own channel numbers apart from those of the card.
    Configure(*card, {"ANH101", c.type});
    card->ScanModules(false);
    // The module gets the serial of the scanned module of its type.
    for (const CVOZAModul& s : card->GetScannedModules())
      if (s.GetType() == card->Modules()[1].GetType())
        card->Modules()[1].m_strSerial = s.m_strSerial;
    // The first scan only supplies the serials. Modules are matched by serial, so a second scan is
    // needed before the configured module gets its scan index.
    card->ScanModules(false);
    const int first = card->Modules()[1].m_nFirstChannel;
    ASSERT_EQ(first, 1);
    c.set(*card->GetChanDef(first + 1));
    card->BuildAmplifierTable();
    const VozaAmplifierRecord& a = card->GetAmplifierTable()[first + 1];
    // Counted within the module: card channel 2 is channel 1 of a module that starts at 1.
    EXPECT_EQ(a.nChannel, 1);
    EXPECT_EQ(a.nScanIndex, card->Modules()[1].m_nScanIndex);
    EXPECT_GE(a.nScanIndex, 0);
    c.check(a);
  }
  // A module the scan did not find: only its scan index -1.
  card->ClearChannels();
  Configure(*card, {"CHG6"});
  card->ScanModules(false);
  card->BuildAmplifierTable();
  // The expected record is zero but for the index, and the whole record is compared, so a stray
  // value in any field would fail the test.
  VozaAmplifierRecord expected{};
  expected.nScanIndex = -1;
  EXPECT_EQ(std::memcmp(&card->GetAmplifierTable()[2], &expected, sizeof expected), 0);
}

TEST_F(VozaAmplifier, TheTableEndsAtRecord1023AndOneBusModuleIsABusOnlyDevice) {
  auto card = MakeCard();
  // 43 DIC24 modules: channels 0 to 1031; the last 8 have no record.
  Configure(*card, std::vector<std::string>(43, "DIC24"));
  // Set by hand in place of a scan, because a module with index -1 gets no more than that index in
  // its records.
  for (CVOZAModul& m : card->Modules()) m.m_nScanIndex = 0;
  card->BuildAmplifierTable();
  // The 43rd module starts at 42 * 24 = 1008, so record 1023 is its channel 15.
  EXPECT_EQ(card->GetAmplifierTable()[1023].nChannel, 15);
  EXPECT_EQ(card->GetAmplifierTable()[1023].nModuleType, 2);

  struct Case {
    std::vector<std::string> modules;
    bool gps;
    bool busOnly;
  };
  // A single bus module makes the device bus-only, and the GPS module does not count against that.
  // A second module ends it, even another bus module, and so does having none but the GPS.
  const Case cases[] = {{{"CAN4F"}, false, true},         {{"CAN4F"}, true, true},
                        {{"CAN"}, false, true},           {{"CAN4F", "DIC6B"}, false, false},
                        {{"CAN", "CAN4F"}, false, false}, {{}, true, false}};
  for (const Case& c : cases) {
    card->ClearChannels();
    Configure(*card, c.modules);
    if (c.gps) card->ToggleGPS();
    card->BuildAmplifierTable();
    EXPECT_EQ(card->IsBusOnly(), c.busOnly) << c.modules.size() << " modules, GPS " << c.gps;
  }
}

// ---- Sections --------------------------------------------------------------------------

class VozaSections : public vozatest::VozaFixture {};

TEST_F(VozaSections, ColumnLayoutsByTypeAndModeKeepTheIndicesOfHiddenColumns) {
  // Each case gives the number of columns and spot checks of titles and widths. A hidden column
  // has width 0 but still counts, so code that addresses columns by index finds the same setting
  // whether it is shown or not.
  struct Case {
    const char* type;
    bool sensor;
    int columns;
    std::vector<std::pair<int, int>> titleAt;  // column, string id
    std::vector<std::pair<int, int>> widthAt;  // column, width
  };
  const Case cases[] = {
      {"DIC6B",
       false,
       13,
       {{7, IDS_COL_RANGE}, {8, IDS_COL_INPUT}, {12, IDS_COL_CLKRATE}},
       {{5, 0}, {6, 0}, {7, 200}, {10, 0}, {11, 60}}},
      {"DIC6L", false, 13, {{10, IDS_COL_INPUT_TYPE}}, {{10, 60}}},
      {"MIC6",
       false,
       15,
       {{12, IDS_COL_POWER}, {13, IDS_COL_POLARISATION}, {14, IDS_COL_CLKRATE}},
       {{12, 60}}},
      {"GIM282", false, 13, {{11, IDS_COL_FILTER}}, {{11, 0}}},
      {"DIC6B",
       true,
       22,
       {{7, IDS_COL_MR_FROM}, {13, IDS_COL_V1}, {21, IDS_COL_CLKRATE}},
       {{7, 0}, {8, 0}, {9, 80}, {13, 70}}},
      {"CHG6", true, 20, {{13, IDS_COL_CHG_FROM}, {19, IDS_COL_CLKRATE}}, {{17, 50}}},
      {"SGU9", true, 19, {{13, IDS_COL_SENS}, {17, IDS_COL_SUPPLY}, {18, IDS_COL_CLKRATE}}, {}},
      {"SGU9", false, 10, {{8, IDS_COL_SUPPLY}}, {}},
      {"ANH100", false, 12, {{8, IDS_COL_TERM}}, {{9, 40}}},
      {"OUT6", true, 11, {{7, IDS_COL_V1}}, {{7, 70}}},
      {"CAN", false, 16, {{8, IDS_COL_CAN_ID}, {15, IDS_COL_CLKRATE}}, {{5, 0}}},
  };
  auto card = MakeCard();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.type) + (c.sensor ? " sensor mode" : " amplifier mode"));
    card->ClearChannels();
    // Set before the modules are configured, because the columns are laid out for the mode when
    // the sections are built.
    card->m_bSensorMode = c.sensor;
    Configure(*card, {c.type});
    const CGridTable& s = *card->GetBlock(0);
    EXPECT_EQ(s.GetColumnCount(), c.columns);
    // Compared with the string resource and not with fixed words, so the test does not depend on
    // the language.
    for (auto [col, id] : c.titleAt) EXPECT_EQ(s.GetColumnTitle(col), fw::LoadString(id)) << col;
    for (auto [col, width] : c.widthAt) EXPECT_EQ(s.GetColumnWidth(col), unsigned(width)) << col;
  }
  // A CAN4F's FlexRay ports: the slot and byte order columns.
  card->ClearChannels();
  Configure(*card, {"CAN4F"});
  // Each of the six ports is a section of its own; the FlexRay ports are the last two, sections 4
  // and 5.
  ASSERT_EQ(card->GetSectionCount(), 6);
  EXPECT_EQ(card->GetBlock(4)->GetColumnCount(), 17);
  EXPECT_EQ(card->GetBlock(4)->GetColumnTitle(8), fw::LoadString(IDS_COL_SLOT_ID));
  EXPECT_EQ(card->GetBlock(4)->GetColumnTitle(13), fw::LoadString(IDS_COL_BYTE_ORDER));
  // The optional columns show with their settings.
  card->ClearChannels();
  card->ColPolarity = card->ColLabel = true;
  Configure(*card, {"DIC6B"});
  // Columns 5 and 6 had width 0 for the same module type in the cases above.
  EXPECT_EQ(card->GetBlock(0)->GetColumnWidth(5), 80u);
  EXPECT_EQ(card->GetBlock(0)->GetColumnWidth(6), 80u);
}

TEST_F(VozaSections, ABusPortShowsAtMost128SignalsAndTheCaptionsNameTheirPorts) {
  auto card = MakeCard();
  // A CAN module whose four ports ask for 3, 0, 200 and 1 signals. The first count stands in
  // nrofchan, the other three in nrofchan13. BitRate2 and Termination3 count ports from 1, so they
  // belong to sections 1 and 2.
  const std::string text =
      "MiniModul:42\nTyp:5\nnrofchan:3\nnrofchan13:0,200,1\nBitRate2:250000\nTermination3:1\n"
      "End:\n";
  StringArchive in(text);
  card->Serialize(in);
  ASSERT_EQ(card->GetSectionCount(), 4);
  // The port without signals keeps its section, with no rows. The 200 are cut to 128, which gives
  // 3 + 0 + 128 + 1 = 132 channels, and the last one is 131.
  const int rows[] = {3, 0, 128, 1};
  for (int s = 0; s < 4; ++s) EXPECT_EQ(card->GetBlock(s)->GetRowCount(), rows[s]) << s;
  EXPECT_EQ(card->GetChannelCount(), 132);
  EXPECT_EQ(card->Modules()[0].GetGroupCount(2), 128) << "the count is held to 128";
  EXPECT_EQ(card->GetBlock(3)->GetRowChannel(0), 131);
  EXPECT_EQ(card->GetBlock(1)->GetCaption(),
            "SN 42" + std::string(10, ' ') + "250000 Bits/sec   Termination:  off");
  EXPECT_EQ(card->GetBlock(2)->GetCaption().substr(card->GetBlock(2)->GetCaption().size() - 2),
            "on");
  EXPECT_EQ(card->GetSectionPort(3), 3);
  int first = 0, last = -1;
  // Both ends are inclusive: a module with four ports covers sections 0 to 3.
  card->GetModuleSections(0, first, last);
  EXPECT_EQ(first, 0);
  EXPECT_EQ(last, 3);
}

TEST_F(VozaSections, TheGpsModuleStandsLastAndGoesOnlyFromThere) {
  auto card = MakeCard();
  Configure(*card, {"DIC6B"});
  card->ToggleGPS();
  ASSERT_EQ(card->GetModuleCount(), 2);
  EXPECT_EQ(card->GetModuleType(1), VOZA_GPS);
  // The DIC6B takes channels 0 to 5, so the GPS channels begin at 6.
  EXPECT_EQ(card->GetFirstGpsChannel(), 6);
  EXPECT_EQ(card->GetChanDef(6)->strName, "Latitude");
  EXPECT_EQ(card->GetChanDef(6)->strUnit, "Min*100000");
  EXPECT_EQ(card->GetChanDef(9)->strUnit, "m/s");
  EXPECT_EQ(card->GetBlock(1)->GetCaption(), "GPS" + std::string(5, ' '));
  // A module added now goes before it, and GPS channels keep what the user set.
  card->GetChanDef(6)->bEin = true;
  // Position 99 lies far behind the end and is held to the place before the GPS module. The ANH101
  // has one channel, so the first GPS channel moves from 6 to 7 and takes its switched-on state
  // along.
  ASSERT_TRUE(card->InsertModuleOfType("ANH101", 99));
  // Inserting changes the module list and moves the records; the sections and channel numbers
  // follow with this call.
  card->RebuildChannelTable();
  ASSERT_EQ(card->GetModuleCount(), 3);
  EXPECT_EQ(card->GetModuleType(2), VOZA_GPS);
  EXPECT_TRUE(card->GetChanDef(7)->bEin);
  EXPECT_EQ(card->GetChanDef(7)->strName, "Latitude");
  // The second toggle removes the GPS module, which leaves 6 + 1 = 7 channels.
  card->ToggleGPS();
  EXPECT_EQ(card->GetModuleCount(), 2);
  EXPECT_EQ(card->GetChannelCount(), 7);
}

TEST_F(VozaSections, DeletingAndInsertingModulesMovesTheRecordsWithTheirModules) {
  auto card = MakeCard();
  Configure(*card, {"DIC6B", "CHG6", "SGU9"});
  // Returns a reference, so the same helper sets the names and checks them later.
  auto name = [&](int c) -> std::string& { return card->GetChanDef(c)->strName; };
  // The modules have 6, 6 and 9 channels. Each record is named after its first place, so a name
  // found later tells where the record came from.
  for (int c = 0; c < 21; ++c) name(c) = "c" + std::to_string(c);
  // Delete the middle one: the SGU9's records come down six places, the top is reset.
  card->DeleteModule(1);
  ASSERT_EQ(card->GetModuleCount(), 2);
  EXPECT_EQ(card->GetModuleType(1), VOZA_SGU9);
  // Records 12 to 20 came down to 6 to 14. The places above must be empty up to the last record,
  // 2047, or old settings would reappear in a module added later.
  EXPECT_EQ(name(6), "c12");
  EXPECT_EQ(name(14), "c20");
  EXPECT_EQ(name(15), "");
  EXPECT_EQ(card->GetChanDef(2047)->strName, "");
  // Insert before the first: everything moves up; the new records carry the defaults.
  ASSERT_TRUE(card->InsertModuleOfType("DIC6L", 0));
  card->RebuildChannelTable();
  // The DIC6L takes six channels in front, so c0 goes from 0 to 6 and c12 from 6 to 12.
  EXPECT_EQ(name(6), "c0");
  EXPECT_EQ(name(12), "c12");
  EXPECT_EQ(card->GetChanDef(0)->strVOZABereich, "17dBV,7.07Vrms,10Vpeak");
  EXPECT_EQ(card->GetChanDef(0)->strUnit, "V");
  EXPECT_EQ(card->GetChanDef(0)->nIndex, 0);
  // The index does not travel with the record: it names the place where the record now stands.
  EXPECT_EQ(card->GetChanDef(6)->nIndex, 6);
  // The modules now cover channels 0 to 5, 6 to 11 and 12 to 20, so channel 13 belongs to the
  // third.
  EXPECT_EQ(card->GetChannelModule(13), 2);
}

TEST_F(VozaSections, NothingAddsChannelsPastTheLastRecord) {
  auto card = MakeCard();
  // 85 DIC24 take 2040 channels.
  Configure(*card, std::vector<std::string>(85, "DIC24"));
  ASSERT_EQ(card->GetChannelCount(), 2040);
  card->GetChanDef(2039)->strName = "last";
  told.Clear();
  // 8 of the 2048 records are free and 24 are needed. The refusal has to come before any record
  // moves, since an insertion at the front would push the upper ones out.
  EXPECT_FALSE(card->InsertModuleOfType("DIC24", 0));
  EXPECT_EQ(told.Count(), 1u) << "refused with a message";
  EXPECT_EQ(card->GetChanDef(2039)->strName, "last") << "nothing fell off the top";
  EXPECT_TRUE(card->InsertModuleOfType("DIC6B", 85));  // 6 more fit
  card->RebuildChannelTable();
  // 2046 channels are taken. The nine of an SGU9 do not fit into the remaining two, and neither
  // does the GPS module.
  EXPECT_FALSE(card->InsertModuleOfType("SGU9", 0));
  card->ToggleGPS();
  EXPECT_FALSE(card->bIncludeGPS) << "the GPS module does not fit";
  EXPECT_EQ(card->GetChannelCount(), 2046);
  EXPECT_EQ(card->GetChanDef(2039)->strName, "last");
}

TEST_F(VozaSections, CanSignalsGoAndComeWithTheirSelectionAndOneEmptyRowAPort) {
  auto card = MakeCard();
  Configure(*card, {"DIC6B", "CAN"});
  CVOZAModul& can = card->Modules()[1];
  // The CAN module starts at channel 6. With three signals on its first port and one on each other
  // port, the ports cover 6 to 8, 9, 10 and 11.
  can.SetGroupCount(0, 3);
  card->RebuildChannelTable();
  ASSERT_EQ(card->GetChannelCount(), 12);
  for (int c = 6; c < 12; ++c) card->GetChanDef(c)->strName = "s" + std::to_string(c);
  card->ToggleChannelSelection(8, fw::MK_CONTROL);
  card->ToggleChannelSelection(10, fw::MK_CONTROL);
  // Removing signal 7 of port 1 (of three): the records above come down with their marks.
  card->ClearChannel(7);
  EXPECT_EQ(card->Modules()[1].GetGroupCount(0), 2);
  EXPECT_EQ(card->GetChanDef(7)->strName, "s8");
  EXPECT_TRUE(card->IsRowSelected(7));
  EXPECT_TRUE(card->IsRowSelected(9));
  EXPECT_FALSE(card->IsRowSelected(8));
  EXPECT_FALSE(card->IsRowSelected(10));
  // The only signal of a port stays, reset.
  card->ClearChannel(8);
  EXPECT_EQ(card->Modules()[1].GetGroupCount(1), 1);
  EXPECT_EQ(card->GetChanDef(8)->strName, "");
  // A port whose last signal has an identifier gets an empty row after it.
  card->GetChanDef(10)->strCANId = "0x123";
  EXPECT_TRUE(card->AddEmptySignalRows(1));
  card->RebuildChannelTable();
  EXPECT_EQ(card->Modules()[1].GetGroupCount(3), 2);
  EXPECT_EQ(card->GetChanDef(11)->strCANId, "");
  EXPECT_FALSE(card->AddEmptySignalRows(1)) << "every port has its empty row";
  // A full port gets none.
  card->Modules()[1].SetGroupCount(3, CCardVOZA::kMaxPortSignals);
  card->RebuildChannelTable();
  // The module starts at 6, so this is the channel count minus one. With ports of 2, 1, 1 and 128
  // signals the card has 138 channels, and the full port ends at 137.
  const int lastOfPort = card->Modules()[1].m_nFirstChannel + card->GetChannelCount() - 7;
  card->GetChanDef(lastOfPort)->strCANId = "0x1";
  EXPECT_FALSE(card->AddEmptySignalRows(1));
}

// ---- Scan, finder, drops -------------------------------------------------------------------

class VozaScan : public vozatest::VozaFixture {
protected:
  // The base fixture is set up first, then the recorder gets its modules: a CHG6, a DIC6B, a CAN
  // and an SGU9, in this order. A module's place in this list is the scan index that the tests
  // below expect.
  void SetUp() override {
    VozaFixture::SetUp();
    Scenario(
        "recorder LMF-9 2 5 ZAVaVoz4 test rack\n"
        "module 3 C1 1 1\n"
        "module 0 B2 1 2\n"
        "module 4 A3 1 3\n"
        "module 6 D4 1 4\n");
  }
};

TEST_F(VozaScan, ScannedModulesMatchTheConfigurationBySerialAndAreTakenOnce) {
  auto card = MakeCard();
  Configure(*card, {"DIC6B", "CHG6"});
  card->Modules()[0].m_strSerial = "B2";
  card->Modules()[1].m_strSerial = "gone";
  card->ScanModules(false);
  ASSERT_EQ(card->GetScannedModuleCount(), 4);
  EXPECT_EQ(card->GetRecorderUnit().m_strSerial, "LMF-9");
  EXPECT_EQ(card->GetRecorderUnit().GetFirmware(), "2.05");
  EXPECT_EQ(card->GetRecorderText(), "ZAVaVoz4 test rack");
  // B2 stands second in the scan and gets index 1. The CHG6 gets -1 although the scan has a module
  // of its type, because the serial decides and not the type.
  EXPECT_EQ(card->Modules()[0].m_nScanIndex, 1);
  EXPECT_EQ(card->Modules()[1].m_nScanIndex, -1);
  const std::vector<CVOZAModul>& scanned = card->GetScannedModules();
  // In the scanned list -1 marks a module that is still free, and the assigned B2 carries an
  // index. Taking modules over relies on this difference.
  EXPECT_EQ(scanned[0].m_nScanIndex, -1);
  EXPECT_EQ(scanned[1].m_nScanIndex, 1);
  EXPECT_EQ(scanned[2].GetTypeName(), "CAN");
  EXPECT_EQ(scanned[2].GetChannelCount(), 4);
  EXPECT_EQ(card->GetBlock(0)->GetStyle(), GRID_STYLE_GREY);
  EXPECT_EQ(card->GetBlock(1)->GetStyle(), GRID_STYLE_UNASSIGNED);
  // The listing numbers the modules from 1, so scan index 1 appears as 2.
  EXPECT_NE(std::string(g_szVozaScanListing).find(" 2  Typ:DIC6B  Fw:1.02\n"), std::string::npos);
  EXPECT_EQ(card->GetModuleCount(), 2) << "a quiet scan adds nothing";

  // With GPS on the taken modules go before the GPS module; a second take adds none.
  card->ToggleGPS();
  card->MergeScannedModules(true, true);
  // Two configured modules, the three free ones and the GPS module make six. B2 is passed over
  // because it is already assigned.
  ASSERT_EQ(card->GetModuleCount(), 6);
  EXPECT_EQ(card->Modules()[2].m_strSerial, "C1");
  EXPECT_EQ(card->Modules()[2].GetChannelCount(), 6);
  EXPECT_EQ(card->GetModuleType(5), VOZA_GPS);
  // This scan matches the modules just taken by their serials, so the merge after it finds none
  // free.
  card->ScanModules(false);
  card->MergeScannedModules(true, true);
  EXPECT_EQ(card->GetModuleCount(), 6);
  EXPECT_EQ(card->GetModuleType(5), VOZA_GPS);
  EXPECT_GE(card->Modules()[3].m_nScanIndex, 0);
}

TEST_F(VozaScan, ABadCountAndUnterminatedSerialsAreHeldToTheirBuffers) {
  Scenario("module 0 ABC 1 0\nmodule-count 100\nunterminated-serial\n");
  auto card = MakeCard();
  card->ScanModules(false);
  // The reported count of 100 is held to the size of the module array, so nothing behind it is
  // read.
  EXPECT_EQ(card->GetScannedModuleCount(), QZ_VOZA_MAX_SCAN_MODULES);
  // Without a terminator the serial's last letter fills the rest of the field. Reading stops after
  // 79 characters: the 3 of ABC and 76 more. The recorder text is held to the same length.
  EXPECT_EQ(card->GetScannedModules()[0].m_strSerial, "ABC" + std::string(76, 'C'));
  EXPECT_EQ(card->GetRecorderText().size(), 79u);
}

// Takes the text of the drags started while it lives.
class DragRecorder : public fw::DialogHooks {
public:
  // Replaces the dialog hooks while it lives and puts the previous ones back afterwards, so nested
  // hooks have to be released in reverse order.
  DragRecorder() : m_previous(fw::GetDialogHooks()) { fw::SetDialogHooks(this); }
  ~DragRecorder() override { fw::SetDialogHooks(m_previous); }
  // No drag takes place on the screen: the text is kept, and the source is told that it was
  // copied.
  unsigned DoDragDrop(const fw::DragCall& call) override {
    texts.push_back(call.text);
    return fw::DROPEFFECT_COPY;
  }
  std::vector<std::string> texts;

private:
  fw::DialogHooks* m_previous;
};

TEST_F(VozaScan, TheFinderListsTheModulesAndDragsTheirIndex) {
  auto card = MakeCard();
  Configure(*card, {"DIC6B"});
  card->Modules()[0].m_strSerial = "B2";
  // With true the scan also opens the finder; the quiet scans in the other tests pass false.
  card->ScanModules(true);
  CDlgVOZAScan* finder = card->GetFinder();
  ASSERT_NE(finder, nullptr);
  ASSERT_TRUE(finder->IsWindowVisible());
  EXPECT_EQ(finder->GetDlgItemText(IDC_VOZA_UNIT_SERIAL), "LMF-9");
  EXPECT_EQ(finder->GetDlgItemText(IDC_VOZA_DLL_TEXT), "ZAVaVoz4 test rack");
  ASSERT_EQ(finder->GetList().GetItemCount(), 4);
  EXPECT_EQ(finder->GetList().GetItemText(1, 3), CardString(IDS_VOZA_ASSIGNED));
  EXPECT_EQ(finder->GetList().GetItemText(3, 1), "SGU9");
  DragRecorder drags;
  finder->GetList().SetItemState(3, fw::LVIS_SELECTED, fw::LVIS_SELECTED);
  // Called directly, without mouse movements. The row is selected first, as it would be when a
  // user drags it.
  finder->GetList().OnBeginDrag(3);
  ASSERT_EQ(drags.texts.size(), 1u);
  EXPECT_EQ(drags.texts[0], "Modul:\t3");
  // Insert mode lists the new modules only and drags "ModulInsert:".
  finder->CheckRadioButton(IDC_VOZA_ASSIGN, IDC_VOZA_INSERT, IDC_VOZA_INSERT);
  // Checking the radio button does not tell the dialog, so the command that a click would send
  // follows by hand.
  finder->SendMessage(fw::WM_COMMAND, IDC_VOZA_INSERT, 0);
  ASSERT_EQ(finder->GetList().GetItemCount(), 3);
  // Scanned module 1 is assigned and left out, so rows and scan indices now differ. Dragging row 2
  // has to carry index 3, and a drop of the row number would insert the wrong module.
  EXPECT_EQ(finder->GetRowModules(), (std::vector<int>{0, 2, 3}));
  finder->GetList().OnBeginDrag(2);
  EXPECT_EQ(drags.texts.back(), "ModulInsert:\t3");
  // Cancel hides the finder and keeps its place.
  finder->SendMessage(fw::WM_COMMAND, fw::IDCANCEL, 0);
  EXPECT_FALSE(finder->IsWindowVisible());
  // The default of -1 would come back if no position had been saved.
  EXPECT_GE(cardprofile::GetInt("DlgVOZAScan", "XDlg", -1), 0);
}

TEST_F(VozaScan, TheFirstScanOfAnEmptyConfigurationTakesEveryModuleAndHides) {
  auto card = MakeCard();
  card->ScanModules(true);
  ASSERT_NE(card->GetFinder(), nullptr);
  // The modules are not taken within the scan call, so the test lets events run until they appear.
  ASSERT_TRUE(qztest::WaitUntil([&] { return card->GetModuleCount() == 4; }));
  EXPECT_FALSE(card->GetFinder()->IsWindowVisible());
  // One section for each of the CHG6, DIC6B and SGU9, and four for the ports of the CAN.
  EXPECT_EQ(card->GetSectionCount(), 1 + 1 + 4 + 1);
  for (const CVOZAModul& m : card->Modules()) EXPECT_GE(m.m_nScanIndex, 0);
}

TEST_F(VozaScan, DroppedModulesAreAssignedOrInsertedAndAnythingElseChangesNothing) {
  MainWindow main;
  auto card = MakeCard();
  Configure(*card, {"DIC6B", "SGU9"});
  card->ScanModules(false);
  Paint(*card);
  // "Modul:" of the scanned DIC6B (index 1) onto the DIC6B.
  card->DropChannels("Modul:\t1", RowPoint(*card, 0));
  EXPECT_EQ(card->Modules()[0].m_strSerial, "B2");
  EXPECT_EQ(card->Modules()[0].m_nScanIndex, 1);
  // Both messages are posted and not sent, so they reach the window only here.
  qztest::ProcessEvents(20);
  EXPECT_TRUE(main.Got(WM_MODIFIED, 0));
  EXPECT_TRUE(main.Got(WM_VOZA_REPROGRAM, 1));
  // Onto another type: string 4051 and nothing changes.
  Paint(*card);
  // The settings text stands for the whole state of the card: if it is the same after a refused
  // drop, no module or channel was touched.
  const std::string before = Text(*card);
  told.Clear();
  card->DropChannels("Modul:\t0", RowPoint(*card, 1));
  EXPECT_EQ(told.LastText(), CardString(IDS_VOZA_TYPE_MISMATCH));
  EXPECT_EQ(Text(*card), before);
  // Indices that are no scanned module do nothing.
  told.Clear();
  // One past the last scanned module, a negative number, a word, no number at all, and an index
  // far too high for an insertion. They are ignored without a message, unlike a wrong module type.
  for (const char* text : {"Modul:\t4", "Modul:\t-1", "Modul:\tx", "Modul:", "ModulInsert:\t99"})
    card->DropChannels(text, RowPoint(*card, 1));
  EXPECT_EQ(Text(*card), before);
  EXPECT_EQ(told.Count(), 0u);
  // "ModulInsert:" onto the first section: a copy before it, room made for its channels.
  card->GetChanDef(0)->strName = "first";
  card->DropChannels("ModulInsert:\t2", RowPoint(*card, 0));
  ASSERT_EQ(card->GetModuleCount(), 3);
  EXPECT_EQ(card->Modules()[0].m_strSerial, "A3");
  EXPECT_EQ(card->GetModuleType(0), VOZA_CAN);
  // The CAN module brings one signal for each of its four ports, so the former channel 0 is now
  // channel 4.
  EXPECT_EQ(card->GetChanDef(4)->strName, "first");
  EXPECT_EQ(card->Modules()[0].m_nScanIndex, 2);
}

// ---- Settings text ---------------------------------------------------------------------

class VozaSettings : public vozatest::VozaFixture {};

TEST_F(VozaSettings, TheTextWrittenReadAndWrittenAgainIsTheSame) {
  MainWindow main;
  Scenario("module 7 F1 3 1\nmodule 0 B2 1 0\n");
  auto card = MakeCard();
  card->ScanModules(false);
  card->MergeScannedModules(true, true);
  card->ToggleGPS();
  // These settings, the channel changes and the trigger fields differ from a new card's state, so
  // a key missing from writing or reading would show in the comparison.
  card->ColTruerange = true;
  card->SMMTrgOn = true;
  card->SMMTrgCH = "Mnr 7";
  card->SMMPreTrigger = 9;
  card->m_nVideoClockChannel = 7;
  card->GetChanDef(7)->strName = "Drehzahl";
  card->GetChanDef(7)->bEin = true;
  card->GetChanDef(12)->strVOZACoupling = "DC";
  card->GetChanDef(14)->bEin = true;  // a GPS channel
  const std::string text = Text(*card);
  // The scanned type number 7 is written as 8, one higher, as for the other module types.
  EXPECT_NE(text.find("MiniModul:F1\nTyp:8\n"), std::string::npos);
  EXPECT_NE(text.find("SMMTrgCH:Mnr 7\n"), std::string::npos);

  auto second = std::make_unique<CCardVOZA>();
  // Drops what the first card posted, so that the command found at the end comes from loading the
  // second.
  main.posted.clear();
  StringArchive in(text);
  second->Serialize(in);
  EXPECT_EQ(Text(*second), text);
  EXPECT_TRUE(second->GetChanDef(14)->bEin) << "the GPS channels keep their settings";
  EXPECT_TRUE(second->ColTruerange);
  // After the modules, a quiet scan and the programming command.
  EXPECT_EQ(Kinds().back(), "scanmodul");
  qztest::ProcessEvents(20);
  EXPECT_TRUE(main.Got(fw::WM_COMMAND, 32883));
}

TEST_F(VozaSettings, ADamagedSectionLoadsWhatIsValidAndWhatFits) {
  auto card = MakeCard();
  // Channel 2048 is one past the last record and must not land anywhere. Channel 3 is valid and
  // must still be read after it, and the DIC6B after the module of unknown type.
  std::string text =
      "Kanal:2048\nName:beyond\nEnd:\n"
      "Kanal:3\nName:three\nEnd:\n"
      "MiniModul:X\nTyp:15\nnrofchan:6\nEnd:\n"
      "MiniModul:Y\nTyp:1\nnrofchan:6\nEnd:\n";
  for (int i = 0; i < 90; ++i)
    text += "MiniModul:Z" + std::to_string(i) + "\nTyp:3\nnrofchan:24\nEnd:\n";
  // This block is not closed by End, and it is not among the modules counted below.
  text += "MiniModul:cut\nTyp:7\nnrofchan:9\n";
  StringArchive in(text);
  card->Serialize(in);
  EXPECT_EQ(card->GetChanDef(3)->strName, "three");
  for (int c = 0; c < CCard::kMaxChannels; ++c)
    ASSERT_NE(card->GetChanDef(c)->strName, "beyond") << c;
  // The unknown type has no section; 84 DIC24 fit behind the DIC6B and the first left out
  // is named.
  EXPECT_EQ(card->GetModuleCount(), 2 + 84);
  EXPECT_EQ(card->GetSectionCount(), 85);
  EXPECT_EQ(card->GetChannelCount(), 6 + 6 + 84 * 24 - 6);
  EXPECT_NE(told.LastText().find("Z84"), std::string::npos) << told.LastText();
}

TEST_F(VozaSettings, DialogsOfTheModulesKeepWhatTheyMay) {
  auto card = MakeCard();
  Configure(*card, {"OUT6", "CAN4F"});
  // A play file name the output block cannot hold is refused.
  qztest::DialogRecorder files;
  // The file chooser answers with a name of more than 300 characters.
  files.ChooseFiles({"/tmp/" + std::string(300, 'a') + ".kdt"});
  {
    // The file is chosen first, then the PC output, then OK. The refusal concerns the name alone:
    // the output mode is still taken over, and the output block follows it.
    DialogAnswers props(IDD_MODUL_PROPS, {[](fw::Dialog& dlg) {
                          dlg.SendMessage(fw::WM_COMMAND, IDC_MODUL_SELECT_FILE, 0);
                          dlg.CheckRadioButton(IDC_MODUL_OUT_OFF, IDC_MODUL_OUT_SMM,
                                               IDC_MODUL_OUT_PC);
                          dlg.SendMessage(fw::WM_COMMAND, fw::IDOK, 0);
                        }});
    EXPECT_TRUE(card->ModuleProperties(0));
  }
  EXPECT_EQ(card->Modules()[0].OUT6, 1);
  EXPECT_TRUE(card->Modules()[0].OUT6File.empty());
  EXPECT_EQ(told.All().back().kind, CCardMessage::kWarning);
  EXPECT_EQ(card->GetOutputBlock().nMode, 1);
  // The bus module's ports: a rate not in its list stays as it is.
  card->Modules()[1].BitRate[0] = "333333";
  {
    DialogAnswers props(IDD_CAN_MODUL_PROPS, {[](fw::Dialog& dlg) {
                          EXPECT_TRUE(dlg.GetDlgItem(IDC_CAN_RATE5)->IsWindowEnabled());
                          // The controls count ports from 1 and the module's arrays from 0, so
                          // rate 2 sets BitRate[1] and termination 6 sets Termination[5].
                          auto* rate2 = dlg.GetDlgItemAs<fw::ComboBox>(IDC_CAN_RATE2);
                          rate2->SetCurSel(rate2->FindStringExact(-1, "1000000"));
                          dlg.CheckDlgButton(IDC_CAN_TERM6, 1);
                          dlg.SendMessage(fw::WM_COMMAND, fw::IDOK, 0);
                        }});
    EXPECT_TRUE(card->ModuleProperties(1));
  }
  EXPECT_EQ(card->Modules()[1].BitRate[0], "333333");
  EXPECT_EQ(card->Modules()[1].BitRate[1], "1000000");
  EXPECT_TRUE(card->Modules()[1].Termination[5]);
  // The OUT6 has one section, so section 2 is the bus module's second port. Its caption has to
  // show the new rate without a reload.
  EXPECT_NE(card->GetBlock(2)->GetCaption().find("1000000 Bits/sec"), std::string::npos);
  // The type of a new module: what was typed is kept, a type not in the list adds nothing.
  for (const char* typed : {"XYZ", "SGU9"}) {
    const int before = card->GetModuleCount();
    DialogAnswers add(IDD_ADD_VOZA_MODUL, {[typed](fw::Dialog& dlg) {
                        dlg.GetDlgItem(IDC_ADD_MODUL_TYPE)->SetWindowText(typed);
                        dlg.SendMessage(fw::WM_COMMAND, fw::IDOK, 0);
                      }});
    card->AddModule(0);
    EXPECT_EQ(cardprofile::GetString("CDlgAddVOZAModul", "LastModul", ""), typed);
    EXPECT_EQ(card->GetModuleCount(), before + (std::string(typed) == "SGU9" ? 1 : 0));
  }
  // Position 0 puts the new module in front of the OUT6.
  EXPECT_EQ(card->GetModuleType(0), VOZA_SGU9);
}

}  // namespace
