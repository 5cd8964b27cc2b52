// The ZAVaVoz 4 card's header for the recorder's own medium: the zero-free packed record,
// the firmware's size limit, and a programming that hands the record to the recorder and
// keeps the ".khd" copy; the medium's recording holds what the card handed over; the
// data-file header of an amplifier, a bus signal and GPS against the recorder's text.
#include <gtest/gtest.h>

#include <dirent.h>

#include <cstdlib>
#include <ctime>
#include <functional>

#include "AcqTables.h"
#include "LzwCodec.h"
#include "Profile.h"
#include "Resources.h"
#include "SimRecording.h"
#include "TestWorld.h"
#include "VozaFixture.h"

namespace {

using vozatest::Configure;

// The record as the import reads it back: "DEAF" a zero byte again, then unpacked.
std::string Unpack(const std::string& record) {
  std::string packed;
  for (std::size_t i = 4; i < record.size();) {
    if (record.compare(i, 4, "DEAF") == 0) {
      packed += '\0';
      i += 4;
    } else {
      packed += record[i++];
    }
  }
  std::vector<std::uint8_t> out(1 << 20);
  CLzwCodec codec;
  const int n =
      codec.Expand(reinterpret_cast<const std::uint8_t*>(packed.data()),
                   static_cast<int>(packed.size()), out.data(), static_cast<int>(out.size()));
  return n < 0 ? std::string("(corrupt)") : std::string(out.begin(), out.begin() + n);
}

std::vector<std::string> FilesIn(const std::string& folder) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') names.push_back(e->d_name);
    ::closedir(d);
  }
  return names;
}

// A comment of pseudo-random letters (they pack poorly) whose medium record has exactly
// the size asked; an empty text when none of a few such comments hits it. One letter more
// changes how all of the header behind the comment packs, so the record's size is searched
// around the length where it grows past the size.
std::string CommentForRecordSize(std::size_t size,
                                 const std::function<std::size_t(const std::string&)>& record) {
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (unsigned seed = 1; seed <= 8; ++seed) {
    std::string text;
    unsigned x = seed;
    for (std::size_t i = 0; i < 2 * size; ++i) {
      x = x * 1103515245u + 12345u;
      text += kLetters[(x >> 16) % 62];
    }
    if (record(text) <= size) continue;
    std::size_t below = 0, above = text.size();
    while (above - below > 1) {
      const std::size_t mid = (below + above) / 2;
      (record(text.substr(0, mid)) <= size ? below : above) = mid;
    }
    for (std::size_t n = below > 64 ? below - 64 : 0; n < below + 64 && n <= text.size(); ++n)
      if (record(text.substr(0, n)) == size) return text.substr(0, n);
  }
  return std::string();
}

class VozaMedia : public vozatest::VozaFixture {
protected:
  void TearDown() override {
    card.reset();
    VozaFixture::TearDown();
  }
  // A card of one "DIC6B" with its first channel on, prepared for a programming; the LMF
  // folder is in the test's folder.
  void MakePreparedCard(const std::string& scenario) {
    fw::SetUiLanguage(fw::Language::English);
    folder = dir + "/media";
    {
      fw::Profile p("Tolvar");
      p.WriteString("Einstellungen", "LMFFolder", folder);
      ASSERT_TRUE(p.Save());
    }
    Scenario(scenario);
    card = MakeCard();
    card->MessPath = dir + "/";
    Configure(*card, {"DIC6B"});
    card->Modules()[0].m_strSerial = "D1";
    card->ScanModules(false);
    CChanDef& d = *card->GetChanDef(0);
    d.bEin = true;
    d.strName = "first";
    d.strVOZABereich = "3dBV,1.41Vrms,2Vpeak";
    card->SetClock("1", "kHz", "", false, false);
    int count = 0;
    std::string message;
    ASSERT_TRUE(card->PrepareChannels(count, message, true)) << message;
  }
  std::unique_ptr<CCardVOZA> card;
  std::string folder;
};

}  // namespace

