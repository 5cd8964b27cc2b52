// The CAN measurement-module record: identifiers per channel, overlaps, change flags and
// block titles; the module server's configuration texts read into found modules, also
// when they are damaged; the module's settings block.
#include <gtest/gtest.h>

#include "CanModul.h"
#include "CardCAN.h"
#include "Resources.h"
#include "TextArchive.h"

namespace {

// Builds a record for the tests below, where the order of calls counts: the channel count goes in
// before SetType, since SetType gives a default count and leaves a count already set. Passing 0
// channels therefore asks for the type's default. SerialNo and Found are left alone, so a test
// that needs a connected module sets Found itself.
CCANModul Module(int type, int base, int channels = 0) {
  CCANModul m;
  m.nrofchan = channels;
  m.SetType(type);
  m.SetCANIdBase(base);
  return m;
}

TEST(CanModul, TypesChannelCountsAndIdentifiers) {
  CCANModul fresh;
  fresh.SetType(CCANModul::kThermoScanMini);
  EXPECT_EQ(fresh.GetChannelCount(), 8);
  CCANModul three;
  three.nrofchan = 3;
  three.SetType(CCANModul::kThermoScanMini);
  EXPECT_EQ(three.GetChannelCount(), 3) << "a count of its own stays";
  // The free table has 256 rows by default. The Counter-Scan MiniModul gets no channels, and both
  // have an empty type name.
  EXPECT_EQ(Module(CCANModul::kFreeTable, 0).GetChannelCount(), 256);
  EXPECT_EQ(Module(CCANModul::kCounterScanMini, 0).GetChannelCount(), 0);
  EXPECT_EQ(Module(CCANModul::kThermoScan, 0).GetTypeName(), "Thermo-Scan");
  EXPECT_EQ(Module(CCANModul::kFreeTable, 0).GetTypeName(), "");
  EXPECT_EQ(Module(CCANModul::kCounterScanMini, 0).GetTypeName(), "");

  struct Case {
    int type, channels, channel, id;
  };
  // With base 1000, four 16-bit channels share one identifier: Thermo-Scan channel 13 gives 13 / 4
  // = 3, so 1003. A 14-channel DUAL-Scan sends its voltages first: channels 7 to 10 are on 1000,
  // 11 to 13 on 1001, 0 to 3 on 1002 and 4 to 6 on 1003. With 2 channels both stay on the base. A
  // channel outside the module, such as -1 or 20, also answers with the base.
  const Case cases[] = {
      {CCANModul::kFreeTable, 0, 5, 1000},      {CCANModul::kADScanMini, 4, 3, 1000},
      {CCANModul::kThermoScanMini, 8, 7, 1001}, {CCANModul::kThermoScan, 14, 13, 1003},
      {CCANModul::kADScan, 14, 4, 1001},        {CCANModul::kDualScan, 14, 4, 1003},
      {CCANModul::kDualScan, 14, 7, 1000},      {CCANModul::kDualScan, 14, 13, 1001},
      {CCANModul::kDualScan, 14, 0, 1002},      {CCANModul::kDualScan, 2, 1, 1000},
      {CCANModul::kDualScan, 2, 0, 1000},       {CCANModul::kDualScan, 14, -1, 1000},
      {CCANModul::kDualScan, 14, 20, 1000},     {CCANModul::kCounterScanMini, 4, 1, 0},
  };
  for (const Case& c : cases) {
    const CCANModul m = Module(c.type, 1000, c.channels);
    EXPECT_EQ(m.GetChannelCANId(c.channel), c.id) << "type " << c.type << " channel " << c.channel;
  }

  CCANModul m = Module(CCANModul::kADScanMini, 0);
  // 0x1F0 is 256 + 15 x 16 = 496. The combined forms must work in either order, as a dialog shows
  // an identifier in both notations.
  for (const char* text : {"0x1F0", "0X1f0", "496", "496 (0x1F0)", "0x1F0 (496)"}) {
    m.SetCANIdFromText(text);
    EXPECT_EQ(m.CANid, 496) << text;
  }
  // Text without a number sets 0; the 496 from the loop does not survive.
  m.SetCANIdFromText("abc");
  EXPECT_EQ(m.CANid, 0);
  // A hundred hex digits exceed an int by far. Only the sign of the result is pinned, not the
  // limit it stops at.
  m.SetCANIdFromText("0x" + std::string(100, 'F'));
  EXPECT_GT(m.CANid, 0) << "no overflow into a negative identifier";
}

TEST(CanModul, OverlapsFlagsAndTitles) {
  struct Overlap {
    CCANModul a, b;
    bool overlaps;
  };
  // A module occupies one identifier per four channels. A Thermo-Scan with its default 14 channels
  // at 1536 covers 1536 to 1539, so 1539 collides and 1540 is the next usable base. The free table
  // has no range of its own and collides with nothing, even at an equal base.
  const Overlap overlaps[] = {
      {Module(CCANModul::kADScanMini, 1536), Module(CCANModul::kADScanMini, 1537), false},
      {Module(CCANModul::kThermoScan, 1536), Module(CCANModul::kADScanMini, 1539), true},
      {Module(CCANModul::kThermoScanMini, 1536), Module(CCANModul::kADScanMini, 1537), true},
      {Module(CCANModul::kThermoScan, 1536), Module(CCANModul::kDualScan, 1540), false},
      {Module(CCANModul::kFreeTable, 0), Module(CCANModul::kADScanMini, 0), false},
  };
  for (const Overlap& o : overlaps) {
    // Asked from both sides, because the answer may not depend on which record has the lower base.
    EXPECT_EQ(o.a.IdsOverlap(o.b), o.overlaps);
    EXPECT_EQ(o.b.IdsOverlap(o.a), o.overlaps);
  }

  // Change flags by type: set where the other record differs, never cleared.
  struct Flags {
    int type;
    void (*change)(CCANModul&);
    const char* suffix;  // the title's end
  };
  // An empty suffix means the type ignores that difference: a resolution counts for the
  // Thermo-Scan MiniModul but not for the Thermo-Scan. For AD-Scan and DUAL-Scan a new channel
  // count flags the clock too, although clkmsec is equal in both records.
  const Flags flags[] = {
      {CCANModul::kThermoScanMini, [](CCANModul& m) { m.Resolution = 1; }, "[res]"},
      {CCANModul::kThermoScan, [](CCANModul& m) { m.Resolution = 1; }, ""},
      {CCANModul::kADScanMini, [](CCANModul& m) { m.SensVers = "5"; }, "[Vers]"},
      {CCANModul::kADScan, [](CCANModul& m) { m.nrofchan = 2; }, "[clk,n]"},
      {CCANModul::kDualScan, [](CCANModul& m) { m.nrofchan = 2; }, "[clk,n]"},
      {CCANModul::kThermoScan, [](CCANModul& m) { m.nrofchan = 2; }, "[n]"},
      {CCANModul::kThermoScanMiniMC,
       [](CCANModul& m) {
         m.clkmsec = "500";
         m.SetCANIdBase(7);
       },
       "[clk,id]"},
      {CCANModul::kADScanMini, [](CCANModul& m) { m.Format = 3; }, "[Format]"},
      {CCANModul::kFreeTable, [](CCANModul& m) { m.clkmsec = "1"; }, ""},
      {CCANModul::kCounterScanMini, [](CCANModul& m) { m.clkmsec = "1"; }, ""},
  };
  const CANModulePort ports[2] = {{"Vector:A", 500000, true}, {"Vector:B", 250000, true}};
  for (const Flags& f : flags) {
    CCANModul configured = Module(f.type, 100, CCANModul::DefaultChannelCount(f.type));
    // Must be found, otherwise the line would end with the "not connected" text instead of the
    // flags.
    configured.Found = true;
    CCANModul other = configured;
    f.change(other);
    configured.CompareFlags(other);
    const std::string line = configured.GetDisplayLine(ports);
    // Flags stand ten blanks behind the rest of the line; with none set, the line ends at the bit
    // rate.
    const std::string suffix = f.suffix[0] ? std::string(10, ' ') + f.suffix : "kBaud";
    EXPECT_EQ(line.substr(line.size() - suffix.size()), suffix) << line;
    EXPECT_EQ(configured.IsChanged(), f.suffix[0] != 0) << line;
    // Compared with itself the record has no difference, so a flag still set afterwards comes from
    // the earlier comparison.
    configured.CompareFlags(configured);
    EXPECT_EQ(configured.IsChanged(), f.suffix[0] != 0) << "flags are never cleared";
  }

  CCANModul m = Module(CCANModul::kADScanMini, 1536);
  m.SerialNo = 42;
  m.clkmsec = "0.5";
  // Index into ports, so the line shows Vector:B and 250000 / 1000 = 250 kBaud.
  m.PortIndex = 1;
  m.SensVers = "8";
  m.Found = true;
  EXPECT_EQ(m.GetDisplayLine(ports),
            "00042    AD-Scan MiniModul  clk = 0.5ms                   Vector:B  250kBaud"
            "    Sensor Supply 8 V");
  m.ChannelChanged[2] = 1;
  EXPECT_TRUE(m.IsChanged()) << "a changed channel of an AD-Scan MiniModul";
  // Serial number 0 is printed as blanks, not as 00000.
  m.SerialNo = 0;
  m.Found = false;
  const std::string unseen = m.GetDisplayLine(ports);
  EXPECT_EQ(unseen.substr(0, 6), "      ");
  EXPECT_EQ(unseen.substr(unseen.size() - 31), "[Modul ist nicht angeschlossen]")
      << "German resources: " << unseen;
  EXPECT_EQ(Module(CCANModul::kFreeTable, 0).GetDisplayLine(ports),
            "Vector:A  500kBaud   /   Vector:B  250kBaud");
  // An empty second port leaves out the separator as well as the name.
  const CANModulePort one[2] = {{"Kvaser:A", 1000000, true}, {}};
  EXPECT_EQ(Module(CCANModul::kFreeTable, 0).GetDisplayLine(one), "Kvaser:A  1000kBaud");
}

TEST(CanModul, ConfigurationTextsOfTheServer) {
  struct Case {
    const char* text;
    int type, serial, base, format, channels;
    const char* clock;
  };
  // The server's type codes 1, 2, 5, 10, 11 and 13 become Typ 5, 6, 7, 1, 2 and 4. In the first
  // row 256 + 2 x 16 gives base 288 and 5 x 100 ms gives "500". For server types 2 and 5 the clock
  // also depends on the channel count: Rate=5 gives "50", "10" or "5" with 14, 2 or 7 channels. In
  // the damaged rows values stop at their limits: 999999999 x 100 at the largest int, identifiers
  // between 0 and the 29-bit maximum, channels between 0 and 2048.
  const Case cases[] = {
      // A Thermo-Scan counts its rate in 100 ms; IDBase + DevNr x IDStep for types 5 to 7.
      {"S/N=201 Type=1 IDBase=256 DevNr=2 IDStep=16 Rate=5 Channels=14", 5, 201, 288, 1, 14, "500"},
      {"S/N=202 Type=2 IDBase=256 DevNr=2 IDStep=16 Rate=5 Channels=14", 6, 202, 288, 1, 14, "50"},
      {"S/N=203 Type=2 IDBase=256 Rate=5 Channels=2", 6, 203, 256, 1, 2, "10"},
      {"S/N=204 Type=2 IDBase=256 Rate=5 Channels=7", 6, 204, 256, 1, 7, "5"},
      {"S/N=205 Type=5 IDBase=256 DevNr=1 IDStep=8 Rate=2 Channels=14", 7, 205, 264, 1, 14,
       "100/1000"},
      {"S/N=206 Type=5 IDBase=0 Rate=3 Channels=14", 7, 206, 0, 1, 14, "3"},
      {"S/N=207 Type=5 IDBase=0 Rate=0 Channels=14", 7, 207, 0, 1, 14, "15/150"},
      {"S/N=208 Type=5 IDBase=0 Rate=25 Channels=2", 7, 208, 0, 1, 2, "50"},
      // A MiniModul keeps its rate text and its IDBase, whatever DevNr says.
      {"S/N=101 Type=10 IDBase=256 DevNr=2 IDStep=16 Format=1 Rate=500 Channels=8", 1, 101, 256, 3,
       8, "500"},
      {"S/N=102 Type=11 IDBase=1537 Format=0 Rate=0 Channels=4", 2, 102, 1537, 1, 4, "0.5"},
      {"S/N=103 Type=13 IDBase=1600 Format=7 Rate=200", 4, 103, 1600, 1, 8, "200"},
      // Damaged: missing keys, letters, unknown types, words too long for the buffers.
      {"", 0, 0, 0, 1, 256, ""},
      {"S/N=abc Type=99 IDBase=x1 Rate=q", 0, 0, 0, 1, 256, "q"},
      {"Type=1 Rate=999999999 Channels=-3", 5, 0, 0, 1, 0, "2147483647"},
      {"Type=1 IDBase=2147483647 DevNr=2147483647 IDStep=9 Channels=9999", 5, 0, 0x1FFFFFFF, 1,
       2048, "0"},
      {"Type=10 IDBase=-5", 1, 0, 0, 1, 8, ""},
  };
  for (const Case& c : cases) {
    const CCANModul m = CCardCAN::ModuleFromConfiguration(c.text, 1, "CSM1");
    EXPECT_EQ(m.Typ, c.type) << c.text;
    EXPECT_EQ(m.SerialNo, c.serial) << c.text;
    EXPECT_EQ(m.CANid, c.base) << c.text;
    EXPECT_EQ(m.Format, c.format) << c.text;
    EXPECT_EQ(m.nrofchan, c.channels) << c.text;
    EXPECT_EQ(m.clkmsec, c.clock) << c.text;
    // Port and device come from the arguments, not from the text, so even an empty text carries
    // them.
    EXPECT_EQ(m.PortIndex, 1);
    EXPECT_EQ(m.Device, "CSM1");
  }
  // The numbers of a ChannelN key are mode, range and bipolar, in that order. Channel3 gives only
  // two, so its bipolar switch keeps the default 1; Channel15 gives none and keeps range 100, like
  // channel 1, which has no key.
  const CCANModul ad = CCardCAN::ModuleFromConfiguration(
      "S/N=1 Type=11 Resolution=1 SensSupply=12 InfoMsg=1 Channel0=1,50,0 Channel3=0,200 "
      "Channel15=x",
      0, "d");
  EXPECT_EQ(ad.Resolution, 1);
  EXPECT_EQ(ad.SensVers, "12");
  EXPECT_TRUE(ad.InfoMsg);
  EXPECT_EQ(ad.ChannelMode[0], 1);
  EXPECT_EQ(ad.ChannelRange[0], 50);
  EXPECT_EQ(ad.ChannelBipolar[0], 0);
  EXPECT_EQ(ad.ChannelRange[3], 200);
  EXPECT_EQ(ad.ChannelBipolar[3], 1) << "a number not given stays";
  EXPECT_EQ(ad.ChannelRange[15], 100);
  EXPECT_EQ(ad.ChannelRange[1], 100);

  // A key's value ends at the next blank; " Rate=" with its blank; long words are cut.
  EXPECT_EQ(CCardCAN::GetConfigValue("S/N=1 Rate=5", " Rate="), "5");
  // The leading blank keeps the search from stopping inside "SRate=", which would give 9.
  EXPECT_EQ(CCardCAN::GetConfigValue("SRate=9 Rate=5", " Rate="), "5");
  EXPECT_EQ(CCardCAN::GetConfigValue("S/N=1", "Rate="), "");
  EXPECT_EQ(CCardCAN::GetConfigValue("Name=" + std::string(400, 'n'), "Name=").size(), 255u);
}

TEST(CanModul, SettingsBlockRoundTrip) {
  CCANModul m = Module(CCANModul::kDualScan, 768, 14);
  m.Format = 3;
  m.Resolution = 1;
  m.clkmsec = "100/1000";
  m.SensVers = "10";
  m.Device = "CSM203";
  StringArchive out;
  m.Serialize(out);
  // The order of lines is part of the format. The serial number is missing here because the card
  // writes it in the "MiniModul:" line before this block.
  EXPECT_EQ(out.Text(),
            "Typ:7\nCANid:768\nFormat:3\nResolution:1\nclkmsec:100/1000\nnrofchan:14\n"
            "SensVers:10\nDevice:CSM203\nEnd:\n");
  // The extra line would turn type 7 into 1 if reading ran past "End:".
  StringArchive in(out.Text() + "Typ:1\n");
  CCANModul back;
  back.Serialize(in);
  EXPECT_EQ(back.Typ, 7) << "reading stops at End:";
  EXPECT_EQ(back.CANid, 768);
  EXPECT_EQ(back.clkmsec, "100/1000");
  EXPECT_EQ(back.Device, "CSM203");
  // A block without "End:" ends with the text; unknown lines are passed over.
  StringArchive cut("Unknown:1\nTyp:2\nnrofchan:4");
  CCANModul c;
  c.Serialize(cut);
  EXPECT_EQ(c.Typ, 2);
  EXPECT_EQ(c.nrofchan, 4);
}

}  // namespace
