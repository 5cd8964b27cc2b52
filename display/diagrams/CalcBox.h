// CCalcBox: the formula edit box of the diagrams' property pages, one token of the postfix
// formula language per line (CCalcFormula), with the floating keypad beside it.
//
// The box keeps the formula as its token list, exchanges it with its edit control, takes
// channels dropped from the channel table (each as "[<Mnr>]", or "[:PChan]" without a
// measuring-point number) and stores the list as a "CalcBox:" block inside its page's
// block. Message WM_CALC_TOKEN (wParam: op code 1..20, lParam: its parameter) inserts the
// token of a keypad key at the caret.
//
// The keypad (CDlgCalcKeypad, IDD 157) is made on the box's page at each loading exchange
// and at a click into the box, at the box's right edge; six keys ask for their parameters
// first (CDlgCalcWindow 215, CDlgButterworth 352, CDlgSoundPressure 204).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ChannelDrag.h"
#include "ComboBox.h"
#include "Dialog.h"
#include "Edit.h"
#include "TextArchive.h"

namespace fw {
class DataExchange;
}
class CDlgCalcKeypad;

class CCalcBox : public fw::Edit, public CKanalDropClient {
public:
  static constexpr std::uint32_t WM_CALC_TOKEN = fw::WM_USER + 6;
  // Tokens are taken from the edit's lines of at most this many characters.
  static constexpr std::size_t kMaxTokenChars = 255;

  CCalcBox();
  ~CCalcBox() override;

  std::vector<std::string> m_Tokens;

  // The page's exchange: saving refills the token list from the lines (empty ones left
  // out); loading writes the tokens, one a line, and makes the keypad anew.
  void Exchange(fw::DataExchange* dx);
  // "CalcBox:", a line per token, "End:"; loading (after the "CalcBox:" line) reads the
  // tokens up to "End:" or the end of the text.
  bool StoreLoad(TextArchive& ar, bool store);
  static bool IsCalcBoxLine(std::string_view line);

  // The token text of a keypad code with its parameter ("" for codes that insert none).
  static std::string TokenText(int code, long parameter);
  // Inserts the token of the code at the caret (code 1 shows the channel table instead).
  void InsertToken(int code, long parameter);
  bool OnDropKanaele(const fw::DataObject& data, unsigned effect, fw::Point point) override;

  // The keypad, made (or made again) at the box's right edge; null before the box exists.
  CDlgCalcKeypad* ShowKeypad();
  CDlgCalcKeypad* GetKeypad() const { return m_pKeypad.get(); }
  // Shows or hides the keypad that exists (its page was shown or left).
  void ShowKeypadWindow(bool show);
  void DestroyKeypad();

protected:
  void OnLButtonDown(unsigned flags, fw::Point pt) override;
  void OnDestroy() override;

private:
  std::unique_ptr<CDlgCalcKeypad> m_pKeypad;
  CKanalDropTarget m_DropTarget;
  bool m_bRegistered = false;
};

// The keypad: each key sends its code (and parameter) to the box.
class CDlgCalcKeypad : public fw::Dialog {
public:
  explicit CDlgCalcKeypad(CCalcBox* box, fw::Wnd* parent);
  // What the key of control id does.
  void PressKey(int id);
  void OnOK() override {}
  void OnCancel() override;

private:
  void Send(int code, long parameter = 0);
  CCalcBox* m_pBox;
};

// The window length of sdev, rms and mean, in milliseconds.
class CDlgCalcWindow : public fw::Dialog {
public:
  CDlgCalcWindow(const std::string& title, fw::Wnd* parent);
  std::string m_strValue;
  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;
  // The number typed (0 when the text is no number).
  long GetValue() const;

private:
  std::string m_strTitle;
};

// Corner frequency (1..1,000,000 Hz) and order of a Butterworth filter.
class CDlgButterworth : public fw::Dialog {
public:
  explicit CDlgButterworth(fw::Wnd* parent);
  int m_nFrequency = 1000;
  std::string m_strOrder = "2";
  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;
  // Frequency + order x 16,777,216: the parameter of codes 17 and 18.
  long GetParameter() const;
};

// Frequency weighting (linear, A, B, C) and time weighting (slow, fast, impulse).
class CDlgSoundPressure : public fw::Dialog {
public:
  explicit CDlgSoundPressure(fw::Wnd* parent);
  int m_nFrequency = 0;
  int m_nTime = 0;
  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;
  long GetParameter() const { return m_nFrequency * 16L + m_nTime; }
};

// The page's exchange of a formula box (DDX_Control, then the box's own exchange).
void DDX_CalcBox(fw::DataExchange* dx, int id, CCalcBox& box);
