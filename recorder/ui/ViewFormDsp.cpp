/*
 * Runs the form on which a measurement is set up: triggers, clock, duration, file numbering and
 * storage. ReadForm brings the controls into the members, ExchangeWithCard passes the members to
 * the card or fetches them from it, and UpdateControls derives from them what is shown and
 * enabled. m_bFilling marks writing by the program, so that handlers do not take it for user
 * input; m_bQuiet and m_bReading settle how a read treats bad numbers. OnInitialUpdate arranges
 * the controls for the card type, and notices from the acquisition arrive as window messages.
 */
#include "ViewFormDsp.h"

#include <cmath>

#include "Button.h"
#include "CanCardServices.h"
#include "Card.h"
#include "DataExchange.h"
#include "DlgSelectFolder.h"
#include "MainFrame.h"
#include "MgcClockServices.h"
#include "RecorderGlobals.h"
#include "Resources.h"
#include "TextUtil.h"
#include "TolvarApp.h"
#include "TolvarDoc.h"
#include "TolvarFormIds.h"
#include "UiDefs.h"
#include "ZavaVoz4Services.h"

namespace {

// What the user may type, wide enough for every device and far from overflow.
constexpr double kMaxLevel = 1e12;
constexpr double kMaxSeconds = 1e9;
constexpr int kMaxDivider = 1000000;
constexpr int kMaxFileNo = 99999999;

const char* const kUnits[] = {"usec", "msec", "sec", "Hz", "kHz", "MHz"};
const char* const kTbxClocks[] = {"0.001 sec", "0.002 sec", "0.01 sec", "0.02 sec",
                                  "0.1 sec",   "0.2 sec",   "1.0 sec"};
const char* const kMgcClocks[] = {"1 Hz",    "2 Hz",    "5 Hz",    "10 Hz",   "25 Hz",   "50 Hz",
                                  "60 Hz",   "75 Hz",   "100 Hz",  "150 Hz",  "200 Hz",  "300 Hz",
                                  "400 Hz",  "600 Hz",  "800 Hz",  "960 Hz",  "1200 Hz", "1600 Hz",
                                  "2400 Hz", "3200 Hz", "4800 Hz", "9600 Hz", "19200 Hz"};
const char* const kFolderFilter = "Datenfiles (*.kdt)|*.kdt|All Files (*.*)|*.*||";

// Edit fields holding numbers; they are read when left.
const int kNumberFields[] = {IDC_START_LEVEL, IDC_PRE_TRIGGER, IDC_STOP_LEVEL,   IDC_POST_TRIGGER,
                             IDC_DURATION,    IDC_DIVIDER,     IDC_LAST_FILE_NO, IDC_CURRENT_NO};

// Recognizes the list entries that stand for no channel, such as "-NONE-". An empty text counts as
// one of them; the substitute also gives the index 0 a character to read.
bool StartsWithDash(const std::string& text) {
  return (text.empty() ? std::string("-") : text)[0] == '-';
}

}  // namespace

