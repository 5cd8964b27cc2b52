// The FIBEX database: the signal lists of the hand-written FIBEX 2 and FIBEX 3 descriptions
// field by field, the version rules, repeated IDs, and documents that are damaged or
// hostile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FibexDatabase.h"
#include "FibexTestData.h"
#include "KfsWriter.h"

namespace {

// Every field of an entry on one line, so that a table of them shows what differs.
std::string Describe(const FibexSignalEntry& e) {
  // Slots, identifiers and cycles go through std::to_string as they are, so the negative values
  // that stand for "none" stay visible in the expected tables as -1 or -2.
  auto n = [](int v) { return std::to_string(v); };
  // The texts stand between bars without trimming, so a blank or line break kept from the XML, as
  // in " bar ", counts in the comparison. The byte order prints as HL for true and LH for false.
  return "cl=" + n(e.nClusterIndex) + " slot=" + n(e.nSlotId) + "," + n(e.nSecondSlotId) +
         " id=" + n(e.nIdentifier) + " pdu=" + n(e.nPduBitPosition) + " cycle=" + n(e.nBaseCycle) +
         "/" + n(e.nCycleRepetition) + " |" + e.strShortName + "|" + e.strLongName + "|" +
         e.strDescription + "|" + e.strUnit + "|" + e.strLowerLimit + "|" + e.strUpperLimit +
         "| bytes=" + n(e.nByteLength) + " bit=" + n(e.nBitPosition) + "/" + n(e.nBitLength) +
         (e.bHighLowByteOrder ? " HL " : " LH ") + e.strCodedType + " off=" + e.strOffset +
         " fac=" + e.strFactor + (e.bDecodable ? " decodable" : " -");
}

// Keeps the order of the list, so comparing two results checks the order of the entries as well as
// their fields.
std::vector<std::string> Describe(const std::vector<FibexSignalEntry>& list) {
  std::vector<std::string> out;
  for (const FibexSignalEntry& e : list) out.push_back(Describe(e));
  return out;
}

// Clears what an earlier document left, so one database can take several in turn. The version
// outlives Reset, so a document without a VERSION is read by the version of the document before
// it; a test of the default version needs a new database.
bool Parse(CFibexDatabase& db, const std::string& xml) {
  db.Reset();
  return db.ParseBuffer(xml.data(), xml.size());
}

TEST(FibexDatabase, Fibex2ClustersAndSignalLists) {
  CFibexDatabase db;
  ASSERT_TRUE(Parse(db, fibextest::Fixture("Fibex2.xml"))) << db.GetParseError().Text();
  EXPECT_EQ(db.GetVersion(), 201);
  EXPECT_TRUE(db.GetWarning().empty());
  // The old element must be gone afterwards: GetClusterNames replaces the content of the vector
  // and does not append to it.
  std::vector<std::string> names = {"stale"};
  EXPECT_EQ(db.GetClusterNames(names), 2);
  EXPECT_EQ(names, (std::vector<std::string>{"Chassis", "Body"}));
  // Channels A and B are both the first cluster's; channel D is no cluster's, so the orphan
  // signal of its frame is in no list.
  EXPECT_EQ(db.GetClusterSignalCount("Chassis"), 9);
  EXPECT_EQ(db.GetClusterSignalCount("Body"), 1);
  // A name that GetClusterNames did not return counts 0 signals; it is no error.
  EXPECT_EQ(db.GetClusterSignalCount("Empty"), 0);
  EXPECT_EQ(db.GetClusterSignalCount("Nowhere"), 0);
  ASSERT_EQ(db.GetChannels().size(), 4u);
  EXPECT_EQ(db.GetChannels()[0].nClusterIndex, 0);
  EXPECT_EQ(db.GetChannels()[1].nClusterIndex, 0);
  EXPECT_EQ(db.GetChannels()[2].nClusterIndex, 1);
  EXPECT_EQ(db.GetChannels()[3].nClusterIndex, -1);

  // An unknown cluster adds no entry. The return value is the length of the whole list, not the
  // number of entries just added, which shows below when one entry of Body gives 10.
  EXPECT_EQ(db.BuildSignalList("Nowhere"), 0);
  EXPECT_EQ(db.BuildSignalList("Chassis"), 9);
  // In a triggered entry, -2 marks a second slot or an identifier that the triggering does not
  // give. The bit position is relative to the PDU: Pressure has pdu=16 and bit=132, so it starts
  // at bit 148 of the frame. The degree sign and the C after it are separate literals because C is
  // a hex digit and would otherwise be read as part of the escape.
  const std::vector<std::string> chassis = {
      "cl=0 slot=5,-2 id=-2 pdu=0 cycle=0/1 |Speed|Vehicle speed|From the wheel sensors|km/h||| "
      "bytes=8 bit=0/16 LH A_UINT16 off=0 fac=0.5 decodable",
      "cl=0 slot=5,-2 id=-2 pdu=0 cycle=0/1 |\n          Temp\n        |Oil & water||\xB0"
      "C||| bytes=8 bit=16/8 LH A_INT8 off=-40 fac=1 decodable",
      "cl=0 slot=5,-2 id=-2 pdu=0 cycle=0/1 |Flag||||"
      "|| bytes=8 bit=24/1 LH A_UINT8 off= fac= decodable",
      "cl=0 slot=7,9 id=-2 pdu=0 cycle=1/2 |Torque|||Nm|-500|500| bytes=8 bit=11/12 HL A_INT16 "
      "off=0 fac=0.25 decodable",
      "cl=0 slot=7,9 id=-2 pdu=0 cycle=1/2 |Level|||%||| bytes=8 bit=40/8 HL A_UINT8 off=0 "
      "fac=0.4 decodable",
      "cl=0 slot=7,9 id=-2 pdu=0 cycle=1/2 |Accel|||m/s\xB2||| bytes=8 bit=16/20 LH A_INT32 off=0 "
      "fac=0.01 decodable",
      "cl=0 slot=12,-2 id=-2 pdu=16 cycle=0/0 |Count|||||| bytes=24 bit=0/32 LH A_UINT32 off= fac= "
      "decodable",
      "cl=0 slot=12,-2 id=-2 pdu=16 cycle=0/0 |Big|||||| bytes=24 bit=32/64 LH A_INT64 off= fac= "
      "decodable",
      "cl=0 slot=12,-2 id=-2 pdu=16 cycle=0/0 |Pressure||| bar ||| bytes=24 bit=132/24 HL A_INT32 "
      "off=1 fac=0.001 decodable",
  };
  EXPECT_EQ(Describe(db.GetSignalList()), chassis);

  // A second list is added to the first.
  EXPECT_EQ(db.BuildSignalList("Body"), 10);
  // The new entry is at the end, behind the nine of Chassis, and carries the index of its own
  // cluster, 1.
  EXPECT_EQ(Describe(db.GetSignalList().back()),
            "cl=1 slot=20,-2 id=-2 pdu=0 cycle=3/4 |Door|||||| bytes=4 bit=2/3 LH A_UINT8 off= "
            "fac= decodable");
}

TEST(FibexDatabase, Fibex3ListsEverySignalOncePerCarryingFrameAndBus) {
  CFibexDatabase db;
  ASSERT_TRUE(Parse(db, fibextest::Fixture("Fibex3.xml"))) << db.GetParseError().Text();
  EXPECT_EQ(db.GetVersion(), 310);
  std::vector<std::string> names;
  EXPECT_EQ(db.GetClusterNames(names), 2);
  EXPECT_EQ(names, (std::vector<std::string>{"FlexRayA", "CanBus"}));
  EXPECT_EQ(db.GetClusterSignalCount("CanBus"), 7);  // the cluster plays no part
  // The count above is of signals, this one of entries: Wheel and Gear have three carrying frames
  // each and the other five signals one entry each, so 3 + 3 + 5 = 11.
  EXPECT_EQ(db.BuildSignalList("CanBus"), 11);
  // Entries are grouped by signal, then by carrying frame. Two kinds of "none" differ here: a CAN
  // triggering has slot -2 and cycle -1/-1 beside its identifier 291, while a signal for which no
  // frame was found has -1 in slot, identifier and PDU position and is not decodable.
  const std::vector<std::string> all = {
      "cl=-1 slot=3,-2 id=-2 pdu=0 cycle=0/2 |Wheel|||1/s||| bytes=4 bit=0/16 LH A_UINT16 off=0 "
      "fac=0.01 decodable",
      "cl=-1 slot=4,-2 id=-2 pdu=16 cycle=1/2 |Wheel|||1/s||| bytes=4 bit=0/16 LH A_UINT16 off=0 "
      "fac=0.01 decodable",
      "cl=-1 slot=-2,-2 id=291 pdu=16 cycle=-1/-1 |Wheel|||1/s||| bytes=4 bit=0/16 LH A_UINT16 "
      "off=0 fac=0.01 decodable",
      "cl=-1 slot=3,-2 id=-2 pdu=0 cycle=0/2 |Gear||Selected gear|||| bytes=4 bit=16/4 LH A_INT8 "
      "off= fac= decodable",
      "cl=-1 slot=4,-2 id=-2 pdu=16 cycle=1/2 |Gear||Selected gear|||| bytes=4 bit=16/4 LH A_INT8 "
      "off= fac= decodable",
      "cl=-1 slot=-2,-2 id=291 pdu=16 cycle=-1/-1 |Gear||Selected gear|||| bytes=4 bit=16/4 LH "
      "A_INT8 off= fac= decodable",
      "cl=-1 slot=3,-2 id=-2 pdu=32 cycle=0/2 |Voltage|||V||| bytes=2 bit=8/16 HL A_INT16 off=12 "
      "fac=0.001 decodable",
      "cl=-1 slot=6,-2 id=-2 pdu=8 cycle=0/0 |Rpm|||1/min||| bytes=2 bit=0/16 LH A_UINT16 off=0 "
      "fac=0.25 decodable",
      // No coding: no frame is searched. Carried by no frame. In no PDU.
      "cl=-1 slot=-1,-1 id=-1 pdu=-1 cycle=0/0 |NoCode|||||| bytes=-1 bit=-1/-1 HL  off= fac= -",
      "cl=-1 slot=-1,-1 id=-1 pdu=-1 cycle=0/0 |Untriggered|||||| bytes=2 bit=0/4 LH A_INT8 off= "
      "fac= -",
      "cl=-1 slot=-1,-1 id=-1 pdu=-1 cycle=0/0 |Lost|||1/min||| bytes=-1 bit=-1/16 HL A_UINT16 "
      "off=0 fac=0.25 -",
  };
  EXPECT_EQ(Describe(db.GetSignalList()), all);
}

// A FIBEX 2 document of one cluster, one channel, one frame in slot 5 with signal instances,
// and their signals with one coding each; pieces replace the parts a test is about.
struct Doc {
  // The whole attribute, not just its value, so that a test can leave it out or put other
  // attributes in its place.
  std::string version = "VERSION=\"2.0.1\"";
  // The pieces hang together by ID: cluster K names channel C, C triggers frame F, F holds an
  // instance of signal S, and S names coding X. A piece that replaces a default must keep the IDs
  // its neighbours use, or the signal drops out of the chain.
  std::string clusters =
      "<CLUSTER ID=\"K\"><SHORT-NAME>K</SHORT-NAME>"
      "<CHANNEL-REFS><CHANNEL-REF ID-REF=\"C\"/></CHANNEL-REFS></CLUSTER>";
  std::string triggerings =
      "<FRAME-TRIGGERING><TIMINGS><ABSOLUTELY-SCHEDULED-TIMING><SLOT-ID>5</SLOT-ID>"
      "</ABSOLUTELY-SCHEDULED-TIMING></TIMINGS><FRAME-REF ID-REF=\"F\"/></FRAME-TRIGGERING>";
  std::string channels;  // more channels after C
  std::string frames;    // more frames after F
  std::string instances =
      "<SIGNAL-INSTANCE><BIT-POSITION>0</BIT-POSITION>"
      "<SIGNAL-REF ID-REF=\"S\"/></SIGNAL-INSTANCE>";
  std::string signals =
      "<SIGNAL ID=\"S\"><SHORT-NAME>s</SHORT-NAME><CODING-REF ID-REF=\"X\"/>"
      "</SIGNAL>";
  // Under FIBEX 2 rules a signal whose coding is absent is not listed, so a test that replaces
  // this piece must still define X to get entries.
  std::string codings =
      "<CODING ID=\"X\"><CODED-TYPE BASE-DATA-TYPE=\"A_UINT8\">"
      "<BIT-LENGTH>8</BIT-LENGTH></CODED-TYPE></CODING>";

