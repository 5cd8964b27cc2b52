// The configuration document: the shipped demonstration configuration as the
// demonstration card reads and writes it, opening and saving through the document (the
// card writes the whole file; the display hears 9 and 8 with the path), the open that
// fails without a card type, and the Hardware menu's refusals.
#include "AppTest.h"
#include "Card.h"
#include "CardDemo.h"
#include "Dialog.h"
#include "MainFrame.h"
#include "NotifyCode.h"
#include "Paths.h"
#include "PluginCards.h"
#include "QtTestSupport.h"
#include "Resources.h"
#include "TestWorld.h"
#include "TextArchive.h"
#include "TolvarApp.h"
#include "TolvarDoc.h"
#include "TolvarIds.h"

namespace apptest {
namespace {

using qztest::WaitUntil;

std::string WithoutCr(std::string text) {
  std::erase(text, '\r');
  return text;
}

TEST(DemoConfiguration, ReadAndWrittenAgainByTheDemoCardGivesTheSameBytes) {
  const std::string shipped = qztest::ReadFile(fw::ProgramFolder() + "/Demo.tvr");
  ASSERT_FALSE(shipped.empty()) << "Demo.tvr beside the programs";
  CCardDemo card;
  StringArchive in(shipped);
  card.Serialize(in);
  StringArchive out;
  card.Serialize(out);
  EXPECT_EQ(out.Text(), shipped);
  // What the demo runs: eight channels at 1 ms for 10 s into the current folder.
  EXPECT_EQ(card.GetSwitchedOnCount(), 8);
  EXPECT_EQ(card.Clkrate, "0.001");
  EXPECT_EQ(card.Messdauer, 10.0);
  EXPECT_EQ(card.MessPath, ".\\");
  EXPECT_EQ(card.StorageMode, 1);
  // A second card reading the written text writes it once more the same.
  CCardDemo again;
  StringArchive in2(out.Text());
  again.Serialize(in2);
  StringArchive out2;
  again.Serialize(out2);
  EXPECT_EQ(out2.Text(), shipped);
}

TEST_F(Recorder, OpenAndSaveGoThroughTheCardAndTellTheDisplay) {
  const std::string config = MakeConfiguration("cfg", 2.0);
  ASSERT_TRUE(StartApp({config}));
  ASSERT_NE(Card(), nullptr);
  EXPECT_TRUE(WaitUntil([&] { return watcher.Has(NOTIFY_CONFIG_OPENED); }));
  for (const auto& c : watcher.codes) {
    if (c.code == NOTIFY_CONFIG_OPENED) {
      EXPECT_EQ(c.text, config);
    }
  }
  watcher.Clear();
  const std::string copy = dir + "/copy.tvr";
  ASSERT_TRUE(ActiveDoc()->DoSave(copy, true));
  // The document adds nothing to the card's text; the file's lines end as text files do
  // here ("\r\n", read back either way). The control form, read before every save, shows
  // the unit of the card's own clock as "Sec" and gives it back so.
  std::string expected = qztest::ReadFile(config);
  const std::size_t unit = expected.find("ClkEinheit:sec\n");
  ASSERT_NE(unit, std::string::npos);
  expected.replace(unit, 14, "ClkEinheit:Sec");
  EXPECT_EQ(WithoutCr(qztest::ReadFile(copy)), expected);
  EXPECT_TRUE(WaitUntil([&] { return watcher.Has(NOTIFY_CONFIG_SAVED); }));
  for (const auto& c : watcher.codes) {
    if (c.code == NOTIFY_CONFIG_SAVED) {
      EXPECT_EQ(c.text, copy);
    }
  }
  // Opened again, the saved file gives the same configuration.
  app->SetOpenMode(CTolvarApp::kOpenReplace);
  ASSERT_NE(app->OpenDocumentFile(copy), nullptr);
  ASSERT_TRUE(ActiveDoc()->DoSave(dir + "/third.tvr", true));
  EXPECT_EQ(qztest::ReadFile(dir + "/third.tvr"), qztest::ReadFile(copy))
      << "written, read and written again";
}

TEST_F(Recorder, OpeningWithoutACardTypeFailsWithTheCheckMessage) {
  const std::string config = MakeConfiguration("nocard", 2.0);
  ASSERT_TRUE(StartApp());
  app->m_nCardType = CardType::None;
  dialogs.Clear();
  EXPECT_EQ(app->OpenDocumentFile(config), nullptr);
  EXPECT_EQ(dialogs.LastText(),
            "Bitte \xFC"
            "berpr\xFC"
            "fen Sie die Datei " +
                config);
}

TEST_F(Recorder, CardTypesWithoutTheirDeviceAreRefusedAndTheCardStays) {
  const std::string config = MakeConfiguration("types", 2.0);
  ASSERT_TRUE(StartApp({config}));
  CCard* before = Card();
  ASSERT_NE(before, nullptr);
  // The DT board, the CAN and FlexRay cards come with their own device folders.
  for (int command : {ID_CARD_DT, ID_CARD_CANVECTOR, ID_CARD_FLEXRAY}) {
    SCOPED_TRACE(command);
    dialogs.Clear();
    ActiveDoc()->OnSelectCardType(CTolvarDoc::CardTypeOfCommand(command));
    EXPECT_EQ(dialogs.LastText(), fw::LoadString(IDS_CARD_NOT_AVAILABLE));
    EXPECT_EQ(app->m_nCardType, 6);
    EXPECT_EQ(Card(), before);
  }
  // The type already chosen: no question about losing the configuration (its set-up
  // still runs).
  dialogs.Clear();
  ActiveDoc()->OnSelectCardType(CardType::Demo);
  EXPECT_EQ(dialogs.MessageBoxCount(), 0u) << dialogs.LastText();
}

TEST_F(Recorder, TheBoardFamiliesAreChosenFromTheHardwareMenuWithTheirSetUp) {
  // The program's own families beside the tests' demonstration card.
  RegisterPluginCards();
  const std::string config = MakeConfiguration("boards", 2.0);
  ASSERT_TRUE(StartApp({config}));
  const struct {
    int command;
    int type;
    int rows;
    int setupTemplate;  // 0: no set-up dialog
  } families[] = {
      {ID_CARD_QZDSP, CardType::Dsp, 53, 143},
      {ID_CARD_QZDSP32, CardType::Dsp32, 58, 143},
      {ID_CARD_TBX27, CardType::Tbx27, 32, 142},
      {ID_CARD_NOLAR, CardType::Nolar, 32, 0},
  };
  for (const auto& f : families) {
    SCOPED_TRACE(f.type);
    int shown = 0;
    if (f.setupTemplate)
      qztest::OnNextModalDialog([&](fw::Dialog& d) {
        shown = d.GetTemplateId();
        d.EndDialog(fw::IDCANCEL);
      });
    dialogs.Clear();
    ActiveDoc()->OnSelectCardType(CTolvarDoc::CardTypeOfCommand(f.command));
    EXPECT_EQ(app->m_nCardType, f.type);
    ASSERT_NE(Card(), nullptr);
    EXPECT_EQ(Card()->GetChannelCount(), f.rows);
    EXPECT_EQ(shown, f.setupTemplate);
    EXPECT_NE(dialogs.LastText(), fw::LoadString(IDS_CARD_NOT_AVAILABLE));
  }
}

}  // namespace
}  // namespace apptest
