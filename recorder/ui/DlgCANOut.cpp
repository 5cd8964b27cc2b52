/*
 * Edits one CAN frame and hands it to the viewer, once or from a timer. The control texts and the
 * byte array m_Data are held side by side: ParseBytes turns texts into m_Data, SetBytes writes
 * both, and GetFrame copies m_Data out. In a cyclic run OnStart checks the input and fixes first,
 * last and increment as numbers; each timer tick then puts the current value into the bit field,
 * sends, and steps on. ParseText reads in the base m_nBase, so that member must match the texts
 * whenever they are parsed.
 */
#include "DlgCANOut.h"

#include <algorithm>

#include "DataExchange.h"
#include "DialogSupport.h"
#include "MessageBox.h"
#include "Resources.h"
#include "TextUtil.h"
#include "TolvarCanViewIds.h"
#include "WndCANViewer.h"

namespace {

constexpr const char* kSection = "DlgExportAscii";
constexpr std::uintptr_t kSendTimer = 4;

int ByteControl(int i) { return i < 7 ? IDC_CANOUT_BYTE1 + i : IDC_CANOUT_BYTE8; }

std::string ByteKey(int i) { return FormatC("CANdata%d", i + 1); }

}  // namespace

CDlgCANOut::CDlgCANOut(fw::Wnd* parent) : fw::Dialog(IDD_CANOUT, parent) {
  using dialogs::GetProfileInt;
  using dialogs::GetProfileString;
  m_strId = GetProfileString(kSection, "CANid", "100");
  // Stored numbers are clamped to the ranges DoDataExchange enforces, so a profile cannot bring in
  // a value the dialog itself would refuse; a stored length of 0, for example, becomes 1.
  m_nDlc = static_cast<unsigned>(std::clamp(GetProfileInt(kSection, "CANdlc", 8), 0, 8));
  for (int i = 0; i < 8; ++i) m_strBytes[i] = GetProfileString(kSection, ByteKey(i).c_str(), "");
  m_nBase = GetProfileInt(kSection, "Dez", 0) == 1 ? 1 : 0;
  m_nStartBit = static_cast<unsigned>(std::clamp(GetProfileInt(kSection, "StartBit", 0), 0, 63));
  m_nLength = static_cast<unsigned>(std::clamp(GetProfileInt(kSection, "Wortlaenge", 16), 1, 64));
  m_strFrom = GetProfileString(kSection, "WertVon", "0");
  m_strTo = GetProfileString(kSection, "WertBis", "100");
  m_strDelta = GetProfileString(kSection, "Delta", "100");
  m_bCyclic = GetProfileInt(kSection, "Zyklisch", 0) != 0;
  m_nMsec = static_cast<unsigned>(std::clamp(GetProfileInt(kSection, "msec", 10), 1, 10000));
  m_nRepeat = GetProfileInt(kSection, "Repeat", 0);
  // The bytes as stored, into the data word, so a first Start sends them.
  for (int i = 0; i < 8; ++i) {
    std::uint64_t v = 0;
    // ParseText needs m_nBase, which was loaded above. A text that is empty or no number leaves
    // its byte at the 0 of the member's initializer.
    if (ParseText(m_strBytes[i], v)) m_Data[i] = static_cast<std::uint8_t>(v);
  }
  MapCommand(IDC_CANOUT_START, [this] { OnStart(); });
  MapCommand(IDC_CANOUT_STOP, [this] { OnStop(); });
  MapCommand(IDC_CANOUT_TAKE, [this] { OnTake(); });
  MapCommand(IDC_CANOUT_DEC, [this] { OnBase(0); });
  MapCommand(IDC_CANOUT_HEX, [this] { OnBase(1); });
}

