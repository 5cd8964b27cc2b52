/*
 * Finds the trigger module by trying ports and bit rates through the plug-in's functions, and
 * writes a new identifier and bit rate into it. The member texts mirror the controls:
 * UpdateData(true) reads them before a scan or a programming run, and UpdateData(false) shows what
 * a scan found. A scan sets the rate, starts the log, empties it, sends the request, reads the
 * answer and stops the log, in that order. The bit rate and the number base outlive the dialog
 * through the profile.
 */
#include "DlgCANTriggerModul.h"

#include <cstdlib>
#include <vector>

#include "CanStrings.h"
#include "CardProfile.h"
#include "Clock.h"
#include "ComboBox.h"
#include "Cursor.h"
#include "DataExchange.h"
#include "Log.h"
#include "Resources.h"
#include "TextUtil.h"

namespace {

constexpr const char* kSection = "DlgCANCamera";
// Each rate of kScanBitrates must stand here with the same digits, because OnScan writes the found
// rate as text and the combo box is matched by exact text.
const char* const kBitrates[] = {"1000000", "500000", "250000", "125000", "100000"};
// The order the scan tries them in.
const int kScanBitrates[] = {500000, 1000000, 250000, 125000, 100000};

// The literal is split after \xDC because the letters b and e that follow are hex digits and would
// be read into the escape; \xE4 needs no split, since h is not one.
const char* const kInfoGerman =
    "Das CAN-Trigger-Modul sollte zur Programmierung alleine am CAN-Controller des PC's "
    "betrieben werden\r\nDie fest eingestellte Programmier-CAN-Id des Modules lautet 10 Hex. "
    "Ist diese auf dem CAN-Bus nicht verwendet, darf das Trigger-Modul auch im CAN-Bus "
    "programmiert werden.\r\n\xDC"
    "ber die w\xE4hlbare User CAN-Id  wird das Modul im Betrieb benutzt. Der Anwender muss "
    "sicher stellen, dass  dieser CAN-Id im verwendeten CAN-Bus nicht auftritt.";
const char* const kInfoEnglish =
    "For programming the CAN Trigger-Module, the module must be used alone on the CAN "
    "controller of the PC.\r\nThe fixed CAN-Id of the module for programming is 10 Hex. If "
    "this CAN-Id doesn't exist within the CAN-Bus, the module may be programmed on the "
    "bus.\r\nIn use the module will be recognized with the User CAN-Id.. The user must be "
    "ensured that the User CAN-Id  is unique on the whole CAN-Bus.";

bool IsModuleFrame(const CCANFrame& f) {
  return f.nId == static_cast<std::uint32_t>(CDlgCANTriggerModul::kModuleId);
}

}  // namespace

CDlgCANTriggerModul::CDlgCANTriggerModul(const CanLogFunctions& plugin, fw::Wnd* parent)
    : fw::Dialog(IDD_CAN_TRIGGER_MODULE, parent), m_Plugin(plugin) {
  m_strBitrate = cardprofile::GetString(kSection, "Bitrate", "500000");
  m_nBase = cardprofile::GetInt(kSection, "Base", 0);
  MapControl(IDC_CANTRG_SCAN, fw::BN_CLICKED, [this] { OnScan(); });
  MapControl(IDC_CANTRG_PROG, fw::BN_CLICKED, [this] { OnProg(); });
  MapControl(IDC_CANTRG_DEC, fw::BN_CLICKED, [this] { OnBaseChanged(); });
  MapControl(IDC_CANTRG_HEX, fw::BN_CLICKED, [this] { OnBaseChanged(); });
}

CDlgCANTriggerModul::~CDlgCANTriggerModul() {
  // This runs however the dialog ended, so a rate found by a scan becomes the next start value.
  // The identifier and the port are not stored.
  cardprofile::WriteString(kSection, "Bitrate", m_strBitrate);
  cardprofile::WriteInt(kSection, "Base", m_nBase);
}

// Identifier 16 gives "10" in base 1 and "16" in any other base.
std::string CDlgCANTriggerModul::FormatId(int id, int base) {
  if (id == 0) return {};
  return base == 1 ? FormatC("%x", static_cast<unsigned>(id)) : FormatC("%d", id);
}

int CDlgCANTriggerModul::GetIdValue() const {
  if (m_nBase == 1) {
    // Reading stops at the first character that is no hex digit, and a leading 0x is accepted:
    // "1F" gives 31. Negative numbers give 0.
    const long v = std::strtol(m_strId.c_str(), nullptr, 16);
    return v > 0 && v <= 0x7FFFFFFF ? static_cast<int>(v) : 0;
  }
  return m_nBase == 0 ? AtoiC(m_strId) : 0;
}

