/*
 * Fills, checks and reads back the dialogs around the channel table. Two of them show a list built
 * from a vector of texts and return the first column of the selected row; the others exchange
 * members with controls and check ranges field by field. The trigger dialog splits its work:
 * DoDataExchange checks the times, while OnOK fetches the channel and checks the level before it
 * lets the dialog close.
 */
#include "DlgVozaTable.h"

#include <algorithm>

#include "CardStrings.h"
#include "ComboBox.h"
#include "DataExchange.h"
#include "MessageBox.h"
#include "NumberText.h"
#include "TextUtil.h"
#include "ZavaVoz4Ids.h"

namespace {

// Rows of a list: number, name and unit of a measuring point, or one file name.
void SplitRow(const std::string& text, std::vector<std::string>& fields) {
  // The resize guarantees three fields, so callers may index 0 to 2 unchecked: "12\tSpeed" gives
  // "12", "Speed" and an empty unit, and anything after a third field is dropped.
  fields.clear();
  SplitToArray(text, fields, "\t");
  fields.resize(3);
}

// The first column of the selected row, empty without one.
std::string ChosenText(const fw::ListCtrl& list) {
  // The search starts before the first row, so the topmost selected row counts. Column 0 holds the
  // number of a measuring point or the file name, depending on the dialog.
  const int row = list.GetNextItem(-1, fw::LVNI_SELECTED);
  return row < 0 ? std::string() : list.GetItemText(row, 0);
}

}  // namespace

// ---- CDlgCounterParams ------------------------------------------------------------------------

CDlgCounterParams::CDlgCounterParams(fw::Wnd* parent) : fw::Dialog(IDD_COUNTER_PARAMS, parent) {}

bool CDlgCounterParams::OnInitDialog() {
  m_Teeth.SubclassDlgItem(IDC_COUNTER_TEETH, this);
  return fw::Dialog::OnInitDialog();
}

void CDlgCounterParams::DoDataExchange(fw::DataExchange* dx) {
  fw::DDX_Text(dx, IDC_COUNTER_LEVEL, m_dLevel);
  fw::DDV_MinMaxDouble(dx, m_dLevel, -100.0, 100.0);
  // Each check is followed by this test, so the first bad field ends the exchange and the fields
  // after it are not read. A new field with a range needs the same pair.
  if (dx->Failed()) return;
  fw::DDX_Text(dx, IDC_COUNTER_HOLDOFF, m_nHoldoff);
  fw::DDV_MinMaxUInt(dx, m_nHoldoff, 1, 100000);
  if (dx->Failed()) return;
  fw::DDX_Text(dx, IDC_COUNTER_TEETH, m_strTeeth);
  // The teeth stay a text in m_strTeeth; only their form as a number is checked here, and no range
  // is applied as for the other fields.
  DDV_NumberWithPrefix(dx, m_strTeeth, false);
  if (dx->Failed()) return;
  fw::DDX_Text(dx, IDC_COUNTER_ACCURACY, m_nAccuracy);
  fw::DDV_MinMaxUInt(dx, m_nAccuracy, 1, 1000);
}

// ---- CDlgOut6Channels --------------------------------------------------------------------------

CDlgOut6Channels::CDlgOut6Channels(fw::Wnd* parent) : fw::Dialog(IDD_OUT6_CHANNELS, parent) {}

