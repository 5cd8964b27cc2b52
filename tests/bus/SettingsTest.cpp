// The CAN card's settings text: written and read back byte for byte under a German locale,
// and damaged texts loaded as far as they can be.
#include <gtest/gtest.h>

#include <algorithm>

#include "BusTestSupport.h"
#include "CardMessages.h"
#include "GermanLocale.h"
#include "QtTestSupport.h"
#include "RecorderGlobals.h"
#include "TextArchive.h"

namespace {

using bustest::CardWith;
using bustest::Module;

// Loading goes through the same Serialize as writing; the text given to the StringArchive is what
// makes the card read. Each call starts from a new card, so nothing from an earlier load can hide
// a lost setting.
std::unique_ptr<CCardCAN> Read(const std::string& text) {
  auto card = std::make_unique<CCardCAN>(CardType::CanVector);
  StringArchive in(text);
  card->Serialize(in);
  return card;
}

std::string Written(CCardCAN& card) {
  StringArchive out;
  card.Serialize(out);
  return out.Text();
}

TEST(CanSettings, RoundTripUnderAGermanLocale) {
  qztest::GermanLocale german;
  // Without the locale the decimal point is never put at risk, so the test skips instead of
  // passing for nothing.
  if (!german.Active()) GTEST_SKIP() << "no German locale";
  qztest::CardMessages told;
  // These flags are globals and outlive a test, so they are cleared before any card is built.
  g_bCANModulEnable1 = g_bCANModulEnable2 = false;
  CCANModul thermo = Module(CCANModul::kThermoScanMini, 4711, 1536);
  thermo.Format = 3;
  auto card = CardWith({thermo, Module(CCANModul::kADScanMini, 12, 1540, 4)}, true);
  card->Modules[1].clkmsec = "0.5";
  card->CANTriggerId = 1540;
  card->CANVideoPort = "2";
  card->SetClock("0.5", "msec", "", false, false);
  CChanDef& d = *card->GetChanDef(9);
  d.bEin = true;
  d.strName = "AD 1";
  d.strCANFaktor = "0.000305176";
  d.strCANVon = "-10.5";
  CChanDef& f = *card->GetChanDef(12 + 3);
  f.bEin = true;
  f.strCANId = "0x1A0";
  f.strCANFormat = "Unsigned Motorola";
  const std::string text = Written(*card);
  EXPECT_NE(text.find("CANTriggerId:1540\nCANVideoPort:2\nKanal:0\n"), std::string::npos);
  EXPECT_NE(text.find("MiniModul:4711\nTyp:1\nCANid:1536\nFormat:3\n"), std::string::npos);
  // Settings such as 0.5 and -10.5 would show a comma here if the locale reached the text.
  EXPECT_EQ(text.find(','), std::string::npos) << "no decimal comma anywhere";

  // Records outside the card's 2048 are skipped, their lines with them.
  const std::size_t modules = text.find("MiniModul:");
  // The bad blocks go in just before the first module block. Their numbers, -1 and 2048, lie
  // directly outside the valid range 0 to 2047.
  const std::string damaged = text.substr(0, modules) +
                              "Kanal:-1\nName:bad\nCANId:1\nEnd:\nKanal:2048\nName:bad\nEnd:\n" +
                              text.substr(modules);
  auto back = Read(damaged);
  ASSERT_EQ(back->Modules.size(), 3u);
  EXPECT_EQ(back->GetChanDef(9)->strName, "AD 1");
  EXPECT_EQ(back->GetChanDef(15)->strCANId, "0x1A0");
  const std::string again = Written(*back);
  // EXPECT_TRUE keeps a failure short: it reports the offset of the first difference instead of
  // both whole texts.
  EXPECT_TRUE(again == text)
      << "the first difference at "
      << std::mismatch(again.begin(), again.end(), text.begin(), text.end()).first - again.begin();
  EXPECT_EQ(told.Count(), 0u) << told.LastText();
}

TEST(CanSettings, DamagedTextsLoadWhatTheyCan) {
  qztest::CardMessages told;
  g_bCANModulEnable1 = g_bCANModulEnable2 = false;
  // This block follows the damage in every case, so finding it intact proves that the reader got
  // back in step.
  const std::string good = "MiniModul:7\nTyp:2\nCANid:1600\nnrofchan:4\nEnd:\n";
  struct Case {
    const char* what;
    std::string text;
    std::size_t modules;  // loaded modules, the good one last
  };
  const Case cases[] = {
      {"a channel block without End:", "Kanal:3\nName:kept\nCANId:0x10\n" + good, 1},
      {"a module block without End:", "MiniModul:5\nTyp:1\nCANid:1536\n" + good, 2},
      {"an unknown type", "MiniModul:5\nTyp:99\nnrofchan:3\nEnd:\n" + good, 2},
      {"a negative channel count", "MiniModul:5\nTyp:2\nnrofchan:-40\nEnd:\n" + good, 2},
      {"a channel count beyond the records", "MiniModul:5\nTyp:2\nnrofchan:99999\nEnd:\n" + good,
       2},
      {"letters in numbers",
       "Kanal:x3\nName:bad\nEnd:\nCANTriggerId:abc\nMiniModul:5x\nTyp:1y\nCANid:z\nEnd:\n" + good,
       2},
      {"nothing but garbage", "\x01\x02\nEnd:\nEnd:\n:::\n" + good, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto card = Read(c.text);
    // This must be an ASSERT, because back() on an empty list is undefined.
    ASSERT_EQ(card->Modules.size(), c.modules);
    const CCANModul& last = card->Modules.back();
    EXPECT_EQ(last.SerialNo, 7);
    EXPECT_EQ(last.CANid, 1600);
    EXPECT_LE(card->GetChannelCount(), CCardCAN::kMaxChannels);
    // What was read is written again without harm, and reads the same.
    const std::string text = Written(*card);
    // The damaged text itself need not be reproduced. Only the text written after loading has to
    // be stable through another load and write.
    EXPECT_TRUE(Written(*Read(text)) == text);
  }
  // The channel block ran straight into the next module line, yet the name read before that must
  // stay.
  auto kept = Read(cases[0].text);
  EXPECT_EQ(kept->GetChanDef(3)->strName, "kept");
}

}  // namespace