bool CDlgCANTriggerModul::OnInitDialog() {
  const bool focus = fw::Dialog::OnInitDialog();
  SetDlgItemText(IDC_CANTRG_INFO,
                 fw::GetUiLanguage() == fw::Language::English ? kInfoEnglish : kInfoGerman);
  if (auto* rates = GetDlgItemAs<fw::ComboBox>(IDC_CANTRG_BITRATE))
    for (const char* r : kBitrates) rates->AddString(r);
  if (auto* ports = GetDlgItemAs<fw::ComboBox>(IDC_CANTRG_PORT))
    for (const char* p : {"1", "2"}) ports->AddString(p);
  // Must come after the loops that fill the lists, since an exact-text selection needs its entry
  // to be there.
  UpdateData(false);
  m_ToolTip.Create(this);
  m_ToolTip.SetMaxTipWidth(512);
  const std::pair<int, int> tips[] = {{IDC_CANTRG_ID, IDS_CANTRG_TIP_ID},
                                      {IDC_CANTRG_BITRATE, IDS_CANTRG_TIP_BITRATE},
                                      {IDC_CANTRG_PORT, IDS_CANTRG_TIP_PORT},
                                      {IDC_CANTRG_SCAN, IDS_CANTRG_TIP_SCAN},
                                      {IDC_CANTRG_PROG, IDS_CANTRG_TIP_PROG}};
  for (const auto& [control, text] : tips)
    if (fw::Wnd* w = GetDlgItem(control)) m_ToolTip.AddTool(w, CanString(text));
  m_ToolTip.Activate(true);
  return focus;
}

void CDlgCANTriggerModul::DoDataExchange(fw::DataExchange* dx) {
  fw::Dialog::DoDataExchange(dx);
  fw::DDX_Text(dx, IDC_CANTRG_ID, m_strId);
  // A stored base other than 1 is shown as decimal. The local copy keeps m_nBase unchanged while
  // the controls are only being filled.
  int base = m_nBase == 1 ? 1 : 0;
  fw::DDX_Radio(dx, IDC_CANTRG_DEC, base);
  if (dx->m_bSaveAndValidate) m_nBase = base;
  fw::DDX_CBStringExact(dx, IDC_CANTRG_BITRATE, m_strBitrate);
  fw::DDX_CBStringExact(dx, IDC_CANTRG_PORT, m_strPort);
}

// Enter and the close box end it alike: the opener takes what the controls show.
void CDlgCANTriggerModul::OnOK() {
  UpdateData(true);
  EndDialog(fw::IDOK);
}

void CDlgCANTriggerModul::OnCancel() {
  UpdateData(true);
  EndDialog(fw::IDCANCEL);
}

void CDlgCANTriggerModul::Wait(int ms) { fw::Sleep(static_cast<std::uint32_t>(ms)); }

void CDlgCANTriggerModul::ShowState(const std::string& text) {
  SetDlgItemText(IDC_CANTRG_STATE, text);
  // Repaints at once, because OnScan stays in its loop and a normal paint would wait until it
  // returns.
  if (fw::Wnd* w = GetDlgItem(IDC_CANTRG_STATE)) w->UpdateWindow();
}

bool CDlgCANTriggerModul::NewestModuleFrame(CCANFrame& frame) {
  if (!m_Plugin.getLog) return false;
  std::vector<CCANFrame> batch(QZ_DRV_LOG_BUFFER_FRAMES);
  bool found = false;
  // A full batch may have more behind it: the newest frame is in the last one.
  for (int guard = 0; guard < 1000; ++guard) {
    // A negative count becomes 0 and one above the capacity is cut, so the indices below stay
    // inside the batch.
    const int n = std::max(0, std::min(m_Plugin.getLog(batch.data()), QZ_DRV_LOG_BUFFER_FRAMES));
    // Searching from the end finds the batch's newest match first. The break leaves only this
    // loop, so a match in a later batch replaces one from an earlier batch, while a later batch
    // without a match leaves it in place.
    for (int i = n - 1; i >= 0; --i)
      if (IsModuleFrame(batch[static_cast<std::size_t>(i)])) {
        frame = batch[static_cast<std::size_t>(i)];
        found = true;
        break;
      }
    if (n < QZ_DRV_LOG_BUFFER_FRAMES) break;
  }
  return found;
}

