/*
 * Edits a calculation as a list of tokens, one per text line, with a keypad window beside the edit
 * field. A key press may first ask for a parameter in a modal dialog; it then reaches the box as a
 * WM_CALC_TOKEN message with a code and a packed long, which TokenText turns into the text put at
 * the selection. Dropped channels are written into the text directly. The text and m_Tokens meet
 * only in Exchange, while StoreLoad works on m_Tokens alone, so edits must be exchanged before
 * they are stored.
 */
#include "CalcBox.h"

#include <algorithm>

#include "App.h"
#include "Frame.h"
#include "DataExchange.h"
#include "DlgKanalTabelle.h"
#include "KanalInfo.h"
#include "KombiIds.h"
#include "PropertySheet.h"
#include "Resources.h"
#include "SettingsForm.h"
#include "SkorvaIds.h"
#include "TextUtil.h"
#include "UiDefs.h"

namespace {

// The lines of an edit's text, without their line ends.
std::vector<std::string> Lines(const std::string& text) {
  // Text that ends with a line end gives one more, empty line: for "+\r\n" the first pass yields
  // "+" and sets start to 3, which equals the size, so a second pass adds "". Exchange drops such
  // empty lines.
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
    start = end + 1;
  }
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The box

CCalcBox::CCalcBox() {
  MapMessage(WM_CALC_TOKEN, [this](fw::WParam code, fw::LParam parameter) -> fw::LResult {
    InsertToken(static_cast<int>(code), static_cast<long>(parameter));
    return 0;
  });
}

// The keypad holds a plain pointer to this box, so it must go first. After OnDestroy has run,
// DestroyKeypad finds nothing left and returns at once.
CCalcBox::~CCalcBox() {
  DestroyKeypad();
  m_DropTarget.Revoke();
}

bool CCalcBox::IsCalcBoxLine(std::string_view line) { return MatchKey(line, "CalcBox:"); }

bool CCalcBox::StoreLoad(TextArchive& ar, bool store) {
  if (store) {
    WriteLine(ar, "CalcBox:");
    for (const std::string& t : m_Tokens) WriteLine(ar, t);
    WriteEnd(ar);
    return true;
  }
  // The "CalcBox:" heading must already be consumed by the caller; read here, it would become the
  // first token. Loading stops at the end line or when the archive runs out, and both count as
  // success.
  m_Tokens.clear();
  std::string line;
  while (ar.ReadString(line) && !IsEndLine(line))
    m_Tokens.push_back(StripControlChars(line.substr(0, kMaxTokenChars)));
  return true;
}

void CCalcBox::Exchange(fw::DataExchange* dx) {
  if (!IsCreated()) return;
  if (dx->m_bSaveAndValidate) {
    m_Tokens.clear();
    for (std::string& line : Lines(GetWindowText())) {
      if (line.size() > kMaxTokenChars) line.resize(kMaxTokenChars);
      // Blank lines are no tokens, which also absorbs the line end that follows the last token
      // when the list is shown.
      if (!line.empty()) m_Tokens.push_back(line);
    }
    return;
  }
  std::string text;
  for (const std::string& t : m_Tokens) text += t + "\r\n";
  SetWindowText(text);
  // Registered once per window: later loads skip it, and OnDestroy clears the flag so that a newly
  // created window registers again.
  if (!m_bRegistered) m_bRegistered = m_DropTarget.Register(this);
  ShowKeypad();
}

// The codes are those PressKey sends. A code without a text gives an empty string, which
// InsertToken ignores.
std::string CCalcBox::TokenText(int code, long p) {
  switch (code) {
    case 2: return "+";
    case 3: return "-";
    case 4: return "*";
    case 5: return "/";
    case 7: return "ln";
    case 8: return "chs";
    case 9: return "freq";
    case 10: return "cnt";
    case 11: return FormatC("std(%ld)", p);
    case 12: return "log";
    case 13: {
      static const char kLetters[] = "LABC";
      static const char* const kTimes[] = {"Slow", "Fast", "Impulse"};
      // The letter index sits above the low four bits and the time index in them: p = 33 gives 33
      // >> 4 = 2 and 33 & 15 = 1, hence "SPL(B,Fast)". Clamping keeps a stray parameter inside
      // both tables.
      return FormatC("SPL(%c,%s)", kLetters[std::clamp(p >> 4, 0L, 3L)],
                     kTimes[std::clamp(p & 15, 0L, 2L)]);
    }
    case 14: return "integer";
    case 15: return "fract";
    case 16: return FormatC("rms(%ld)", p);
    case 17:
    case 18:
      // Undoes the packing of CDlgButterworth::GetParameter: the low 24 bits are the frequency,
      // the next 8 the order.
      return FormatC(code == 17 ? "lp(%ld,%ld)" : "hp(%ld,%ld)", p & 0xFFFFFF, (p >> 24) & 0xFF);
    case 19: return "abs";
    case 20: return FormatC("mean(%ld)", p);
    default: return std::string();
  }
}

void CCalcBox::InsertToken(int code, long parameter) {
  // Code 1 inserts no text; it only brings up the table.
  if (code == 1) {
    // The channel table beside the sheet: shown, reachable while the sheet runs, focused.
    CDlgKanalTabelle* table = CDlgKanalTabelle::GetCurrent();
    if (!table || !table->IsCreated()) return;
    fw::App* app = fw::App::Current();
    fw::Wnd* main = app ? app->GetMainWnd() : nullptr;
    if (!table->IsWindowVisible() && main) main->SendMessage(fw::WM_COMMAND, ID_KANALTABELLE, 0);
    // SendMessage returns after the command was handled, so this second test sees its result and
    // shows the table directly if it is still hidden.
    if (!table->IsWindowVisible()) table->ShowWindow(fw::SW_SHOW);
    fw::ReachableWhileModal(table);
    table->SetFocus();
    return;
  }
  const std::string token = TokenText(code, parameter);
  if (token.empty() || !IsCreated()) return;
  // The line end closes the token's line, since Exchange takes each line as one token.
  ReplaceSel(token + "\r\n");
}

bool CCalcBox::OnDropKanaele(const fw::DataObject& data, unsigned, fw::Point) {
  std::vector<int> kanaele;
  if (!ReadKanalDrag(data, g_KanalListe.GetSize(), &kanaele)) return false;
  for (int k : kanaele) {
    const CKanalInfo& info = g_KanalListe[k];
    // A channel with an empty GetMnr() is written by number, as "[:5]" for 5; otherwise that text
    // goes between "[<" and ">]".
    ReplaceSel(info.GetMnr().empty() ? FormatC("[:%d]\r\n", info.GetPChan())
                                     : "[<" + info.GetMnr() + ">]\r\n");
  }
  ReleaseCapture();
  return true;
}

CDlgCalcKeypad* CCalcBox::ShowKeypad() {
  if (!IsCreated()) return nullptr;
  DestroyKeypad();
  fw::Wnd* page = GetParent();
  auto keypad = std::make_unique<CDlgCalcKeypad>(this, page);
  // On failure the local pointer frees the dialog and m_pKeypad stays null, so the next click into
  // the box tries again.
  if (!keypad->Create(IDD_CALC_KEYPAD, page)) return nullptr;
  fw::Rect r;
  GetWindowRect(&r);
  keypad->MoveWindow(r.right, r.top, r.Width(), r.Height());
  // Shown without activation, so that typing stays in the edit field. While the box is hidden the
  // keypad is created hidden too, and ShowKeypadWindow can reveal it later.
  keypad->ShowWindow(IsWindowVisible() ? fw::SW_SHOWNOACTIVATE : fw::SW_HIDE);
  m_pKeypad = std::move(keypad);
  return m_pKeypad.get();
}

void CCalcBox::ShowKeypadWindow(bool show) {
  if (m_pKeypad && m_pKeypad->IsCreated())
    m_pKeypad->ShowWindow(show ? fw::SW_SHOWNOACTIVATE : fw::SW_HIDE);
}

void CCalcBox::DestroyKeypad() {
  if (!m_pKeypad) return;
  // The window goes while its object is still alive to handle the messages of its destruction.
  if (m_pKeypad->IsCreated()) m_pKeypad->DestroyWindow();
  m_pKeypad.reset();
}

void CCalcBox::OnLButtonDown(unsigned flags, fw::Point pt) {
  if (!m_pKeypad) ShowKeypad();
  fw::Edit::OnLButtonDown(flags, pt);
}

void CCalcBox::OnDestroy() {
  DestroyKeypad();
  m_DropTarget.Revoke();
  m_bRegistered = false;
  fw::Edit::OnDestroy();
}

void DDX_CalcBox(fw::DataExchange* dx, int id, CCalcBox& box) {
  // The control must be attached first, because Exchange returns without doing anything while the
  // box has no window.
  fw::DDX_Control(dx, id, box);
  box.Exchange(dx);
}

// ---------------------------------------------------------------------------------------
// The keypad

CDlgCalcKeypad::CDlgCalcKeypad(CCalcBox* box, fw::Wnd* parent)
    : fw::Dialog(IDD_CALC_KEYPAD, parent), m_pBox(box) {
  MapCommand(IDC_KEY_KANAL, [this] { PressKey(IDC_KEY_KANAL); });
  // An id inside this range without a case in PressKey ends in its default branch and sends
  // nothing.
  MapCommandRange(IDC_KEY_PLUS, IDC_KEY_MEAN, [this](int id) { PressKey(id); });
}

// Closing only hides the window. The box still owns it and can show it again through
// ShowKeypadWindow, or replaces it at the next load in Exchange.
void CDlgCalcKeypad::OnCancel() { ShowWindow(fw::SW_HIDE); }

void CDlgCalcKeypad::Send(int code, long parameter) {
  if (m_pBox && m_pBox->IsCreated())
    m_pBox->SendMessage(CCalcBox::WM_CALC_TOKEN, static_cast<fw::WParam>(code),
                        static_cast<fw::LParam>(parameter));
}

// The numbers passed on must agree with the cases of TokenText and with code 1 in InsertToken.
// Keys with a parameter send only after their dialog ends with OK; cancelling leaves the text
// untouched.
void CDlgCalcKeypad::PressKey(int id) {
  const auto window = [this](int title, int code) {
    CDlgCalcWindow dlg(fw::LoadString(title), this);
    if (dlg.DoModal() == fw::IDOK) Send(code, dlg.GetValue());
  };
  const auto filter = [this](int code) {
    CDlgButterworth dlg(this);
    if (dlg.DoModal() == fw::IDOK) Send(code, dlg.GetParameter());
  };
  switch (id) {
    case IDC_KEY_KANAL: Send(1); break;
    case IDC_KEY_PLUS: Send(2); break;
    case IDC_KEY_MINUS: Send(3); break;
    case IDC_KEY_MUL: Send(4); break;
    case IDC_KEY_DIV: Send(5); break;
    case IDC_KEY_LN: Send(7); break;
    case IDC_KEY_CHS: Send(8); break;
    case IDC_KEY_STD: window(IDS_CALC_STD, 11); break;
    case IDC_KEY_LOG: Send(12); break;
    case IDC_KEY_SPL: {
      CDlgSoundPressure dlg(this);
      if (dlg.DoModal() == fw::IDOK) Send(13, dlg.GetParameter());
      break;
    }
    case IDC_KEY_INT: Send(14); break;
    case IDC_KEY_FRACT: Send(15); break;
    case IDC_KEY_RMS: window(IDS_CALC_RMS, 16); break;
    case IDC_KEY_LP: filter(17); break;
    case IDC_KEY_HP: filter(18); break;
    case IDC_KEY_ABS: Send(19); break;
    case IDC_KEY_MEAN: window(IDS_CALC_MEAN, 20); break;
    default: break;
  }
}

// ---------------------------------------------------------------------------------------
// Parameter dialogs

CDlgCalcWindow::CDlgCalcWindow(const std::string& title, fw::Wnd* parent)
    : fw::Dialog(IDD_CALC_WINDOW, parent), m_strTitle(title) {}

bool CDlgCalcWindow::OnInitDialog() {
  SetWindowText(m_strTitle);
  SetDlgItemText(IDC_PAR_LABEL, fw::LoadString(IDS_CALC_TIME_CONSTANT));
  SetDlgItemText(IDC_PAR_UNIT, "msec");
  return fw::Dialog::OnInitDialog();
}

void CDlgCalcWindow::DoDataExchange(fw::DataExchange* dx) {
  fw::DDX_Text(dx, IDC_PAR_VALUE, m_strValue);
}

long CDlgCalcWindow::GetValue() const {
  const double v = AtofC(m_strValue);
  // Fractions are cut off, so 125.7 gives 125 and 0.5 gives 0. Anything not above 0, or from 2.0e9
  // up, gives 0 as well; the upper bound keeps the cast within a 32-bit long.
  return v > 0 && v < 2.0e9 ? static_cast<long>(v) : 0;
}

CDlgButterworth::CDlgButterworth(fw::Wnd* parent) : fw::Dialog(IDD_BUTTERWORTH, parent) {}

bool CDlgButterworth::OnInitDialog() {
  if (auto* combo = GetDlgItemAs<fw::ComboBox>(IDC_PAR_COMBO))
    for (const char* order : {"1", "2", "4", "6"}) combo->AddString(order);
  return fw::Dialog::OnInitDialog();
}

void CDlgButterworth::DoDataExchange(fw::DataExchange* dx) {
  fw::DDX_Text(dx, IDC_PAR_VALUE, m_nFrequency);
  // The upper limit stays below 2^24 = 16777216, so the frequency cannot spill into the bits that
  // GetParameter uses for the order.
  fw::DDV_MinMaxInt(dx, m_nFrequency, 1, 1000000);
  fw::DDX_CBString(dx, IDC_PAR_COMBO, m_strOrder);
}

long CDlgButterworth::GetParameter() const {
  const long order = std::clamp(AtoiC(m_strOrder), 0, 255);
  // Multiplying by 2^24 moves the order above the frequency: 1000 with order "2" gives 1000 +
  // 33554432 = 33555432, which TokenText turns into "lp(1000,2)" or "hp(1000,2)".
  return m_nFrequency + order * 16777216L;
}

CDlgSoundPressure::CDlgSoundPressure(fw::Wnd* parent) : fw::Dialog(IDD_SOUND_PRESSURE, parent) {}

bool CDlgSoundPressure::OnInitDialog() {
  // Only the index of an entry is kept, so both lists must stay in the order of kLetters and
  // kTimes in TokenText.
  if (auto* f = GetDlgItemAs<fw::ComboBox>(IDC_PAR_COMBO))
    for (const char* w : {"Linear", "A-Filter", "B-Filter", "C-Filter"}) f->AddString(w);
  if (auto* t = GetDlgItemAs<fw::ComboBox>(IDC_PAR_COMBO2))
    for (const char* w : {"Slow (1s)", "Fast (125ms)", "Impulse (35ms)"}) t->AddString(w);
  return fw::Dialog::OnInitDialog();
}

void CDlgSoundPressure::DoDataExchange(fw::DataExchange* dx) {
  fw::DDX_CBIndex(dx, IDC_PAR_COMBO, m_nFrequency);
  fw::DDX_CBIndex(dx, IDC_PAR_COMBO2, m_nTime);
  if (dx->m_bSaveAndValidate) {
    // An index of -1, as for no selection, becomes 0, the first entry.
    m_nFrequency = std::clamp(m_nFrequency, 0, 3);
    m_nTime = std::clamp(m_nTime, 0, 2);
  }
}