TEST_F(VozaMedia, ZeroBytesBecomeDeafAndTheRecordUnpacksToTheHeader) {
  const std::uint8_t abc[] = {0x41, 0x00, 0x42};
  EXPECT_EQ("ADEAFB", CCardVOZA::EscapeZeroBytes(abc, 3));
  const std::uint8_t plain[] = {'c', '1', ':', '\n', 0x41};
  EXPECT_EQ("c1:\nA", CCardVOZA::EscapeZeroBytes(plain, 5)) << "nothing to escape";

  std::string header = "beginheader:\r\n";
  for (int i = 0; i < 300; ++i)
    header += "name:channel " + std::to_string(i * 7919 % 1000) + "\r\n";
  header += "endheader:\r\n";
  const std::string record = CCardVOZA::PackMediaHeader(header);
  ASSERT_EQ(0u, record.find("c1:\n"));
  EXPECT_EQ(std::string::npos, record.find('\0'));
  EXPECT_EQ(header, Unpack(record));
}

TEST_F(VozaMedia, TheFirmwareSetsTheLimit) {
  for (const auto& [minor, limit] : {std::pair{54, 129024}, std::pair{53, 30487}}) {
    Scenario("recorder R1 2 " + std::to_string(minor) + "\nmodule 0 D1 1 0\n");
    card = MakeCard();
    card->ScanModules(false);
    EXPECT_EQ(limit, card->GetMediaHeaderLimit()) << card->GetRecorderUnit().GetFirmware();
    card.reset();
  }
}

TEST_F(VozaMedia, ARecordOfExactlyTheLimitPassesAndOneByteMoreWarns) {
  // The coder writes whole 12-bit codes with an end code and a pad code behind them, so
  // no record is a multiple of three bytes long: 129,024 of 2.54 cannot be hit, 30,487
  // of 2.53 and the byte above it can.
  MakePreparedCard("panel-locked 1\nrecorder R1 2 53\nmodule 0 D1 1 0 1 1 1 1\n");
  const std::size_t limit = static_cast<std::size_t>(card->GetMediaHeaderLimit());
  // The header the medium gets: no trigger positions.
  auto record = [&](const std::string& comment) {
    card->m_strComment = comment;
    g_Acq.StartTriggerAt = -1;
    g_Acq.StopTriggerAt = -1;
    card->WriteHeader();
    return CCardVOZA::PackMediaHeader(card->GetHeaderText()).size();
  };
  for (const std::size_t size : {limit, limit + 1}) {
    SCOPED_TRACE(size);
    const std::string comment = CommentForRecordSize(size, record);
    ASSERT_FALSE(comment.empty()) << "no comment packs to that size";
    card->m_strComment = comment;
    told.Clear();
    const std::size_t before = Entries("writeLMFHeader").size();
    ASSERT_TRUE(card->ProgramModules(false));
    const auto handed = Entries("writeLMFHeader");
    ASSERT_EQ(before + 1, handed.size());
    EXPECT_EQ(static_cast<long long>(size), handed.back().Int("length"))
        << "handed over all the same";
    const bool warned = !told.All().empty() && told.All().back().kind == CCardMessage::kWarning &&
                        told.LastText().find("Channel definition is to big") == 0;
    EXPECT_EQ(size > limit, warned) << told.LastText();
  }
}

TEST_F(VozaMedia, AProgrammingHandsTheHeaderToTheMediumAndKeepsACopy) {
  setenv("QZSIM_VOZA_MEDIUM", dir.c_str(), 1);
  MakePreparedCard(
      "panel-locked 1\nrecorder R1 2 61\nmodule 0 D1 1 0 1 1 1 1\nfree-space 1000000\n");
  ASSERT_TRUE(card->ProgramModules(false));

  const std::vector<std::string> copies = FilesIn(folder);
  ASSERT_EQ(1u, copies.size());
  EXPECT_EQ(19u, copies[0].size()) << "YYYYMMDD_hhmmss.khd";
  const std::string copy = qztest::ReadFile(folder + "/" + copies[0]);
  EXPECT_EQ(0u, copy.find("beginheader:\r\r\n"));
  EXPECT_NE(std::string::npos, copy.find("\r\r\nname:first\r\r\n"));
  EXPECT_EQ(std::string::npos, copy.find('\0'));

  const auto handed = Entries("writeLMFHeader");
  ASSERT_EQ(1u, handed.size());
  const std::string record = CCardVOZA::PackMediaHeader(card->GetHeaderText());
  EXPECT_EQ(static_cast<long long>(record.size()), handed[0].Int("length"));
  EXPECT_EQ(std::string::npos, card->GetHeaderText().find("StartTriggerAt:"));
  // The medium's recording keeps the record byte for byte.
  card->StorageMode = 2;
  ASSERT_TRUE(card->StartLMFMeasurement());
  card->StopLMFMeasurement();
  const std::vector<std::string> recordings = qzsim::ListRecordings(dir);
  ASSERT_EQ(1u, recordings.size());
  qzsim::Recording kept;
  std::string why;
  ASSERT_TRUE(qzsim::ReadRecording(dir + "/" + recordings[0], kept, &why)) << why;
  EXPECT_EQ(record, kept.annotation);
  EXPECT_EQ(card->GetHeaderText(), Unpack(kept.annotation));

  // A copy that cannot be written stops nothing: the recorder still gets the record.
  ASSERT_TRUE(qztest::WriteFile(dir + "/plain", "a file, no folder"));
  {
    fw::Profile p("Tolvar");
    p.WriteString("Einstellungen", "LMFFolder", dir + "/plain/lmf");
    ASSERT_TRUE(p.Save());
  }
  card->StorageMode = 1;
  EXPECT_TRUE(card->ProgramModules(false));
  EXPECT_EQ(2u, Entries("writeLMFHeader").size());
  EXPECT_EQ(1u, FilesIn(folder).size());
  unsetenv("QZSIM_VOZA_MEDIUM");
}