bool CDlgOut6Channels::OnInitDialog() {
  fw::Dialog::OnInitDialog();
  m_List.SubclassDlgItem(IDC_VOZA_CHANNEL_LIST, this);
  m_List.DeleteAllItems();
  // 240 is the sum of the two fixed columns, 40 and 200, and 4 is spare. A client width of 400
  // leaves 156 for the unit; a width of 260 leaves 16, which is raised to 40 below.
  const int rest = m_List.GetClientRect().Width() - 240 - 4;
  m_List.InsertColumn(0, CardString(IDS_COL_MNR), fw::LVCFMT_LEFT, 40);
  m_List.InsertColumn(1, CardString(IDS_COL_NAME), fw::LVCFMT_LEFT, 200);
  m_List.InsertColumn(2, CardString(IDS_COL_UNIT), fw::LVCFMT_LEFT, std::max(rest, 40));
  m_List.SetExtendedStyle(fw::LVS_EX_GRIDLINES | fw::LVS_EX_FULLROWSELECT);
  std::vector<std::string> fields;
  for (const std::string& point : m_Points) {
    SplitRow(point, fields);
    const int row = m_List.InsertItem(m_List.GetItemCount(), fields[0]);
    m_List.SetItemText(row, 1, fields[1]);
    m_List.SetItemText(row, 2, fields[2]);
  }
  return true;
}

void CDlgOut6Channels::OnOK() {
  // Taken before the base class ends the dialog, while the list can still be asked for its
  // selection. Without a selected row the result is empty and OK still closes.
  m_strChosen = ChosenText(m_List);
  fw::Dialog::OnOK();
}

// ---- CDlgOptionalColumns ------------------------------------------------------------------------

CDlgOptionalColumns::CDlgOptionalColumns(fw::Wnd* parent)
    : fw::Dialog(IDD_OPTIONAL_COLUMNS, parent) {}

void CDlgOptionalColumns::DoDataExchange(fw::DataExchange* dx) {
  fw::DDX_Check(dx, IDC_COL_LABEL, m_bLabel);
  fw::DDX_Check(dx, IDC_COL_POLARITY, m_bPolarity);
  fw::DDX_Check(dx, IDC_COL_TRUERANGE, m_bTrueRange);
}

// ---- CDlgPlayCH10 -------------------------------------------------------------------------------

CDlgPlayCH10::CDlgPlayCH10(fw::Wnd* parent) : fw::Dialog(IDD_PLAY_CH10, parent) {}

bool CDlgPlayCH10::OnInitDialog() {
  fw::Dialog::OnInitDialog();
  m_List.SubclassDlgItem(IDC_VOZA_CHANNEL_LIST, this);
  m_List.DeleteAllItems();
  // The single column takes the whole width less 4, but never under 60, so that a very narrow list
  // still shows part of the names.
  m_List.InsertColumn(0, "CH10 data file", fw::LVCFMT_LEFT,
                      std::max(m_List.GetClientRect().Width() - 4, 60));
  m_List.SetExtendedStyle(fw::LVS_EX_GRIDLINES | fw::LVS_EX_FULLROWSELECT);
  for (const std::string& file : m_Files) m_List.InsertItem(m_List.GetItemCount(), file);
  return true;
}

void CDlgPlayCH10::OnOK() {
  m_strChosen = ChosenText(m_List);
  fw::Dialog::OnOK();
}

// ---- CDlgSMMTrigger
// ------------------------------------------------------------------------------

CDlgSMMTrigger::CDlgSMMTrigger(fw::Wnd* parent) : fw::Dialog(IDD_SMM_TRIGGER, parent) {}

