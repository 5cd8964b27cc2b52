// Output playback of the ZAVaVoz 4 card's "OUT6" module against the real stand-in VOZA.so:
// the medium's recordings played in output mode 3.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>

#include "Dialog.h"
#include "DlgVozaTable.h"
#include "Resources.h"
#include "SimRecording.h"
#include "TestWorld.h"
#include "VozaFixture.h"
#include "ZavaVoz4Ids.h"

namespace {

using vozatest::Configure;
using vozatest::DialogAnswers;

class VozaPlayback : public vozatest::VozaFixture {
protected:
  void SetUp() override {
    VozaFixture::SetUp();
    fw::SetUiLanguage(fw::Language::English);
    medium = dir + "/medium";
    ASSERT_EQ(mkdir(medium.c_str(), 0700), 0);
    setenv("QZSIM_VOZA_MEDIUM", medium.c_str(), 1);
  }
  void TearDown() override {
    // The card goes first, while the medium's variable and the fixture's set-up still stand.
    card.reset();
    unsetenv("QZSIM_VOZA_MEDIUM");
    VozaFixture::TearDown();
  }
  // "DIC6B" (channels 0-5) and "OUT6" (6-11) in output mode 3, output 0 playing the
  // measuring point of channel 0.
  void Make(const std::string& scenario, bool newest) {
    Scenario(scenario);
    card = MakeCard();
    Configure(*card, {"DIC6B", "OUT6"});
    int i = 0;
    for (CVOZAModul& m : card->Modules()) {
      // No module scan runs here, so the positions are set by hand: 0 for the inputs, 1 for the
      // outputs.
      m.m_nScanIndex = i++;
      m.m_bAC = m.OptDC = m.m_bHighPass = m.m_bLowPass = 1;
    }
    CVOZAModul& out = card->Modules()[1];
    out.OUT6 = 3;
    out.OUT6PlayLastRec = newest;
    card->GetChanDef(0)->strMnr = "17";
    card->GetChanDef(0)->bEin = true;
    card->GetChanDef(6)->strMnr = "17";
    int count = 0;
    std::string message;
    ASSERT_TRUE(card->PrepareChannels(count, message, false))
        << message << (card->m_ErrorList.empty() ? "" : card->m_ErrorList[0]);
  }
  // The recording keeps its default content, since these tests look only at names.
  void Record(const std::string& name) {
    qzsim::Recording r;
    std::string why;
    ASSERT_TRUE(qzsim::WriteRecording(medium + "/" + name, r, &why)) << why;
  }
  std::unique_ptr<CCardVOZA> card;
  std::string medium;
};

// Dialog 238 answered with its first recording, or cancelled.
DialogAnswers::Drive Choose(bool ok) {
  // The flag is captured by value because the returned function runs after Choose has ended.
  return [ok](fw::Dialog& d) {
    if (!ok) return d.EndDialog(fw::IDCANCEL);
    // The cast holds only for dialog 238, so this answer must be queued under that id.
    static_cast<CDlgPlayCH10&>(d).GetList().SetItemState(0, fw::LVIS_SELECTED, fw::LVIS_SELECTED);
    d.SendCommand(fw::IDOK, fw::BN_CLICKED);
  };
}

TEST_F(VozaPlayback, TheNewestOrTheChosenRecordingPlays) {
  Record("20260101_100000.ch10");
  Record("20260101_110000.ch10");
  Make("", true);
  ASSERT_TRUE(card->CanPlayCH10());
  card->PlayCH10Recording();
  EXPECT_TRUE(card->IsPlayingBack());
  auto played = Entries("playCH10");
  ASSERT_EQ(played.size(), 1u);
  EXPECT_EQ(played[0].Get("name"), "20260101_110000.ch10");
  card->StopCH10Playback();
  EXPECT_FALSE(card->IsPlayingBack());
  EXPECT_EQ(Entries("stopCH10").size(), 1u);

  card.reset();
  Make("", false);
  {
    // The answers are used in order, one a dialog. The first picks row 0, the 10:00 recording,
    // which cannot be mistaken for the newest at 11:00.
    DialogAnswers answers(IDD_PLAY_CH10, {Choose(true), Choose(false)});
    card->PlayCH10Recording();
    EXPECT_EQ(card->GetChosenRecording(), "20260101_100000.ch10");
    EXPECT_TRUE(card->IsPlayingBack());
    card->StopCH10Playback();
    // Cancel plays nothing.
    card->PlayCH10Recording();
    // Two answers used show that the second dialog did open, so the cancel is what kept playback
    // from starting.
    EXPECT_EQ(answers.Answered(), 2);
  }
  EXPECT_FALSE(card->IsPlayingBack());
  // The log runs on across both cards: one play from each, none from the cancel.
  EXPECT_EQ(Entries("playCH10").size(), 2u);
}

TEST_F(VozaPlayback, TheRecordingListIsCutAtTabsAndEndsInItsBuffer) {
  Record("a.ch10");
  Record("b.ch10");
  Make("", true);
  std::vector<std::string> names;
  EXPECT_EQ(card->EnumerateCH10Files(names), 2);
  EXPECT_EQ(names, (std::vector<std::string>{"a.ch10", "b.ch10"}));
  // A plug-in that fills the whole text without a zero: the list ends within it.
  card.reset();
  Make("medium-list-full", true);
  EXPECT_GT(card->EnumerateCH10Files(names), 10000);
  EXPECT_EQ(names.front(), "a.ch10");
  // Without routed outputs nothing can be played.
  card->GetChanDef(6)->strMnr.clear();
  int count = 0;
  std::string message;
  // Preparing still succeeds with no output routed; it is CanPlayCH10 that then says no.
  ASSERT_TRUE(card->PrepareChannels(count, message, false));
  EXPECT_FALSE(card->CanPlayCH10());
}

}  // namespace
