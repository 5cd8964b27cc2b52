// CViewFormDsp: the recording control form, the first view of a configuration window
// (dialog 103 at the top of the window). It holds the settings of one recording (start
// and stop triggers, duration, sample clock, data folder and file name with numbering,
// ring of files, sample width, storage medium), keeps its own copies of them while the
// user edits and exchanges them with the card, which stores them in the "StdEinst:"
// block. It is also the card's form window: the acquisition thread's notices
// (WM_ACQ_END, WM_ACQ_FILENO, WM_ACQ_FILE_DONE) reach the document through it.
//
// Numbers are read and range-checked when their field is left or when a command needs
// the values (the document's hint 1 before saving and starting, WM_USER+10), never on a
// keystroke: a half-typed "1e" or "-" shows no box. Text, list and check notifications
// read the form quietly (a number that does not read keeps its last value).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "ComboBox.h"
#include "FormView.h"
#include "ToolTipCtrl.h"

class CTolvarDoc;
class CCard;

// WM_USER messages of the form besides those of RecorderGlobals.h.
inline constexpr std::uint32_t WM_FORM_FILL_TRIGGERS = fw::WM_USER + 12;
inline constexpr std::uint32_t WM_FORM_REPROGRAM = fw::WM_USER + 22;  // to the main window

class CViewFormDsp : public fw::FormView {
public:
  CViewFormDsp();
  ~CViewFormDsp() override;

  CTolvarDoc* GetDoc() const;
  CCard* GetCard() const;

  void DoDataExchange(fw::DataExchange* dx) override;
  bool PreTranslateMessage(fw::Msg& msg) override;
  void OnInitialUpdate() override;
  void OnUpdate(fw::ViewBase* sender, fw::LParam hint, void* hintObject) override;

  // The form's values to the card (toCard) or the card's values into the form. The card
  // keeps its values while it measures: the acquisition thread reads them.
  void ExchangeWithCard(bool toCard);
  // Enables, shows and captions the controls after any change.
  void UpdateControls();
  // The "Max:" text: the record time that fits on the data folder's disk.
  void ShowMaxTime();
  // The card's sample interval as the clock ("%.4g" msec); for the CAN card class.
  void ShowClockRate();
  // The card's divider in control 1032; for the CAN card class.
  void ShowDivider();
  // Reads the controls into the members. checked: numbers are range-checked with the
  // standard message and the focus goes back to the field (false then); quiet: a number
  // that does not read keeps its value, no message.
  bool ReadForm(bool checked);

  // ---- the form's values (the card setting each one edits)
  std::string m_strStartTrigger;       // text of 1003
  std::string m_strStopTrigger;        // text of 1004
  double m_dLevelStart = 0.0;          // LevelStartTrigger
  bool m_bFlankStart = true;           // FlankStartTrigger
  double m_dSecBefore = 0.0;           // SecVorTrigger
  double m_dLevelStop = 0.0;           // LevelStopTrigger
  bool m_bFlankStop = false;           // FlankStopTrigger
  double m_dSecAfter = 0.0;            // SecNachTrigger
  double m_dDuration = 120.0;          // Messdauer
  std::string m_strClock = "0.05";     // Clkrate
  std::string m_strClockUnit = "sec";  // ClkUnitScale (text of 1049)
  int m_nDivider = 1;                  // Teiler
  std::string m_strUnitText = "sec";   // ClkEinheit (1032)
  std::string m_strClock2;             // Clk2 (text of 1051)
  bool m_bExternClock = false;         // ExternTakt
  int m_n32Bit = -1;                   // 32Bit: 0 "16 Bit", 1 "32 Bit", -1 unset
  std::string m_strFolder = "c:\\";    // MessPath
  std::string m_strFileName = "test";  // MessDatei
  int m_nLastFileNo = 0;               // AnzahlDateien
  int m_nCurrentNo = 0;                // CurrentNo
  bool m_bAutoRestart = false;         // AutoRestart
  bool m_bFileRing = false;            // OverwriteRing
  int m_nStorageMode = -1;             // StorageMode (radio index), -1 unset
  bool m_bStartWithMedium = false;
  int m_nStartTriggerRow = -1;  // copied from the card
  int m_nStopTriggerRow = -1;
  // The clock is chosen from list 1049 instead of typed (TBX27, MGC).
  bool m_bClockFromList = false;

  fw::ComboBox m_StartList;  // 1003
  fw::ComboBox m_StopList;   // 1004
  fw::ToolTipCtrl m_ToolTip;

  // The second clocks offered for a main clock text: for i = 1..29 dividing the clock
  // exactly, value / i as "%d Hz" when rateCode(value / i) >= 0; the loop stops at the
  // first exact quotient below 2.
  static std::vector<std::string> SecondClocks(const std::string& clockText,
                                               const std::function<int(int)>& rateCode);

private:
  int AppCardType() const;
  void MarkModified();
  void Reprogram(int value = 1);
  void FillTriggerLists();
  void RefillList(fw::ComboBox& list, const std::string& first);
  void FillSecondClocks();
  void OnFolderButton();
  void OnAcqEnd(fw::LParam text);
  // A number field was left: the checked read, then the field's action.
  void OnNumberLeft(int id);
  void Show(int id, bool show);
  void ExchangeNumber(fw::DataExchange* dx, int id, double& value, double low, double high);
  void ExchangeNumber(fw::DataExchange* dx, int id, int& value, int low, int high);
  void OnDestroy() override;
  void Enable(int id, bool enable);
  void PlaceListOverClock();

  bool m_bFilling = false;    // members going into the controls: their notices are not the user's
  bool m_bReading = false;    // a checked read is showing its message
  bool m_bListsMade = false;  // the trigger lists exist (after the first fill)
  bool m_bQuiet = false;      // the current exchange reads quietly
  fw::Rect m_rcClient;
  // Places of the controls the card types move, as the template has them.
  fw::Rect m_rcClockList, m_rcClock2, m_rcClock, m_rcDivider;
  std::string m_strDividerLabel, m_strUnitLabel;
  bool m_bPlacesKept = false;
};