CDlgCANOut::~CDlgCANOut() {
  using dialogs::WriteProfileInt;
  using dialogs::WriteProfileString;
  WriteProfileString(kSection, "CANid", m_strId);
  WriteProfileInt(kSection, "CANdlc", static_cast<int>(m_nDlc));
  for (int i = 0; i < 8; ++i) WriteProfileString(kSection, ByteKey(i).c_str(), m_strBytes[i]);
  WriteProfileInt(kSection, "Dez", m_nBase);
  WriteProfileInt(kSection, "StartBit", static_cast<int>(m_nStartBit));
  WriteProfileInt(kSection, "Wortlaenge", static_cast<int>(m_nLength));
  WriteProfileString(kSection, "WertVon", m_strFrom);
  WriteProfileString(kSection, "WertBis", m_strTo);
  WriteProfileString(kSection, "Delta", m_strDelta);
  WriteProfileInt(kSection, "Zyklisch", m_bCyclic ? 1 : 0);
  WriteProfileInt(kSection, "msec", static_cast<int>(m_nMsec));
  WriteProfileInt(kSection, "Repeat", m_nRepeat);
}

void CDlgCANOut::DoDataExchange(fw::DataExchange* dx) {
  fw::Dialog::DoDataExchange(dx);
  fw::DDX_Radio(dx, IDC_CANOUT_DEC, m_nBase);
  fw::DDX_Text(dx, IDC_CANOUT_ID, m_strId);
  fw::DDX_Text(dx, IDC_CANOUT_DLC, m_nDlc);
  fw::DDV_MinMaxUInt(dx, m_nDlc, 0, 8);
  for (int i = 0; i < 8; ++i) fw::DDX_Text(dx, ByteControl(i), m_strBytes[i]);
  fw::DDX_Text(dx, IDC_CANOUT_STARTBIT, m_nStartBit);
  fw::DDV_MinMaxUInt(dx, m_nStartBit, 0, 63);
  fw::DDX_Text(dx, IDC_CANOUT_LENGTH, m_nLength);
  fw::DDV_MinMaxUInt(dx, m_nLength, 1, 64);
  fw::DDX_Text(dx, IDC_CANOUT_FROM, m_strFrom);
  fw::DDX_Text(dx, IDC_CANOUT_TO, m_strTo);
  fw::DDX_Text(dx, IDC_CANOUT_DELTA, m_strDelta);
  fw::DDX_Check(dx, IDC_CANOUT_CYCLIC, m_bCyclic);
  fw::DDX_Text(dx, IDC_CANOUT_MSEC, m_nMsec);
  fw::DDV_MinMaxUInt(dx, m_nMsec, 1, 10000);
  fw::DDX_Text(dx, IDC_CANOUT_REPEAT, m_nRepeat);
}

bool CDlgCANOut::ParseText(const std::string& text, std::uint64_t& value) const {
  std::string s;
  for (char c : text)
    if (c != ' ' && c != '\t') s += c;
  if (s.empty()) return false;
  std::uint64_t v = 0;
  const unsigned base = m_nBase == 1 ? 16 : 10;
  for (char c : s) {
    unsigned d;
    if (c >= '0' && c <= '9')
      d = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = static_cast<unsigned>(c - 'A' + 10);
    else
      return false;
    // Tests before multiplying, because unsigned overflow would wrap silently. In decimal, with v
    // at 1844674407370955161, a further 5 gives exactly the 64-bit maximum and passes, while a 6
    // is refused.
    if (v > (UINT64_MAX - d) / base) return false;
    v = v * base + d;
  }
  // Written only on success: a caller's variable keeps its value when the text is refused.
  value = v;
  return true;
}

// Sets array, member text and control together so that they agree; before the window exists only
// the first two are set. A byte of 10 becomes "0a" in hexadecimal and "10" in decimal.
void CDlgCANOut::SetBytes(const std::uint8_t data[8]) {
  for (int i = 0; i < 8; ++i) {
    m_Data[i] = data[i];
    m_strBytes[i] = FormatC(m_nBase == 1 ? "%02x" : "%d", data[i]);
    if (IsCreated()) SetDlgItemText(ByteControl(i), m_strBytes[i]);
  }
}