TEST_F(VozaMedia, TheHeaderOfAnAmplifierABusSignalAndGpsIsTheRecordersText) {
  // Local time one hour before UTC, so that both start times show.
  struct Zone {
    Zone() {
      if (const char* z = std::getenv("TZ")) saved = z;
      setenv("TZ", "CET-1", 1);
      tzset();
    }
    ~Zone() {
      saved.empty() ? unsetenv("TZ") : setenv("TZ", saved.c_str(), 1);
      tzset();
    }
    std::string saved;
  } zone;
  fw::SetUiLanguage(fw::Language::English);
  Scenario("recorder R1 2 61\nmodule 0 D1 1 0 1 1 1 1\nmodule 4 C1 1 0\n");
  card = MakeCard();
  card->MessPath = dir + "/";
  Configure(*card, {"DIC6B", "CAN"});
  card->Modules()[0].m_strSerial = "D1";
  card->Modules()[1].m_strSerial = "C1";
  card->ScanModules(false);
  card->ToggleGPS();
  card->m_bSensorMode = true;
  CChanDef& force = *card->GetChanDef(0);
  force.bEin = true;
  force.strMnr = "1";
  force.strName = "force";
  force.strUnit = "kN";
  force.strVOZABereich = "3dBV,1.41Vrms,2Vpeak";
  force.strVonUe = "0";
  force.strBisUe = "2";
  force.strVon = "0";
  force.strBis = "50";
  force.strCANBis = "40";
  force.strSensor = "K1";
  force.strCalDate = "1.1.2030";
  CChanDef& rpm = *card->GetChanDef(1);
  rpm.bEin = true;
  rpm.strName = "speed";
  rpm.strVOZAInputMode = "RPM";
  rpm.strZaehne = "60";
  CChanDef& can = *card->GetChanDef(6);
  can.bEin = true;
  can.strName = "torque";
  can.strCANId = "0x123";
  can.strCANStartBit = "8";
  can.strCANWortLaenge = "17";
  can.strCANFormat = "Unsigned Intel";
  can.strCANFaktor = "0.5";
  can.strCANOffset = "1";
  can.strCANDatenBytes = "8";
  const int gps = card->GetFirstGpsChannel();
  for (int c = gps; c < gps + 8; ++c) card->ClearChannel(c);
  card->GetChanDef(gps)->bEin = true;
  card->SetClock("1", "kHz", "", false, false);
  int count = 0;
  std::string message;
  ASSERT_TRUE(card->PrepareChannels(count, message, true)) << message;
  std::tm start{};
  start.tm_year = 2024 - 1900;
  start.tm_mon = 2;
  start.tm_mday = 9;
  start.tm_hour = 9;
  start.tm_min = 35;
  start.tm_sec = 2;
  start.tm_isdst = 0;
  card->m_tStartTime = std::mktime(&start);
  card->m_strComment =
      "Bench 4\r\n"
      "\r\n----------\r\n09.03.2024 9:35:01\r\nbefore the start\r\n"
      "\r\n----------\r\n09.03.2024 9:35:04\r\nvalve open\r\n";
  card->SetFramesWritten(3000);
  g_Acq.StartTriggerAt = g_Acq.StopTriggerAt = -1;
  card->WriteHeader();
  const std::string h = card->GetHeaderText();
  // The recorder's text, each line ending in CR LF; the mark before the start is left out.
  const std::string golden = R"(beginheader:
typ:int16
org:Block16384
starttime:9.03.2024  9:35:02
starttimeUTC:9.03.2024  8:35:02
$MDevice:ZAVaVoz4
$MVersion:
$Comment:Bench 4

----------
09.03.2024 9:35:01
before the start

----------
09.03.2024 9:35:04
valve open

$Marke0:2:valve open
endheader:
beginchannel:
channel_offset:32
$ModuleIdx:0
$ModuleChannel:0
ampli:0.00152587890625
offset:0
ylow:0
yhigh:50
org:Block16384
mnr:1
name:force
unit:kN
pchan:0
$Pol.:
$W38Label:
$Modul:DIC6B
$W38Amplifier:DIC6B
$ModulSN:D1
$von Ue1:0
$bis Ue2:2
$von Phys.:0
$bis Phys.:50
$Mb.von:-50
$Mb.bis:50
$W38RangeWanted:40
$W38RangeTrue:50
$W38Amplifier:DIC6B
$W38AmplifierSN:D1
$W38SensorName:K1
$W38SensorSerialno:
$W38CalDate:1.1.2030
$W38SensorSensitivity:2
$W38SensorNominalValue:50
$W38SensorNominalUnit:kN
$W38SensorOffset:
$W38SensorCouplType:Analog
$W38Coupling:AC
$W38Gain:2Vpeak
$W38FilterFreq:No Filter
clk:0.001
frames:3000
endchannel:
beginchannel:
typ:uint16
channel_offset:32800
$ModuleIdx:0
$ModuleChannel:1
ampli:1
offset:0
ylow:0
yhigh:1.0
org:Block16384
mnr:
name:speed
unit:V
pchan:1
$Pol.:
$W38Label:
$Modul:DIC6B
$W38Amplifier:DIC6B
$ModulSN:D1
$von Ue1:0
$bis Ue2:1.0
$von Phys.:0
$bis Phys.:1.0
$Mb.von:-1.0
$Mb.bis:1.0
$W38RangeWanted:1.0
$W38RangeTrue:1.0
$W38Amplifier:DIC6B
$W38AmplifierSN:D1
$W38SensorName:
$W38SensorSerialno:
$W38CalDate:
$W38SensorSensitivity:1
$W38SensorNominalValue:1
$W38SensorNominalUnit:V
$W38SensorOffset:
$W38SensorCouplType:RPM
$W38Coupling:AC
$W38Gain:10Vpeak
$W38FilterFreq:No Filter
clk:0.001
frames:3000
endchannel:
beginchannel:
typ:uint32
channel_offset:65568
$ModuleIdx:1
$ModuleChannel:0
ampli:0.5
offset:1
ylow:
yhigh:
org:Block16384
mnr:
name:torque
unit:
pchan:6
$Pol.:
$W38Label:
$Modul:CAN
$W38Amplifier:CAN
$ModulSN:C1
$von Ue1:
$bis Ue2:
$von Phys.:
$bis Phys.:
$Mb.von:
$Mb.bis:
$W38CANIdent:0x123
$W38CANWortl)"
                             "\xE4"
                             R"(nge:17