void CDlgCANTriggerModul::Send(int port, const std::uint8_t* data, int length) {
  if (m_Plugin.sendCan) m_Plugin.sendCan(port, kModuleId, length, data);
}

// Each attempt waits 100 + 100 + 500 + 100 = 800 ms, so a scan without an answer takes about 8
// seconds for two ports and five rates. It returns at the first answer.
bool CDlgCANTriggerModul::OnScan() {
  if (!m_Plugin.setBitrate || !m_Plugin.startLog || !m_Plugin.stopLog) return false;
  UpdateData(true);
  fw::WaitCursor wait;
  for (int port = 1; port <= 2; ++port) {
    for (int bitrate : kScanBitrates) {
      ShowState(FillText(
          CardText("Suche auf Port %s mit %s Bit/s ...", "Looking on port %s at %s bit/s ..."),
          {FormatC("%d", port), FormatC("%d", bitrate)}, "s"));
      m_Plugin.setBitrate(bitrate, bitrate);
      Wait(100);
      m_Plugin.startLog();
      Wait(100);
      CCANFrame frame{};
      // What the bus said before the request is no answer.
      for (int guard = 0; guard < 1000 && NewestModuleFrame(frame); ++guard) {}
      const std::uint8_t identify[1] = {'i'};
      Send(port, identify, 1);
      Wait(500);
      // The frame may still hold an old message from the emptying loop; the && lets its bytes be
      // tested only when a new one came after the request.
      const bool answered = NewestModuleFrame(frame) && frame.nLength == 4 && frame.data[0] == 'a';
      // Stopped before the answer is judged, so that both the next attempt and the return leave
      // the log off.
      m_Plugin.stopLog();
      Wait(100);
      if (!answered) continue;
      // The low byte comes first: data[2] = 0x34 and data[3] = 0x12 give 0x1234, which is 4660.
      const int id = frame.data[2] | frame.data[3] << 8;
      fw::LogLine("CAN trigger module found on port %d at %d bit/s, identifier %d", port, bitrate,
                  id);
      m_strPort = FormatC("%d", port);
      m_strBitrate = FormatC("%d", bitrate);
      // Unlike FormatId, this shows a module whose identifier is 0 as "0" instead of an empty
      // field.
      m_strId = FormatC(m_nBase == 1 ? "%x" : "%d", id);
      UpdateData(false);
      ShowState({});
      return true;
    }
  }
  ShowState(CardText("Kein Trigger-Modul gefunden.", "No trigger module found."));
  return false;
}

void CDlgCANTriggerModul::OnProg() {
  if (!m_Plugin.startLog || !m_Plugin.stopLog) return;
  m_Plugin.startLog();
  UpdateData(true);
  const int port = AtoiC(m_strPort);
  const int id = GetIdValue();
  // The identifier travels as 16 bits, low byte first: 300 is 0x012C and is sent as 0x2C, 0x01.
  // Higher bits are dropped.
  const std::uint8_t setId[4] = {'n', 0, static_cast<std::uint8_t>(id & 0xFF),
                                 static_cast<std::uint8_t>((id >> 8) & 0xFF)};
  Send(port, setId, 4);
  Wait(100);
  // The rate goes out in kbit/s because 1000000 would not fit into two bytes; it becomes 1000,
  // sent as 0xE8, 0x03.
  const int kbit = AtoiC(m_strBitrate) / 1000;
  const std::uint8_t setRate[4] = {'b', 0, static_cast<std::uint8_t>(kbit & 0xFF),
                                   static_cast<std::uint8_t>((kbit >> 8) & 0xFF)};
  Send(port, setRate, 4);
  Wait(100);
  m_Plugin.stopLog();
}

void CDlgCANTriggerModul::OnBaseChanged() {
  const int base = GetCheckedRadioButton(IDC_CANTRG_DEC, IDC_CANTRG_HEX) == IDC_CANTRG_HEX ? 1 : 0;
  if (base == m_nBase) return;
  // Read in the base it was written in, shown in the new one.
  m_strId = GetDlgItemText(IDC_CANTRG_ID);
  // GetIdValue reads m_nBase, so it must run before the new base is stored: "1F" is 31 in
  // hexadecimal, but read as decimal it would end at the F and give 1.
  const int value = GetIdValue();
  const bool empty = m_strId.empty();
  m_nBase = base;
  // An empty field stays empty instead of turning into 0.
  m_strId = empty ? std::string() : FormatC(base == 1 ? "%x" : "%d", value);
  SetDlgItemText(IDC_CANTRG_ID, m_strId);
}