// The change handlers return early or skip the modified mark while m_bFilling is set, because text
// put into a control by the program sends the same notices as typing. New handlers on fields that
// are filled here need the same test.
CViewFormDsp::CViewFormDsp() : fw::FormView(IDD_FORM_DSP) {
  // ---- the acquisition thread's notices
  MapMessage(WM_ACQ_END, [this](fw::WParam, fw::LParam lParam) -> fw::LResult {
    OnAcqEnd(lParam);
    return 0;
  });
  MapMessage(WM_ACQ_FILENO, [this](fw::WParam fileNo, fw::LParam) -> fw::LResult {
    m_nCurrentNo = static_cast<int>(fileNo);
    // The number comes from the running measurement and not from the user, so showing it must not
    // mark the configuration as modified through the field's change handler.
    m_bFilling = true;
    SetDlgItemText(IDC_CURRENT_NO, FormatC("%d", m_nCurrentNo));
    m_bFilling = false;
    if (CTolvarDoc* doc = GetDoc()) doc->m_bSaveAfterRingFile = true;
    return 0;
  });
  MapMessage(WM_ACQ_FILE_DONE, [this](fw::WParam, fw::LParam lParam) -> fw::LResult {
    // The finished file's name travels with the notice (the next ring file has its own
    // name by the time it arrives) and is taken once.
    CCard* card = GetCard();
    // Without a card there is nobody to take the text from, and a zero parameter means that the
    // notice brought none.
    if (!card || lParam == 0) return 0;
    const std::string finished = card->TakeAcqText(lParam);
    if (CTolvarDoc* doc = GetDoc(); doc && !finished.empty()) doc->HandOverToAnalysis(finished);
    return 0;
  });
  MapMessage(WM_FORM_TAKE_VALUES, [this](fw::WParam, fw::LParam) -> fw::LResult {
    // A checked read: the user is told of a bad number here, unlike in the change handlers.
    ReadForm(true);
    ShowMaxTime();
    return 0;
  });
  MapMessage(WM_FORM_SHOW_CLOCK, [this](fw::WParam, fw::LParam) -> fw::LResult {
    ShowClockRate();
    UpdateControls();
    return 0;
  });
  MapMessage(WM_FORM_FILL_TRIGGERS, [this](fw::WParam, fw::LParam) -> fw::LResult {
    FillTriggerLists();
    return 0;
  });

  // ---- the controls
  MapControl(IDC_START_SLOPE, fw::BN_CLICKED, [this] {
    // The slope lives only in this member, outside DoDataExchange; UpdateControls turns it into
    // the "+" or "-" on the button.
    m_bFlankStart = !m_bFlankStart;
    MarkModified();
    UpdateControls();
  });
  MapControl(IDC_STOP_SLOPE, fw::BN_CLICKED, [this] {
    m_bFlankStop = !m_bFlankStop;
    MarkModified();
    UpdateControls();
  });
  MapControl(IDC_DATA_FOLDER, fw::BN_CLICKED, [this] { OnFolderButton(); });
  MapControl(IDC_START_TRIGGER, fw::CBN_DROPDOWN, [this] {
    RefillList(m_StartList, "-NONE-");
    MarkModified();
  });
  MapControl(IDC_STOP_TRIGGER, fw::CBN_DROPDOWN, [this] {
    RefillList(m_StopList, fw::LoadString(IDS_MEASURING_TIME));
    MarkModified();
  });
  for (int id : {IDC_START_TRIGGER, IDC_STOP_TRIGGER}) {
    MapControl(id, fw::CBN_SELCHANGE, [this] {
      if (m_bFilling) return;
      // An unchecked read, so that an unfinished number in another field does not bring up a
      // message while the user picks a trigger.
      ReadForm(false);
      UpdateControls();
      MarkModified();
    });
  }
  MapControl(IDC_EXTERN_CLOCK, fw::BN_CLICKED, [this] {
    ReadForm(false);
    UpdateControls();
    MarkModified();
  });
  MapControl(IDC_CLOCK, fw::EN_CHANGE, [this] {
    if (m_bFilling) return;
    if (AppCardType() == CardType::ZavaVoz4) Reprogram();
    // Until FillTriggerLists has run once, the trigger boxes do not show the card's channels, and
    // passing the form on would overwrite the card's triggers with what they happen to hold.
    if (!m_bListsMade) return;
    ReadForm(false);
    ExchangeWithCard(true);
    ShowMaxTime();
    // A changed clock is a changed configuration: without the mark, closing would not
    // ask and the change would be lost.
    MarkModified();
  });
  // Serves both ways of changing the clock list, by selection and by typing, which differ only in
  // where the current text is found.
  auto clockListChanged = [this](bool fromSelection) {
    if (m_bFilling) return;
    if (AppCardType() == CardType::ZavaVoz4) Reprogram();
    if (!m_bListsMade) return;
    ReadForm(false);
    // The selection's text, also while the edit part still shows the old one.
    if (fromSelection)
      if (auto* list = GetDlgItemAs<fw::ComboBox>(IDC_CLOCK_LIST); list && list->GetCurSel() >= 0)
        m_strClockUnit = list->GetLBText(list->GetCurSel());
    ExchangeWithCard(true);
    ShowMaxTime();
    MarkModified();
  };
  MapControl(IDC_CLOCK_LIST, fw::CBN_SELCHANGE, [clockListChanged] { clockListChanged(true); });
  MapControl(IDC_CLOCK_LIST, fw::CBN_EDITCHANGE, [clockListChanged] { clockListChanged(false); });
  MapControl(IDC_FILE_NAME, fw::EN_CHANGE, [this] {
    if (m_bFilling) return;
    ReadForm(false);
    UpdateControls();
    MarkModified();
  });
  MapControl(IDC_CLOCK_UNIT, fw::EN_CHANGE, [this] {
    if (!m_bFilling) MarkModified();
  });
  MapControl(IDC_CLOCK_UNIT, fw::EN_KILLFOCUS, [this] {
    ReadForm(false);
    UpdateControls();
  });
  for (int id : kNumberFields) {
    MapControl(id, fw::EN_CHANGE, [this] {
      if (!m_bFilling) MarkModified();
    });
    // Read only on leaving the field: a checked read while typing would complain about a
    // half-entered number such as a lone minus sign.
    MapControl(id, fw::EN_KILLFOCUS, [this, id] { OnNumberLeft(id); });
  }
  // The possible second clocks depend on the main clock, so they are worked out anew whenever the
  // user enters the box.
  MapControl(IDC_CLOCK2, fw::CBN_SETFOCUS, [this] { FillSecondClocks(); });
  MapControl(IDC_CLOCK2, fw::CBN_SELCHANGE, [this] {
    if (m_bFilling) return;
    ReadForm(false);
    if (auto* list = GetDlgItemAs<fw::ComboBox>(IDC_CLOCK2); list && list->GetCurSel() >= 0)
      m_strClock2 = list->GetLBText(list->GetCurSel());
    UpdateControls();
    MarkModified();
    // The other views are told after the members hold the new clock and UpdateControls has passed
    // it to the card.
    if (CTolvarDoc* doc = GetDoc()) doc->UpdateAllViews(nullptr, HINT_REFRESH);
  });
  for (int id : {IDC_AUTO_RESTART, IDC_FILE_RING, IDC_START_WITH_MEDIUM}) {
    MapControl(id, fw::BN_CLICKED, [this] {
      ReadForm(false);
      UpdateControls();
      MarkModified();
    });
  }
  MapControl(IDC_STORE_NONE, fw::BN_CLICKED, [this] {
    ReadForm(false);
    UpdateControls();
    MarkModified();
    Reprogram(0);
  });
  MapControl(IDC_STORE_PC, fw::BN_CLICKED, [this] {
    ReadForm(false);
    UpdateControls();
    MarkModified();
  });
  for (int id : {IDC_STORE_SMM, IDC_STORE_PC_SMM, IDC_16BIT, IDC_32BIT}) {
    MapControl(id, fw::BN_CLICKED, [this] {
      ReadForm(false);
      UpdateControls();
      MarkModified();
      Reprogram();
    });
  }
  // The ZAVaVoz 4 medium's trigger.
  MapControl(IDC_SMM_TRIGGER, fw::BN_CLICKED, [this] {
    CCard* card = GetCard();
    CZavaVoz4Services* voza = ZavaVoz4ServicesOf(card);
    // A card without these services, a running measurement or an edit that returns false ends
    // here, before anything is marked or reprogrammed.
    if (!voza || card->IsRunning() || !voza->EditSMMTrigger()) return;
    UpdateControls();
    MarkModified();
    Reprogram();
  });
}

CViewFormDsp::~CViewFormDsp() = default;

// Null when there is no document or it is of another class, so callers test the result.
CTolvarDoc* CViewFormDsp::GetDoc() const { return dynamic_cast<CTolvarDoc*>(GetDocument()); }

