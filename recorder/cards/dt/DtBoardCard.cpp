/*
 * Holds the settings and the set-up dialogue with the plug-in that the DT card classes have in
 * common. The constructor reads the settings from the profile and the derived destructor writes
 * them back, so whatever SetupBoard stores reaches the next card object through the profile.
 * SetupBoard loads the plug-in, asks it for boards and inputs and releases it again. For a
 * measurement the derived class binds the entries, adds its channels and ends its preparation with
 * FinishPreparation; InitPlugin may be called only once drv_init is bound.
 */
#include "DtBoardCard.h"

#include <cstring>

#include "CardProfile.h"
#include "CardStrings.h"
#include "CardsStrings.h"
#include "GridTable.h"
#include "Log.h"
#include "NotifyCode.h"
#include "TextUtil.h"

namespace {

// These are the two columns that SetFourPointInput shows at 60 or hides by giving them the width
// 0.
constexpr int kFourPointColumns[] = {6, 7};
constexpr unsigned kFourPointWidth = 60;

}  // namespace

CDtBoardCard::CDtBoardCard() {
  const char* s = kProfileSection;
  Board = cardprofile::GetString(s, "Board", "");
  Channels = cardprofile::GetInt(s, "Channels", 16);
  Differential = cardprofile::GetInt(s, "Differential", 0);
  MaxClkrate = AtofC(cardprofile::GetString(s, "MaxClkrate", "1e-6"));
  m_nRangeCode = cardprofile::GetInt(s, "Range", 0);
  // The code is brought into 0 to 3 before SetDefaultRange uses it, and the corrected value is
  // what goes back to the profile.
  if (m_nRangeCode < 0 || m_nRangeCode > 3) {
    fw::LogLine("DTBoard: range code %d is none of 0 to 3; -10..10 V", m_nRangeCode);
    m_nRangeCode = 0;
  }
  SetDefaultRange();
}

void CDtBoardCard::WriteBoardProfile() {
  const char* s = kProfileSection;
  cardprofile::WriteString(s, "Board", Board);
  cardprofile::WriteInt(s, "Channels", Channels);
  cardprofile::WriteInt(s, "Differential", Differential);
  cardprofile::WriteString(s, "MaxClkrate", FormatC("%g", MaxClkrate));
  cardprofile::WriteInt(s, "Range", m_nRangeCode);
}

std::string CDtBoardCard::AnalogCaption() const {
  return FormatC("Analogeing\xE4nge  %3.0f   bis   %3.0f Volt / ", m_dRangeLow, m_dRangeHigh) +
         GetInputModeText(Differential != 0);
}

void CDtBoardCard::EditCurrentCell() {
  int module = -1, row = -1;
  ChannelToModule(m_nCurrentRow, module, row);
  if (module == 1)
    StandardEditCurrentCell(SecondBlockFields(), 1);
  else
    StandardEditCurrentCell(AnalogCellFields(), 0);
}

void CDtBoardCard::TableClick(unsigned keys, fw::Point point, fw::Wnd* view) {
  StandardTableClick(keys, point, view, 12, [this](CChanDef& d, int module, int channel) {
    if (module == 1)
      FillSecondBlockRow(d, channel);
    else
      FillSwitchedOnRow(d, channel);
  });
}

void CDtBoardCard::SetFourPointInput(bool on) {
  CGridTable* b = GetBlock(0);
  if (!b) return;
  for (int c : kFourPointColumns) b->SetColumnWidth(c, on ? kFourPointWidth : 0);
}

bool CDtBoardCard::BindBoardEntries(const char* pluginName) {
  return LoadPlugin(pluginName) && BindEntry("drv_init", m_pDrvInit) &&
         BindEntry("drv_run", m_pDrvRun) && BindEntry("drv_stop", m_pDrvStop) &&
         BindEntry("drv_getboards", m_pDrvGetBoards) &&
         BindEntry("drv_getnrofchan", m_pDrvGetNrOfChan) && BindEntry("drv_getdata", m_pDrvGetData);
}

