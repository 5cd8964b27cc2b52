// The display channel list built from the real link, as the recorder's side publishes it.
#include <gtest/gtest.h>

#include "KXDLL.h"
#include "KanalInfo.h"
#include "LinkFeeder.h"

using qztest::FeedChannel;

namespace {

// The range is widened by the physical channel, so channels with different pchan have different
// ranges: 40 gives -45 to 45 and 2 gives -7 to 7. An entry filled from the wrong channel is then
// noticed.
FeedChannel Chan(const char* mnr, const char* name, int pchan, int mask = 0, const char* unit = "V",
                 double clk = 0.01) {
  FeedChannel c;
  c.mnr = mnr;
  c.name = name;
  c.pchan = pchan;
  c.digMsk = mask;
  c.unit = unit;
  c.clkrate = clk;
  c.range[0] = -5.0 - pchan;
  c.range[1] = 5.0 + pchan;
  return c;
}

// The feeder publishes from within this process, and BuildKanalListe then reads the link into the
// global list. A test publishes first and builds afterwards; publishing alone leaves the list as
// it was.
class KanalListTest : public testing::Test {
protected:
  // The list is global and outlives a test. Left filled, it would make the first build a rebuild,
  // with another return value.
  void SetUp() override { g_KanalListe.RemoveAll(); }
  void Publish(std::vector<FeedChannel> channels, const std::string& xunit = {}) {
    feeder.SetChannels(std::move(channels), xunit);
    feeder.Publish(false);
  }
  // Names in list order, where a digital channel shows up as one name for each bit and not under
  // its own.
  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (const CKanalInfo& e : g_KanalListe) names.push_back(e.GetName());
    return names;
  }
  qztest::LinkFeeder feeder;
};

// Mask 5 has bits 0 and 2, so three link channels give four entries. List index and link channel
// differ from there on: "Analog B" is entry 3 but link channel 2.
TEST_F(KanalListTest, DigitalChannelsExpandToTheirBitsAndKeepTheirLinkChannel) {
  Publish({Chan("A1", "Analog A", 1), Chan("D1", "Digital", 40, 5, "bit", 0.002),
           Chan("B1", "Analog B", 2)},
          "m");
  EXPECT_TRUE(BuildKanalListe(true));  // from empty: a new list, windows reset
  EXPECT_EQ(g_nLinkChannels, 3);
  EXPECT_EQ(g_strXUnit, "m");
  ASSERT_EQ(g_KanalListe.GetSize(), 4);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Analog A", "Bit 0", "Bit 2", "Analog B"}));
  // Expected mask and link channel for each entry; both bits point back to link channel 1.
  const int masks[] = {0, 1, 4, 0};
  const int links[] = {0, 1, 1, 2};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(g_KanalListe[i].GetBitMask(), masks[i]) << i;
    EXPECT_EQ(g_KanalListe[i].IsDigitalBit(), masks[i] != 0) << i;
    EXPECT_EQ(g_KanalListe[i].GetLinkChan(), links[i]) << i;
    EXPECT_EQ(g_KanalListe[i].GetListIndex(), i);
  }
  // Except for name and mask, the bit entries take over the values of their digital channel.
  for (int i : {1, 2}) {
    const CKanalInfo& bit = g_KanalListe[i];
    EXPECT_EQ(bit.GetMnr(), "D1");
    EXPECT_EQ(bit.GetPChan(), 40);
    EXPECT_EQ(bit.GetUnit(), "bit");
    EXPECT_DOUBLE_EQ(bit.GetClkRate(), 0.002);
    EXPECT_DOUBLE_EQ(bit.GetRangeMin(), -45.0);
    EXPECT_DOUBLE_EQ(bit.GetRangeMax(), 45.0);
  }
  EXPECT_EQ(g_KanalListe[3].GetMnr(), "B1");
  EXPECT_DOUBLE_EQ(g_KanalListe[3].GetRangeMin(), -7.0);
}

// The mask is negative as an int, so a search for bits that stops at the sign or tests for values
// above zero would find none.
TEST_F(KanalListTest, OnlyBit31GivesOneEntry) {
  Publish({Chan("D", "Digital", 9, static_cast<int>(0x80000000u))});
  BuildKanalListe(true);
  ASSERT_EQ(g_KanalListe.GetSize(), 1);
  EXPECT_EQ(g_KanalListe[0].GetName(), "Bit 31");
  EXPECT_EQ(static_cast<unsigned>(g_KanalListe[0].GetBitMask()), 0x80000000u);
  EXPECT_TRUE(g_KanalListe[0].IsDigitalBit());
}