CCard* CViewFormDsp::GetCard() const {
  CTolvarDoc* doc = GetDoc();
  return doc ? doc->GetCard() : nullptr;
}

int CViewFormDsp::AppCardType() const {
  CTolvarApp* app = CTolvarApp::Get();
  return app ? app->m_nCardType : CardType::None;
}

void CViewFormDsp::MarkModified() {
  // Keeps a fill by the program from turning an untouched configuration into a changed one.
  if (m_bFilling) return;
  if (CTolvarDoc* doc = GetDoc()) doc->SetModifiedFlag(true);
}

void CViewFormDsp::Reprogram(int value) {
  if (m_bFilling) return;
  // Sent and not posted, so the main window has handled the request when this returns. The value
  // travels as the first message parameter.
  if (CTolvarApp* app = CTolvarApp::Get(); app && app->GetMainFrame())
    app->GetMainFrame()->SendMessage(WM_FORM_REPROGRAM, static_cast<fw::WParam>(value));
}

// A control that the form does not have is passed over, here and in Enable, so the layout code can
// name controls without testing for them.
void CViewFormDsp::Show(int id, bool show) {
  if (fw::Wnd* w = GetDlgItem(id)) w->ShowWindow(show ? fw::SW_SHOW : fw::SW_HIDE);
}

void CViewFormDsp::Enable(int id, bool enable) {
  if (fw::Wnd* w = GetDlgItem(id)) w->EnableWindow(enable);
}

// ---------------------------------------------------------------------------------------
// Data exchange

void CViewFormDsp::ExchangeNumber(fw::DataExchange* dx, int id, double& value, double low,
                                  double high) {
  if (dx->Failed()) return;
  // A quiet read takes a number only when it parses and lies within the limits; otherwise the
  // member keeps its last value and no message appears. With limits from 0, a typed "-5" leaves an
  // earlier duration of 10 at 10.
  if (dx->m_bSaveAndValidate && m_bQuiet) {
    double v = 0.0;
    if (fw::ParseDouble(GetDlgItemText(id), v) && v >= low && v <= high) value = v;
    return;
  }
  fw::DDX_Text(dx, id, value);
  // The value is already in the member when its range is checked, so after a failed checked read
  // the members must not be passed on to the card.
  if (!dx->Failed()) fw::DDV_MinMaxDouble(dx, value, low, high);
}

void CViewFormDsp::ExchangeNumber(fw::DataExchange* dx, int id, int& value, int low, int high) {
  if (dx->Failed()) return;
  if (dx->m_bSaveAndValidate && m_bQuiet) {
    long long v = 0;
    // Compared as long long before narrowing: 5000000000 is refused here instead of turning into
    // some other int.
    if (fw::ParseInt(GetDlgItemText(id), v) && v >= low && v <= high) value = static_cast<int>(v);
    return;
  }
  fw::DDX_Text(dx, id, value);
  if (!dx->Failed()) fw::DDV_MinMaxInt(dx, value, low, high);
}

// A failed field does not leave this function by itself, so Failed() is asked after each group of
// numbers and the rest is skipped. Members exchanged before the failure have taken their new
// values by then. A field added here should stand behind such a test.
void CViewFormDsp::DoDataExchange(fw::DataExchange* dx) {
  fw::DDX_Control(dx, IDC_START_TRIGGER, m_StartList);
  fw::DDX_Control(dx, IDC_STOP_TRIGGER, m_StopList);
  ExchangeNumber(dx, IDC_START_LEVEL, m_dLevelStart, -kMaxLevel, kMaxLevel);
  ExchangeNumber(dx, IDC_PRE_TRIGGER, m_dSecBefore, 0.0, kMaxSeconds);
  ExchangeNumber(dx, IDC_STOP_LEVEL, m_dLevelStop, -kMaxLevel, kMaxLevel);
  ExchangeNumber(dx, IDC_POST_TRIGGER, m_dSecAfter, 0.0, kMaxSeconds);
  ExchangeNumber(dx, IDC_DURATION, m_dDuration, 0.0, kMaxSeconds);
  if (dx->Failed()) return;
  fw::DDX_Text(dx, IDC_CLOCK, m_strClock);
  fw::DDX_CBString(dx, IDC_CLOCK_LIST, m_strClockUnit);
  ExchangeNumber(dx, IDC_DIVIDER, m_nDivider, 1, kMaxDivider);
  if (dx->Failed()) return;
  fw::DDX_Text(dx, IDC_CLOCK_UNIT, m_strUnitText);
  fw::DDX_CBString(dx, IDC_CLOCK2, m_strClock2);
  fw::DDX_Check(dx, IDC_EXTERN_CLOCK, m_bExternClock);
  fw::DDX_Radio(dx, IDC_16BIT, m_n32Bit);
  fw::DDX_Text(dx, IDC_FILE_NAME, m_strFileName);
  ExchangeNumber(dx, IDC_LAST_FILE_NO, m_nLastFileNo, 0, kMaxFileNo);
  ExchangeNumber(dx, IDC_CURRENT_NO, m_nCurrentNo, 0, kMaxFileNo);
  if (dx->Failed()) return;
  fw::DDX_Check(dx, IDC_AUTO_RESTART, m_bAutoRestart);
  fw::DDX_Check(dx, IDC_FILE_RING, m_bFileRing);
  fw::DDX_Radio(dx, IDC_STORE_NONE, m_nStorageMode);
  fw::DDX_Check(dx, IDC_START_WITH_MEDIUM, m_bStartWithMedium);
}

// With checked set, a bad number is reported to the user and the result is false; without it, bad
// numbers are ignored by ExchangeNumber. Both flags are cleared afterwards, so other calls of
// UpdateData get the checked behavior.
bool CViewFormDsp::ReadForm(bool checked) {
  if (!IsCreated()) return false;
  // A checked read's message takes the focus, and a field losing it would read again.
  if (m_bReading) return false;
  m_bReading = checked;
  m_bQuiet = !checked;
  const bool ok = UpdateData(true);
  m_bQuiet = false;
  m_bReading = false;
  return ok;
}