bool CDtBoardCard::FinishPreparation(int rows, int& count, std::string& message, bool start) {
  if (g_Acq.nAcqChannels == 0) {
    count = rows;
    message = NoChannelsText();
    return false;
  }
  // Each step that fails leaves its message and ends the preparation, so channels are published
  // and broadcast only when all checks have passed.
  if (!CheckChannelRate(MaxClkrate, message)) return false;
  if (!CCard::PrepareChannels(count, message, start)) return false;
  PublishChannels();
  BroadcastCodes({NOTIFY_NOT_RUNNING, NOTIFY_CHANNELS, NOTIFY_REFRESH, NOTIFY_CHANNELS_END});
  return true;
}

int CDtBoardCard::InitPlugin(int mode) {
  // The plug-in gets the interval by address; what it might write there is not taken.
  double interval = GetSampleInterval();
  return m_pDrvInit(g_Acq.nAcqChannels, m_ChanInfo, &interval, 0, Board.c_str(), Differential,
                    m_nRangeCode, ExternTakt ? 1 : 0, 0, mode);
}

std::string CDtBoardCard::TooManyInputsText(const std::string& board, int inputs) {
  return FillText(CardText("Die Karte %s meldet %d Eing\xE4nge; die Kanaltabelle fasst %d. Die "
                           "Karteneinstellung bleibt, wie sie war.",
                           "The board %s reports %d inputs; the channel table holds %d. The board "
                           "settings stay as they were."),
                  {board, FormatC("%d", inputs), FormatC("%d", kRecords)});
}

// Serves both to take the dialog's values and to put the former ones back. The caption comes last
// because its text is made from the range limits and the input mode set above it.
void CDtBoardCard::TakeChoice(const BoardChoice& choice) {
  Board = choice.board;
  Differential = choice.inputMode;
  m_nRangeCode = choice.range >= 0 && choice.range <= 3 ? choice.range : 0;
  SetDefaultRange();
  SetBoardExtra(choice.extra);
  if (CGridTable* b = GetBlock(0)) b->SetCaption(AnalogCaption());
}

bool CDtBoardCard::SetupBoard(const std::function<bool(BoardChoice&)>& runDialog,
                              const std::function<bool(int, int)>& takeCounts) {
  if (!LoadDriver()) return false;
  char list[QZ_DRV_BOARD_LIST_BYTES] = {};
  const int boards = m_pDrvGetBoards(list);
  // The last byte is set to zero so that the list ends inside the buffer even when the plug-in
  // fills it completely.
  list[sizeof list - 1] = '\0';
  if (boards == 0) {
    Tell(CCardMessage::kInformation, CardsString(IDS_NO_DT_BOARDS));
    UnloadDriver();
    return false;
  }
  const BoardChoice before{list, Board, Differential, m_nRangeCode, BoardExtra()};
  BoardChoice choice = before;
  bool result = true;
  if (!runDialog(choice)) {
    // Cancel on a card that has a board still counts as success, and the card is made anew from
    // unchanged settings. Without a board there is nothing to make.
    if (Board.empty()) Channels = 0;
    result = !Board.empty();
  } else {
    TakeChoice(choice);
    if (Board.empty()) {
      Channels = 0;
      result = false;
    } else {
      std::int32_t digital = 0;
      // The plug-in writes into a copy. MaxClkrate takes the new value only once takeCounts has
      // accepted the inputs, so a refused board leaves the former rate in place.
      double maxClkrate = MaxClkrate;
      const int analog = m_pDrvGetNrOfChan(Board.c_str(), Differential, &maxClkrate, &digital);
      if (takeCounts(analog, digital)) {
        MaxClkrate = maxClkrate;
      } else {
        TakeChoice(before);
        // The board is the restored one here: a card that had none before the dialog ends with
        // false, any other goes on with its former board.
        result = !Board.empty();
      }
    }
  }
  UnloadDriver();
  return result;
}