bool CDlgSMMTrigger::OnInitDialog() {
  m_Level.SubclassDlgItem(IDC_SMM_LEVEL, this);
  fw::Dialog::OnInitDialog();
  if (auto* combo = GetDlgItemAs<fw::ComboBox>(IDC_SMM_CHANNEL)) {
    combo->ResetContent();
    for (const std::string& name : m_Channels) combo->AddString(name);
    // Without a stored channel nothing is selected, and OnOK then leaves m_strChannel empty unless
    // the user picks one.
    if (!m_strChannel.empty()) combo->SelectString(-1, m_strChannel);
  }
  // The English text comes first here, while CardText takes the German one first; the call below
  // swaps them, so keep this order when adding a tip.
  struct Tip {
    int id;
    const char* english;
    const char* german;
  };
  static const Tip kTips[] = {
      {IDC_SMM_ON, "Enable or disable trigger mode", "Trigger an- oder ausschalten"},
      {IDC_SMM_CHANNEL, "Select trigger channel", "Auswahl des aktiven Trigerkanales"},
      {IDC_SMM_LEVEL,
       "Trigger level between 0 and 100% from measurement range. Symmetrical arround 0V",
       "Trigger level zwischen 0 und 100% vom Messbereich. Symmetrisch um  0V"},
      {IDC_SMM_PRETRIGGER, "Time recorded before trigger event",
       "Zeit die vor dem Trigger aufgezeichnet wird."},
      {IDC_SMM_POSTTRIGGER, "Time recorded after trigger event",
       "Zeit die nach dem Trigger aufgezeichnet wird."},
      {IDC_SMM_ELAPSE, "Automatic Trigger event if no real trigger occurs",
       "Automatische Triggerausl\xF6sung wenn kein realer trigger auftritt."},
      {IDC_SMM_RETRIGGER,
       "New Trigger event after found trigger event extends posttrigger recording",
       "Neuer Triggerevent nach einem vorhergehend Triggerevent innerhalb der Posttriggerzeit "
       "verl\xE4ngert die Aufzeichnungszeit umd die Posttriggerzeit."},
      {IDC_SMM_RESTART, "Restart trigger recording after trigger event",
       "Automatische Restart des Triggeraufzeichnung nach vorangegangener Triggeraufzeichnung."},
  };
  m_Tips.Create(this);
  m_Tips.SetMaxTipWidth(300);
  for (const Tip& t : kTips)
    if (fw::Wnd* control = GetDlgItem(t.id)) m_Tips.AddTool(control, CardText(t.german, t.english));
  return true;
}

void CDlgSMMTrigger::DoDataExchange(fw::DataExchange* dx) {
  fw::DDX_Check(dx, IDC_SMM_ON, m_bOn);
  // Copied as text without a check; OnOK tests number and range and shows its own message.
  fw::DDX_Text(dx, IDC_SMM_LEVEL, m_strLevel);
  fw::DDX_Text(dx, IDC_SMM_PRETRIGGER, m_nPreTrigger);
  fw::DDV_MinMaxUInt(dx, m_nPreTrigger, 2, 999);
  if (dx->Failed()) return;
  fw::DDX_Text(dx, IDC_SMM_POSTTRIGGER, m_nPostTrigger);
  fw::DDV_MinMaxUInt(dx, m_nPostTrigger, 2, 9999);
  if (dx->Failed()) return;
  fw::DDX_Text(dx, IDC_SMM_ELAPSE, m_nElapse);
  fw::DDV_MinMaxUInt(dx, m_nElapse, 0, 9999);
  if (dx->Failed()) return;
  fw::DDX_Check(dx, IDC_SMM_RESTART, m_bRestart);
  fw::DDX_Check(dx, IDC_SMM_RETRIGGER, m_bRetrigger);
}

// Every refusal returns before EndDialog, so the dialog stays open for a correction. The members
// may already hold new values by then, the channel among them, so they count only after the dialog
// has ended with IDOK.
void CDlgSMMTrigger::OnOK() {
  if (!UpdateData(true)) return;
  if (auto* combo = GetDlgItemAs<fw::ComboBox>(IDC_SMM_CHANNEL)) {
    const int sel = combo->GetCurSel();
    if (sel >= 0) m_strChannel = combo->GetLBText(sel);
  }
  // A level that is no number or lies outside 0..100 keeps the dialog open.
  const bool number = IsNumberWithPrefix(m_strLevel);
  // The -1 stands in for a text that is no number, so the value is defined in either case. "50"
  // passes, as do the limits 0 and 100; "150" is refused.
  const double value = number ? ParseNumberWithPrefix(m_strLevel) : -1.0;
  if (!number || value < 0.0 || value > 100.0) {
    fw::MessageBox(this, "Invalid Trigger level.\nValid range is between 0 and 100%.", "Tolvar",
                   fw::MB_OK | fw::MB_ICONEXCLAMATION);
    return;
  }
  // The exchange already ran at the top, so the dialog is ended directly instead of through the
  // base class.
  EndDialog(fw::IDOK);
}
