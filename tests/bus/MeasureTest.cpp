// Whole CAN measurements: the CAN card from the factory, the real CANVector.so on the
// simulated CAN bus, the acquisition thread, the data file read back through CDataFile and
// the link read by another program while it runs; the refusals of the preparation and the
// start; the CAN viewer's log through the card.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include <sys/stat.h>

#include "BoardsFixture.h"
#include "BusCards.h"
#include "BusTestSupport.h"
#include "CardCAN.h"
#include "CardFactory.h"
#include "CardMessages.h"
#include "ComboBox.h"
#include "DataFile.h"
#include "DialogsSupport.h"
#include "DlgCANTriggerModul.h"
#include "NotifyCode.h"
#include "Launcher.h"
#include "LinkReaderClient.h"
#include "Paths.h"
#include "QtTestSupport.h"
#include "RecorderGlobals.h"
#include "Resources.h"
#include "SimCanBus.h"
#include "SimCanTraffic.h"
#include "SimStandIn.h"
#include "TestWorld.h"
#include "TextUtil.h"
#include "TolvarCanIds.h"

namespace {

// One message of the free table every 10 ms: a signed Intel word in bytes 0 and 1 and an
// unsigned Motorola 32-bit value in bytes 4 to 7.
const char* const kFreeBus =
    "port Vector:VN1630A Kanal 1\n"
    "port Vector:VN1630A Kanal 2\n"
    "message 1 0x1A0 8 10 00 00 00 00 00 00 00 00\n"
    "field 0x1A0 0 16 1 sine 12000 200\n"
    "field 0x1A0 56 32 2 ramp 3000000000 500 1000000000\n"
    "message 1 0x300 8 5 01 02 03 04 05 06 07 08\n";

// The value a frame's record held: the field's signal at the frame's message.
double FieldAt(const qzsim::CanBusField& field, int frame, std::int64_t periodTicks) {
  std::uint8_t data[8] = {};
  qzsim::CanPutValue(data, 8, field.startBit, field.length, field.format,
                     qzsim::CanSignalAt(field.signal, frame * periodTicks));
  return static_cast<double>(
      qzsim::CanSignalValue(data, 8, field.startBit, field.length, field.format));
}

// The value of a header line of the channel block with the physical channel.
std::string ChannelLine(const std::string& header, int channel, const std::string& key) {
  const std::size_t at = header.find(FormatC("\r\npchan:%d\r\n", channel));
  if (at == std::string::npos) return "<none>";
  const std::size_t begin = header.rfind("beginchannel:", at);
  const std::string block = header.substr(begin, header.find("endchannel:", at) - begin);
  const std::size_t k = block.find("\r\n" + key);
  if (k == std::string::npos) return "<none>";
  const std::size_t from = k + 2 + key.size();
  return block.substr(from, block.find("\r\n", from) - from);
}

class CanMeasure : public ::testing::Test {
protected:
  void SetUp() override {
    fw::SetUiLanguage(fw::Language::English);
    dir = qztest::MakeTempDir("canmeasure");
    ::setenv("QZSIM_LOG_DIR", dir.c_str(), 1);
    busFile = dir + "/bus.txt";
    ::setenv(qzsim::CanBusScenario::kEnvironment, busFile.c_str(), 1);
    ::unsetenv("QZSIM_CANVECTOR_OPTIONS");
    static bool registered = false;
    if (!registered) RegisterBusCards();
    registered = true;
    g_bCANModulEnable1 = g_bCANModulEnable2 = false;
    g_strCANBitrate1 = "500000";
    g_strCANBitrate2 = "250000";
  }
  void TearDown() override {
    ::unsetenv("QZSIM_LOG_DIR");
    ::unsetenv(qzsim::CanBusScenario::kEnvironment);
    ::unsetenv("QZSIM_CANVECTOR_OPTIONS");
    g_bVideoRecording = false;
  }
  std::vector<qztest::SimLogEntry> Log(const std::string& kind) {
    std::vector<qztest::SimLogEntry> out;
    for (const auto& e : qztest::ReadSimLog(dir + "/CANVECTOR.log"))
      if (e.kind == kind) out.push_back(e);
    return out;
  }
  // A CAN Vector card with the free table alone, storing into the test's folder.
  std::unique_ptr<CCardCAN> FreeTableCard(const std::string& bus) {
    EXPECT_TRUE(qztest::WriteFile(busFile, bus));
    std::unique_ptr<CCard> made = CCardFactory::Create(CardType::CanVector);
    auto* can = dynamic_cast<CCardCAN*>(made.get());
    if (!can) return nullptr;
    made.release();
    std::unique_ptr<CCardCAN> card(can);
    card->MessPath = dir + "/";
    card->MessDatei = "run";
    card->Messdauer = 1.0;
    card->SetClock("10", "msec", "", false, false);
    card->ToggleFreeCANTable();
    return card;
  }
  static void SetCanRow(CCard& card, int row, const char* name, const char* id, int startBit,
                        int bits, const char* format, const char* factor, const char* offset) {
    CChanDef& d = *card.GetChanDef(row);
    d.bEin = true;
    d.strName = name;
    d.strMnr = FormatC("M%d", row);
    d.strUnit = "bar";
    d.strCANId = id;
    d.strCANStartBit = FormatC("%d", startBit);
    d.strCANWortLaenge = FormatC("%d", bits);
    d.strCANFormat = format;
    d.strCANDatenBytes = "8";
    d.strCAN11Bit = "1";
    d.strCANFaktor = factor;
    d.strCANOffset = offset;
    d.strCANVon = "-100";
    d.strCANBis = "100";
  }

