// The card settings text "StdEinst:" and the data header lines, byte for byte.
#include <gtest/gtest.h>

#include <ctime>

#include "GermanLocale.h"
#include "QtTestSupport.h"
#include "RecorderGlobals.h"
#include "TestCard.h"
#include "TextArchive.h"
#include "TextUtil.h"
#include "Wnd.h"

namespace {

// Every field away from its default, numbers that a decimal comma would change.
void FillSettings(CTestCard& card) {
  // \xE4 is a single byte above the ASCII range. It has to reach the text as that one byte,
  // without being converted to UTF-8.
  card.ZarveskFileName = "C:\\Zarvesk\\Projekt \xE4.zpj";
  card.ZarveskPlayVideo = true;
  card.ZarveskAutoStart = 2;
  // The two trigger rows differ, as do the two levels and the two edges below, so that values
  // swapped between start and stop would show up.
  card.TriggerKanalStop = 3;
  card.TriggerKanalStart = 1;
  card.AutoRestart = 1;
  card.ExternTakt = 1;
  card.OverwriteRing = 1;
  card.AnzahlDateien = 10;
  card.CurrentNo = 4;
  card.ClkEinheit = "U/min";
  card.ClkUnitScale = "msec";
  // The clock rate is kept as text and keeps the comma the user typed. The levels and times below
  // are numbers and are written with a point.
  card.Clkrate = "2,5";
  card.LevelStopTrigger = -1.25;
  card.LevelStartTrigger = 0.5;
  card.MessDatei = "run##";
  card.MessPath = "d:\\daten\\";
  card.Messdauer = 12.75;
  card.SecVorTrigger = 0.001;
  // A value this small is written with an exponent, which has to survive storing and loading as
  // well.
  card.SecNachTrigger = 2.5e-05;
  card.Teiler = 3;
  card.Clk2 = "200 Hz";
  card.FlankStartTrigger = false;
  card.FlankStopTrigger = true;
  card.b32Bit = true;
  card.FreeCANTable = true;
  card.StorageMode = 1;
  card.bIncludeGPS = true;
  card.m_Gps.strCom = "3";
  card.m_Gps.strBitRate = "9600";
  card.m_Gps.nGPSScale = 1;
}

// The order of the keys is part of the format. SoundRecorder and VideoRecorder come from
// program-wide flags and not from the card, and the GPS block is nested with an "End:" of its own,
// which is why two of them close the text.
const char kExpected[] =
    "StdEinst:\n"
    "ZarveskFileName:C:\\Zarvesk\\Projekt \xE4.zpj\n"
    "ZarveskPlayVideo:1\n"
    "ZarveskAutoStart:2\n"
    "TriggerKanalStop:3\n"
    "TriggerKanalStart:1\n"
    "AutoRestart:1\n"
    "ExternTakt:1\n"
    "OverwriteRing:1\n"
    "AnzahlDateien:10\n"
    "CurrentNo:4\n"
    "ClkEinheit:U/min\n"
    "ClkUnitScale:msec\n"
    "Clkrate:2,5\n"
    "LevelStopTrigger:-1.25\n"
    "LevelStartTrigger:0.5\n"
    "MessDatei:run##\n"
    "MessPath:d:\\daten\\\n"
    "Messdauer:12.75\n"
    "SecVorTrigger:0.001\n"
    "SecNachTrigger:2.5e-05\n"
    "Teiler:3\n"
    "Clk2:200 Hz\n"
    "FlankStartTrigger:0\n"
    "FlankStopTrigger:1\n"
    "SoundRecorder:1\n"
    "VideoRecorder:0\n"
    "32Bit:1\n"
    "FreeCANTable:1\n"
    "StorageMode:1\n"
    "GPS:\n"
    "Com:3\n"
    "BitRate:9600\n"
    "Databits:8\n"
    "Parity:n\n"
    "StopBits:1\n"
    "GPSScale:1\n"
    "End:\n"
    "End:\n";

// The base block alone (the test card's own Serialize adds its rows around it).
std::string Store(CCard& card) {
  // An archive made without text collects what is stored, and one made from a text is read. The
  // same Serialize serves both directions.
  StringArchive ar;
  card.CCard::Serialize(ar);
  return ar.Text();
}

// Loads a block as the card classes do: the caller has read "StdEinst:".
void Load(CCard& card, const std::string& text) {
  StringArchive ar(text);
  std::string first;
  // The heading has to be taken off first, since Serialize begins with the keys when it loads. An
  // ASSERT that fails here leaves only this helper, and the calling test goes on.
  ASSERT_TRUE(ar.ReadString(first));
  ASSERT_EQ(first, "StdEinst:");
  card.CCard::Serialize(ar);
}

// With a decimal comma in the C locale, plain number formatting would turn 12.75 into "12,75", and
// reading would stop at the point. Without such a locale the test would prove nothing, so it is
// skipped.
TEST(CardSettingsText, RoundTripsByteForByteUnderAGermanLocale) {
  qztest::GermanLocale german;
  if (!german.Active()) GTEST_SKIP() << "no German locale can be made here";
  g_bSoundRecorder = true;
  g_bVideoRecording = false;
  CTestCard card;
  FillSettings(card);
  const std::string stored = Store(card);
  EXPECT_EQ(stored, kExpected);

  // The flag is turned off between storing and loading, so that it can only be true again because
  // the text said so.
  g_bSoundRecorder = false;
  CTestCard loaded;
  Load(loaded, stored);
  EXPECT_EQ(loaded.Messdauer, 12.75);
  EXPECT_EQ(loaded.LevelStopTrigger, -1.25);
  EXPECT_EQ(loaded.SecNachTrigger, 2.5e-05);
  EXPECT_EQ(loaded.CurrentNo, 4);
  EXPECT_TRUE(loaded.bIncludeGPS);
  EXPECT_EQ(loaded.m_Gps.strBitRate, "9600");
  EXPECT_TRUE(g_bSoundRecorder);
  // Storing the loaded card once more covers all fields, including those not compared one by one
  // above.
  EXPECT_EQ(Store(loaded), stored);
}

TEST(CardSettingsText, LoadingKeepsMissingKeysAndMendsValues) {
  g_bVideoRecording = false;
  CTestCard card;
  // A value unlike the 1 that stands behind "End:", so reading past the end of the block would be
  // noticed.
  card.Messdauer = 33.0;
  Load(card,
       "StdEinst:\n"
       "Teiler:0\n"
       "Unbekannt:5\n"    // skipped
       "StorageMode:3\n"  // no device storage on this card
       "LevelStartTrigger:1,5k\n"
       "End:\n"
       "Messdauer:1\n");  // after the block: not read
  // A divider of 0 would divide by zero later on, so loading raises it to 1. Storage mode 3
  // likewise falls back to 1, while "1,5k" is read as 1500 with its comma and prefix letter.
  EXPECT_EQ(card.Teiler, 1);
  EXPECT_EQ(card.StorageMode, 1);
  EXPECT_EQ(card.LevelStartTrigger, 1500.0);
  EXPECT_EQ(card.Messdauer, 33.0);
  // A text without a "GPS:" block leaves GPS switched off.
  EXPECT_FALSE(card.bIncludeGPS);
  EXPECT_EQ(card.MessDatei, "test");
}

class MainWindow : public fw::Wnd {};

TEST(CardSettingsText, AConfigurationNeverSwitchesVideoOnByItself) {
  MainWindow main;
  ASSERT_TRUE(main.Create(nullptr, fw::Rect(0, 0, 50, 50), 0));
  int switches = 0;
  main.MapMessage(WM_VIDEO_SWITCH, [&](fw::WParam, fw::LParam) -> fw::LResult {
    ++switches;
    return 0;
  });
  // The card finds the main window through this global handle, so the window and its message
  // handler have to exist before the block is loaded.
  g_hMainWnd = main.GetSafeHwnd();
  const std::string block = "StdEinst:\nVideoRecorder:1\nEnd:\n";

  g_bVideoProgramPresent = true;
  g_bVideoRecording = false;
  CTestCard card;
  Load(card, block);
  // Right after loading the flag is still off. The request travels as a window message and is
  // handled once events are processed, so the test has to wait for it.
  EXPECT_FALSE(g_bVideoRecording);
  EXPECT_TRUE(qztest::WaitUntil([&] { return switches == 1; }))
      << "the main frame is asked to switch it on its own way";

  // Now the flag starts on and no video program is there: loading clears it directly and asks
  // nobody.
  g_bVideoProgramPresent = false;
  g_bVideoRecording = true;
  Load(card, block);
  EXPECT_FALSE(g_bVideoRecording) << "no video program, no video recording";
  // Gives a message sent by mistake time to arrive. Without this the unchanged count would prove
  // nothing.
  qztest::ProcessEvents(50);
  EXPECT_EQ(switches, 1);
  // The window goes with the end of this test, and other tests share the global.
  g_hMainWnd = 0;
}

std::string Line(const std::string& header, const std::string& key) {
  // The key is searched together with the line break before it, so "offset:" does not match inside
  // "channel_offset:". For the same reason the very first line of a header cannot be found this
  // way. A missing key gives an empty string.
  const std::size_t at = header.find("\r\n" + key);
  if (at == std::string::npos) return {};
  const std::size_t end = header.find("\r\n", at + 2);
  return header.substr(at + 2, end - at - 2);
}

TEST(CardHeader, LinesOfTheBaseHeader) {
  CTestCard card;
  card.SetClock("1", "msec", "", false, false);
  card.m_nFirstDigitalChannel = 4;  // rows 4 and up are bits of a digital word here
  for (int r : {1, 6}) {
    card.m_Records[r].bEin = true;
    card.m_Records[r].strMnr = r == 1 ? "1.5" : "66";
    card.m_Records[r].strName = r == 1 ? "Druck\r\nEnd:" : "Bit";
    card.m_Records[r].strUnit = "bar";
    card.m_Records[r].strVon = "0";
    card.m_Records[r].strBis = "100";
  }
  // Only row 1 takes part in the divided clock. Row 6 stays at full rate, which gives the two
  // channels different block sizes, clocks and frame counts.
  card.m_Records[1].bSubClk = true;
  card.Teiler = 2;
  card.StorageMode = 0;
  int count = 0;
  std::string message;
  // The header is written from the channel layout that this call builds, so it has to come first.
  ASSERT_TRUE(card.PrepareChannels(count, message, true)) << message;
  std::tm t{};
  t.tm_mday = 5;
  t.tm_mon = 2;
  t.tm_year = 124;
  t.tm_hour = 9;
  t.tm_min = 7;
  t.tm_sec = 3;
  // mktime decides by itself whether summer time applies, so the hour reads 9 again when the
  // header turns the time back into local time.
  t.tm_isdst = -1;
  card.m_tStartTime = std::mktime(&t);
  // 101 is odd on purpose: with divider 2 the channel has 50 whole frames, and the half one is
  // dropped.
  card.SetFramesWritten(101);
  card.WriteHeader();
  const std::string h = card.GetHeaderText();

  // rfind with position 0 can only match at the start, so this compares the beginning of the
  // header.
  EXPECT_EQ(h.rfind("beginheader:\r\ntyp:int16\r\norg:Block16384\r\n", 0), 0u) << h;
  EXPECT_EQ(Line(h, "starttime:"), "starttime:5.03.2024  9:07:03");
  EXPECT_EQ(h.find("PTBlocks"), std::string::npos) << "no start trigger, no ring lines";
  EXPECT_EQ(h.find("StartTriggerAt"), std::string::npos);
  EXPECT_EQ(h.find("unit:", 0), h.find("unit:bar")) << "no external clock, no x unit";

  // The analog channel: divider 2, 8192 values per block, its own line even though its
  // name held a line break.
  const std::size_t first = h.find("beginchannel:\r\n");
  const std::size_t second = h.find("beginchannel:\r\n", first + 1);
  ASSERT_NE(second, std::string::npos);
  const std::string a = h.substr(first, second - first);
  // The data begins behind a lead block of 32 bytes. The first channel fills 8192 values of 2
  // bytes, so the second one begins at 32 + 16384 = 16416.
  EXPECT_EQ(Line(a, "channel_offset:"), "channel_offset:32");
  EXPECT_EQ(Line(a, "org:"), "org:Block8192");
  EXPECT_EQ(Line(a, "name:"), "name:DruckEnd:");
  EXPECT_EQ(Line(a, "clk:"), "clk:0.002");
  EXPECT_EQ(Line(a, "frames:"), "frames:50");
  EXPECT_EQ(Line(a, "pchan:"), "pchan:1");
  EXPECT_EQ(Line(a, "$Mb.von:"), "$Mb.von:0");
  EXPECT_EQ(Line(a, "$Mb.bis:"), "$Mb.bis:100");
  EXPECT_NE(a.find("\r\nampli:"), std::string::npos);

  const std::string b = h.substr(second);
  EXPECT_EQ(Line(b, "channel_offset:"), "channel_offset:16416") << "behind 8192 words";
  // The digits are the mask of the bit in its word: row 6 is the third digital row after row 4, so
  // bit 2, which is 0004. A bit has no scaling, hence no ampli and offset lines.
  EXPECT_EQ(Line(b, "typ:"), "typ:digital16.0004");
  EXPECT_EQ(b.find("ampli:"), std::string::npos);
  // Starts behind the 15 characters of "channel_offset:", whose own ending would otherwise be
  // found.
  EXPECT_EQ(b.find("offset:", b.find("channel_offset:") + 15), std::string::npos);
  EXPECT_EQ(Line(b, "frames:"), "frames:101");
  EXPECT_EQ(h.substr(h.size() - 13), "endchannel:\r\n");

  // The ring lines depend on the start trigger alone. Nothing has been measured, so their values
  // are 0.
  card.TriggerKanalStart = 1;
  card.WriteHeader();
  const std::string withTrigger = card.GetHeaderText();
  EXPECT_NE(withTrigger.find("\r\nPTBlocks:0\r\nPTReadPos:0\r\nPTFrames:0\r\n"), std::string::npos);
  const std::uint8_t* lead = card.GetLeadBlock();
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(lead), 6), "PELN64");
}

TEST(CardHeader, TextLineServices) {
  // A line ends at a carriage return, and a line feed right after it belongs to the same end.
  // "zwei" ends with a carriage return alone, and "rest" has none and does not count as a line for
  // either service.
  const std::string text = "eins\r\nzwei\rdrei\r\nrest";
  EXPECT_EQ(CCard::GetTextLine(text, 0), "eins");
  EXPECT_EQ(CCard::GetTextLine(text, 1), "zwei");
  EXPECT_EQ(CCard::GetTextLine(text, 2), "drei");
  EXPECT_EQ(CCard::GetTextLine(text, 3), "") << "no carriage return, no line";
  EXPECT_EQ(CCard::GetTextLine(text, -1), "");
  EXPECT_EQ(CCard::FindTextLine(text, "drei"), 2);
  EXPECT_EQ(CCard::FindTextLine(text, "rest"), -1);
  std::string header;
  g_strProductVersion = "1.2.3";
  CCard::WriteVersionLine(header);
  EXPECT_EQ(header, "$MVersion:1.2.3\r\n");
}

}  // namespace