bool CDlgCANOut::GetFrame(std::uint32_t& id, int& dlc, std::uint8_t data[8]) const {
  std::uint64_t v = 0;
  if (!ParseText(m_strId, v) || v > 0xFFFFFFFFull) return false;
  id = static_cast<std::uint32_t>(v);
  dlc = static_cast<int>(std::min(m_nDlc, 8u));
  std::copy(m_Data, m_Data + 8, data);
  return true;
}

// Treats the data as one 64-bit word with byte 0 lowest, so the field counts bits upward from the
// lowest bit of byte 0. With start 8, length 16 and value 0x1234, byte 1 becomes 0x34 and byte 2
// becomes 0x12.
void CDlgCANOut::InsertValue(std::uint64_t value) {
  std::uint64_t word = 0;
  for (int i = 0; i < 8; ++i) word |= static_cast<std::uint64_t>(m_Data[i]) << (8 * i);
  const unsigned length = std::clamp(m_nLength, 1u, 64u);
  // Keeps the field inside the word: a start of 63 with length 16 is moved down to 48.
  const unsigned start = std::min(m_nStartBit, 64u - length);
  // Shifting a 64-bit value by 64 is undefined, so the full width gets its mask directly.
  const std::uint64_t mask = length == 64 ? ~0ull : (1ull << length) - 1;
  // The value is cut to its field: it never changes the bits beside it.
  word = (word & ~(mask << start)) | ((value & mask) << start);
  std::uint8_t data[8];
  for (int i = 0; i < 8; ++i) data[i] = static_cast<std::uint8_t>(word >> (8 * i));
  SetBytes(data);
}

bool CDlgCANOut::CheckField() {
  // Only the bytes that the data length covers count. With 8 bytes, start 48 and length 16 end
  // exactly at bit 64 and pass, while start 49 does not; with a data length of 0 no field fits.
  const unsigned bits = std::min(m_nDlc, 8u) * 8;
  if (m_nLength >= 1 && m_nLength <= 64 && m_nStartBit + m_nLength <= bits) return true;
  fw::MessageBox(this,
                 FormatC(fw::LoadString(IDS_CANOUT_BAD_FIELD).c_str(), m_nStartBit, m_nLength,
                         std::min(m_nDlc, 8u)),
                 "CANout", fw::MB_OK | fw::MB_ICONEXCLAMATION);
  return false;
}

// Stops at the first bad text, with the bytes before it already in m_Data, so callers must not go
// on after false. An empty text counts as 0; one of blanks only is refused.
bool CDlgCANOut::ParseBytes() {
  for (int i = 0; i < 8; ++i) {
    std::uint64_t v = 0;
    if (m_strBytes[i].empty()) {
      m_Data[i] = 0;
      continue;
    }
    if (!ParseText(m_strBytes[i], v) || v > 255) {
      fw::MessageBox(this,
                     FormatC(fw::LoadString(IDS_CANOUT_BAD_NUMBER).c_str(), m_strBytes[i].c_str()),
                     "CANout", fw::MB_OK | fw::MB_ICONEXCLAMATION);
      GotoDlgCtrl(GetDlgItem(ByteControl(i)));
      return false;
    }
    m_Data[i] = static_cast<std::uint8_t>(v);
  }
  return true;
}

void CDlgCANOut::Send() {
  // Passes the dialog itself, from which GetFrame gives the frame, so m_Data and m_strId must be
  // up to date before the call.
  if (m_pViewer) m_pViewer->SendMessage(WM_CANOUT_SEND, 0, reinterpret_cast<fw::LParam>(this));
}

void CDlgCANOut::OnTake() {
  if (!UpdateData(true) || !ParseBytes() || !CheckField()) return;
  std::uint64_t first = 0;
  if (!ParseText(m_strFrom, first)) {
    fw::MessageBox(this, FormatC(fw::LoadString(IDS_CANOUT_BAD_NUMBER).c_str(), m_strFrom.c_str()),
                   "CANout", fw::MB_OK | fw::MB_ICONEXCLAMATION);
    return;
  }
  InsertValue(first);
  UpdateData(false);
}