  qztest::DialogRecorder boxes;
  qztest::CardMessages told;
  std::string dir, busFile, message;
};

TEST_F(CanMeasure, FreeTableIntoTheFileAndTheLinkOfAnotherProgram) {
  qztest::StandIn display("Dravlon");
  std::string reason;
  ASSERT_TRUE(display.Start({}, &reason)) << reason;
  ASSERT_NE(display.WaitForWindow(), 0u);
  auto card = FreeTableCard(kFreeBus);
  ASSERT_TRUE(card);
  SetCanRow(*card, 5, "pressure", "0x1A0", 0, 16, "Signed Intel", "0.01", "0");
  SetCanRow(*card, 9, "distance", "416", 56, 32, "Unsigned Motorola", "0.001", "-5");
  card->SetTriggerFromChannel(5);
  EXPECT_EQ(card->CANTriggerId, 416);

  int count = 0;
  ASSERT_TRUE(card->PrepareChannels(count, message, true)) << message;
  // The display was told of the new channel list.
  for (int code : {NOTIFY_NOT_RUNNING, NOTIFY_CHANNELS, NOTIFY_REFRESH, NOTIFY_CHANNELS_END})
    EXPECT_TRUE(display.WaitForEntry("broadcast", [code](const qztest::SimLogEntry& e) {
      return e.Int("code") == code;
    })) << code;
  const std::string readerOut = dir + "/link.txt";
  const int reader = qztest::StartLinkReader(dir, readerOut, 2, 100);
  ASSERT_GT(reader, 0) << "the reader sees the published channels";
  ASSERT_TRUE(card->Start());
  EXPECT_TRUE(display.WaitForEntry("broadcast", [](const qztest::SimLogEntry& e) {
    return e.Int("code") == NOTIFY_STATE && e.Int("lParam") == RECORDER_STATE_RUNNING;
  }));
  ASSERT_TRUE(qztest::WaitUntil([&] { return !card->IsRunning(); }, 60000));
  EXPECT_TRUE(card->Stop());
  const int readerExit = fw::WaitForProgram(reader, 60000);
  EXPECT_EQ(told.Count(), 0u) << told.LastText();

  // The records as the plug-in got them, and its other arguments.
  const auto init = Log("init");
  ASSERT_EQ(init.size(), 1u);
  EXPECT_EQ(init[0].Int("channels"), 2);
  EXPECT_EQ(init[0].Get("rec0"), "5,4,416,0,16,1,8,1,0,0,0");
  EXPECT_EQ(init[0].Get("rec1"), "9,4,416,56,32,2,8,1,0,0,0");
  EXPECT_EQ(init[0].Get("interval"), "0.01");
  EXPECT_EQ(init[0].Int("trigger"), 416);
  const auto bitrate = Log("bitrate");
  ASSERT_FALSE(bitrate.empty());
  EXPECT_EQ(bitrate.back().Int("port1"), 500000);
  EXPECT_EQ(bitrate.back().Int("port2"), 250000);

  // The data file: 100 frames of the simulated signals on the rows' lines.
  qzsim::CanBusScenario bus;
  ASSERT_TRUE(bus.Load(busFile, reason)) << reason;
  ASSERT_EQ(bus.fields.size(), 2u);
  const std::string path = card->GetDataFileName();
  CDataFile file;
  ASSERT_TRUE(file.Open(path, CDataFile::kReadFlags)) << file.GetLastError();
  ASSERT_EQ(file.GetChannelCount(), 2);
  const auto pressure = boards::FileValues(path, 0), distance = boards::FileValues(path, 1);
  ASSERT_EQ(pressure.size(), 100u);
  ASSERT_EQ(distance.size(), 100u);
  const std::int64_t period = 10 * qzsim::kCanTicksPerMs;
  for (int f = 0; f < 100; ++f) {
    ASSERT_NEAR(pressure[f], FieldAt(bus.fields[0], f, period) * 0.01, 0.01) << "frame " << f;
    ASSERT_NEAR(distance[f], FieldAt(bus.fields[1], f, period) * 0.001 - 5, 0.001) << "frame " << f;
  }
  EXPECT_GT(*std::max_element(distance.begin(), distance.end()), 2.5e6)
      << "beyond 16 bits and beyond 2^31 digits";

  // The header: the stored types and the module lines.
  const std::string header = card->GetHeaderText();
  EXPECT_EQ(header.compare(0, 25, "beginheader:\r\ntyp:int16\r\n"), 0) << header.substr(0, 40);
  EXPECT_NE(header.find("\r\n$MDevice:CAN\r\n"), std::string::npos);
  EXPECT_EQ(ChannelLine(header, 5, "typ:"), "<none>") << "signed 16 bits are the file's type";
  EXPECT_EQ(ChannelLine(header, 9, "typ:"), "uint32");
  EXPECT_EQ(ChannelLine(header, 9, "$Modul:"), CCANModul::TypeName(CCANModul::kFreeTable));
  EXPECT_EQ(ChannelLine(header, 9, "$ModulSN:"), "00000");
  EXPECT_EQ(ChannelLine(header, 5, "ampli:"), "0.01");
  EXPECT_EQ(ChannelLine(header, 5, "clk:"), "0.01");
  EXPECT_EQ(ChannelLine(header, 5, "name:"), "pressure");

  // The link as the other program saw it while the measurement ran: acquisition channels
  // 0 and 1 with the physical channels 5 and 9 and their clock in seconds.
  EXPECT_EQ(readerExit, 0);
  const std::string seen = qztest::ReadFile(readerOut);
  EXPECT_NE(seen.find("def 0 5 0.01\n"), std::string::npos) << seen.substr(seen.rfind("def"));
  EXPECT_NE(seen.find("def 1 9 0.01\n"), std::string::npos);
  const qztest::LinkReading link = qztest::ReadLinkReading(readerOut);
  ASSERT_GE(link.channels.size(), 1u);
  ASSERT_GE(link.channels[0].size(), 100u);
  for (int f = 0; f < 100; ++f)
    ASSERT_NEAR(link.channels[0][static_cast<std::size_t>(f)], pressure[f], 1e-4) << "value " << f;
}

TEST_F(CanMeasure, PreparationAndStartRefusals) {
  auto card = FreeTableCard(kFreeBus);
  ASSERT_TRUE(card);
  int count = 0;
  // No channel on.
  EXPECT_FALSE(card->PrepareChannels(count, message, true));
  EXPECT_EQ(count, 2048);
  EXPECT_EQ(message, "No channels defined.");

  // The free table alone: the trigger identifier must be one of its switched-on channels,
  // read as the table reads identifiers ("0x100" is 256, not 0).
  SetCanRow(*card, 3, "a", "0x100", 0, 16, "Signed Intel", "1", "0");
  card->CANTriggerId = -1;
  EXPECT_FALSE(card->PrepareChannels(count, message, true));
  EXPECT_EQ(count, 0);
  EXPECT_NE(message.find("CAN Trigger id is not defined in channel table"), std::string::npos)
      << message;
  card->CANTriggerId = 0;
  EXPECT_FALSE(card->PrepareChannels(count, message, true)) << "0x100 is no identifier 0";
  card->CANTriggerId = 256;
  EXPECT_TRUE(card->PrepareChannels(count, message, true)) << message;

  // A record switched on outside every block is not prepared.
  card->GetChanDef(300)->bEin = true;
  ASSERT_TRUE(card->PrepareChannels(count, message, true)) << message;
  EXPECT_EQ(g_Acq.nAcqChannels, 1);

  // Video recording without the trigger module's identifier: message 3155.
  g_bVideoRecording = true;
  card->CANVideoCtrlId = 0;
  EXPECT_FALSE(card->Start());
  ASSERT_EQ(told.Count(), 1u);
  EXPECT_EQ(told.LastText(), fw::LoadString(3155));
  EXPECT_FALSE(card->IsDriverLoaded());
  EXPECT_TRUE(Log("init").empty());
}

TEST_F(CanMeasure, APlugInFailureAndATriggerTheBusNeverCarriesEndWithAFinishedFile) {
  {
    ::setenv("QZSIM_CANVECTOR_OPTIONS", "--fail-polls 30", 1);
    auto card = FreeTableCard(kFreeBus);
    ASSERT_TRUE(card);
    card->Messdauer = 60;
    SetCanRow(*card, 5, "pressure", "0x1A0", 0, 16, "Signed Intel", "1", "0");
    card->SetTriggerFromChannel(5);
    std::string failure;
    EXPECT_FALSE(boards::Measure(*card, message, &failure)) << "a failed measurement";
    EXPECT_EQ(failure, "Werte:-1\n");
    EXPECT_FALSE(card->IsDriverLoaded());
    CDataFile file;
    ASSERT_TRUE(file.Open(card->GetDataFileName(), CDataFile::kReadFlags)) << file.GetLastError();
    EXPECT_FALSE(file.IsUnfinished());
    EXPECT_GT(file.GetFrameCount(0), 0);
    ::unsetenv("QZSIM_CANVECTOR_OPTIONS");
  }
  // A trigger identifier that nothing sends: no frame comes; the stop finishes the file.
  auto card = FreeTableCard(kFreeBus);
  card->MessDatei = "silent";
  card->Messdauer = 60;
  SetCanRow(*card, 5, "pressure", "0x1A1", 0, 16, "Signed Intel", "1", "0");
  card->SetTriggerFromChannel(5);
  int count = 0;
  ASSERT_TRUE(card->PrepareChannels(count, message, true)) << message;
  ASSERT_TRUE(card->Start());
  qztest::ProcessEvents(300);
  EXPECT_TRUE(card->IsRunning());
  EXPECT_TRUE(card->Stop());
  CDataFile file;
  ASSERT_TRUE(file.Open(card->GetDataFileName(), CDataFile::kReadFlags)) << file.GetLastError();
  EXPECT_EQ(file.GetFrameCount(0), 0);
  EXPECT_FALSE(file.IsUnfinished());
}

TEST_F(CanMeasure, TheViewersLogThroughTheCard) {
  ::setenv("QZSIM_CANVECTOR_OPTIONS", "--stamp-start 4294967000", 1);
  auto card = FreeTableCard(kFreeBus);
  ASSERT_TRUE(card);
  ASSERT_TRUE(card->StartLog());
  EXPECT_TRUE(card->IsDriverLoaded());
  const std::uint8_t bytes[3] = {1, 2, 3};
  ASSERT_NE(card->m_pDrvSendCan, nullptr);
  EXPECT_EQ(card->m_pDrvSendCan(2, 0x7FF, 3, bytes), 1);
  std::vector<CCANFrame> frames;
  std::vector<CCANFrame> buffer(QZ_DRV_LOG_BUFFER_FRAMES);
  ASSERT_TRUE(qztest::WaitUntil(
      [&] {
        const int n = card->m_pDrvGetLog(buffer.data());
        frames.insert(frames.end(), buffer.begin(), buffer.begin() + n);
        int ids = 0;
        for (const CCANFrame& f : frames) ids += f.nId == 0x1A0u;
        return ids >= 3;
      },
      10000));
  card->StopLog();
  EXPECT_FALSE(card->IsDriverLoaded());
  bool looped = false, wrapped = false;
  std::uint32_t last = frames.front().nTime;
  for (const CCANFrame& f : frames) {
    if (f.nId == 0x7FFu) looped = f.nLength == 3 && f.data[2] == 3;
    wrapped = wrapped || f.nTime < last;
    last = f.nTime;
  }
  EXPECT_TRUE(looped) << "the sent frame comes back in the log";
  EXPECT_TRUE(wrapped) << "the stamps started near the 32-bit wrap";
  const auto bitrate = Log("bitrate");
  ASSERT_FALSE(bitrate.empty());
  EXPECT_EQ(bitrate.back().Int("port2"), 250000);
  ASSERT_EQ(Log("stoplog").size(), 1u);
}

TEST_F(CanMeasure, TheTriggerModuleFoundAndProgrammedThroughItsDialog) {
  // The module listens on the plug-in's port 2 at 250000 bit/s: the scan's eighth try.
  auto card = FreeTableCard(
      "port Vector:VN1630A Kanal 1\nport Vector:VN1630A Kanal 2\ntrigger 2 250000 0x123\n");
  ASSERT_TRUE(card);
  card->CANVideoCtrlId = 85;
  card->CANVideoPort = "1";
  const bool ran = dlgtest::WithDialog<CDlgCANTriggerModul>(
      [&] { card->EditTriggerModule(); },
      [&](CDlgCANTriggerModul& dlg) {
        EXPECT_EQ(dlg.GetDlgItemText(IDC_CANTRG_ID), "85") << "it opens with the card's";
        // The number base: 16 in decimal is 10 in hexadecimal, and back.
        dlg.SetDlgItemText(IDC_CANTRG_ID, "16");
        dlgtest::ClickButton(dlg, IDC_CANTRG_HEX);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_CANTRG_ID), "10");
        dlgtest::ClickButton(dlg, IDC_CANTRG_DEC);
        EXPECT_EQ(dlg.GetDlgItemText(IDC_CANTRG_ID), "16");

        dlgtest::ClickButton(dlg, IDC_CANTRG_SCAN);
        EXPECT_EQ(dlg.GetDlgItemAs<fw::ComboBox>(IDC_CANTRG_PORT)->GetWindowText(), "2");
        EXPECT_EQ(dlg.GetDlgItemAs<fw::ComboBox>(IDC_CANTRG_BITRATE)->GetWindowText(), "250000");
        EXPECT_EQ(dlg.GetDlgItemText(IDC_CANTRG_ID), "291");

        // Prog: a new identifier and bit rate into the module.
        dlg.SetDlgItemText(IDC_CANTRG_ID, "512");
        auto* rates = dlg.GetDlgItemAs<fw::ComboBox>(IDC_CANTRG_BITRATE);
        rates->SetCurSel(rates->FindStringExact(-1, "125000"));
        dlgtest::ClickButton(dlg, IDC_CANTRG_PROG);
        dlg.OnCancel();  // the close box
      },
      30000);
  ASSERT_TRUE(ran);
  EXPECT_EQ(told.Count(), 0u) << told.LastText();
  EXPECT_FALSE(card->IsDriverLoaded());
  EXPECT_EQ(card->CANVideoCtrlId, 512);
  EXPECT_EQ(card->CANVideoPort, "2");

  // Five bit rates on port 1 and two on port 2 went unanswered before the eighth request
  // was heard.
  int requests = 0;
  for (const auto& e : Log("sendcan")) requests += e.Get("data") == "69";
  EXPECT_EQ(requests, 8);
  const auto heard = Log("trigger-module");
  ASSERT_EQ(heard.size(), 3u);
  EXPECT_EQ(heard[0].Get("command"), "i");
  EXPECT_EQ(heard[0].Int("port"), 2);
  qzsim::CanBusScenario bus;
  std::string reason;
  ASSERT_TRUE(bus.Load(busFile, reason)) << reason;
  EXPECT_EQ(bus.trigger.id, 512);
  EXPECT_EQ(bus.trigger.bitrate, 125000);

  // Opened and closed again: the identifier stays.
  EXPECT_TRUE(dlgtest::WithDialog<CDlgCANTriggerModul>(
      [&] { card->EditTriggerModule(); }, [](CDlgCANTriggerModul& dlg) { dlg.OnCancel(); }));
  EXPECT_EQ(card->CANVideoCtrlId, 512);
}

