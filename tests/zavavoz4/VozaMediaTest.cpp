// The ZAVaVoz 4 card's header for the recorder's own medium: the zero-free packed record,
// the firmware's size limit, and a programming that hands the record to the recorder and
// keeps the ".khd" copy; the medium's recording holds what the card handed over.
#include <gtest/gtest.h>

#include <dirent.h>

#include "LzwCodec.h"
#include "Profile.h"
#include "Resources.h"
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

class VozaMedia : public vozatest::VozaFixture {
protected:
  void TearDown() override {
    card.reset();
    VozaFixture::TearDown();
  }
  std::unique_ptr<CCardVOZA> card;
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

TEST_F(VozaMedia, AProgrammingHandsTheHeaderToTheMediumAndKeepsACopy) {
  fw::SetUiLanguage(fw::Language::English);
  const std::string folder = dir + "/media";
  {
    fw::Profile p("Tolvar");
    p.WriteString("Einstellungen", "LMFFolder", folder);
    ASSERT_TRUE(p.Save());
  }
  setenv("QZSIM_VOZA_MEDIUM", dir.c_str(), 1);
  Scenario("panel-locked 1\nrecorder R1 2 61\nmodule 0 D1 1 0 1 1 1 1\nfree-space 1000000\n");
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
  EXPECT_EQ(record, qztest::ReadFile(dir + "/recording-001.lmf"));
  EXPECT_EQ(card->GetHeaderText(), Unpack(qztest::ReadFile(dir + "/recording-001.lmf")));
  unsetenv("QZSIM_VOZA_MEDIUM");
}