$W38CANStartBit:8
$W38CANFaktor:0.5
$W38CANOffset:1
$W38CANDlc:8
$W38CANFormat:Unsigned Intel
$W38AmplifierSN:C1
clk:0.001
frames:3000
endchannel:
beginchannel:
typ:int32
GPSlatMinE5:0
channel_offset:131104
$ModuleIdx:999
$ModuleChannel:0
ampli:1
offset:0
ylow:
yhigh:
org:Block16384
mnr:
name:Latitude
unit:Min*100000
pchan:10
$Pol.:
$W38Label:
$Modul:GPS
$W38Amplifier:GPS
$ModulSN:
$von Ue1:
$bis Ue2:
$von Phys.:
$bis Phys.:
$Mb.von:
$Mb.bis:
$W38RangeWanted:
$W38RangeTrue:
$W38Amplifier:GPS
$W38AmplifierSN:
$W38SensorName:
$W38SensorSerialno:
$W38CalDate:
$W38SensorSensitivity:0
$W38SensorNominalValue:0
$W38SensorNominalUnit:Min*100000
$W38SensorOffset:
$W38SensorCouplType:
$W38Coupling:
$W38Gain:
$W38FilterFreq:
clk:0.001
frames:3000
endchannel:
)";
  std::string expected;
  for (char c : golden) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(expected, h);
}