void CViewFormDsp::OnNumberLeft(int id) {
  if (m_bFilling || m_bReading) return;
  // After a refused number nothing is derived from the members. The divider is the one number here
  // whose change also refreshes the other views.
  if (!ReadForm(true)) return;
  UpdateControls();
  if (id == IDC_DIVIDER)
    if (CTolvarDoc* doc = GetDoc()) doc->UpdateAllViews(nullptr, HINT_REFRESH);
}

bool CViewFormDsp::PreTranslateMessage(fw::Msg& msg) {
  // The tooltip control sees mouse messages only if they are relayed before their normal handling.
  if (msg.message >= fw::WM_MOUSEMOVE && msg.message <= fw::WM_MBUTTONDBLCLK)
    m_ToolTip.RelayEvent(&msg);
  return fw::FormView::PreTranslateMessage(msg);
}

// ---------------------------------------------------------------------------------------
// The card

void CViewFormDsp::ExchangeWithCard(bool toCard) {
  // Copies between members and card in the given direction and never reads the controls, so a
  // caller that wants typed values in the card calls ReadForm first. The other direction also
  // fills the controls, provided the window exists.
  CCard* card = GetCard();
  if (!card) return;
  card->SetFormView(this);
  if (toCard) {
    // The acquisition thread reads the settings and advances the file number while a
    // measurement runs: a value written back now would undo its numbering.
    if (card->IsRunning()) return;
    card->LevelStartTrigger = m_dLevelStart;
    card->FlankStartTrigger = m_bFlankStart;
    card->SecVorTrigger = m_dSecBefore;
    card->LevelStopTrigger = m_dLevelStop;
    card->FlankStopTrigger = m_bFlankStop;
    card->SecNachTrigger = m_dSecAfter;
    card->Messdauer = m_dDuration;
    card->Teiler = m_nDivider;
    card->ClkEinheit = m_strUnitText;
    card->ExternTakt = m_bExternClock ? 1 : 0;
    // A negative value means that no button of the pair is checked; the card then keeps its
    // setting. The storage mode below is treated the same way.
    if (m_n32Bit >= 0) card->b32Bit = m_n32Bit == 1;
    card->MessPath = m_strFolder;
    card->MessDatei = m_strFileName;
    card->AnzahlDateien = m_nLastFileNo;
    card->CurrentNo = m_nCurrentNo;
    card->AutoRestart = m_bAutoRestart ? 1 : 0;
    card->OverwriteRing = m_bFileRing ? 1 : 0;
    if (m_nStorageMode >= 0) card->StorageMode = m_nStorageMode;
    card->SetClock(m_strClock, m_strClockUnit, m_strClock2, m_bClockFromList, m_bExternClock);
    // The triggers go to the card as text. It turns them into channel numbers, which are fetched
    // back into the row members right after.
    if (m_StartList.IsCreated()) card->SetStartTriggerChannel(m_StartList.GetWindowText());
    if (m_StopList.IsCreated()) card->SetStopTriggerChannel(m_StopList.GetWindowText());
    m_nStartTriggerRow = card->TriggerKanalStart;
    m_nStopTriggerRow = card->TriggerKanalStop;
    return;
  }
  m_dLevelStart = card->LevelStartTrigger;
  m_bFlankStart = card->FlankStartTrigger;
  m_dSecBefore = card->SecVorTrigger;
  m_dLevelStop = card->LevelStopTrigger;
  m_bFlankStop = card->FlankStopTrigger;
  m_dSecAfter = card->SecNachTrigger;
  m_dDuration = card->Messdauer;
  m_nDivider = card->Teiler;
  m_strUnitText = card->ClkEinheit;
  m_bExternClock = card->ExternTakt != 0;
  m_n32Bit = card->b32Bit ? 1 : 0;
  m_strFolder = card->MessPath;
  m_strFileName = card->MessDatei;
  m_nLastFileNo = card->AnzahlDateien;
  m_nCurrentNo = card->CurrentNo;
  m_bAutoRestart = card->AutoRestart != 0;
  m_bFileRing = card->OverwriteRing != 0;
  m_nStorageMode = card->StorageMode;
  m_strClock = card->Clkrate;
  m_strClockUnit = card->ClkUnitScale;
  m_strClock2 = card->Clk2;
  m_nStartTriggerRow = card->TriggerKanalStart;
  m_nStopTriggerRow = card->TriggerKanalStop;
  // Before the window exists only the members are filled; OnInitialUpdate repeats the exchange
  // once there are controls.
  if (!IsCreated()) return;
  // Without the flag, filling the fields would run the change handlers, which would read the
  // half-filled form and pass it back to the card.
  m_bFilling = true;
  UpdateData(false);
  m_bFilling = false;
  // Sent, so the trigger lists have their selection before UpdateControls looks at it.
  SendMessage(WM_FORM_FILL_TRIGGERS);
  UpdateControls();
}

// Renews the channel names when a trigger box is opened, while the text in the box stays. It
// differs from FillTriggerLists in that it restores what the box showed, not what the card has.
void CViewFormDsp::RefillList(fw::ComboBox& list, const std::string& first) {
  CCard* card = GetCard();
  if (!list.IsCreated()) return;
  // Must be read before ResetContent, which clears the text along with the entries.
  const std::string typed = list.GetWindowText();
  m_bFilling = true;
  list.ResetContent();
  list.AddString(first);
  std::vector<std::string> names;
  if (card) card->GetChannelNameList(names);
  for (const std::string& n : names) list.AddString(n);
  // An exact search, because a search by prefix could take "Kanal 10" for "Kanal 1". A text
  // without an entry is put back as it was, so a channel missing from the list is not silently
  // replaced by another.
  const int exact = list.FindStringExact(-1, typed);
  if (exact >= 0)
    list.SetCurSel(exact);
  else
    list.SetWindowText(typed);
  m_bFilling = false;
}