  // Joins the pieces without escaping or checking them, which lets a test put in broken XML. The
  // triggerings, instances, signals and codings go inside the elements named for them; channels
  // and frames follow the closed elements of C and F. References point forward, as when a cluster
  // names C before C is defined.
  std::string Text() const {
    return "<FIBEX " + version + "><ELEMENTS><CLUSTERS>" + clusters +
           "</CLUSTERS><CHANNELS><CHANNEL ID=\"C\"><FRAME-TRIGGERINGS>" + triggerings +
           "</FRAME-TRIGGERINGS></CHANNEL>" + channels +
           "</CHANNELS><FRAMES><FRAME ID=\"F\"><BYTE-LENGTH>8</BYTE-LENGTH><SIGNAL-INSTANCES>" +
           instances + "</SIGNAL-INSTANCES></FRAME>" + frames + "</FRAMES><SIGNALS>" + signals +
           "</SIGNALS></ELEMENTS><PROCESSING-INFORMATION><CODINGS>" + codings +
           "</CODINGS></PROCESSING-INFORMATION></FIBEX>";
  }
};

TEST(FibexDatabase, VersionRules) {
  struct Case {
    const char* attribute;
    int version;
    int listed;      // entries of cluster K
    bool decodable;  // the one entry
  };
  // The three numbers become hundreds, tens and ones: 2.0.1 gives 201. Missing parts count as 0,
  // so "2" gives 200, and reading stops at other characters, so "2.1x" gives 210. A number too
  // large ends at INT_MAX. A namespace prefix on VERSION does not matter, but VERSION2 is a
  // different attribute.
  const Case cases[] = {
      {"VERSION=\"1.1.5\"", 115, 0, false},  // table B, no signals below 200
      {"VERSION=\"2.0.1\"", 201, 1, true},   // table A, FIBEX 2 rules
      {"VERSION=\"2.9.9\"", 299, 1, true},
      {"VERSION=\"3.1.0\"", 310, 1, false},  // table B reads no frame instances; listed anyway
      {"VERSION=\"2\"", 200, 1, true},
      {"VERSION=\"2.1x\"", 210, 1, true},
      {"VERSION=\"abc\"", 0, 0, false},
      {"VERSION=\"\"", 0, 0, false},
      {"VERSION=\"99999999999.9.9\"", INT_MAX, 1, false},
      {"ho:VERSION=\"2.0.4\" VERSION2=\"3\"", 204, 1, true},
      {"", 200, 1, true},  // the version a new database starts with
  };
  for (const Case& c : cases) {
    Doc d;
    d.version = c.attribute;
    // A new database for each case, because the version is kept across Reset and the last case,
    // without an attribute, would otherwise inherit the one before it.
    CFibexDatabase db;
    ASSERT_TRUE(Parse(db, d.Text())) << c.attribute;
    EXPECT_EQ(db.GetVersion(), c.version) << c.attribute;
    std::vector<std::string> names;
    // A cluster whose signals give no entries is left out of the names too, so the two results go
    // together.
    EXPECT_EQ(db.GetClusterNames(names), c.listed ? 1 : 0) << c.attribute;
    EXPECT_EQ(db.BuildSignalList("K"), c.listed) << c.attribute;
    // EXPECT_EQ does not end the test, so the first entry is looked at only where one is expected.
    if (c.listed == 1) {
      EXPECT_EQ(db.GetSignalList()[0].bDecodable, c.decodable) << c.attribute;
    }
  }
}

TEST(FibexDatabase, ResetKeepsTheVersion) {
  CFibexDatabase db;
  Doc d;
  d.version = "VERSION=\"3.0.0\"";
  ASSERT_TRUE(Parse(db, d.Text()));
  EXPECT_EQ(db.BuildSignalList("K"), 1);
  // Signals and signal list go, the version stays: 300 is still reported, though an empty database
  // lists nothing for K.
  db.Reset();
  EXPECT_EQ(db.GetVersion(), 300);
  EXPECT_TRUE(db.GetSignalList().empty());
  EXPECT_TRUE(db.GetSignals().empty());
  EXPECT_EQ(db.BuildSignalList("K"), 0);
  // A document without a version is then read by FIBEX 3 rules.
  d.version.clear();
  // No second Reset is needed after the one above. Text() builds the same string on each call, so
  // the size of one temporary fits the data of the other, and both live until the call returns.
  ASSERT_TRUE(db.ParseBuffer(d.Text().data(), d.Text().size()));
  EXPECT_EQ(db.GetVersion(), 300);
}

TEST(FibexDatabase, ThirdSlotIdIsDroppedWithOneWarning) {
  Doc d;
  // Four slot IDs, so two are surplus: 7 and 8 are both dropped, yet the warning appears once and
  // names the two that are kept.
  d.triggerings =
      "<FRAME-TRIGGERING><TIMINGS><ABSOLUTELY-SCHEDULED-TIMING><SLOT-ID>5</SLOT-ID>"
      "<SLOT-ID>6</SLOT-ID><SLOT-ID>7</SLOT-ID><SLOT-ID>8</SLOT-ID>"
      "</ABSOLUTELY-SCHEDULED-TIMING></TIMINGS><FRAME-REF ID-REF=\"F\"/></FRAME-TRIGGERING>";
  CFibexDatabase db;
  ASSERT_TRUE(Parse(db, d.Text()));
  EXPECT_EQ(db.GetWarning(), "SlotID: 5,6  Mehr SlotId'S sind nicht erlaubt");
  // The warning does not cost the entry: the frame is still triggered, with 5 as first and 6 as
  // second slot.
  ASSERT_EQ(db.BuildSignalList("K"), 1);
  EXPECT_EQ(db.GetSignalList()[0].nSlotId, 5);
  EXPECT_EQ(db.GetSignalList()[0].nSecondSlotId, 6);
  db.Reset();
  EXPECT_TRUE(db.GetWarning().empty());
}

TEST(FibexDatabase, ByteOrderIsTrueOnlyForTrue) {
  Doc d;
  // The default instance and signal must go, so that entry i of the list belongs to text i.
  d.instances.clear();
  d.signals.clear();
  // The comparison is exact: upper case, the digit 1 and a leading blank all give false, the same
  // as the text "false".
  const char* texts[] = {"true", "TRUE", "1", "false", " true"};
  for (int i = 0; i < 5; ++i) {
    const std::string id = "S" + std::to_string(i);
    d.instances += "<SIGNAL-INSTANCE><BIT-POSITION>" + std::to_string(8 * i) +
                   "</BIT-POSITION><IS-HIGH-LOW-BYTE-ORDER>" + texts[i] +
                   "</IS-HIGH-LOW-BYTE-ORDER><SIGNAL-REF ID-REF=\"" + id + "\"/></SIGNAL-INSTANCE>";
    // These signals have no SHORT-NAME, and all five are still listed: a missing name does not
    // drop a signal.
    d.signals += "<SIGNAL ID=\"" + id + "\"><CODING-REF ID-REF=\"X\"/></SIGNAL>";
  }
  CFibexDatabase db;
  ASSERT_TRUE(Parse(db, d.Text()));
  ASSERT_EQ(db.BuildSignalList("K"), 5);
  const bool expected[] = {true, false, false, false, false};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(db.GetSignalList()[static_cast<std::size_t>(i)].bHighLowByteOrder, expected[i])
        << texts[i];
}

TEST(FibexDatabase, ThreeHundredInstancesInOneFrame) {
  Doc d;
  d.instances.clear();
  d.signals.clear();
  for (int i = 0; i < 300; ++i) {
    // Each instance needs a signal of its own, because a signal repeated within one frame is
    // listed only once.
    const std::string id = "S" + std::to_string(i);
    d.instances += "<SIGNAL-INSTANCE><BIT-POSITION>" + std::to_string(i) +
                   "</BIT-POSITION><SIGNAL-REF ID-REF=\"" + id + "\"/></SIGNAL-INSTANCE>";
    d.signals += "<SIGNAL ID=\"" + id + "\"><SHORT-NAME>" + id +
                 "</SHORT-NAME><CODING-REF ID-REF=\"X\"/></SIGNAL>";
  }
  CFibexDatabase db;
  ASSERT_TRUE(Parse(db, d.Text()));
  ASSERT_EQ(db.GetFrames().size(), 1u);
  EXPECT_EQ(db.GetFrames()[0].signalInstances.size(), 300u);
  ASSERT_EQ(db.BuildSignalList("K"), 300);
  // Entry i must be signal i at bit i, which shows that no instance was lost, swapped or given
  // another's position.
  for (int i = 0; i < 300; ++i) {
    const FibexSignalEntry& e = db.GetSignalList()[static_cast<std::size_t>(i)];
    EXPECT_EQ(e.strShortName, "S" + std::to_string(i));
    EXPECT_EQ(e.nBitPosition, i);
  }

  // The generated documents of the benchmark: every signal in its frame.
  ASSERT_TRUE(Parse(db, kfs::GenerateFibex2(1000, 300)));
  EXPECT_EQ(db.GetClusterSignalCount("Generated"), 1000);
  EXPECT_EQ(db.BuildSignalList("Generated"), 1000);
  // The signals are spread over 300 frames in turn: 999 % 300 is 99, and as slots start at 1, the
  // last signal is in slot 100.
  EXPECT_EQ(db.GetSignalList()[999].nSlotId, 999 % 300 + 1);
  EXPECT_EQ(db.GetSignalList()[999].strUnit, "unit9");
}

TEST(FibexDatabase, RepeatedIdsAndSeveralClusters) {
  Doc d;
  // A second cluster on channel E; frame F is triggered on both clusters (slot 5 and 6 on
  // C, then slot 9 on E), frame G only on E.
  d.clusters +=
      "<CLUSTER ID=\"L\"><SHORT-NAME>L</SHORT-NAME>"
      "<CHANNEL-REFS><CHANNEL-REF ID-REF=\"E\"/></CHANNEL-REFS></CLUSTER>";
  // Appended, not assigned: F now has two triggerings on channel C, slot 5 and then slot 6, and
  // the later one must win.
  d.triggerings +=
      "<FRAME-TRIGGERING><TIMINGS><ABSOLUTELY-SCHEDULED-TIMING><SLOT-ID>6</SLOT-ID>"
      "</ABSOLUTELY-SCHEDULED-TIMING></TIMINGS><FRAME-REF ID-REF=\"F\"/></FRAME-TRIGGERING>";
  // On E, frame F is triggered by identifier 77 and has no slot, while G has slot 11. The two
  // kinds of triggering in one channel show whether an entry takes its numbers from the right
  // frame.
  d.channels =
      "<CHANNEL ID=\"E\"><FRAME-TRIGGERINGS>"
      "<FRAME-TRIGGERING><IDENTIFIER><IDENTIFIER-VALUE>77</IDENTIFIER-VALUE></IDENTIFIER>"
      "<FRAME-REF ID-REF=\"F\"/></FRAME-TRIGGERING>"
      "<FRAME-TRIGGERING><TIMINGS><ABSOLUTELY-SCHEDULED-TIMING><SLOT-ID>11</SLOT-ID>"
      "</ABSOLUTELY-SCHEDULED-TIMING></TIMINGS><FRAME-REF ID-REF=\"G\"/></FRAME-TRIGGERING>"
      "</FRAME-TRIGGERINGS></CHANNEL>";
  // Signal S twice in F (the first counts); T in F and G; W in G only.
  d.instances +=
      "<SIGNAL-INSTANCE><BIT-POSITION>40</BIT-POSITION>"
      "<SIGNAL-REF ID-REF=\"S\"/></SIGNAL-INSTANCE>"
      "<SIGNAL-INSTANCE><BIT-POSITION>16</BIT-POSITION>"
      "<SIGNAL-REF ID-REF=\"T\"/></SIGNAL-INSTANCE>";
  d.frames =
      "<FRAME ID=\"G\"><BYTE-LENGTH>2</BYTE-LENGTH><SIGNAL-INSTANCES>"
      "<SIGNAL-INSTANCE><BIT-POSITION>3</BIT-POSITION><SIGNAL-REF ID-REF=\"T\"/>"
      "</SIGNAL-INSTANCE><SIGNAL-INSTANCE><BIT-POSITION>9</BIT-POSITION>"
      "<SIGNAL-REF ID-REF=\"W\"/></SIGNAL-INSTANCE></SIGNAL-INSTANCES></FRAME>";
  d.signals +=
      "<SIGNAL ID=\"T\"><SHORT-NAME>t</SHORT-NAME><CODING-REF ID-REF=\"X\"/></SIGNAL>"
      "<SIGNAL ID=\"W\"><SHORT-NAME>w</SHORT-NAME><CODING-REF ID-REF=\"X\"/></SIGNAL>";
  // A later coding of the same ID overwrites the earlier.
  d.codings +=
      "<CODING ID=\"X\"><CODED-TYPE BASE-DATA-TYPE=\"A_INT16\">"
      "<BIT-LENGTH>12</BIT-LENGTH></CODED-TYPE></CODING>";
  CFibexDatabase db;
  ASSERT_TRUE(Parse(db, d.Text()));
  // K reaches only frame F, so it has S and T, and the second instance of S does not count again.
  // L reaches F and G and so gains W; T, which is in both frames, counts once.
  EXPECT_EQ(db.GetClusterSignalCount("K"), 2);
  EXPECT_EQ(db.GetClusterSignalCount("L"), 3);
  ASSERT_EQ(db.BuildSignalList("K"), 2);
  const std::vector<FibexSignalEntry>& k = db.GetSignalList();
  // Cluster K: the last of its triggerings of F (slot 6).
  EXPECT_EQ(k[0].nClusterIndex, 0);
  EXPECT_EQ(k[0].nSlotId, 6);
  // The first instance of S counts, at bit 0 and not 40, whereas for codings the last counts: 12
  // bits of A_INT16 instead of 8 bits of A_UINT8.
  EXPECT_EQ(k[0].nBitPosition, 0);
  EXPECT_EQ(k[0].nBitLength, 12);
  EXPECT_EQ(k[0].strCodedType, "A_INT16");
  EXPECT_EQ(k[1].strShortName, "t");
  EXPECT_EQ(k[1].nBitPosition, 16);
  EXPECT_EQ(k[1].nSlotId, 6);
  // Without this the list for L would be added to the two entries of K, and the count of 3 below
  // would not hold.
  db.Reset();
  ASSERT_TRUE(db.ParseBuffer(d.Text().data(), d.Text().size()));
  ASSERT_EQ(db.BuildSignalList("L"), 3);
  const std::vector<FibexSignalEntry>& l = db.GetSignalList();
  // Cluster L: S and T by F's CAN triggering, with its identifier (F is T's first frame
  // there); W by G.
  EXPECT_EQ(l[0].nClusterIndex, 1);
  EXPECT_EQ(l[0].nIdentifier, 77);
  // A frame triggered by identifier has no slot, and the slots that F has on channel C must not
  // leak into the entries of cluster L.
  EXPECT_EQ(l[0].nSlotId, -2);
  EXPECT_EQ(l[1].nIdentifier, 77);
  // T is also in G, at bit 3 and slot 11; bit 16 shows that its position comes from the same frame
  // as its identifier.
  EXPECT_EQ(l[1].nBitPosition, 16);
  EXPECT_EQ(l[2].strShortName, "w");
  EXPECT_EQ(l[2].nSlotId, 11);
  EXPECT_EQ(l[2].nBitPosition, 9);
  // The byte length is that of G; F has 8 bytes.
  EXPECT_EQ(l[2].nByteLength, 2);
}

TEST(FibexDatabase, DamagedAndHostileDocuments) {
  const std::string good = fibextest::Fixture("Fibex2.xml");
  // Cut in the codings: the signals before the cut are read, and without their codings
  // FIBEX 2 rules list none of them.
  const std::string cut = good.substr(0, good.find("<fx:CODING ID=\"C_LEVEL\">") + 20);
  CFibexDatabase db;
  // A failed parse does not clear the database: what was read before the error can still be
  // queried, as the counts below show.
  EXPECT_FALSE(Parse(db, cut));
  EXPECT_TRUE(db.GetParseError().bFailed);
  EXPECT_EQ(db.GetSignals().size(), 12u);
  EXPECT_EQ(db.GetCodings().size(), 4u);
  std::vector<std::string> names;
  // Only Chassis is left: without a coding the signal of Body gives no entry, and a cluster
  // without entries is not named.
  EXPECT_EQ(db.GetClusterNames(names), 1);
  EXPECT_EQ(db.BuildSignalList("Chassis"), 4);

  // Long blank text, then 3,000 SIGNAL elements nested in one another, all with the same ID.
  Doc deep;
  deep.signals = std::string(5000, ' ');
  for (int i = 0; i < 3000; ++i) deep.signals += "<SIGNAL ID=\"S\">";
  for (int i = 0; i < 3000; ++i) deep.signals += "</SIGNAL>";
  // 400 attributes stand before BASE-DATA-TYPE, and the bit length is larger than an int can hold.
  Doc attributes;
  attributes.codings = "<CODING ID=\"X\"><CODED-TYPE";
  for (int i = 0; i < 400; ++i) attributes.codings += " A" + std::to_string(i) + "=\"1\"";
  attributes.codings +=
      " BASE-DATA-TYPE=\"A_INT8\"><BIT-LENGTH>99999999999</BIT-LENGTH>"
      "</CODED-TYPE></CODING>";
  // A complete signal inside an unknown element, with the ID of the real one, and after it known
  // and unknown elements in places where they do not belong.
  Doc unknown;
  unknown.signals = "<WHAT><SIGNAL ID=\"S\"><CODING-REF ID-REF=\"X\"/></SIGNAL></WHAT>" +
                    unknown.signals + "<SIGNAL-INSTANCE/><V>1</V>";
  // An attribute name without a value, in a frame that is never closed.
  Doc noEquals;
  noEquals.frames = "<FRAME ID>";
  const std::string hostile[] = {deep.Text(),
                                 attributes.Text(),
                                 unknown.Text(),
                                 noEquals.Text(),
                                 "<FIBEX VERSION=\"2.0.0\">",
                                 "<<<>>>",
                                 ""};
  // The result of the parse is not checked, since some of these texts are well-formed and others
  // are not. The point is that parsing, and then listing whatever clusters were found, comes to an
  // end for each of them.
  for (const std::string& text : hostile) {
    CFibexDatabase h;
    h.Reset();
    h.ParseBuffer(text.data(), text.size());
    std::vector<std::string> n;
    // The loop condition fills n afresh on each pass, so the index stays within the names just
    // returned.
    for (int i = 0; i < h.GetClusterNames(n); ++i)
      h.BuildSignalList(n[static_cast<std::size_t>(i)]);
  }
  // The same text again, now with its results checked: too many attributes do not fail the parse,
  // and the signal is still listed.
  CFibexDatabase a;
  ASSERT_TRUE(Parse(a, attributes.Text()));
  ASSERT_EQ(a.BuildSignalList("K"), 1);
  // BASE-DATA-TYPE beyond the first ten attributes is not looked at.
  EXPECT_EQ(a.GetSignalList()[0].strCodedType, "");
  // 99999999999 does not fit an int and ends at INT_MAX instead of wrapping round.
  EXPECT_EQ(a.GetSignalList()[0].nBitLength, INT_MAX);
  CFibexDatabase u;
  // An unknown element is no error; the parse succeeds and goes on behind it.
  ASSERT_TRUE(Parse(u, unknown.Text()));
  EXPECT_EQ(u.GetSignals().size(), 1u);  // the one inside WHAT is skipped with WHAT
}

}  // namespace
