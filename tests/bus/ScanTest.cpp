// Finding and programming the CAN measurement modules end to end: the recorder in the
// test's own process with the CAN card, the real CANVector.so on the simulated CAN bus,
// and the module server stand-in D3uziz on a session bus of the test's own. Also the
// binding of the plug-ins and the failures of the server.
#include <gtest/gtest.h>

#include <cstdlib>

#include <unistd.h>

#include "AppTest.h"
#include "BusTestSupport.h"
#include "BusCards.h"
#include "CardCAN.h"
#include "CardMessages.h"
#include "DataFile.h"
#include "DialogsSupport.h"
#include "DlgCSMScan.h"
#include "GridTable.h"
#include "Launcher.h"
#include "LinkReaderClient.h"
#include "ListCtrl.h"
#include "MainFrame.h"
#include "Paths.h"
#include "QtTestSupport.h"
#include "RecorderGlobals.h"
#include "Resources.h"
#include "SimCanBus.h"
#include "SimCanTraffic.h"
#include "SimStandIn.h"
#include "TestWorld.h"
#include "AcqTables.h"
#include "TolvarApp.h"
#include "TextUtil.h"
#include "TextArchive.h"
#include "TolvarCanIds.h"
#include "TolvarDoc.h"
#include "TolvarIds.h"
#include "TolvarFormIds.h"
#include "ViewFormDsp.h"
#include "ViewTabelle.h"
#include "DragDrop.h"
#include "UiDefs.h"