void CViewFormDsp::FillTriggerLists() {
  CCard* card = GetCard();
  // Returns without setting m_bListsMade, so the clock handlers stay held back until a card and
  // both boxes exist.
  if (!card || !m_StartList.IsCreated() || !m_StopList.IsCreated()) return;
  std::vector<std::string> names;
  card->GetChannelNameList(names);
  m_bFilling = true;
  m_StartList.ResetContent();
  m_StartList.AddString("-NONE-");
  m_StopList.ResetContent();
  m_StopList.AddString(fw::LoadString(IDS_MEASURING_TIME));
  for (const std::string& n : names) {
    m_StartList.AddString(n);
    m_StopList.AddString(n);
  }
  const std::string start = card->GetStartTriggerText();
  // The exact name goes first, since SelectString accepts the first entry that merely begins with
  // the text; it is the fallback for a text that has no exact entry.
  const int exact = m_StartList.FindStringExact(-1, start);
  if (exact >= 0)
    m_StartList.SetCurSel(exact);
  else
    m_StartList.SelectString(-1, start);
  m_StopList.SelectString(-1, card->GetStopTriggerText());
  m_bFilling = false;
  // From here on the clock handlers may pass the form to the card.
  m_bListsMade = true;
}

// Offers the main clock divided by 1 to 29 where the division leaves no remainder, the result is
// at least 2 and rateCode knows it. A clock of 10 gives the candidates 10, 5 and 2 and stops at 10
// / 10 = 1. A value of 0 stops at once with an empty list, and so does a clock without an accepted
// rate end up empty.
std::vector<std::string> CViewFormDsp::SecondClocks(const std::string& clockText,
                                                    const std::function<int(int)>& rateCode) {
  std::vector<std::string> out;
  const int value = AtoiC(clockText);
  for (int i = 1; i <= 29; ++i) {
    if (value % i != 0) continue;
    const int q = value / i;
    // The quotients fall as i grows, so no later one can be large enough again.
    if (q < 2) break;
    if (rateCode && rateCode(q) >= 0) out.push_back(FormatC("%d Hz", q));
  }
  return out;
}

void CViewFormDsp::FillSecondClocks() {
  auto* list = GetDlgItemAs<fw::ComboBox>(IDC_CLOCK2);
  if (!list) return;
  // The main clock may have been changed a moment ago, so the members are brought up to date
  // before it is used.
  ReadForm(false);
  const CMgcClockServices* mgc = MgcClockServicesOf(GetCard());
  // With the clock chosen from the list, the main clock is the list's text.
  const std::string main = m_bClockFromList ? m_strClockUnit : m_strClock;
  std::vector<std::string> clocks;
  // A card without these services leaves the list empty.
  if (mgc) clocks = SecondClocks(main, [mgc](int hz) { return mgc->GetRateCode(hz); });
  m_bFilling = true;
  list->ResetContent();
  for (const std::string& c : clocks) list->AddString(c);
  // The last match wins: the second clock chosen earlier goes before the main clock, and that
  // before 200 Hz. A text that is not among the entries changes nothing.
  for (const std::string& wanted : {std::string("200 Hz"), main, m_strClock2}) {
    const int i = list->FindStringExact(-1, wanted);
    if (i >= 0) list->SetCurSel(i);
  }
  m_bFilling = false;
}

// ---------------------------------------------------------------------------------------
// Initial layout

void CViewFormDsp::PlaceListOverClock() {
  fw::Wnd* list = GetDlgItem(IDC_CLOCK_LIST);
  if (!list) return;
  // The extra width is given in dialog units and converted to pixels for the form's font. If 30
  // units are 45 pixels, a clock field starting at 50 and a list ending at 200 give a width of 200
  // - 50 + 45 = 195.
  fw::Rect widen(0, 0, 30, 0);
  MapDialogRect(&widen);
  list->MoveWindow(m_rcClock.left, m_rcClockList.top,
                   m_rcClockList.right - m_rcClock.left + widen.right, m_rcClockList.Height());
}

