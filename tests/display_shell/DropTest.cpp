// Channels dropped onto a data window: only the program's own channel blocks are taken,
// and only with counts and indices that fit the block and the channel list; other
// windows that take channels (the formula box) get the same check.
#include <gtest/gtest.h>

#include <cstring>

#include "ChannelDrag.h"
#include "ChannelDropTarget.h"
#include "DragDrop.h"
#include "KXDLL.h"
#include "KanalInfo.h"
#include "LinkFeeder.h"
#include "ShellHooks.h"
#include "ShellRun.h"
#include "SkorvaGlobals.h"

using namespace shelltest;

namespace {

// Sends data objects through the toolkit's drop delivery and checks both the effect returned and
// the channel indices the receiver took. The link publishes three channels, the second with two
// digital bits, so the channel list has four entries and the valid indices are 0 to 3. SetUp
// publishes them before it starts the run, because the list is expected to be filled once the run
// is up. Drop aims at the first window's probe view and settles before the records are read; Block
// wraps arbitrary bytes in the channel format, good or damaged.
class Drops : public ::testing::Test {
protected:
  void SetUp() override {
    ClearHooks();
    ClearProfile();
    RegisterProbeKinds();
    KX_Run(false);
    qztest::FeedChannel a, d, b;
    a.mnr = "1";
    d.mnr = "2";
    d.digMsk = 0x3;
    b.mnr = "3";
    feeder.SetChannels({a, d, b});
    feeder.Publish(false);
    run = std::make_unique<SkorvaRun>();
    ASSERT_TRUE(run->ok);
    ASSERT_EQ(g_KanalListe.GetSize(), 4);
    view = ProbeOf(run->frame().GetFrame(0));
    ASSERT_NE(view, nullptr);
  }
  void TearDown() override {
    // The run goes first, so the display is gone before the hooks it may use are cleared.
    run.reset();
    ClearHooks();
  }
  unsigned Drop(const fw::DataObject& data) {
    const unsigned effect = fw::DeliverDrop(view, data, fw::Point(20, 20), fw::DROPEFFECT_LINK);
    Settle();
    return effect;
  }
  static std::unique_ptr<fw::DataObject> Block(const std::string& bytes) {
    auto d = std::make_unique<fw::DataObject>();
    d->SetData(KanalDragFormat(), bytes);
    return d;
  }

  qztest::LinkFeeder feeder;
  std::unique_ptr<SkorvaRun> run;
  // Points into the display that run holds, so it must not be used after run is reset.
  ProbeView* view = nullptr;
};

// A window other than a data view that takes channels, as the formula box does.
class FormulaBox : public fw::Wnd, public CKanalDropClient {
public:
  std::vector<int> taken;
  bool OnDropKanaele(const fw::DataObject& data, unsigned, fw::Point) override {
    return ReadKanalDrag(data, g_KanalListe.GetSize(), &taken);
  }
};

}  // namespace

TEST_F(Drops, ChannelBlocksAreAddedOneByOne) {
  // Start-up may have resolved channels already, so the count is compared with this value; a block
  // of three adds just one.
  const int resolves = view->resolves;
  EXPECT_EQ(Drop(*Block(PackKanalDrag({0, 2, 3}))), fw::DROPEFFECT_LINK);
  ASSERT_EQ(view->added.size(), 3u);
  EXPECT_EQ(view->added[0], std::make_pair(0, false));
  EXPECT_EQ(view->added[1], std::make_pair(2, false));
  EXPECT_EQ(view->added[2], std::make_pair(3, true)) << "the last call says so";
  EXPECT_EQ(view->resolves, resolves + 1);
}

TEST_F(Drops, ForeignAndDamagedDataIsRefused) {
  fw::DataObject text;
  // The explicit length of 16 keeps the zero bytes, at which a plain C string would end.
  text.SetText(std::string("\x03\0\0\0\0\0\0\0\1\0\0\0\2\0\0\0", 16));
  EXPECT_EQ(Drop(text), fw::DROPEFFECT_NONE) << "plain text from another program";
  fw::DataObject other;
  other.SetData(fw::PrivateFormat("notes-lines"), PackKanalDrag({0}));
  EXPECT_EQ(Drop(other), fw::DROPEFFECT_NONE) << "another private type";

  std::string hugeCount = PackKanalDrag({0});
  const std::int32_t n = 100000;
  // The first four bytes hold the count. It now claims 100000 channels while the block has one
  // index, so the block is refused only if count and length are compared.
  std::memcpy(hugeCount.data(), &n, 4);
  // Index 4 is one past the list and -3 lies below it. The block {1, 4} starts with a valid index,
  // so it shows that the check covers the whole block before anything is added. Two bytes are too
  // few even for the count.
  for (const std::string& bad : {PackKanalDrag({1, 4}), PackKanalDrag({-3}), hugeCount,
                                 std::string("\1\0", 2), std::string(3000, '\1')})
    EXPECT_EQ(Drop(*Block(bad)), fw::DROPEFFECT_NONE);
  EXPECT_TRUE(view->added.empty()) << "nothing of a refused block is added";

  // While the layout is protected nothing is dropped.
  g_bEditAllowed = false;
  EXPECT_EQ(Drop(*Block(PackKanalDrag({0}))), fw::DROPEFFECT_NONE);
  EXPECT_TRUE(view->added.empty());
  // A good block is taken again once the flag is back, so the refusal came from the flag. The flag
  // is global and would otherwise stay off for later tests.
  g_bEditAllowed = true;
  EXPECT_EQ(Drop(*Block(PackKanalDrag({1}))), fw::DROPEFFECT_LINK);
}

TEST_F(Drops, OtherWindowsTakeCheckedChannelBlocksToo) {
  FormulaBox box;
  ASSERT_TRUE(box.Create(nullptr, fw::Rect(0, 0, 200, 40), fw::WS_POPUP | fw::WS_VISIBLE));
  CChannelDropTarget target;
  ASSERT_TRUE(target.Register(&box));
  EXPECT_EQ(
      fw::DeliverDrop(&box, *Block(PackKanalDrag({3, 1})), fw::Point(5, 5), fw::DROPEFFECT_LINK),
      fw::DROPEFFECT_LINK);
  EXPECT_EQ(box.taken, (std::vector<int>{3, 1}));
  fw::DataObject text;
  text.SetText("[1]+[2]");
  EXPECT_EQ(fw::DeliverDrop(&box, text, fw::Point(5, 5), fw::DROPEFFECT_LINK), fw::DROPEFFECT_NONE);
  EXPECT_EQ(fw::DeliverDrop(&box, *Block(PackKanalDrag({9})), fw::Point(5, 5), fw::DROPEFFECT_LINK),
            fw::DROPEFFECT_NONE);
  // Revoked while the box still exists, since the target was registered on it.
  target.Revoke();
  box.DestroyWindow();
}