namespace {

// GTEST_SKIP returns from the enclosing function, so this has to stand directly in a test body,
// ahead of the first StandIn. Without a private bus the test then counts as skipped, not failed.
#define REQUIRE_SESSION_BUS()   \
  if (!qztest::OwnSessionBus()) \
  GTEST_SKIP() << "no session bus of our own: " << qztest::NoSessionBusReason()

// Two Vector ports (a Kvaser one before them) with a module of each type.
const char* const kBus =
    "port Kvaser:Leaf 1\n"
    "port Vector:VN1630A Kanal 1\n"
    "port Vector:VN1630A Kanal 2\n"
    "module 2 S/N=101 Type=10 IDBase=1536 Format=0 Rate=500 Channels=8 Resolution=0 InfoMsg=1\n"
    "module 2 S/N=102 Type=11 IDBase=1537 Format=0 Rate=0 Channels=4 SensSupply=5 "
    "Channel0=0,100,1 Channel1=0,100,1 Channel2=0,100,1 Channel3=0,100,1\n"
    "module 2 S/N=103 Type=13 IDBase=1600 Format=1 Rate=200 Channels=8 Resolution=1\n"
    "module 2 S/N=104 Type=12 IDBase=1700 Rate=10 Channels=4\n"
    "module 3 S/N=201 Type=1 IDBase=256 DevNr=2 IDStep=16 Format=0 Rate=5 Channels=14\n"
    "module 3 S/N=202 Type=2 IDBase=512 Format=0 Rate=5 Channels=14\n"
    "module 3 S/N=203 Type=5 IDBase=768 DevNr=1 IDStep=8 Format=0 Rate=2 Channels=14\n";

// SetUp runs before each test, while the card types have to be registered once per process. The
// static flag lets the first test register them and the later ones pass through.
void RegisterOnce() {
  static bool done = false;
  if (!done) RegisterBusCards();
  done = true;
}

// Every call the server answered: "method arg1 arg2" each.
std::vector<std::string> Calls(const qztest::StandIn& server) {
  // Arguments are joined with blanks and without quotes, and an absent argument adds nothing:
  // "OpenDevice Vector:VN1630A Kanal 1 500000", but plain "CloseDevice". Expected lists have to be
  // spelled the same way.
  std::vector<std::string> out;
  for (const auto& e : server.Entries("dbus")) {
    std::string c = e.Get("method");
    for (const char* key : {"arg1", "arg2"})
      if (e.Has(key)) c += " " + e.Get(key);
    out.push_back(c);
  }
  return out;
}

// The SetConfiguration calls the server received: "module setting" each.
std::vector<std::string> Settings(const qztest::StandIn& server) {
  // The list covers the server's whole life, not just the last command. A second programming that
  // writes nothing therefore leaves it equal to the list from the first one.
  std::vector<std::string> out;
  for (const auto& e : server.Entries("dbus"))
    if (e.Get("method") == "SetConfiguration") out.push_back(e.Get("arg1") + " " + e.Get("arg2"));
  return out;
}

// Fixture that gives each test its own bus file and points the simulation at it through
// environment variables. These and the module port settings are global to the process, so whatever
// a test switches on has to be undone in TearDown.
class CanScan : public apptest::Recorder {
protected:
  void SetUp() override {
    apptest::Recorder::SetUp();
    RegisterOnce();
    busFile = dir + "/bus.txt";
    // A fatal failure here keeps the test body from running, but TearDown still follows, so the
    // variables are cleared in that case too.
    ASSERT_TRUE(qztest::WriteFile(busFile, kBus));
    ::setenv(qzsim::CanBusScenario::kEnvironment, busFile.c_str(), 1);
    ::setenv("QZSIM_LOG_DIR", dir.c_str(), 1);
    ::unsetenv("QZSIM_CANVECTOR_OPTIONS");
    // Both module ports are on and their bit rates differ, so a logged OpenDevice call shows which
    // port's setting was used: 500000 for the first, 250000 for the second.
    g_bCANModulEnable1 = g_bCANModulEnable2 = true;
    g_strCANBitrate1 = "500000";
    g_strCANBitrate2 = "250000";
  }
  void TearDown() override {
    // The recorder is taken down first, while the simulation's variables are still set. They are
    // removed only after that, including the plug-in options that single tests set for themselves.
    apptest::Recorder::TearDown();
    ::unsetenv(qzsim::CanBusScenario::kEnvironment);
    ::unsetenv("QZSIM_LOG_DIR");
    ::unsetenv("QZSIM_CANVECTOR_OPTIONS");
    g_bCANModulEnable1 = g_bCANModulEnable2 = false;
  }
  bool StartServer(qztest::StandIn& server, std::vector<std::string> options = {}) {
    // The scenario goes ahead of the options of the test. Tests that replace the bus file do so
    // before this call, so that server and plug-in work from the same bus.
    options.insert(options.begin(), {"--scenario", busFile});
    // Starting the process is not enough: only after the "dbus-ready" entry can a call reach it. A
    // scan sent earlier could find no server and fail for the wrong reason.
    return server.Start(options) && server.WaitForEntry("dbus-ready");
  }
  // The recorder with a CAN Vector configuration.
  CCardCAN* StartCanApp() {
    if (!StartApp({MakeConfiguration("can")})) return nullptr;
    // The card type has to be set before CreateCard, which builds the card from the document's
    // settings. The views are told afterwards, so that they show the new card.
    app->m_nCardType = CardType::CanVector;
    if (!ActiveDoc()->CreateCard()) return nullptr;
    ActiveDoc()->UpdateAllViews(nullptr, HINT_NEW_CARD);
    // Gives null when the document holds a card of another class, just as the failed steps above
    // do. Callers check the pointer before they use it.
    return dynamic_cast<CCardCAN*>(Card());
  }
  std::string busFile;
};

// One pass through the whole cycle: scan, take over, program, scan again. Each stage starts from
// the state the one before it left in the card and in the bus file, so the order of the blocks
// cannot be changed.
TEST_F(CanScan, ScanTakeOverProgramAndRescan) {
  REQUIRE_SESSION_BUS();
  qztest::StandIn server("D3uziz");
  ASSERT_TRUE(StartServer(server));
  CCardCAN* card = StartCanApp();
  ASSERT_NE(card, nullptr);
  // Collects what the card reports to the user. A count of 0 after a command shows that it went
  // through without a complaint, and the last text explains a failure.
  qztest::CardMessages told;

  // "Scan Hardware": the found-modules window lists the modules of both ports.
  Frame()->SendCommand(ID_SCAN_HARDWARE);
  EXPECT_EQ(told.Count(), 0u) << told.LastText();
  // The bus has three ports, but the Kvaser one is left out. The file's "module 2" is thus port
  // index 0 of the card and "module 3" is index 1, which is what the port column of the rows below
  // expects.
  EXPECT_EQ(card->GetPortCount(), 2);
  EXPECT_EQ(card->GetPort(1).name, "Vector:VN1630A Kanal 2");
  CDlgCSMScan* window = card->GetFoundModulesWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->IsWindowVisible());
  auto* list = window->GetDlgItemAs<fw::ListCtrl>(IDC_CSM_LIST);
  ASSERT_EQ(list->GetItemCount(), 7);
  // The expected texts are worked out from the bus file: serial numbers are padded to five digits,
  // 203 gets 768 + 1 x 8 = 776, and the clock text depends on the type, so that Rate=5 gives "500"
  // for 201 but "50" for 202. Module 104 has a type without a name and is still listed.
  struct Row {
    const char* sn;
    const char* type;
    const char* id;
    int port;
    const char* clock;
  };
  // By port, then in the order of the scan's type codes 1, 2, 5, 10, 11, 12, 13.
  const Row rows[] = {
      {"00101", "Thermo-Scan MiniModul", "1536", 0, "500"},
      {"00102", "AD-Scan MiniModul", "1537", 0, "0.5"},
      {"00104", "", "1700", 0, "10"},
      {"00103", "Thermo-Scan MiniModul MC", "1600", 0, "200"},
      {"00201", "Thermo-Scan", "288", 1, "500"},  // IDBase + DevNr x IDStep, rate x 100
      {"00202", "AD-Scan", "512", 1, "50"},
      {"00203", "DUAL-Scan", "776", 1, "100/1000"},
  };
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list->GetItemText(i, 0), rows[i].sn);
    EXPECT_EQ(list->GetItemText(i, 1), rows[i].type);
    EXPECT_EQ(list->GetItemText(i, 2), rows[i].id);
    EXPECT_EQ(list->GetItemText(i, 3), fw::LoadString(IDS_CAN_NEW));
    EXPECT_EQ(card->FoundModules[static_cast<std::size_t>(i)].PortIndex, rows[i].port);
    EXPECT_EQ(card->FoundModules[static_cast<std::size_t>(i)].clkmsec, rows[i].clock);
  }
  EXPECT_TRUE(card->Modules.empty()) << "nothing taken before OK";

  // OK ("take over"): every module into the table; the overlap of 1536 and 1537 resolved.
  dlgtest::ClickButton(*window, IDC_CSM_TAKE);
  // The table is polled instead of being read straight after the click, so the take-over may
  // finish in later events.
  ASSERT_TRUE(qztest::WaitUntil([&] { return card->Modules.size() == 7; }));
  EXPECT_FALSE(window->IsWindowVisible());
  EXPECT_TRUE(ActiveDoc()->IsModified());
  // Each pair is compared once. IdsOverlap is asked instead of comparing CANid, because a module
  // can occupy more than its first identifier: 1536 and 1537 differ and still collide here.
  for (std::size_t i = 0; i < card->Modules.size(); ++i)
    for (std::size_t k = i + 1; k < card->Modules.size(); ++k)
      EXPECT_FALSE(card->Modules[i].IdsOverlap(card->Modules[k])) << i << " " << k;
  // The table holds the found modules in reverse, so 102 is placed before 101. It keeps 1537, and
  // 101 gives way to 1538. The reference points into the vector and is used only until the next
  // take-over.
  const CCANModul& t101 = card->Modules.back();
  EXPECT_EQ(t101.SerialNo, 101);
  EXPECT_EQ(t101.CANid, 1538);
  EXPECT_TRUE(t101.IdChanged);
  EXPECT_EQ(card->Modules[5].SerialNo, 102);
  EXPECT_EQ(card->Modules[5].CANid, 1537);
  EXPECT_EQ(card->Modules[0].SerialNo, 203);
  EXPECT_EQ(card->Modules[0].clkmsec, "100/1000");
  // The terms stand in table order, from 203 down to 101. The 0 is module 104: its type brings no
  // channels into the table, although the bus file gives it four.
  EXPECT_EQ(card->GetChannelCount(), 14 + 14 + 14 + 8 + 0 + 4 + 8);

  // "Program modules": exactly the flagged settings, in order.
  Frame()->SendCommand(ID_PROGRAM_MODULES);
  EXPECT_EQ(told.Count(), 0u) << told.LastText();
  // The writes follow the table, 102 before 101. The identifier of 102 is written although its
  // value is the scanned one. InfoMsg=0 goes to 101 alone, the only module whose bus line has
  // InfoMsg=1.
  const std::vector<std::string> expected = {"CSM102 IDBase=1537", "CSM101 IDBase=1538",
                                             "CSM101 InfoMsg=0"};
  EXPECT_EQ(Settings(server), expected);
  for (const CCANModul& m : card->Modules) EXPECT_FALSE(m.IsChanged()) << m.SerialNo;
  // The server writes accepted settings back to its scenario file. Loading that file again checks
  // what the modules now hold, not just which calls were made.
  qzsim::CanBusScenario bus;
  std::string reason;
  ASSERT_TRUE(bus.Load(busFile, reason)) << reason;
  EXPECT_EQ(bus.FindModule("101")->Get("IDBase"), "1538");
  EXPECT_EQ(bus.FindModule("101")->Get("InfoMsg"), "0");

  // A rescan shows no change: every module assigned; taken over again, nothing differs and
  // a programming sends nothing.
  const std::vector<CCANModul> before = card->Modules;
  Frame()->SendCommand(ID_SCAN_HARDWARE);
  // Window and list are fetched again, so nothing rests on the pointers from the first scan.
  window = card->GetFoundModulesWindow();
  ASSERT_NE(window, nullptr);
  list = window->GetDlgItemAs<fw::ListCtrl>(IDC_CSM_LIST);
  ASSERT_EQ(list->GetItemCount(), 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(list->GetItemText(i, 3), fw::LoadString(IDS_CAN_ASSIGNED));
  for (const CCANModul& m : card->Modules) EXPECT_FALSE(m.IsChanged()) << m.SerialNo;
  dlgtest::ClickButton(*window, IDC_CSM_TAKE);
  // The table has seven modules before and after this take-over, so there is no change to wait
  // for. Events are processed for a fixed time instead.
  qztest::ProcessEvents(50);
  ASSERT_EQ(card->Modules.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    EXPECT_EQ(card->Modules[i].SerialNo, before[i].SerialNo);
    EXPECT_EQ(card->Modules[i].CANid, before[i].CANid);
    EXPECT_EQ(card->Modules[i].clkmsec, before[i].clkmsec);
    EXPECT_FALSE(card->Modules[i].IsChanged());
  }
  Frame()->SendCommand(ID_PROGRAM_MODULES);
  EXPECT_EQ(Settings(server), expected) << "nothing more to write";
  EXPECT_EQ(told.Count(), 0u) << told.LastText();
  EXPECT_EQ(server.Stop(), 0);
}