TEST_F(CanMeasure, PresentValuesThroughTheValuePlugIn) {
  // CAN.so gives the raw value 16384 for row 5: three quarters of the card's range.
  ::setenv("QZSIM_CAN_OPTIONS", "--signal 5 constant 0 1000 16384", 1);
  auto card = FreeTableCard(kFreeBus);
  ASSERT_TRUE(card);
  CChanDef& d = *card->GetChanDef(5);
  d.strName = "pressure";
  d.strUnit = "bar";
  d.strVon = "0";
  d.strBis = "100";
  d.strVonUe = "0";
  d.strBisUe = "10";
  ASSERT_TRUE(card->LoadSingleValueDriver());
  std::string volts, physical, label, unit;
  ASSERT_TRUE(card->ReadPresentValue(5, volts, physical, label, unit));
  const double lo = card->m_dRangeLow, hi = card->m_dRangeHigh;
  const double v = boards::Volts(16384, lo, hi);
  EXPECT_EQ(volts, FormatC("%7.3f V", v));
  EXPECT_EQ(physical, FormatC("%8.3f", v * 10.0));
  EXPECT_EQ(label, "Kanal:5\r\npressure");
  EXPECT_EQ(unit, "[bar]");
  // Equal voltage texts: no line through them.
  d.strBisUe = "0";
  ASSERT_TRUE(card->ReadPresentValue(5, volts, physical, label, unit));
  EXPECT_EQ(physical, "****");
  card->UnloadDriver();
  ::unsetenv("QZSIM_CAN_OPTIONS");
  std::vector<qztest::SimLogEntry> reads;
  for (const auto& e : qztest::ReadSimLog(dir + "/CAN.log"))
    if (e.kind == "onevalue") reads.push_back(e);
  ASSERT_EQ(reads.size(), 2u);
  EXPECT_EQ(reads[0].Int("channel"), 5);
  EXPECT_EQ(reads[0].Int("value"), 16384);
}

}  // namespace