// Runs again when the card type changes, so it has to undo the layout of the former type: template
// places first, then the common state, then the differences of the type. What is prepared once,
// the kept places and the tooltips, is guarded against the second run.
void CViewFormDsp::OnInitialUpdate() {
  m_bClockFromList = false;
  m_bFilling = true;
  fw::FormView::OnInitialUpdate();
  m_bFilling = false;
  ScrollToPosition(fw::Point(0, 0));
  m_rcClient = GetClientRect();
  // Posted, so the trigger lists are filled after this function has finished.
  PostMessage(WM_FORM_FILL_TRIGGERS);

  // The places of the controls some card types move, from the template (kept once, so
  // that a change of the card type starts from them again).
  auto placeOf = [this](int id) {
    fw::Rect r;
    if (fw::Wnd* w = GetDlgItem(id)) {
      w->GetWindowRect(&r);
      ScreenToClient(&r);
    }
    return r;
  };
  if (!m_bPlacesKept) {
    m_rcClockList = placeOf(IDC_CLOCK_LIST);
    m_rcClock2 = placeOf(IDC_CLOCK2);
    m_rcClock = placeOf(IDC_CLOCK);
    m_rcDivider = placeOf(IDC_DIVIDER);
    m_strDividerLabel = GetDlgItemText(IDC_DIVIDER_LABEL);
    m_strUnitLabel = GetDlgItemText(IDC_UNIT_LABEL);
    m_bPlacesKept = true;
  }
  if (fw::Wnd* w = GetDlgItem(IDC_CLOCK_LIST)) w->MoveWindow(m_rcClockList);
  if (fw::Wnd* w = GetDlgItem(IDC_CLOCK2)) w->MoveWindow(m_rcClock2);

  // Common layout.
  m_bFilling = true;
  // The common state from which the cases below deviate. A control that a case hides or disables
  // must be restored here or in UpdateControls, or it would stay that way after a change to
  // another type.
  for (int id : {IDC_CLOCK, IDC_CLOCK_UNIT, IDC_EXTERN_CLOCK, IDC_DIVIDER, IDC_DIVIDER_LABEL}) {
    Enable(id, true);
    Show(id, true);
  }
  SetDlgItemText(IDC_CLOCK_UNIT, "Hz");
  SetDlgItemText(IDC_DIVIDER_LABEL, m_strDividerLabel);
  SetDlgItemText(IDC_UNIT_LABEL, m_strUnitLabel);
  Show(IDC_UNIT_LABEL, true);
  for (int id : {IDC_CLOCK2, IDC_16BIT}) {
    Enable(id, false);
    Show(id, false);
  }
  for (int id :
       {IDC_32BIT, IDC_STORE_SMM, IDC_STORE_PC_SMM, IDC_SMM_TRIGGER, IDC_START_WITH_MEDIUM})
    Show(id, false);

  auto* list = GetDlgItemAs<fw::ComboBox>(IDC_CLOCK_LIST);
  const int type = AppCardType();
  // The three types named here fill the list themselves further down; the others get units that go
  // with the number in the clock field.
  if (list && type != CardType::Tbx27 && type != CardType::Mgc && type != CardType::ZavaVoz4) {
    list->ResetContent();
    for (const char* u : kUnits) list->AddString(u);
  }
  switch (type) {
    case CardType::Tbx27:  // TBX27: the clock from the list
      m_bClockFromList = true;
      PlaceListOverClock();
      Enable(IDC_CLOCK, false);
      if (list) {
        list->ResetContent();
        for (const char* c : kTbxClocks) list->AddString(c);
        // The first entry is only the fallback: SelectString leaves the selection alone when it
        // does not find the stored clock.
        list->SetCurSel(0);
        list->SelectString(-1, m_strClockUnit);
      }
      for (int id : {IDC_CLOCK_UNIT, IDC_EXTERN_CLOCK}) {
        Enable(id, false);
        Show(id, false);
      }
      Show(IDC_UNIT_LABEL, false);
      break;
    case CardType::Mgc: {  // MGC: the clock from the list, a second clock in place of the divider
      m_bClockFromList = true;
      PlaceListOverClock();
      Enable(IDC_CLOCK, false);
      Show(IDC_CLOCK, false);
      if (list) {
        list->ResetContent();
        for (const char* c : kMgcClocks) list->AddString(c);
        // Selected first as the default; the next call replaces it when the stored clock is in the
        // list.
        list->SelectString(-1, "200 Hz");
        list->SelectString(-1, m_strClockUnit);
      }
      Enable(IDC_CLOCK_UNIT, false);
      SetDlgItemText(IDC_CLOCK_UNIT, "Hz");
      Show(IDC_CLOCK_UNIT, false);
      Show(IDC_EXTERN_CLOCK, false);
      Show(IDC_UNIT_LABEL, false);
      Enable(IDC_CLOCK2, true);
      Show(IDC_CLOCK2, true);
      if (fw::Wnd* clock2 = GetDlgItem(IDC_CLOCK2)) {
        fw::Rect placed;
        // Measured after PlaceListOverClock has moved the list, so the second clock gets the same
        // width as the first.
        if (fw::Wnd* l = GetDlgItem(IDC_CLOCK_LIST)) {
          l->GetWindowRect(&placed);
          ScreenToClient(&placed);
        }
        clock2->MoveWindow(m_rcDivider.left, m_rcDivider.top, placed.Width(), m_rcClock2.Height());
      }
      // Needs the clock list filled and selected, because it reads the form and divides the main
      // clock found there.
      FillSecondClocks();
      Enable(IDC_DIVIDER, false);
      Show(IDC_DIVIDER, false);
      SetDlgItemText(IDC_DIVIDER_LABEL, "Takt2");
      for (int id : {IDC_16BIT, IDC_32BIT}) {
        Enable(id, true);
        Show(id, true);
      }
      break;
    }
    case CardType::CanVector:
    case CardType::CanKvaser:  // CAN
      Enable(IDC_CLOCK, false);
      Enable(IDC_CLOCK_LIST, false);
      Show(IDC_DIVIDER, false);
      SetDlgItemText(IDC_UNIT_LABEL, "TrigId:");
      Enable(IDC_CLOCK_UNIT, false);
      // Stands until UpdateControls replaces it with the identifier the card reports.
      SetDlgItemText(IDC_CLOCK_UNIT, "-1");
      Show(IDC_DIVIDER_LABEL, false);
      Show(IDC_EXTERN_CLOCK, false);
      break;
    case CardType::ZavaVoz4: {  // ZAVaVoz 4
      for (int id : {IDC_EXTERN_CLOCK, IDC_CLOCK_UNIT, IDC_UNIT_LABEL}) Show(id, false);
      if (list) {
        list->ResetContent();
        for (const char* u : {"Hz", "kHz", "MHz"}) list->AddString(u);
        // A unit from another card type, such as "msec", is not in this short list. It becomes kHz
        // before the selection, so the search in the next line finds an entry.
        if (list->FindStringExact(-1, m_strClockUnit) < 0) m_strClockUnit = "kHz";
        list->SetCurSel(list->FindStringExact(-1, m_strClockUnit));
      }
      for (int id : {IDC_STORE_SMM, IDC_STORE_PC_SMM, IDC_SMM_TRIGGER, IDC_START_WITH_MEDIUM})
        Show(id, true);
      CCard* card = GetCard();
      // The two modes that use the device's own storage can be chosen only if the card has it.
      const bool medium = card && card->HasDeviceStorage();
      Enable(IDC_STORE_SMM, medium);
      Enable(IDC_STORE_PC_SMM, medium);
      if (!medium && m_nStorageMode > 1) {
        // A stored mode of 2 or 3 falls back to 1 when the device has no storage. The radio range
        // covers only the first two buttons, so the other two are cleared one by one, and the
        // member and an idle card are set to match.
        CheckRadioButton(IDC_STORE_NONE, IDC_STORE_PC, IDC_STORE_PC);
        CheckDlgButton(IDC_STORE_SMM, 0);
        CheckDlgButton(IDC_STORE_PC_SMM, 0);
        m_nStorageMode = 1;
        if (card && !card->IsRunning()) card->StorageMode = 1;
      }
      for (int id : {IDC_16BIT, IDC_32BIT}) {
        Enable(id, true);
        Show(id, true);
      }
      Enable(IDC_DIVIDER_LABEL, false);
      Enable(IDC_DIVIDER, false);
      break;
    }
    default: break;
  }
  m_bFilling = false;

  // Tooltips in the running language.
  if (m_ToolTip.GetToolCount() == 0 && m_ToolTip.Create(this)) {
    m_ToolTip.SetMaxTipWidth(512);
    const std::pair<int, int> tips[] = {
        {IDC_DATA_FOLDER, IDS_TIP_DATA_FOLDER},   {IDC_FILE_NAME, IDS_TIP_FILE_NAME},
        {IDC_LAST_FILE_NO, IDS_TIP_LAST_FILE_NO}, {IDC_CURRENT_NO, IDS_TIP_CURRENT_NO},
        {IDC_AUTO_RESTART, IDS_TIP_AUTO_RESTART}, {IDC_FILE_RING, IDS_TIP_FILE_RING}};
    for (const auto& [control, text] : tips)
      if (fw::Wnd* w = GetDlgItem(control)) m_ToolTip.AddTool(w, text);
  }
  m_ToolTip.Activate(true);
  // The card's values (the document's hint 2 may have come before the form existed).
  if (GetCard()) ExchangeWithCard(false);
  // Called here as well, for the derived texts and states; it returns at once when there is no
  // card.
  UpdateControls();
  ModifyStyleEx(fw::WS_EX_CLIENTEDGE, 0);
}