TEST_F(CanScan, FoundModulesAndSignalsDropIntoTheTable) {
  REQUIRE_SESSION_BUS();
  qztest::StandIn server("D3uziz");
  ASSERT_TRUE(StartServer(server));
  CCardCAN* card = StartCanApp();
  ASSERT_NE(card, nullptr);
  qztest::CardMessages told;
  Frame()->SendCommand(ID_SCAN_HARDWARE);
  CDlgCSMScan* window = card->GetFoundModulesWindow();
  ASSERT_NE(window, nullptr);
  dlgtest::ClickButton(*window, IDC_CSM_TAKE);
  ASSERT_TRUE(qztest::WaitUntil([&] { return card->Modules.size() == 7; }));
  // A channel switched on: the fastest module with a channel on sets the clock and the
  // trigger identifier, which the form shows (in ms, and in 1032).
  card->ToggleChannelOn(0);
  // Channel 0 belongs to the first module in the table, the DUAL-Scan 203. Its identifier is 768 +
  // 1 x 8 = 776, and the faster part of its "100/1000" ms gives the interval of 0.1 s.
  EXPECT_EQ(card->CANTriggerId, 776);
  EXPECT_DOUBLE_EQ(card->GetSampleInterval(), 0.1);
  CViewFormDsp* form = nullptr;
  for (fw::ViewBase* v : ActiveDoc()->GetViews())
    if (auto* f = dynamic_cast<CViewFormDsp*>(v)) form = f;
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->GetDlgItemText(IDC_CLOCK_UNIT), "776");
  EXPECT_EQ(form->GetDlgItemText(IDC_CLOCK), "100");
  Frame()->SendCommand(ID_FREE_CAN_TABLE);
  // The free table is appended behind the modules. The block indexes below rest on that: size - 1
  // is the free table and size - 2 is module 101.
  ASSERT_TRUE(card->FreeCANTable);
  CViewTabelle* table = nullptr;
  for (fw::ViewBase* v : ActiveDoc()->GetViews())
    if (auto* t = dynamic_cast<CViewTabelle*>(v)) table = t;
  ASSERT_NE(table, nullptr);
  // The table is drawn at once and both scroll positions are set to the origin before any cell is
  // located. The drop points are taken from the cell rectangles with no correction for scrolling,
  // so another offset would hit the wrong cell.
  table->RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_UPDATENOW | fw::RDW_ERASE);
  table->ScrollToPosition(fw::Point(0, 0));
  card->SetScrollOffset(fw::Point(0, 0));
  // The block number is the index in card->Modules. The centre of the cell is used so that the
  // drop cannot land on a border between two cells.
  auto middle = [&](int block, int column, int row) {
    const fw::Rect r = card->GetBlock(block)->GetCellRect(column, row);
    return fw::Point((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  };
  // A found module of another type onto a block: refused with 4051.
  std::size_t mc = 0;
  while (card->FoundModules[mc].SerialNo != 103) ++mc;
  // The dragged text carries the index in FoundModules, not the serial number. Module 103 is
  // fourth in the scan's order, so the text is "Modul:" with a tab and 3.
  fw::DataObject module;
  module.SetText(FormatC("Modul:\t%zu", mc));
  const int thermo = static_cast<int>(card->Modules.size()) - 2;  // 101, before the free table
  ASSERT_EQ(card->Modules[static_cast<std::size_t>(thermo)].SerialNo, 101);
  // The table takes the drop and only then turns it down with a message, so the effect is not
  // DROPEFFECT_NONE even though the types do not match.
  EXPECT_NE(fw::DeliverDrop(table, module, middle(thermo, 3, 2), fw::DROPEFFECT_COPY),
            fw::DROPEFFECT_NONE);
  EXPECT_EQ(told.LastText(), fw::LoadString(IDS_CAN_TYPES_DIFFER));
  // CAN signals from the signal database onto the free table's second row.
  const int free = static_cast<int>(card->Modules.size()) - 1;
  // Each line is one signal and fills one row, starting at the row under the pointer. "7_Speed" is
  // split at the underscore into number 7 and name "Speed", while "Temp" has no number and is all
  // name.
  fw::DataObject canText;
  canText.SetText(
      "CAN:\tTyp:7_Speed\tCanID:0x100\tCANWortLaenge:16\tCANFormat:Signed Intel\r\n"
      "CAN:\tTyp:Temp\tCanID:0x101\r\n");
  // Cleared just before the drop, because the take-over has already changed the document. The
  // check for IsModified below then speaks for the drop alone.
  ActiveDoc()->SetModifiedFlag(false);
  EXPECT_NE(fw::DeliverDrop(table, canText, middle(free, 3, 1), fw::DROPEFFECT_COPY),
            fw::DROPEFFECT_NONE);
  const int first = card->Modules.back().FirstChannel;
  EXPECT_EQ(card->GetChanDef(first + 1)->strName, "Speed");
  EXPECT_EQ(card->GetChanDef(first + 1)->strMnr, "7");
  EXPECT_EQ(card->GetChanDef(first + 1)->strCANId, "0x100");
  EXPECT_EQ(card->GetChanDef(first + 2)->strName, "Temp");
  EXPECT_TRUE(ActiveDoc()->IsModified());
  EXPECT_EQ(dialogs.MessageBoxCount(), 0u) << dialogs.LastText();
  EXPECT_EQ(server.Stop(), 0);
}

// Programmed Mini-Modules beside the free table, recorded: a Thermo-Scan MiniModul every
// 100 ms and an AD-Scan MiniModul every 20 ms (the frame trigger), and a free message.
TEST_F(CanScan, ModulesBesideTheFreeTableRecorded) {
  REQUIRE_SESSION_BUS();
  // Replaces the fixture's bus before the server and the card start. The identifiers 1536 and 1600
  // lie far enough apart that the take-over moves neither, and the records checked further down
  // rely on these values.
  ASSERT_TRUE(qztest::WriteFile(
      busFile,
      "port Vector:VN1630A Kanal 1\n"
      "port Vector:VN1630A Kanal 2\n"
      "module 1 S/N=101 Type=10 IDBase=1536 Format=0 Rate=100 Channels=8 Resolution=0\n"
      "module 1 S/N=102 Type=11 IDBase=1600 Format=0 Rate=20 Channels=4 SensSupply=5 "
      "Channel0=0,100,1 Channel1=0,100,1 Channel2=0,100,1 Channel3=0,100,1\n"
      "signal 101 2 sine 20 1000 25\n"
      "signal 102 1 triangle 4 400 0.5\n"
      "message 1 0x1A0 8 10 00 00 00 00 00 00 00 00\n"
      "field 0x1A0 0 16 1 sine 1000 200\n"));
  qztest::StandIn server("D3uziz");
  ASSERT_TRUE(StartServer(server));
  CCardCAN* card = StartCanApp();
  ASSERT_NE(card, nullptr);
  qztest::CardMessages told;
  Frame()->SendCommand(ID_SCAN_HARDWARE);
  CDlgCSMScan* window = card->GetFoundModulesWindow();
  ASSERT_NE(window, nullptr);
  dlgtest::ClickButton(*window, IDC_CSM_TAKE);
  ASSERT_TRUE(qztest::WaitUntil([&] { return card->Modules.size() == 2; }));
  Frame()->SendCommand(ID_PROGRAM_MODULES);
  card->ToggleFreeCANTable();
  ASSERT_EQ(card->Modules.size(), 3u);
  // These references point into the Modules vector. They are taken only after the free table has
  // been added, because adding an element can move the vector's contents and leave earlier
  // references dangling.
  const CCANModul& ad = card->Modules[0];
  const CCANModul& thermo = card->Modules[1];
  ASSERT_EQ(ad.SerialNo, 102);
  ASSERT_EQ(thermo.SerialNo, 101);
  // The offsets match the bus file: "signal 101 2" feeds channel 2 of the Thermo-Scan and "signal
  // 102 1" feeds channel 1 of the AD-Scan. The free signal sits in the fourth row, so its record
  // must carry the channel number and not a running count.
  const int temperature = thermo.FirstChannel + 2, volts = ad.FirstChannel + 1;
  const int free = card->Modules[2].FirstChannel + 3;
  card->ToggleChannelOn(temperature);
  card->ToggleChannelOn(volts);
  // The settings repeat the bus file's field line for 0x1A0: start bit 0, 16 bits, signed. Factor
  // 1 and offset 0 leave the raw value as it is.
  CChanDef& f = *card->GetChanDef(free);
  f.bEin = true;
  f.strName = "free";
  f.strCANId = "0x1A0";
  f.strCANFormat = "Signed Intel";
  f.strCANStartBit = "0";
  f.strCANWortLaenge = "16";
  f.strCANFaktor = "1";
  f.strCANOffset = "0";
  card->MessPath = dir + "/";
  card->MessDatei = "modules";
  // One second at the 20 ms frame clock makes 50 frames. The link reader's 50 values and the frame
  // count of the file both depend on this.
  card->Messdauer = 1.0;
  ActiveDoc()->UpdateAllViews(nullptr, HINT_NEW_CARD);
  int count = 0;
  std::string message;
  // This has to come before the link reader starts, because it publishes the channels that the
  // reader looks for. It also picks the trigger: 20 ms on the AD-Scan beats 100 ms on the
  // Thermo-Scan.
  ASSERT_TRUE(card->PrepareChannels(count, message, true)) << message;
  EXPECT_EQ(card->CANTriggerId, 1600) << "the fastest module with a channel on";
  EXPECT_DOUBLE_EQ(card->GetSampleInterval(), 0.02);
  // Another program reads the link while it runs.
  const std::string readerOut = dir + "/link.txt";
  // Started before the measurement, so that it is already attached when the first values arrive.
  // It waits for 3 channels with 50 values each.
  const int reader = qztest::StartLinkReader(dir, readerOut, 3, 50);
  ASSERT_GT(reader, 0) << "the reader sees the published channels";
  ASSERT_TRUE(card->Start()) << told.LastText();
  ASSERT_TRUE(qztest::WaitUntil([&] { return !card->IsRunning(); }, 60000));
  EXPECT_TRUE(card->Stop());
  EXPECT_EQ(told.Count(), 0u) << told.LastText();
  EXPECT_EQ(fw::WaitForProgram(reader, 60000), 0) << "50 values of each channel came";
  const std::string seen = qztest::ReadFile(readerOut);
  // Each line gives the running index, the channel number and the interval. The Thermo-Scan shows
  // 0.02 as well, although it sends only every 100 ms, because all channels are recorded at the
  // frame clock.
  EXPECT_NE(seen.find(FormatC("def 0 %d 0.02\n", volts)), std::string::npos) << seen;
  EXPECT_NE(seen.find(FormatC("def 1 %d 0.02\n", temperature)), std::string::npos);
  EXPECT_NE(seen.find(FormatC("def 2 %d 0.02\n", free)), std::string::npos);

  // The records in channel order: the AD-Scan's word 1, the Thermo-Scan's word 2 of its
  // first message, the free channel.
  std::vector<qztest::SimLogEntry> init;
  for (const auto& e : qztest::ReadSimLog(dir + "/CANVECTOR.log"))
    if (e.kind == "init") init.push_back(e);
  // Exactly one init entry shows that preparing and starting set up the plug-in once between them.
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(init[0].Int("channels"), 3);
  EXPECT_EQ(init[0].Int("trigger"), 1600);
  // After the channel number, the third value is the identifier, the fourth the start bit and the
  // fifth the length. Word 1 starts at 1 x 16 = 16, word 2 at 2 x 16 = 32, and 0x1A0 is 416 in
  // decimal.
  EXPECT_EQ(init[0].Get("rec0"), FormatC("%d,4,1600,16,16,1,8,11,0,0,0", volts));
  EXPECT_EQ(init[0].Get("rec1"), FormatC("%d,4,1536,32,16,1,8,11,0,0,0", temperature));
  EXPECT_EQ(init[0].Get("rec2"), FormatC("%d,4,416,0,16,1,8,11,0,0,0", free));

  // The file: the modules' signals in their units within one digit.
  qzsim::CanBusScenario bus;
  std::string reason;
  ASSERT_TRUE(bus.Load(busFile, reason)) << reason;
  // The signal definitions come from the same file that drove the simulation, so the expected
  // curve is computed instead of being stored in the test.
  const qzsim::Signal& tSignal = bus.FindModule("101")->channelSignals.at(2);
  const qzsim::Signal& vSignal = bus.FindModule("102")->channelSignals.at(1);
  CDataFile file;
  ASSERT_TRUE(file.Open(card->GetDataFileName(), CDataFile::kReadFlags)) << file.GetLastError();
  ASSERT_EQ(file.GetChannelCount(), 3);
  const std::int64_t n = file.GetFrameCount(0);
  ASSERT_EQ(n, 50);
  std::vector<double> v(static_cast<std::size_t>(n)), t(v.size());
  file.SeekSample(0, 0);
  ASSERT_EQ(file.ReadSamplesDouble(v.data(), 0, static_cast<int>(n)), n);
  file.SeekSample(0, 1);
  ASSERT_EQ(file.ReadSamplesDouble(t.data(), 1, static_cast<int>(n)), n);
  for (std::int64_t k = 0; k < n; ++k) {
    const std::int64_t tick = k * 20 * qzsim::kCanTicksPerMs;
    // The integer division rounds down to the last multiple of 100 ms, since the Thermo-Scan's
    // value is held between its messages. Frame 7 lies at 140 ms: 140 / 100 gives 1, so the value
    // sent at 100 ms is expected.
    const std::int64_t thermoTick =
        tick / (100 * qzsim::kCanTicksPerMs) * 100 * qzsim::kCanTicksPerMs;
    // The tolerance is one digit of the module, 10/32768 for the AD-Scan and 0.1 for the
    // Thermo-Scan, with a small addition for floating-point rounding.
    ASSERT_NEAR(v[k], qzsim::CanSignalAt(vSignal, tick), 10.0 / 32768 + 1e-4) << "frame " << k;
    ASSERT_NEAR(t[k], qzsim::CanSignalAt(tSignal, thermoTick), 0.1 + 1e-6) << "frame " << k;
  }
  const std::string header = card->GetHeaderText();
  EXPECT_NE(header.find("$Modul:AD-Scan MiniModul\r\n$ModulClk:20msec\r\n$ModulCANid:1600\r\n"
                        "$ModulSN:00102\r\n"),
            std::string::npos)
      << header;
  EXPECT_NE(header.find("$Modul:Thermo-Scan MiniModul\r\n$ModulClk:100msec\r\n"
                        "$ModulCANid:1536\r\n$ModulSN:00101\r\n"),
            std::string::npos);
  EXPECT_EQ(header.find("typ:"), header.find("typ:int16")) << "16-bit signed words only";

  // A module whose settings differ from the configuration: no start until it is programmed.
  card->Modules[1].Resolution = 1;
  // The flag alone marks the module as not yet programmed. PrepareChannels still succeeds in this
  // state and the refusal comes from Start, so a caller has to check both. The new file name keeps
  // this attempt away from the first recording.
  card->Modules[1].ResolutionChanged = true;
  card->MessDatei = "again";
  ASSERT_TRUE(card->PrepareChannels(count, message, true)) << message;
  EXPECT_FALSE(card->Start());
  EXPECT_FALSE(card->IsRunning());
  ASSERT_EQ(told.Count(), 1u);
  EXPECT_NE(told.LastText().find("program the modules"), std::string::npos) << told.LastText();
  EXPECT_EQ(server.Stop(), 0);
}

// The free table alone framed by an identifier the bus never carries: no frame comes, and
// the main frame's data-loss watchdog ends the measurement with a finished file.
TEST_F(CanScan, ATriggerTheBusNeverCarriesEndsAtTheDataLossTimeout) {
  g_bCANModulEnable1 = g_bCANModulEnable2 = false;
  ASSERT_TRUE(qztest::WriteFile(busFile,
                                "port Vector:VN1630A Kanal 1\n"
                                "message 1 0x1A0 8 10 01 02 03 04 05 06 07 08\n"));
  CCardCAN* card = StartCanApp();
  ASSERT_NE(card, nullptr);
  qztest::CardMessages told;
  card->ToggleFreeCANTable();
  CChanDef& d = *card->GetChanDef(0);
  d.bEin = true;
  d.strName = "silent";
  d.strCANId = "0x1A1";
  // Takes the trigger from the identifier text of channel 0, so strCANId has to be set first. The
  // bus sends only 0x1A0, and 0x1A1 therefore never starts a frame.
  card->SetTriggerFromChannel(0);
  card->MessPath = dir + "/";
  card->MessDatei = "silent";
  // Far longer than the test runs, so that only the time-out can end the measurement.
  card->Messdauer = 600;
  card->SetClock("10", "msec", "", false, false);
  ActiveDoc()->UpdateAllViews(nullptr, HINT_NEW_CARD);
  ActiveDoc()->m_nDataLossTimeout = 2;
  ASSERT_TRUE(ActiveDoc()->StartMeasurement()) << dialogs.LastText() << told.LastText();
  ASSERT_TRUE(card->IsRunning());
  // The timer handler is called by hand, so the test need not wait for real ticks. With a limit of
  // 2 the first call without samples is still tolerated, and the second ends the run.
  g_nSamplesReceived = 0;
  Frame()->OnDeviceTimer();
  EXPECT_TRUE(card->IsRunning());
  Frame()->OnDeviceTimer();
  EXPECT_FALSE(card->IsRunning()) << "ended at the time-out";
  // The measurement counts as stopped before its file is closed. Opening the file without this
  // wait could find it unfinished.
  ASSERT_TRUE(qztest::WaitUntil([&] { return !card->IsDataFileOpen(); }, 20000));
  CDataFile file;
  ASSERT_TRUE(file.Open(card->GetDataFileName(), CDataFile::kReadFlags)) << file.GetLastError();
  EXPECT_FALSE(file.IsUnfinished());
  EXPECT_EQ(file.GetFrameCount(0), 0);
  EXPECT_EQ(told.Count(), 0u) << told.LastText();
}

// What scripts/demo can records: CAN.tvr on can-demo.canbus, both beside the programs.
TEST_F(CanScan, TheSampleConfigurationRecordsItsModulesAndItsFreeTable) {
  REQUIRE_SESSION_BUS();
  // The demo bus is copied into the test's own folder, because the server writes settings back to
  // its scenario file and must not change the one beside the programs.
  ASSERT_TRUE(qztest::WriteFile(
      busFile, qztest::ReadFile(fw::JoinPath(fw::ProgramFolder(), "can-demo.canbus"))));
  qztest::StandIn server("D3uziz");
  ASSERT_TRUE(StartServer(server));
  qztest::CardMessages told;
  CCardCAN card(CardType::CanVector);
  StringArchive in(qztest::ReadFile(fw::JoinPath(fw::ProgramFolder(), "CAN.tvr")));
  // No scan is called in this test: loading the configuration must itself leave the modules marked
  // as found. The server therefore has to be running before this line.
  card.Serialize(in);
  ASSERT_EQ(card.Modules.size(), 3u);
  for (const CCANModul& m : card.Modules) {
    EXPECT_TRUE(m.Found) << m.SerialNo;
    EXPECT_FALSE(m.IsChanged()) << m.SerialNo << ": the sample matches its bus";
  }
  // The clock as the form takes it from the text.
  card.SetClock(card.Clkrate, card.ClkUnitScale, card.Clk2, false, false);
  card.MessPath = dir + "/";
  card.Messdauer = 0.5;
  int count = 0;
  std::string message;
  ASSERT_TRUE(card.PrepareChannels(count, message, true)) << message;
  EXPECT_EQ(card.CANTriggerId, 1600);
  ASSERT_TRUE(card.Start()) << told.LastText();
  ASSERT_TRUE(qztest::WaitUntil([&] { return !card.IsRunning(); }, 60000));
  EXPECT_TRUE(card.Stop());
  CDataFile file;
  ASSERT_TRUE(file.Open(card.GetDataFileName(), CDataFile::kReadFlags)) << file.GetLastError();
  ASSERT_EQ(file.GetChannelCount(), 8);
  // 50 frames in 0.5 s correspond to a clock of 10 ms, which comes from the loaded configuration
  // and not from the test.
  for (int e = 0; e < 8; ++e) EXPECT_EQ(file.GetFrameCount(e), 50) << e;
  EXPECT_EQ(file.GetChannelName(2), "Exhaust");
  EXPECT_EQ(file.GetChannelName(6), "Oil temperature");
  std::vector<double> exhaust(50);
  file.SeekSample(0, 2);
  ASSERT_EQ(file.ReadSamplesDouble(exhaust.data(), 2, 50), 50);
  // At time 0 the sine is at its middle, so the first sample is the offset of 60 itself. The
  // tolerance is one digit of 0.1 degrees.
  EXPECT_NEAR(exhaust[0], 60.0, 0.1) << "the Thermo-Scan's sine around 60 degrees";
  EXPECT_EQ(told.Count(), 0u) << told.LastText();
  EXPECT_EQ(server.Stop(), 0);
}

TEST_F(CanScan, WithoutModulePortsTheControllerSettingsComeFirst) {
  REQUIRE_SESSION_BUS();
  qztest::StandIn server("D3uziz");
  ASSERT_TRUE(StartServer(server));
  CCardCAN* card = StartCanApp();
  ASSERT_NE(card, nullptr);
  g_bCANModulEnable1 = g_bCANModulEnable2 = false;
  bool shown = false;
  // The first function gives the command that opens the dialog, the second works on the open
  // dialog and has to end it. Only the second port's box is clicked, so port 1 must still be off
  // afterwards.
  dlgtest::WithDialog<fw::Dialog>([&] { Frame()->SendCommand(ID_SCAN_HARDWARE); },
                                  [&](fw::Dialog& dlg) {
                                    shown = dlg.GetTemplateId() == IDD_CAN_CONTROLLER;
                                    dlgtest::ClickButton(dlg, IDC_CANCTL_MODULES2);
                                    dlg.OnOK();
                                  });
  EXPECT_TRUE(shown);
  EXPECT_FALSE(g_bCANModulEnable1) << "the dialog's check boxes start from the settings";
  EXPECT_TRUE(g_bCANModulEnable2);
  // The scan posted again runs on port 2 only.
  ASSERT_TRUE(qztest::WaitUntil([&] { return card->GetFoundModulesWindow() != nullptr; }));
  ASSERT_EQ(card->FoundModules.size(), 3u);
  EXPECT_EQ(card->FoundModules[0].SerialNo, 201);
  EXPECT_EQ(server.Stop(), 0);
}

// The server's calls of the two commands, in order: the scan opens each module port in
// turn and asks for every module type; the programming scans quietly, then opens the
// ports again and writes only the changed settings. Without module ports the programming opens the
// controller settings and calls nothing.
TEST_F(CanScan, ScanAndProgrammingCallTheServerInOrder) {
  REQUIRE_SESSION_BUS();
  ASSERT_TRUE(qztest::WriteFile(busFile,
                                "port Vector:VN1630A Kanal 1\n"
                                "port Vector:VN1630A Kanal 2\n"
                                "module 1 S/N=101 Type=10 IDBase=1536 Format=0 Rate=500 "
                                "Channels=8 Resolution=0 InfoMsg=1\n"
                                "module 2 S/N=201 Type=1 IDBase=256 DevNr=0 IDStep=16 Format=0 "
                                "Rate=5 Channels=14\n"));
  qztest::StandIn server("D3uziz");
  ASSERT_TRUE(StartServer(server));
  CCardCAN* card = StartCanApp();
  ASSERT_NE(card, nullptr);
  qztest::CardMessages told;
  auto calls = [&] { return Calls(server); };
  // One port's scan: every module type asked for, the found one read.
  auto scanPort = [](std::vector<std::string>& v, const std::string& port, const char* rate,
                     int foundType, const std::string& module) {
    v.push_back("OpenDevice " + port + " " + rate);
    for (int type : {1, 2, 5, 10, 11, 12, 13}) {
      v.push_back("GetFirstModule " + std::to_string(type));
      if (type != foundType) continue;
      v.push_back("GetConfiguration " + module);
      v.push_back("GetNextModule");
    }
    v.push_back("CloseDevice");
  };
  std::vector<std::string> want = {"GetFirstDevice"};
  scanPort(want, "Vector:VN1630A Kanal 1", "500000", 10, "CSM101");
  want.push_back("GetNextDevice");
  scanPort(want, "Vector:VN1630A Kanal 2", "250000", 1, "CSM201");

  Frame()->SendCommand(ID_SCAN_HARDWARE);
  EXPECT_EQ(calls(), want);
  CDlgCSMScan* window = card->GetFoundModulesWindow();
  ASSERT_NE(window, nullptr);
  dlgtest::ClickButton(*window, IDC_CSM_TAKE);
  ASSERT_TRUE(qztest::WaitUntil([&] { return card->Modules.size() == 2; }));

  // The module on port 2 gets another identifier: written on its port, beside what the
  // take-over changed on port 1 (the Thermo-Scan's info message goes off).
  CCANModul* moved = nullptr;
  // The pointer leads into the card's table and is used again after the programming, so nothing in
  // between may rebuild or enlarge that table.
  for (CCANModul& m : card->Modules)
    if (m.SerialNo == 201) moved = &m;
  ASSERT_NE(moved, nullptr);
  // Module 201 has DevNr=0, so its identifier equals its IDBase (1024 + 0 x 16) and appears
  // unchanged in the SetConfiguration call below.
  moved->CANid = 1024;
  moved->IdChanged = true;
  // The log only grows, so the number of calls so far marks where the programming begins. The part
  // after it is compared on its own.
  const std::size_t scanned = calls().size();
  Frame()->SendCommand(ID_PROGRAM_MODULES);
  EXPECT_EQ(told.Count(), 0u) << told.LastText();
  const std::vector<std::string> all = calls();
  const std::vector<std::string> programmed(all.begin() + static_cast<long>(scanned), all.end());
  // The quiet scan makes exactly the calls of the first scan, so that list is reused. The writing
  // pass then opens each port a second time, with that port's own bit rate.
  std::vector<std::string> program = want;
  program.insert(program.end(), {"GetFirstDevice", "OpenDevice Vector:VN1630A Kanal 1 500000",
                                 "SetConfiguration CSM101 InfoMsg=0", "CloseDevice",
                                 "GetNextDevice", "OpenDevice Vector:VN1630A Kanal 2 250000",
                                 "SetConfiguration CSM201 IDBase=1024", "CloseDevice"});
  EXPECT_EQ(programmed, program);

  // No module ports: the controller settings (cancelled here), and the server hears nothing.
  g_bCANModulEnable1 = g_bCANModulEnable2 = false;
  // Leaves a setting waiting to be written. The server's silence then comes from the missing ports
  // and not from having nothing to do.
  moved->IdChanged = true;
  const std::size_t before = calls().size();
  bool shown = false;
  dlgtest::WithDialog<fw::Dialog>([&] { Frame()->SendCommand(ID_PROGRAM_MODULES); },
                                  [&](fw::Dialog& dlg) {
                                    shown = dlg.GetTemplateId() == IDD_CAN_CONTROLLER;
                                    dlg.OnCancel();
                                  });
  EXPECT_TRUE(shown);
  // Gives a command posted by the dialog time to run, so that a late call would still show up in
  // the count.
  qztest::ProcessEvents(200);
  EXPECT_EQ(calls().size(), before);
  EXPECT_EQ(server.Stop(), 0);
}

TEST_F(CanScan, ServerFailures) {
  REQUIRE_SESSION_BUS();
  qztest::CardMessages told;
  // One card goes through all the blocks, while each block has its own server. What a failure
  // leaves in the card is carried into the next block, so each one clears the messages and the
  // later ones set their own table.
  CCardCAN card(CardType::CanVector);
  // The server absent: 4054, nothing scanned.
  EXPECT_FALSE(card.ScanModules(false));
  EXPECT_EQ(told.LastText(), fw::LoadString(IDS_CAN_NO_SERVER));
  {
    // Port 1 cannot be opened: told with its name, and port 2 is still scanned.
    qztest::StandIn server("D3uziz");
    // The 2 counts the ports of the bus file, where the Kvaser one comes first. It is therefore
    // the card's first port that is refused, the one named "Kanal 1".
    ASSERT_TRUE(StartServer(server, {"--refuse-open", "2"}));
    told.Clear();
    // One refused port does not make the scan fail: it still returns true with the three modules
    // of the other port, and the message is the only sign of the gap.
    EXPECT_TRUE(card.ScanModules(false));
    ASSERT_EQ(told.Count(), 1u) << "no 4052 after it";
    EXPECT_EQ(told.LastText(),
              FillText(fw::LoadString(IDS_CAN_PORT_FAILED), {"Vector:VN1630A Kanal 1"}, "s"));
    ASSERT_EQ(card.FoundModules.size(), 3u);
    EXPECT_EQ(card.FoundModules[0].SerialNo, 201);
    EXPECT_EQ(server.Stop(), 0);
  }
  {
    // A setting that cannot be written: 4050, the device closed, the server released.
    qztest::StandIn server("D3uziz");
    ASSERT_TRUE(StartServer(server, {"--fail", "SetConfiguration"}));
    // The table asks for 1540 while the bus has 101 at 1536, so there is a setting to write. As
    // Modules is replaced directly, RebuildTable has to follow before the card is used.
    card.Modules = {bustest::Module(CCANModul::kThermoScanMini, 101, 1540)};
    card.RebuildTable();
    told.Clear();
    EXPECT_FALSE(card.ProgramModules(false));
    EXPECT_EQ(told.LastText(), fw::LoadString(IDS_CAN_WRITE_FAILED));
    std::vector<std::string> calls;
    // A refused call is logged as "dbus-error" and not as "dbus". Both kinds are gathered here to
    // show that CloseDevice still comes after the failed write.
    for (const auto& e : server.Log())
      if (e.kind == "dbus" || e.kind == "dbus-error")
        calls.push_back(e.kind + " " + e.Get("method"));
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[calls.size() - 2], "dbus-error SetConfiguration");
    EXPECT_EQ(calls.back(), "dbus CloseDevice") << "nothing after the failure";
    EXPECT_EQ(server.Stop(), 0);
  }
  {
    // The plug-in reports a second port the server has no device for: 4052, nothing merged.
    ASSERT_TRUE(qztest::WriteFile(
        busFile, "port Vector:VN1630A Kanal 1\nmodule 1 S/N=101 Type=10 IDBase=1536 Rate=200\n"));
    ::setenv("QZSIM_CANVECTOR_OPTIONS", "--ports 2", 1);
    qztest::StandIn server("D3uziz");
    ASSERT_TRUE(StartServer(server));
    // Serial number and identifier agree with the bus file. If the scan were merged, the module
    // would be recognised and its clock would change to the found 200 ms.
    card.Modules = {bustest::Module(CCANModul::kThermoScanMini, 101, 1536)};
    card.RebuildTable();
    told.Clear();
    EXPECT_FALSE(card.ScanModules(false));
    EXPECT_EQ(told.LastText(), fw::LoadString(IDS_CAN_NO_DEVICE));
    EXPECT_FALSE(card.Modules[0].ClockChanged) << "the found 200 ms are not merged";
    EXPECT_EQ(card.Modules[0].Device, "");
    EXPECT_EQ(server.Stop(), 0);
  }
}