void CDlgCANOut::OnStart() {
  if (m_bRunning || !UpdateData(true) || !ParseBytes()) return;
  std::uint32_t id = 0;
  int dlc = 0;
  std::uint8_t data[8];
  if (!GetFrame(id, dlc, data)) {
    fw::MessageBox(this, FormatC(fw::LoadString(IDS_CANOUT_BAD_NUMBER).c_str(), m_strId.c_str()),
                   "CANout", fw::MB_OK | fw::MB_ICONEXCLAMATION);
    return;
  }
  // A single send uses the bytes as typed: neither the bit field nor the value range is checked or
  // applied.
  if (!m_bCyclic) {
    Send();
    return;
  }
  if (!CheckField()) return;
  // All three texts are tried before any counting member changes, so a refused start leaves those
  // as they were; the calls below then cannot fail.
  for (const std::string* t : {&m_strFrom, &m_strTo, &m_strDelta}) {
    std::uint64_t v = 0;
    if (!ParseText(*t, v)) {
      fw::MessageBox(this, FormatC(fw::LoadString(IDS_CANOUT_BAD_NUMBER).c_str(), t->c_str()),
                     "CANout", fw::MB_OK | fw::MB_ICONEXCLAMATION);
      return;
    }
  }
  ParseText(m_strFrom, m_nFirst);
  ParseText(m_strTo, m_nLast);
  ParseText(m_strDelta, m_nDeltaValue);
  m_nCurrent = m_nFirst;
  m_bRunning = true;
  // Nothing is sent here: the first frame goes out with the first tick, one interval later.
  SetTimer(kSendTimer, m_nMsec);
}

void CDlgCANOut::OnTimer(std::uintptr_t id) {
  if (id != kSendTimer || !m_bRunning) return fw::Dialog::OnTimer(id);
  InsertValue(m_nCurrent);
  Send();
  // Past the last value (or past 64 bits) it starts again at the first.
  const std::uint64_t next = m_nCurrent + m_nDeltaValue;
  // From 0 to 100 in steps of 100 the run sends 0, 100, 0, 100. The comparison with m_nCurrent
  // catches a sum that wrapped past 64 bits.
  m_nCurrent = next < m_nCurrent || next > m_nLast ? m_nFirst : next;
}

void CDlgCANOut::OnStop() {
  if (!m_bRunning) return;
  KillTimer(kSendTimer);
  m_bRunning = false;
}

void CDlgCANOut::OnBase(int base) {
  if (base == m_nBase) return;
  // The texts of the old base, read as they stand; the last value and the increment keep
  // their text.
  m_strId = GetDlgItemText(IDC_CANOUT_ID);
  m_strFrom = GetDlgItemText(IDC_CANOUT_FROM);
  std::uint64_t id = 0, from = 0;
  const bool idOk = ParseText(m_strId, id), fromOk = ParseText(m_strFrom, from);
  std::uint8_t data[8];
  for (int i = 0; i < 8; ++i) {
    std::uint64_t v = 0;
    const std::string t = GetDlgItemText(ByteControl(i));
    data[i] = t.empty() || !ParseText(t, v) ? 0 : static_cast<std::uint8_t>(v);
  }
  // Changes only after the old texts were parsed, since ParseText reads m_nBase, and before
  // SetBytes, which formats in it. A decimal identifier "100" becomes "64". An identifier or first
  // value that was no number keeps its text, while an unreadable byte becomes 0.
  m_nBase = base;
  if (idOk) m_strId = FormatC(base == 1 ? "%llx" : "%llu", static_cast<unsigned long long>(id));
  if (fromOk)
    m_strFrom = FormatC(base == 1 ? "%llx" : "%llu", static_cast<unsigned long long>(from));
  SetDlgItemText(IDC_CANOUT_ID, m_strId);
  SetDlgItemText(IDC_CANOUT_FROM, m_strFrom);
  SetBytes(data);
}

void CDlgCANOut::OnOK() {
  OnStop();
  fw::Dialog::OnOK();
}

void CDlgCANOut::OnCancel() {
  OnStop();
  fw::Dialog::OnCancel();
}