void CViewFormDsp::OnUpdate(fw::ViewBase*, fw::LParam hint, void*) {
  CCard* card = GetCard();
  // A new card (a type change, an emptied configuration) reports to this form too.
  if (card) card->SetFormView(this);
  switch (hint) {
    case HINT_FORM_TO_CARD:
      if (!IsCreated()) break;
      // A refused field keeps the card's value and stops what asked (a start, a save).
      if (!ReadForm(true)) {
        if (CTolvarDoc* doc = GetDoc()) doc->RejectFormValues();
        break;
      }
      // Reached only after a read without errors, so the card gets no value that was refused.
      ExchangeWithCard(true);
      break;
    case HINT_NEW_CARD: ExchangeWithCard(false); break;
    case HINT_MODULES:
      // A new set of modules gets the form's clock before the record time is asked for; a running
      // measurement keeps the clock it started with.
      if (card && !card->IsRunning())
        card->SetClock(m_strClock, m_strClockUnit, m_strClock2, m_bClockFromList, m_bExternClock);
      ShowMaxTime();
      break;
    // Another card type needs another layout, so the whole setup runs again.
    case HINT_CARD_TYPE: OnInitialUpdate(); break;
    case 5: ShowClockRate(); break;
    default: break;
  }
}

void CViewFormDsp::OnDestroy() {
  // Clears the link only if it still points to this form, because another form may have registered
  // with the card since.
  if (CCard* card = GetCard(); card && card->GetFormView() == this) card->SetFormView(nullptr);
  fw::FormView::OnDestroy();
}

// ---------------------------------------------------------------------------------------
// Controls