// The return value tells whether the windows must be reset. Here measuring points, physical
// channels and masks are unchanged, so the entries are updated in place and it is false.
TEST_F(KanalListTest, KeepingRebuildTakesNewNamesWithoutReset) {
  Publish({Chan("A1", "Analog A", 1), Chan("D1", "Digital", 40, 5, "V"), Chan("B1", "B", 2)});
  BuildKanalListe(true);
  // The mask stays 5; another one would replace the list instead of updating it.
  FeedChannel d = Chan("D1", "Digital", 40, 5, "Pegel");
  d.range[1] = 99.0;
  Publish({Chan("A1", "Analog A neu", 1), d, Chan("B1", "B", 2, 0, "bar")});
  EXPECT_FALSE(BuildKanalListe(true));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Analog A neu", "Bit 0", "Bit 2", "B"}));
  // Each bit entry found its own partner (matched by its mask too), so both took the
  // digital channel's new unit and range and kept their own names and masks.
  for (int i : {1, 2}) {
    EXPECT_EQ(g_KanalListe[i].GetUnit(), "Pegel") << i;
    EXPECT_DOUBLE_EQ(g_KanalListe[i].GetRangeMax(), 99.0) << i;
  }
  EXPECT_EQ(g_KanalListe[1].GetBitMask(), 1);
  EXPECT_EQ(g_KanalListe[2].GetBitMask(), 4);
  EXPECT_EQ(g_KanalListe[3].GetUnit(), "bar");
}

// The counterpart of the keeping rebuild: each case must return true and leave the list as a fresh
// read of the link gives it.
TEST_F(KanalListTest, WhatReplacesTheList) {
  struct Case {
    const char* what;
    std::vector<FeedChannel> next;
    bool keep;
  };
  const std::vector<FeedChannel> first = {Chan("A1", "A", 1), Chan("D1", "D", 40, 5)};
  // Mask 6 has bits 1 and 2 where 5 had 0 and 2, so both lists have three entries and comparing
  // counts would miss the change. The last case publishes the very same channels, so keep = false
  // alone must force the new list.
  const Case cases[] = {
      {"a channel added", {Chan("A1", "A", 1), Chan("D1", "D", 40, 5), Chan("C1", "C", 3)}, true},
      {"another bit of the digital channel (same count, new mask)",
       {Chan("A1", "A", 1), Chan("D1", "D", 40, 6)},
       true},
      {"a changed measuring point", {Chan("A2", "A", 1), Chan("D1", "D", 40, 5)}, true},
      {"keep 0 (code 11 with lParam 0)", first, false},
  };
  for (const Case& c : cases) {
    // Each case starts from an empty list, so that the build from first is a new one and not a
    // rebuild of the case before.
    g_KanalListe.RemoveAll();
    Publish(first);
    BuildKanalListe(true);
    Publish(c.next);
    EXPECT_TRUE(BuildKanalListe(c.keep)) << c.what;
    CKanalInfoArray expected = ReadKanalListeFromLink();
    // Stops the test on a different size, since the loop below indexes both lists.
    ASSERT_EQ(g_KanalListe.GetSize(), expected.GetSize()) << c.what;
    for (int i = 0; i < expected.GetSize(); ++i) {
      EXPECT_EQ(g_KanalListe[i].GetName(), expected[i].GetName()) << c.what;
      EXPECT_EQ(g_KanalListe[i].GetBitMask(), expected[i].GetBitMask()) << c.what;
      EXPECT_EQ(g_KanalListe[i].GetListIndex(), i) << c.what;
    }
  }
}

// Measuring point, physical channel and mask are equal for both, so only the order tells them
// apart.
TEST_F(KanalListTest, EachOldEntryMatchesOnce) {
  // Two channels with the same measuring point and physical channel: renaming both must
  // rename each, not the first one twice.
  Publish({Chan("7", "first", 3), Chan("7", "second", 3)});
  BuildKanalListe(true);
  Publish({Chan("7", "first new", 3), Chan("7", "second new", 3)});
  EXPECT_FALSE(BuildKanalListe(true));
  EXPECT_EQ(Names(), (std::vector<std::string>{"first new", "second new"}));
}

// The display order belongs to the list and survives the swap. What changes is the link channel:
// "A" stays entry 0 but is now read from channel 1.
TEST_F(KanalListTest, ReorderedChannelsKeepTheirPlacesAndFollowTheirLinkChannel) {
  Publish({Chan("A1", "A", 1), Chan("B1", "B", 2)});
  BuildKanalListe(true);
  Publish({Chan("B1", "B", 2), Chan("A1", "A", 1)});
  EXPECT_FALSE(BuildKanalListe(true));
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(g_KanalListe[0].GetLinkChan(), 1);
  EXPECT_EQ(g_KanalListe[1].GetLinkChan(), 0);
}

// The same empty link gives different answers depending on the list before it: false when that was
// empty too, true when entries have gone.
TEST_F(KanalListTest, EmptyLink) {
  Publish({});
  EXPECT_FALSE(BuildKanalListe(true));  // nothing to do, nothing reset
  EXPECT_FALSE(BuildKanalListe(false));
  Publish({Chan("A1", "A", 1)});
  BuildKanalListe(true);
  Publish({});
  // The windows hold indices into the list that is now empty: they must be reset.
  EXPECT_TRUE(BuildKanalListe(false));
  EXPECT_TRUE(g_KanalListe.IsEmpty());
  EXPECT_EQ(g_nLinkChannels, 0);
  // Looking up an index in the empty list gives a null pointer, so a caller still holding an old
  // index can test for it.
  EXPECT_EQ(g_KanalListe.Find(0), nullptr);
}

}  // namespace