TEST_F(CanScan, PlugInsAndPorts) {
  qztest::CardMessages told;
  CCardCAN card(CardType::CanVector);
  ASSERT_TRUE(card.LoadDriver());
  EXPECT_NE(card.m_pDrvSendCan, nullptr) << "all ten entry points";
  EXPECT_NE(card.m_pDrvGetLog, nullptr);
  card.UnloadDriver();
  // Three ports: 4056 with their names, and no port is used.
  ::setenv("QZSIM_CANVECTOR_OPTIONS", "--ports 3", 1);
  card.ReadCANPorts();
  // Too many ports means that none is used, not that the first two are kept.
  EXPECT_EQ(card.GetPortCount(), 0);
  EXPECT_NE(told.LastText().find("Vector:Sim Channel 3"), std::string::npos) << told.LastText();
  // The reported text has the port names filled in, so only its first 11 characters can be
  // compared with the template from the resources.
  EXPECT_EQ(told.LastText().substr(0, 11), fw::LoadString(IDS_CAN_TOO_MANY_PORTS).substr(0, 11));
  // A count above the names written: the names there are.
  ::setenv("QZSIM_CANVECTOR_OPTIONS", "--ports 1 --port-count 2", 1);
  card.ReadCANPorts();
  EXPECT_EQ(card.GetPortCount(), 1);
  EXPECT_EQ(card.GetPort(0).name, "Vector:VN1630A Kanal 1");
  EXPECT_EQ(card.GetPort(0).bitrate, 500000);
  // Asking for a port past the count gives an empty one, so a caller can read both places without
  // checking the count first.
  EXPECT_EQ(card.GetPort(1).name, "");
  EXPECT_FALSE(card.IsDriverLoaded()) << "the port list frees the plug-in";
  // Names past the buffer: cut at byte 255.
  ::unsetenv("QZSIM_CANVECTOR_OPTIONS");
  ASSERT_TRUE(qztest::WriteFile(busFile, "port Vector:" + std::string(200, 'a') +
                                             "\nport Vector:" + std::string(200, 'b') + "\n"));
  card.ReadCANPorts();
  EXPECT_EQ(card.GetPortCount(), 2);
  EXPECT_EQ(card.GetPort(0).name.size(), 207u);
  // The names share one buffer. The first takes 7 + 200 = 207 bytes and its separator one more,
  // which leaves 255 - 208 = 47 bytes of the second name.
  EXPECT_EQ(card.GetPort(1).name.size(), 255u - 208u);

  // The present-value plug-in, then a port list, then a scan: each on its own library.
  ASSERT_TRUE(qztest::WriteFile(busFile, kBus));
  ASSERT_TRUE(card.LoadSingleValueDriver());
  std::string volts, physical, label, unit;
  EXPECT_TRUE(card.ReadPresentValue(0, volts, physical, label, unit));
  EXPECT_FALSE(card.IsDriverLoaded()) << "the measurement plug-in is not the present-value one";
  card.ReadCANPorts();
  EXPECT_EQ(card.GetPortCount(), 2);
  // The result is not checked, as no server is started in this test. The call is here for what it
  // does to the loaded plug-ins, which the next line tests.
  card.ScanModules(false);
  EXPECT_FALSE(card.ReadPresentValue(0, volts, physical, label, unit)) << "freed with the rest";
  card.UnloadDriver();
  // Read from CAN.log and not from CANVECTOR.log, which the recording test uses. Its first entry
  // is an init without channels and with trigger -1: reading a present value sets up no
  // measurement.
  const auto log = qztest::ReadSimLog(dir + "/CAN.log");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0].kind, "init");
  EXPECT_EQ(log[0].Int("channels"), 0);
  EXPECT_EQ(log[0].Int("trigger"), -1);
}

}  // namespace
