// The record of the table windows: its history, its formatting, finding its channel after
// a rebuild (bits by their mask), and its block read back byte for byte or damaged.
#include <gtest/gtest.h>

#include "KanalInfo.h"
#include "LogKanal.h"
#include "SettingsForm.h"

namespace {

CKanalInfo Entry(const std::string& mnr, const std::string& name, int pchan, int mask = 0) {
  CKanalInfo k;
  k.SetMnr(mnr);
  k.SetName(name);
  k.SetPChan(pchan);
  k.SetBitMask(mask);
  k.SetRange(-5, 7);
  return k;
}

class LogKanal : public ::testing::Test {
protected:
  void SetUp() override {
    g_KanalListe.RemoveAll();
    g_KanalListe.Add(Entry("1.01", "Druck", 0));
    g_KanalListe.Add(Entry("", "Temp", 4));
    g_KanalListe.Add(Entry("7", "Bit 0", 2, 1));
    g_KanalListe.Add(Entry("7", "Bit 2", 2, 4));
  }
  void TearDown() override { g_KanalListe.RemoveAll(); }
};

}  // namespace

TEST_F(LogKanal, KeepsTheLast100EntriesNewestFirst) {
  CLogKanal k;
  EXPECT_EQ(k.GetHistoryCount(), 0);
  for (int i = 1; i <= 150; ++i) k.PushValue(static_cast<float>(i));
  EXPECT_EQ(k.GetHistoryCount(), 100);
  EXPECT_EQ(k.GetValue(0), 150.0f);
  EXPECT_EQ(k.GetValue(99), 51.0f);
  CLogKanal t;
  t.PushText("12:00:01");
  t.PushText("12:00:02");
  EXPECT_TRUE(t.m_bTextMode);
  EXPECT_EQ(t.GetText(0), "12:00:02");
  EXPECT_EQ(t.GetText(1), "12:00:01");
}

TEST_F(LogKanal, FormatsByPrecisionAndShowsBlanksWithoutChannel) {
  CLogKanal k;
  EXPECT_EQ(k.GetValueFormat(), "%8.2f");
  EXPECT_EQ(k.FormatValue(3.14159), "        ") << "a record without channel: 8 blanks";
  k.m_nKanalnr = 0;
  EXPECT_EQ(k.FormatValue(3.14159), "    3.14");
  k.SetPrecision(4);
  EXPECT_EQ(k.GetValueFormat(), "%8.4f");
  EXPECT_EQ(k.FormatValue(-2.5), " -2.5000");
  // A precision past what a value format holds is held to 15.
  k.SetPrecision(400);
  EXPECT_EQ(k.GetPrecision(), 15);
  EXPECT_EQ(k.GetValueFormat(), "%8.15f");
}

TEST_F(LogKanal, FindsItsChannelByMnrThenPChanAndBitsByTheirMask) {
  struct Case {
    const char* mnr;
    int pchan, mask;
    int kanal;
    const char* title;
    const char* mnrAfter;
  } cases[] = {
      {"1.01", 9, 0, 0, "1.01 Druck", "1.01"},  // by Mnr
      {"1.99", 4, 0, 1, "Temp", ""},            // Mnr gone: by PChan, which brings its Mnr
      {"", 0, 0, 0, "Druck", "1.01"},           // no Mnr: by PChan
      {"7", 2, 4, 3, "7 Bit 2", "7"},           // a bit by Mnr and mask
      {"8", 2, 4, 3, "Bit 2", "7"},             // then by PChan and mask
      {"7", 2, 8, -1, "***", "7"},              // no such bit
      {"9", 5, 0, -1, "***", "9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    CLogKanal k;
    k.SetMnr(c.mnr);
    k.SetPChan(c.pchan);
    k.SetBitMask(c.mask);
    k.ResolveKanal();
    EXPECT_EQ(k.m_nKanalnr, c.kanal);
    EXPECT_EQ(k.m_strTitle, c.title);
    EXPECT_EQ(k.GetMnr(), c.mnrAfter);
    if (c.kanal >= 0) {
      EXPECT_EQ(k.m_dRangeMin, -5.0);
      EXPECT_EQ(k.m_dRangeMax, 7.0);
    }
  }
  g_KanalListe.RemoveAll();
  CLogKanal k;
  k.SetMnr("1.01");
  k.m_nKanalnr = 0;
  k.ResolveKanal();
  EXPECT_EQ(k.m_nKanalnr, -1) << "an empty list";
  EXPECT_EQ(k.m_strTitle, "***");
}

TEST_F(LogKanal, BlockReadsBackByteForByte) {
  CLogKanal k;
  k.m_nKanalnr = 3;
  k.SetMnr("7");
  k.SetPChan(2);
  k.SetBitMask(4);
  k.SetWidth(12);
  k.SetPrecision(3);
  k.m_dLowerLimit = -9.5;
  k.m_dUpperLimit = 9.25;
  k.m_dLowerWarnLimit = -1.0 / 3;
  k.m_dUpperWarnLimit = 8;
  k.m_strSoundFile = "hupe.wav";
  k.m_strSoundFileWarning = "/var/sounds/gong.wav";
  StringArchive out;
  k.StoreLoad(out, true);
  EXPECT_EQ(out.Text(),
            "LogKanal:\nkanalnr:3\nMnr:7\nPChan:2\nBit:4\nWidth:12\nPrecision:3\n"
            "LowerLimit:-9.5\nUpperLimit:9.25\nLowerWarnLimit:-0.333333333333\n"
            "UpperWarnLimit:8\nSoundFile:hupe.wav\nSoundFileWarning:/var/sounds/gong.wav\nEnd:\n");
  StringArchive in(out.Text().substr(out.Text().find('\n') + 1));
  CLogKanal r;
  r.StoreLoad(in, false);
  StringArchive again;
  r.StoreLoad(again, true);
  EXPECT_EQ(again.Text(), out.Text());
  EXPECT_EQ(r.GetValueFormat(), "%8.3f");

  // An analog record's block has no mask line, as it always had.
  CLogKanal a;
  StringArchive plain;
  a.StoreLoad(plain, true);
  EXPECT_EQ(plain.Text().find("Bit:"), std::string::npos);
}

TEST_F(LogKanal, BlocksWithoutWarningLimitsOrWithDamagedValues) {
  StringArchive old("kanalnr:0\nLowerLimit:-3\nUpperLimit:4\nEnd:\nMnr:danach\n");
  CLogKanal k;
  k.StoreLoad(old, false);
  EXPECT_EQ(k.m_dLowerWarnLimit, -3.0) << "no warning lines: the limits";
  EXPECT_EQ(k.m_dUpperWarnLimit, 4.0);
  EXPECT_EQ(k.GetMnr(), "") << "reading stops at End:";

  StringArchive damaged(
      "Width:100000\nPrecision:-4\nMnr:a\x01"
      "b\nUnbekannt:1\nkanalnr:99999\n");
  CLogKanal d;
  d.StoreLoad(damaged, false);  // no End: the block ends with the text
  EXPECT_EQ(d.GetWidth(), 64);
  EXPECT_EQ(d.GetPrecision(), 0);
  EXPECT_EQ(d.GetMnr(), "ab");
  EXPECT_EQ(d.m_nKanalnr, 99999) << "a hint only; the windows look it up";
}
