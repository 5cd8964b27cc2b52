// CDtBoardCard: what the two card classes of DT boards share (CCardDT, CCardDTVTBS): the
// board settings of the profile, the board set-up through the plug-in's board list and the
// board dialog, the plug-in's first six entry points and its drv_init, the analog block's
// caption and its four-point columns.
//
// Profile (section "DTBoard"; read by the constructor, written back by the class's
// destructor): "Board" (as the plug-in lists it), "Channels" (16), "Differential" (input
// mode), "MaxClkrate" (shortest time per channel in seconds, "1e-6", written "%g"), "Range"
// (range code 0..3).
#pragma once

#include <functional>
#include <span>
#include <string>

#include "PluginCard.h"

class CDtBoardCard : public CPluginCard {
public:
  static constexpr const char* kProfileSection = "DTBoard";
  static constexpr int kRecords = 256;

  // The analog block's caption, "Analogeingänge  -10   bis    10 Volt / Single-ended".
  std::string AnalogCaption() const;
  // The analog block's cells, and block 1's (digital inputs, VTBS values) by the family's
  // fields.
  void EditCurrentCell() override;
  // The standard click handling; a row switched on with an empty name gets string 4077,
  // "Volt", "-10.0" and "10.0" in the analog block, the family's fill in block 1.
  void TableClick(unsigned keys, fw::Point point, fw::Wnd* view) override;
  void SetFourPointInput(bool on) override;

  std::string Board;
  int Channels = 16;
  double MaxClkrate = 1e-6;

  DRV_INIT_DT m_pDrvInit = nullptr;
  DRV_GETBOARDS m_pDrvGetBoards = nullptr;
  DRV_GETNROFCHAN m_pDrvGetNrOfChan = nullptr;

protected:
  CDtBoardCard();
  void WriteBoardProfile();

  // Loads the plug-in and binds drv_init, drv_run, drv_stop, drv_getboards,
  // drv_getnrofchan, drv_getdata in this order.
  bool BindBoardEntries(const char* pluginName);
  // What a board dialog takes and gives.
  struct BoardChoice {
    std::string boardList;  // the plug-in's names, CR-separated
    std::string board;
    int inputMode = 0;
    int range = 0;
    int extra = 0;  // the family's own value (BoardExtra)
  };
  // Block 1 of the family: the editor of each column, the fill of a row switched on.
  virtual std::span<const CellField> SecondBlockFields() const = 0;
  virtual void FillSecondBlockRow(CChanDef& d, int channel) = 0;
  // The family's own value of its board dialog: the DT board's LZB mode, the VTBS device.
  virtual int BoardExtra() const = 0;
  virtual void SetBoardExtra(int value) = 0;
  // The board set-up: the plug-in (LoadDriver), its board list (none: string 3098, false),
  // runDialog with the choice (false for Cancel). OK: the choice taken (board, input mode,
  // range, caption, the family's value); an empty board: Channels 0 and false; else the
  // board's inputs from drv_getnrofchan for takeCounts(analog, digital) to store (false
  // when they do not fit the records: then the card keeps its former choice and says
  // why). Cancel: false with Channels 0 without a board, else true. The plug-in is
  // released; true when the card is to be made anew from the settings.
  bool SetupBoard(const std::function<bool(BoardChoice& choice)>& runDialog,
                  const std::function<bool(int analog, int digital)>& takeCounts);
  // The end of both families' preparation: no channel (false, the row count, string
  // 3139), the rate check (before anything is published), the base checks, the
  // publication (PublishChannels), the broadcasts 12, 11, 13, 10.
  bool FinishPreparation(int rows, int& count, std::string& message, bool start);
  // drv_init with the acquisition channels and the card's settings; its result.
  int InitPlugin(int mode);
  // The message of a board whose inputs do not fit the records.
  static std::string TooManyInputsText(const std::string& board, int inputs);

private:
  void TakeChoice(const BoardChoice& choice);
};