void CViewFormDsp::UpdateControls() {
  // Brings texts and states in line with the members and may be called after any change. The
  // numbered steps depend on their order: step 7 replaces what step 4 wrote for a CAN card.
  // Without a card or the two trigger boxes nothing is touched.
  CCard* card = GetCard();
  if (!card || !m_StartList.IsCreated() || !m_StopList.IsCreated()) return;
  m_bFilling = true;
  const int type = AppCardType();
  const bool can = type == CardType::CanVector || type == CardType::CanKvaser;
  // 1.-2. Triggers.
  std::string startText = "-";
  if (const int sel = m_StartList.GetCurSel(); sel >= 0) {
    startText = m_StartList.GetLBText(sel);
    const bool none = StartsWithDash(startText);
    for (int id : {IDC_START_LEVEL, IDC_PRE_TRIGGER}) Enable(id, !none);
    if (none)
      for (int id : {IDC_STOP_TRIGGER, IDC_STOP_LEVEL, IDC_POST_TRIGGER}) Enable(id, false);
    else
      Enable(IDC_STOP_TRIGGER, true);
  }
  if (const int sel = m_StopList.GetCurSel(); sel >= 0) {
    const bool none = StartsWithDash(m_StopList.GetLBText(sel)) || StartsWithDash(startText);
    for (int id : {IDC_STOP_LEVEL, IDC_POST_TRIGGER}) Enable(id, !none);
  }
  // 3. Slopes and folder.
  SetDlgItemText(IDC_START_SLOPE, m_bFlankStart ? "+" : "-");
  SetDlgItemText(IDC_STOP_SLOPE, m_bFlankStop ? "+" : "-");
  SetDlgItemText(IDC_DATA_FOLDER, m_strFolder);
  // 4. External clock.
  if (m_bExternClock) {
    Enable(IDC_CLOCK_UNIT, true);
    SetDlgItemText(IDC_CLOCK_UNIT, m_strUnitText);
    Enable(IDC_CLOCK_LIST, false);
    // With an external clock the duration is counted in the user's own unit, so the label beside
    // it shows that text instead of seconds.
    SetDlgItemText(IDC_DURATION_UNIT, m_strUnitText);
  } else {
    SetDlgItemText(IDC_CLOCK_UNIT, "Sec");
    Enable(IDC_CLOCK_UNIT, false);
    // For CAN cards the list stays as the layout left it; step 7 enables it in the one case where
    // the form sets their clock.
    if (!can) Enable(IDC_CLOCK_LIST, true);
    SetDlgItemText(IDC_DURATION_UNIT, "Sec");
  }
  // 5. Numbered files.
  const int mode = m_nStorageMode >= 0 ? m_nStorageMode : card->StorageMode;
  // A "#" in the file name asks for numbered files, which needs a mode that writes files:
  // "Test#.kdt" counts as sequential in mode 1 or 3, but not in 0 or 2. The numbering fields
  // follow the result.
  g_bSequentialMeasurement =
      m_strFileName.find('#') != std::string::npos && (mode == 1 || mode == 3);
  for (int id : {IDC_LAST_FILE_NO, IDC_CURRENT_NO, IDC_AUTO_RESTART, IDC_FILE_RING})
    Enable(id, g_bSequentialMeasurement);
  m_bFilling = false;
  // 6. Clock and record time.
  if (!card->IsRunning())
    card->SetClock(m_strClock, m_strClockUnit, m_strClock2, m_bClockFromList, m_bExternClock);
  ShowMaxTime();
  // 7. A CAN card shows the identifier of the message that triggers its frames; its free
  // table with one module takes its clock from the form.
  if (const CCanCardServices* services = can ? CanCardServicesOf(card) : nullptr) {
    // The flag is set again because step 5 cleared it, and the unit field's change handler would
    // mark the configuration as modified.
    m_bFilling = true;
    SetDlgItemText(IDC_CLOCK_UNIT, FormatC("%d", services->GetFrameTriggerCanId()));
    m_bFilling = false;
    if (services->IsFreeTableWithOneModule()) {
      Enable(IDC_CLOCK, true);
      Enable(IDC_CLOCK_LIST, true);
    }
  }
  // 8. What the storage mode leaves to the user.
  const bool file = mode == 1 || mode == 3;
  Enable(IDC_FILE_NAME, file);
  Enable(IDC_DATA_FOLDER, file);
  for (int id : {IDC_START_TRIGGER, IDC_STOP_TRIGGER, IDC_STOP_TRIGGER_LABEL, IDC_STOP_LEVEL,
                 IDC_POST_TRIGGER, IDC_POST_TRIGGER_LABEL, IDC_STOP_LEVEL_LABEL, IDC_DIVIDER_LABEL,
                 IDC_DURATION, IDC_START_SLOPE, IDC_STOP_SLOPE, IDC_DIVIDER, IDC_MAX_TIME})
    Enable(id, mode != 2);
  Enable(IDC_START_WITH_MEDIUM, mode == 2 || mode == 3);
}

void CViewFormDsp::ShowMaxTime() {
  CCard* card = GetCard();
  if (!card || !IsCreated()) return;
  // The value -1 means that no time is known; if the card leaves it unchanged, the text says that
  // there are no channels.
  double seconds = -1.0;
  card->GetDiskRecordTime(seconds);
  std::string text;
  if (seconds != -1.0) {
    std::string unit = "sec";
    if (m_bExternClock)
      if (fw::Wnd* w = GetDlgItem(IDC_CLOCK_UNIT)) unit = w->GetWindowText();
    // With 3600 seconds and the internal clock the text reads "Max:  3600 sec", as the number is
    // padded to six places.
    text = FormatC("Max:%6.0f ", seconds) + unit;
  } else {
    text = fw::LoadString(IDS_FORM_NO_CHANNELS);
  }
  SetDlgItemText(IDC_MAX_TIME, text);
}

void CViewFormDsp::ShowClockRate() {
  CCard* card = GetCard();
  if (!card) return;
  // The card's interval is in seconds; shown in msec, as the unit says.
  m_strClock = FormatC("%.4g", card->GetSampleInterval() * 1000.0);
  m_strClockUnit = "msec";
  m_bClockFromList = false;
  m_bExternClock = false;
  // Without the flag the new text would run the clock field's change handler, which passes the
  // clock back to the card and marks the configuration as modified.
  m_bFilling = true;
  if (auto* list = GetDlgItemAs<fw::ComboBox>(IDC_CLOCK_LIST)) list->SelectString(-1, "msec");
  SetDlgItemText(IDC_CLOCK, m_strClock);
  CheckDlgButton(IDC_EXTERN_CLOCK, 0);
  m_bFilling = false;
  ShowMaxTime();
}

void CViewFormDsp::ShowDivider() {
  if (CCard* card = GetCard())
    SetDlgItemText(IDC_CLOCK_UNIT, FormatC("%d", static_cast<int>(card->Teiler)));
}

void CViewFormDsp::OnFolderButton() {
  CDlgSelectFolder dlg(m_strFolder, kFolderFilter, this);
  if (dlg.DoModal() != fw::IDOK) return;
  // The folder is not part of DoDataExchange: UpdateControls writes it on the button, and
  // ExchangeWithCard takes it to the card. A cancelled dialog leaves both as they were.
  m_strFolder = dlg.m_strFolderPath;
  UpdateControls();
  MarkModified();
  ReadForm(true);
  ExchangeWithCard(true);
  MarkModified();
  ShowMaxTime();
}

void CViewFormDsp::OnAcqEnd(fw::LParam text) {
  CTolvarDoc* doc = GetDoc();
  if (!doc) return;
  if (CCard* card = doc->GetCard(); card && text != 0) card->TakeAcqText(text);
  // The document finishes the measurement first, and the file number is read afterwards, when the
  // card's count is final for this run.
  doc->OnMeasurementEnd();
  // The number the next measurement gets, so that the form never hands an old one back.
  if (CCard* card = doc->GetCard(); card && IsCreated()) {
    m_nCurrentNo = card->CurrentNo;
    m_bFilling = true;
    SetDlgItemText(IDC_CURRENT_NO, FormatC("%d", m_nCurrentNo));
    m_bFilling = false;
  }
}
