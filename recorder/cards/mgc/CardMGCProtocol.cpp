/*
 * Talks to the amplifiers through the plug-in's entry points: a command goes out as text, and its
 * answer is parsed into the channel records and the amplifier data beside them. The configuration
 * read asks slot by slot and fills the table. The preparation then turns the switched-on records
 * into acquisition channels and two rate lists, and a start sends the same records back as set-up
 * commands and hands those lists to the plug-in. The plug-in must therefore be bound before a
 * connection opens, and a preparation must precede the start that uses its lists. Refused commands
 * and unusable answers travel as a thrown pointer to one shared exception object, and the
 * configuration read and the start each undo their work when it arrives.
 */
#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <span>

#include "CardMGC.h"
#include "CardStrings.h"
#include "CardsStrings.h"
#include "GridTable.h"
#include "KXDLL.h"
#include "Log.h"
#include "NotifyCode.h"
#include "TextUtil.h"

namespace {

double Number(const std::string& text) { return ParseNumberWithPrefix(text); }

// One row of a code table. The tables are searched by code, so their rows may stand in any order
// and leave gaps.
struct CodeText {
  int code;
  const char* text;
};

const CodeText kAmplifierTypes[] = {{5000, "ML30"}, {5001, "ML50"}, {5002, "ML01"},
                                    {5003, "ML55"}, {5004, "ML60"}, {5005, "ML35"},
                                    {5006, "ML10"}, {5007, "ML51"}, {5008, "ML55S6"},
                                    {5009, "ML38"}, {5013, "ML71"}, {5015, "ML801"}};
const CodeText kFilterCharacteristics[] = {
    {140, "Kein Filter"}, {141, "Butterworth"}, {142, "Bessel"}, {143, "Aperiodisch"}};
const CodeText kHighPass[] = {{1200, "Aus"}, {1201, "0.1 Hz"}, {1202, "1.0 Hz"}};
const CodeText kSupplies[] = {{10, "Keine"},
                              {11, "1 V"},
                              {12, "1.25 V"},
                              {13, "2.5 V"},
                              {14, "5 V"},
                              {15, "10 V"},
                              {16, "2-20 mA"},
                              {21, "5 V Eingangsamplitude"},
                              {22, "100 mV Eingangsamplitude"},
                              {25, "Dreileiter"},
                              {26, "Vierleiter"}};
// The literals are split after \xFC because a hex escape takes every hex digit that follows it,
// and the "c" of "cke" is one. "Impulsz\xE4hlung" needs no split, since "h" is no hex digit.
const CodeText kSensors[] = {{350,
                              "Vollbr\xFC"
                              "cke"},
                             {351,
                              "Halbbr\xFC"
                              "cke"},
                             {352,
                              "Viertelbr\xFC"
                              "cke"},
                             {353,
                              "DMS Vollbr\xFC"
                              "cke"},
                             {354,
                              "DMS Halbbr\xFC"
                              "cke"},
                             {355,
                              "DMS Viertelbr\xFC"
                              "cke"},
                             {356,
                              "Induktiv Vollbr\xFC"
                              "cke"},
                             {357,
                              "Induktiv Halbbr\xFC"
                              "cke"},
                             {358,
                              "Vollbr\xFC"
                              "cke niedriger Pegel"},
                             {359,
                              "Halbbr\xFC"
                              "cke niedriger Pegel"},
                             {360,
                              "Vollbr\xFC"
                              "cke hoher Pegel"},
                             {361,
                              "Halbbr\xFC"
                              "cke hoher Pegel"},
                             {362,
                              "DMS Vollbr\xFC"
                              "cke 120 Ohm"},
                             {363,
                              "DMS Vollbr\xFC"
                              "cke 350 Ohm"},
                             {364,
                              "DMS Vollbr\xFC"
                              "cke 700 Ohm"},
                             {365,
                              "DMS Halbbr\xFC"
                              "cke 120 Ohm"},
                             {366,
                              "DMS Halbbr\xFC"
                              "cke 350 Ohm"},
                             {367,
                              "DMS Halbbr\xFC"
                              "cke 700 Ohm"},
                             {368,
                              "Viertelbr\xFC"
                              "cke 120 Ohm 4L"},
                             {369,
                              "Viertelbr\xFC"
                              "cke 350 Ohm 4L"},
                             {370,
                              "Viertelbr\xFC"
                              "cke 700 Ohm 4L"},
                             {371,
                              "Viertelbr\xFC"
                              "cke 120 Ohm 3L"},
                             {372,
                              "Viertelbr\xFC"
                              "cke 350 Ohm 3L"},
                             {373,
                              "Viertelbr\xFC"
                              "cke 700 Ohm 3L"},
                             {420, "DC V"},
                             {421, "DC A"},
                             {425, "DC 75mV"},
                             {426, "DC 10V"},
                             {427, "DC 20mA"},
                             {450, "Typ J"},
                             {451, "Typ K"},
                             {452, "Typ T"},
                             {453, "Typ S"},
                             {475, "Widerstand"},
                             {476, "500 Ohm"},
                             {477, "5000 Ohm"},
                             {500, "Pt10"},
                             {501, "Pt100"},
                             {502, "Pt500"},
                             {503, "Pt1000"},
                             {510, "Interne Temperatur"},
                             {520, "Frequenz"},
                             {521, "Periodendauer"},
                             {525, "Impulsz\xE4hlung"},
                             {530, "2kHz"},
                             {531, "20kHz"},
                             {532, "200kHz"},
                             {550, "Delfatron TM 0,1 V"},
                             {551, "DelfatronTM 1V"},
                             {552, "Delfatron TM 10V"},
                             {570, "Ladung"},
                             {571, "0,1 nC"},
                             {572, "1nC"},
                             {573, "10nC"},
                             {574, "100nC"}};
// Filter frequencies in Hz, codes 901 to 983 in order; 902 and 904 are both "0.012".
const char* const kFilterFrequencies[] = {
    "0.01",   "0.012",  "0.020",  "0.012",  "0.025",  "0.030",  "0.040",  "0.050",  "0.060",
    "0.070",  "0.075",  "0.080",  "0.090",  "0.100",  "0.120",  "0.150",  "0.200",  "0.250",
    "0.300",  "0.400",  "0.500",  "0.600",  "0.700",  "0.75",   "0.80",   "0.90",   "1.00",
    "1.20",   "1.25",   "1.50",   "2.00",   "2.50",   "3.00",   "4.00",   "5.00",   "6.00",
    "7.00",   "7.50",   "8.00",   "9.00",   "10.0",   "12.0",   "15.0",   "17.0",   "20.0",
    "25.0",   "30.0",   "40.0",   "50.0",   "60.0",   "70.0",   "75.0",   "80.0",   "90.0",
    "100.0",  "110.0",  "120.0",  "150.0",  "200.0",  "250.0",  "300.0",  "400.0",  "500.0",
    "600.0",  "700.0",  "750.0",  "800.0",  "900.0",  "1000.0", "1100.0", "1200.0", "1500.0",
    "2000.0", "2400.0", "2500.0", "3000.0", "4000.0", "5000.0", "6000.0", "7000.0", "7500.0",
    "8000.0", "9000.0"};
// These codes do not follow on from 983 and have gaps between them, so they are looked up by code
// instead of by index.
const CodeText kHighFilterFrequencies[] = {
    {1100, "10000.0"}, {1140, "50000.0"}, {1150, "100000.0"}};

const char* Lookup(std::span<const CodeText> table, int code) {
  for (const CodeText& e : table)
    if (e.code == code) return e.text;
  // An unknown code gives nullptr, and the caller decides what that means: an empty text, a text
  // left as it was, or the bare number.
  return nullptr;
}

// The number that begins at from (blanks and a '+' before it allowed); 0 when there is
// none. end: where it ended (from when there was none).
double NumberAt(const std::string& text, std::size_t from, std::size_t* end = nullptr) {
  // Set before any early return, so a caller recognises "no number" by end still being equal to
  // from.
  if (end) *end = from;
  std::size_t p = from;
  while (p < text.size() && text[p] == ' ') ++p;
  // std::from_chars takes a leading '-' but no '+', so the plus is stepped over here. "+1.5,3"
  // read from 0 gives 1.5 with end at 4, the comma.
  if (p < text.size() && text[p] == '+') ++p;
  double v = 0.0;
  const auto [ptr, ec] = std::from_chars(text.data() + p, text.data() + text.size(), v);
  // A number outside the range of double also arrives here as an error and counts as no number:
  // the result is 0 and end stays at from.
  if (ec != std::errc() || ptr == text.data() + p) return 0.0;
  if (end) *end = static_cast<std::size_t>(ptr - text.data());
  return v;
}

// The whole-number counterpart of NumberAt, except that it does not step over a '+': "+5" gives 0.
// For "15,350" the first call gives 15 with end at 2, and a second call from end + 1 gives 350.
int IntegerAt(const std::string& text, std::size_t from, std::size_t* end = nullptr) {
  if (end) *end = from;
  std::size_t p = from;
  while (p < text.size() && text[p] == ' ') ++p;
  int v = 0;
  const auto [ptr, ec] = std::from_chars(text.data() + p, text.data() + text.size(), v);
  if (ec != std::errc() || ptr == text.data() + p) return 0;
  if (end) *end = static_cast<std::size_t>(ptr - text.data());
  return v;
}

// The text between the first two double quotes of an answer that begins with one.
bool QuotedText(const std::string& answer, std::string& out) {
  // Every failure leaves out untouched, so a caller that ignores the result keeps its earlier
  // text.
  if (answer.empty() || answer[0] != '"') return false;
  const std::size_t close = answer.find('"', 1);
  if (close == std::string::npos) return false;
  out = answer.substr(1, close - 1);
  return true;
}

void TrimRight(std::string& text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
}

// A command as a message names it: without its line feed.
std::string Shown(const std::string& command) {
  // For a command of line feeds alone the search gives npos, and npos + 1 wraps to 0, so the
  // result is empty.
  return command.substr(0, command.find_last_not_of('\n') + 1);
}

// One number of a list answer and the character that followed it (0 at the end).
struct ListItem {
  // The separator is kept because the configuration read needs it to tell a lone "1" from a list
  // that goes on after 1.
  int number;
  char separator;
};

}  // namespace

CMGCException& CCardMGC::Exception() {
  // A function-local static, thrown by address, so no handler may delete it. The next throw
  // overwrites its text, so a handler must use the text before it sends another command that can
  // be refused.
  static CMGCException instance;
  return instance;
}

// ---- The plug-in ---------------------------------------------------------------------------

bool CCardMGC::LoadDriver() {
  if (!LoadPlugin(kPluginName)) return false;
  // The chain stops at the first entry that cannot be bound; those after it are then not tried.
  const bool bound =
      BindEntry("drv_selectCANHardware", m_pDrvSelectCanHardware) &&
      BindEntry("drv_init", m_pDrvInit) && BindEntry("drv_run", m_pDrvRun) &&
      BindEntry("drv_stop", m_pDrvStop) && BindEntry("drv_getdata", m_pDrvGetData) &&
      BindEntry("drv_OpenMGC", m_pDrvOpenMGC) && BindEntry("drv_CloseMGC", m_pDrvCloseMGC) &&
      BindEntry("drv_WriteMGC", m_pDrvWriteMGC) && BindEntry("drv_ReadMGC", m_pDrvReadMGC) &&
      BindEntry("drv_startlog", m_pDrvStartLog) && BindEntry("drv_getlog", m_pDrvGetLog) &&
      BindEntry("drv_stoplog", m_pDrvStopLog);
  return FinishCanDriverBinding(bound, kPluginName);
}

void CCardMGC::OpenConnection() {
  // The platform is of the NT line.
  m_pDrvOpenMGC(1, 1, MGCio, FormatIpAddress().c_str());
  // Stop and the failure path of Start read this flag to decide whether there is a connection to
  // close.
  m_bConnected = true;
}

void CCardMGC::CloseConnection() {
  // The entry is tested because the cleanup paths also come here. The call goes into the plug-in,
  // so it must be made before the plug-in is unloaded.
  if (m_pDrvCloseMGC) m_pDrvCloseMGC();
  m_bConnected = false;
}

// ---- Commands ------------------------------------------------------------------------------

void CCardMGC::SendCommandNoAnswer(const std::string& command) {
  // Without a bound entry the command is dropped without a message. This function does not throw,
  // which Stop relies on.
  if (m_pDrvWriteMGC) m_pDrvWriteMGC(command.c_str());
}

void CCardMGC::SendCommand(const std::string& command) {
  SendCommandNoAnswer(command);
  // An answer that was not read is no refusal.
  char answer[kConfirmBytes] = {};
  std::int32_t status = 0, length = 0;
  // A return value other than 0 means that nothing was read, and the command then counts as
  // accepted.
  if (!m_pDrvReadMGC || m_pDrvReadMGC(answer, &status, &length, kConfirmBytes) != 0) return;
  if (length > 0 && answer[0] == '?') {
    // The text keeps the command's line feed. The throw passes a pointer, so handlers must catch
    // CMGCException*, not a reference.
    Exception().m_strCommand = command;
    throw &Exception();
  }
}

std::string CCardMGC::ReadAnswer(int capacity, bool* answered, bool* full) {
  if (answered) *answered = false;
  if (full) *full = false;
  if (!m_pDrvReadMGC || capacity < 1) return {};
  std::vector<char> buffer(static_cast<std::size_t>(capacity), '\0');
  std::int32_t status = 0, length = 0;
  if (m_pDrvReadMGC(buffer.data(), &status, &length, capacity) != 0) return {};
  if (answered) *answered = true;
  // An answer that fills the buffer may have been cut, so it is reported as full. With capacity 8
  // and length 8, full is true and 7 characters are kept.
  if (full) *full = length >= capacity;
  // The clamp guards against a negative length as well as one beyond the buffer.
  const std::size_t n = static_cast<std::size_t>(std::clamp(length, 0, capacity - 1));
  std::string text(buffer.data(), n);
  // Cuts the text at the first zero byte, in case the reported length counts a terminator or what
  // follows it.
  text.resize(std::strlen(text.c_str()));
  return text;
}

void CCardMGC::ThrowText(const std::string& text) {
  Exception().m_strCommand = text;
  throw &Exception();
}

// Unlike SendCommand, this does not throw on an answer that begins with "?"; the text goes back to
// the caller. The parsers then read it as 0, as no quoted text or as an empty list, and the
// nominal-value query tests for it itself.
std::string CCardMGC::Query(const std::string& command, int capacity) {
  SendCommandNoAnswer(command);
  bool answered = false, full = false;
  std::string answer = ReadAnswer(capacity, &answered, &full);
  if (!answered)
    ThrowText(FillText(
        CardText("Keine Antwort der Verst\xE4rker auf %s", "No answer of the amplifiers to %s"),
        {Shown(command)}));
  if (full)
    ThrowText(FillText(CardText("Die Antwort der Verst\xE4rker auf %s ist zu lang",
                                "The amplifiers' answer to %s is too long"),
                       {Shown(command)}));
  return answer;
}

void CCardMGC::SetSupplyAndSensorText(const std::string& answer, int channel) {
  AmplifierChannel& a = m_Amplifiers[static_cast<std::size_t>(channel)];
  std::size_t end = 0;
  const int supply = IntegerAt(answer, 0, &end);
  // One character is skipped as the separator: "15,350" gives supply 15 ("10 V") and sensor 350.
  // When no supply code was read, the sensor code is 0, which is in no table. Both texts are
  // assigned either way, so an unknown code clears the old one.
  const int sensor = end > 0 ? IntegerAt(answer, end + 1) : 0;
  const char* s = Lookup(kSupplies, supply);
  a.supply = s ? s : "";
  s = Lookup(kSensors, sensor);
  a.sensor = s ? s : "";
}

void CCardMGC::SetFilterFrequencyText(int code, int channel) {
  AmplifierChannel& a = m_Amplifiers[static_cast<std::size_t>(channel)];
  constexpr int first = 901, count = static_cast<int>(std::size(kFilterFrequencies));
  // The table index is the code minus 901: code 905 gives entry 4, "0.025". An unknown code leaves
  // the text as it was, which during a configuration read is empty because the entry was just
  // reset.
  if (code >= first && code < first + count)
    a.filterFrequency = kFilterFrequencies[code - first];
  else if (const char* t = Lookup(kHighFilterFrequencies, code))
    a.filterFrequency = t;
}

// ---- The configuration read ----------------------------------------------------------------

namespace {

// A list answer: numbers each followed by one separator. An answer that does not begin
// with a digit is an empty list; anything else after a number is not a list.
bool ParseList(const std::string& answer, std::vector<ListItem>& items) {
  items.clear();
  std::size_t p = 0;
  // For "1,2,3\r\n" the loop stores 1 and 2 with a comma and 3 with '\r', then stops at '\n',
  // which the closing test accepts. "1;x" stops at 'x' with one item stored and is no list.
  while (p < answer.size() && std::isdigit(static_cast<unsigned char>(answer[p]))) {
    int v = 0;
    const auto [ptr, ec] = std::from_chars(answer.data() + p, answer.data() + answer.size(), v);
    // The loop condition guarantees a digit, so the only error possible here is a number too large
    // for int.
    if (ec != std::errc()) return false;
    p = static_cast<std::size_t>(ptr - answer.data());
    const char separator = p < answer.size() ? answer[p] : '\0';
    items.push_back({v, separator});
    // Steps over one separator, whatever character it is. Two in a row end the loop.
    if (p < answer.size()) ++p;
  }
  // Line ends and blanks may close the answer.
  return answer.find_first_not_of(" \r\n", p) == std::string::npos || items.empty();
}

}  // namespace

void CCardMGC::ReadConfiguration() {
  // The running test comes first, so a measurement in progress never has its plug-in loaded again
  // or its records reset under it.
  if (IsRunning() || !LoadDriver()) return;
  // A read that fails leaves the card as it was.
  const std::vector<CChanDef> records(m_pRecords.get(), m_pRecords.get() + kAmplifierRecords);
  // The texts and values beside the records are saved too; restoring the records alone would pair
  // old channels with half-read amplifier data.
  const auto amplifiers = m_Amplifiers;
  const int count = m_nAmplifierChannels;
  try {
    OpenConnection();
    QueryAmplifiers();
    CloseConnection();
  } catch (CMGCException*) {
    // The connection is closed before the plug-in is unloaded, because closing calls one of its
    // entries.
    CloseConnection();
    UnloadDriver();
    // Only the amplifier records are put back; the read does not touch the CAN records behind
    // them.
    std::copy(records.begin(), records.end(), m_pRecords.get());
    m_Amplifiers = amplifiers;
    m_nAmplifierChannels = count;
    BuildBlockRows(count);
    // Passes the same pointer on, so the caller can still show the refused command or the message.
    throw;
  }
  UnloadDriver();
}

void CCardMGC::BuildBlockRows(int rows) {
  CGridTable* b = GetBlock(0);
  if (!b) return;
  b->SetRowCount(rows);
  // Row and record number are the same, because the read fills the records from 0 without gaps.
  for (int r = 0; r < rows; ++r) b->m_RowMap[static_cast<std::size_t>(r)] = r;
}

void CCardMGC::QueryAmplifiers() {
  // All 128 are cleared, not just those about to be filled, so channels of an earlier and longer
  // read do not linger. Fields whose answer brings nothing usable keep these defaults.
  for (int r = 0; r < kAmplifierRecords; ++r) {
    m_pRecords[r].Reset();
    m_Amplifiers[static_cast<std::size_t>(r)] = AmplifierChannel{};
  }
  // Sends a query and parses its list; an answer that is no list ends the whole configuration read
  // by a throw.
  auto list = [this](const std::string& command, int capacity) {
    const std::string answer = Query(command, capacity);
    std::vector<ListItem> items;
    if (!ParseList(answer, items))
      ThrowText(FillText(CardText("Die Antwort der Verst\xE4rker auf %s ist keine Liste: %s",
                                  "The amplifiers' answer to %s is no list: %s"),
                         {Shown(command), Shown(answer)}));
    return items;
  };
  const std::vector<ListItem> slots = list("MCS?0\n", kAnswerBytes);
  // Serves as the index of the next free record during the loops and is the final count after
  // them.
  m_nAmplifierChannels = 0;
  bool full = false;
  for (const ListItem& slot : slots) {
    if (full) break;
    const int s = slot.number;
    // Selects the slot. The queries below name no channel, so each depends on this selection and
    // on the sub-channel selection that follows it.
    SendCommand(FormatC("PCS%d\n", s));
    const std::vector<ListItem> subs = list("SPS?0\n", kSubChannelListBytes);
    for (const ListItem& sub : subs) {
      const int c = m_nAmplifierChannels;
      if (c >= kAmplifierRecords) {
        // The table holds 128 amplifier channels; what lies beyond is not read.
        Tell(CCardMessage::kWarning,
             FillText(CardText("Die Verst\xE4rker haben mehr als %s Kan\xE4le; die ersten %s "
                               "werden gelesen.",
                               "The amplifiers have more than %s channels; the first %s are "
                               "read."),
                      {FormatC("%d", kAmplifierRecords), FormatC("%d", kAmplifierRecords)}));
        full = true;
        break;
      }
      CChanDef& d = m_pRecords[c];
      AmplifierChannel& a = m_Amplifiers[static_cast<std::size_t>(c)];
      // Keeps the slot number. The passes below and the set-up of a start find the channels of one
      // slot by it.
      d.nIndex = s;
      // Stays off until the last pass has asked which channels are switched on.
      d.bEin = false;
      d.strName.clear();
      // A list "1" alone marks a single-channel amplifier.
      a.subChannel = sub.number == 1 && sub.separator != ',' ? 0 : sub.number;
      // Uses the number from the list and not a.subChannel, which is 0 for a single-channel
      // amplifier.
      SendCommand(FormatC("SPS%d\n", sub.number));
      SendCommand("MSS214\n");
      std::string text;
      if (QuotedText(Query("UCC?\n", kAnswerBytes), text)) {
        // Both characters become blanks so that the split below finds them: "12;Druck@vorn" turns
        // into "12 Druck vorn", which gives the measuring-point number "12" and the name "Druck
        // vorn".
        std::replace(text.begin(), text.end(), ';', ' ');
        std::replace(text.begin(), text.end(), '@', ' ');
        // Trimming comes before the search, so a closing blank does not count as the divider: "12
        // " stays whole and becomes the name.
        TrimRight(text);
        const std::size_t blank = text.find(' ', 1);
        // Only the first character has to be a digit, so "3a Links" gives the number "3a". Without
        // a blank after it the whole text is the name.
        if (text.size() > 2 && std::isdigit(static_cast<unsigned char>(text[0])) &&
            blank != std::string::npos) {
          d.strMnr = text.substr(0, blank);
          text = text.substr(blank + 1);
        }
        d.strName = text;
      }
      // An answer of 1 puts the channel on the second clock; SendAmplifierSetup writes the same
      // choice back as mrg1 or mrg0.
      d.bSubClk = AtoiC(Query("mrg?\n", kAnswerBytes)) == 1;
      const int type = AtoiC(Query("AMT?\n", kAnswerBytes));
      const char* typeText = Lookup(kAmplifierTypes, type);
      // An unknown type is kept visible as its code, for example "(5010)".
      a.type = typeText ? typeText : FormatC("(%d)", type);
      if (QuotedText(Query("EUN?\n", kAnswerBytes), text)) d.strUnit = text;
      const std::string isv = Query("ISV?\n", kAnswerBytes);
      std::size_t end = 0;
      a.zero = NumberAt(isv, 0, &end);
      // The range is read only if a zero value came before it. "0.5,10" gives zero 0.5 and range
      // 10, and so the limits "-10" and "10".
      a.range = end > 0 ? NumberAt(isv, end + 1) : 0.0;
      d.strVon = FormatC("%.12g", -a.range);
      d.strBis = FormatC("%.12g", a.range);
      // Returns false only for a refusal. The number before the first comma is skipped: "1,2.5,10"
      // gives the header line "$MGCNennwert1:2.5 10". An answer without a comma returns true and
      // leaves the line empty.
      auto nominal = [&](const char* command, const char* key, std::string& line) {
        const std::string answer = Query(command, kAnswerBytes);
        if (!answer.empty() && answer[0] == '?') return false;
        const std::size_t comma = answer.find(',');
        if (comma != std::string::npos) {
          std::size_t e = 0;
          const double v1 = NumberAt(answer, comma + 1, &e);
          const double v2 = e > comma + 1 ? NumberAt(answer, e + 1) : 0.0;
          line = FormatC("%s%g %g\r\n", key, v1, v2);
        }
        return true;
      };
      // The second nominal value is asked for only if the amplifier did not refuse the first.
      if (nominal("CAP?1\n", "$MGCNennwert1:", a.nominal1))
        nominal("CAP?2\n", "$MGCNennwert2:", a.nominal2);
      a.zeroShift = NumberAt(Query("CDV?\n", kAnswerBytes), 0);
      a.referenceZero = NumberAt(Query("CDT?\n", kAnswerBytes), 0);
      a.tare = NumberAt(Query("TAV?\n", kAnswerBytes), 0);
      const std::string sfc = Query("SFC?\n", kAnswerBytes);
      // Reuses end from the ISV answer, which is sound because IntegerAt sets it anew. "141,921"
      // gives "Butterworth" and the frequency "0.500".
      const int characteristic = IntegerAt(sfc, 0, &end);
      if (const char* t = Lookup(kFilterCharacteristics, characteristic))
        a.filterCharacteristic = t;
      SetFilterFrequencyText(end > 0 ? IntegerAt(sfc, end + 1) : 0, c);
      if (const char* t = Lookup(kHighPass, AtoiC(Query("HPS?\n", kAnswerBytes)))) a.highPass = t;
      SetSupplyAndSensorText(Query("SAD?\n", kAnswerBytes), c);
      if (QuotedText(Query("SNR?\n", kAnswerBytes), text)) {
        TrimRight(text);
        a.serial = text;
      }
      // Counted last, so c stays the index of this channel through all of its queries.
      ++m_nAmplifierChannels;
    }
  }
  BuildBlockRows(m_nAmplifierChannels);
  // The channels switched on for measuring.
  for (const ListItem& on : list("MCS?1\n", kAnswerBytes)) {
    for (int i = 0; i < m_nAmplifierChannels; ++i) {
      if (m_pRecords[i].nIndex != on.number) continue;
      // A single-channel amplifier is on as soon as its slot is listed. For the others the slot
      // list does not say which sub-channels are meant, so they are asked for below.
      if (Amplifier(i).subChannel == 0) {
        m_pRecords[i].bEin = true;
        continue;
      }
      // "SMS?1" carries no slot number, so the slot has to be selected first.
      SendCommand(FormatC("PCS%d\n", on.number));
      const std::vector<ListItem> subs = list("SMS?1\n", kAnswerBytes);
      // Marks every matching sub-channel of the slot at once. The outer loop comes here again for
      // the slot's next record; marks are only set and never cleared, so the result stays the
      // same.
      for (int j = 0; j < m_nAmplifierChannels; ++j) {
        if (m_pRecords[j].nIndex != on.number) continue;
        for (const ListItem& u : subs)
          if (u.number == Amplifier(j).subChannel) m_pRecords[j].bEin = true;
      }
    }
  }
}

// ---- The channel preparation ---------------------------------------------------------------

bool CCardMGC::PrepareChannels(int& count, std::string& message, bool start) {
  if (IsRunning()) return false;
  const int first = AtoiC(ClkUnitScale), second = AtoiC(Clk2);
  // An integer division: clocks of 1200 and 300 give 4. A second clock of 0 gives 1, so both rates
  // are then equal.
  Teiler = second != 0 ? first / second : 1;
  ExternTakt = 0;
  SetDefaultRange();
  ResetAcquisition();
  m_bFileToAcqMap = false;
  m_b32BitHeader = b32Bit;
  // The lists are rebuilt with every preparation and hold record numbers, not positions in the
  // acquisition list.
  m_FirstRate.clear();
  m_SecondRate.clear();
  ClearCanSignals();
  for (int r = 0; r < kRecords; ++r) {
    CChanDef& d = m_pRecords[r];
    if (!d.bEin) continue;
    if (r >= kFirstCanRecord) {
      if (!AddCanChannel(r, message)) return false;
      continue;
    }
    // Records beyond the last read hold no amplifier channel.
    if (r >= m_nAmplifierChannels) continue;
    const int e = AddAcquisitionChannel(r, QZ_CHAN_ANALOG, b32Bit ? 2 : 1);
    if (e < 0) return (message = TooManyChannelsText(), false);
    const AmplifierChannel& a = Amplifier(r);
    AcqChannel& c = g_Acq.Chan[e];
    c.Kind = b32Bit ? 3 : 0;
    // The gain is the value of one count. With range 10 and 16-bit samples, 30000 counts make 10;
    // with 32-bit samples the factor is 1/1966080000, so that many counts make 10. The same b32Bit
    // picks the sample format that Start requests and the last argument of drv_init, and all of
    // them must agree.
    c.Gain = b32Bit ? a.range * 5.086263020833334e-10 : a.range / 30000.0;
    // A channel whose range could not be read has range 0. A gain of 0 would turn all its samples
    // into 0, so it passes the counts unscaled.
    if (c.Gain == 0.0) c.Gain = 1.0;
    c.Offset = -a.zero;
    (d.bSubClk ? m_SecondRate : m_FirstRate).push_back(r);
  }
  if (g_Acq.nAcqChannels == 0) {
    count = GetChannelCount();
    message = NoChannelsText();
    return false;
  }
  // The rate is checked after the channels were added and before the base class prepares, so a
  // refused rate publishes nothing.
  if (!CheckChannelRate(MaxClkrate, message)) return false;
  if (!CCard::PrepareChannels(count, message, start)) return false;
  // The channels are published before the broadcast, so those who react to the codes find the new
  // definitions.
  PublishChannels();
  BroadcastCodes({NOTIFY_NOT_RUNNING, NOTIFY_CHANNELS, NOTIFY_REFRESH, NOTIFY_CHANNELS_END});
  return true;
}

void CCardMGC::PublishChannels() {
  KX_SetNrOfChan(g_Acq.nAcqChannels);
  KX_SetXUnit("");
  for (int e = 0; e < g_Acq.nAcqChannels; ++e) {
    // e counts acquisition channels and r is the record behind each; the two differ as soon as a
    // record before it is switched off.
    const int r = m_ChanInfo[e].nSourceRow;
    CChanDef* d = GetChanDef(r);
    if (!d) continue;
    // The time step of this channel: an interval of 0.001 with a divider of 4 gives 0.004.
    const double clk = g_Acq.Chan[e].EffectiveDivider() * GetSampleInterval();
    if (r >= kFirstCanRecord) {
      KX_SetChanDef(e, r, d->strMnr.c_str(), d->strName.c_str(), d->strUnit.c_str(),
                    d->strPol.c_str(), clk, Number(d->strCANVon), Number(d->strCANBis),
                    Number(d->strRangeLow), Number(d->strRangeHigh), 0);
      continue;
    }
    // Must come before the two range texts below: they take no row and stand for the row computed
    // last.
    ComputeMeasuringRange(r);
    KX_SetChanDef(e, r, d->strMnr.c_str(), d->strName.c_str(), d->strUnit.c_str(),
                  d->strPol.c_str(), clk, Number(d->strVon), Number(d->strBis),
                  Number(GetRangeLowText()), Number(GetRangeHighText()), 0);
  }
}

// ---- Start and stop ------------------------------------------------------------------------

void CCardMGC::SendAmplifierSetup() {
  SendCommand("MCS\n");
  const int n = m_nAmplifierChannels;
  // Names no channel, so it acts on the one selected last. The PCS command, and SPS for a
  // sub-channel, must go out before it.
  auto rateCommand = [this](int i) { SendCommand(m_pRecords[i].bSubClk ? "mrg1\n" : "mrg0\n"); };
  for (int i = 0; i < n;) {
    const int slot = m_pRecords[i].nIndex;
    if (Amplifier(i).subChannel >= 1) {
      SendCommand(FormatC("PCS%d\n", slot));
      std::string list = "SMS";
      int j = i;
      // Relies on the records of one slot lying next to each other, which the configuration read
      // ensures by appending slot after slot. Record i matches its own slot, so j always moves on
      // and the outer loop ends.
      for (; j < n && m_pRecords[j].nIndex == slot; ++j) {
        if (!m_pRecords[j].bEin) continue;
        list += FormatC("%d,", Amplifier(j).subChannel);
        SendCommand(FormatC("SPS%d\n", Amplifier(j).subChannel));
        rateCommand(j);
      }
      // Longer than "SMS" means that at least one sub-channel was added. The last comma then
      // becomes the line feed: sub-channels 1 and 3 give "SMS1,3\n".
      if (list.size() > 3) {
        list.back() = '\n';
        SendCommand(list);
      }
      i = j;
      continue;
    }
    if (m_pRecords[i].bEin) {
      SendCommand(FormatC("PCS%d\n", slot));
      rateCommand(i);
    }
    ++i;
  }
  std::string slots = "MCS";
  int last = -1;
  bool any = false;
  for (int i = 0; i < n; ++i) {
    // Comparing with the last slot alone removes repeats, because equal slots are neighbours:
    // switched-on records in slots 2, 2 and 5 give "MCS2,5\n".
    if (!m_pRecords[i].bEin || (any && m_pRecords[i].nIndex == last)) continue;
    last = m_pRecords[i].nIndex;
    any = true;
    slots += FormatC("%d,", last);
  }
  // With only CAN signals there is no slot to switch on.
  if (any) {
    slots.back() = '\n';
    SendCommand(slots);
  }
}

void CCardMGC::FailStart(const std::string& text) {
  // The CAN log is stopped while the connection is still open, the same order as in Stop.
  if (m_bCanLog) StopCanLog();
  m_bCanLog = false;
  Tell(CCardMessage::kError, text);
  // This clears the connection flag, so the failure branch at the end of Start does not close a
  // second time.
  CloseConnection();
}

bool CCardMGC::Start() {
  if (IsRunning()) return false;
  m_bCanLog = CanWordCount() > 0;
  const bool started = StartSequence([this] {
    OpenConnection();
    // A CAN log that does not start is only logged; the amplifier channels are still measured.
    if (m_bCanLog && !StartCanLog(false))
      fw::LogLine("MGC: the CAN log did not start; the CAN signals stay 0");
    try {
      SendAmplifierSetup();
    } catch (CMGCException* e) {
      FailStart(e->m_strCommand);
      return false;
    }
    const int first = AtoiC(ClkUnitScale), second = AtoiC(Clk2);
    // Computed again from the current clock texts. Clocks of 1200 and 300 give 4, and the second
    // rate command below then asks for 1200 / 4 = 300.
    Teiler = second != 0 ? first / second : 1;
    const std::string unsupported = CardsString(IDS_MGC_RATE_NOT_SUPPORTED);
    const int code = GetRateCode(first);
    if (code < 0) {
      FailStart(CardsString(IDS_MGC_UNDEFINED_RATE));
      return false;
    }
    try {
      // The closing 0 marks the first rate and the 1 in the later command the second, matching the
      // mrg0 and mrg1 sent for each channel.
      SendCommand(FormatC("ICR%d,%d,0\n", code, code));
    } catch (CMGCException* e) {
      FailStart(e->m_strCommand + unsupported);
      return false;
    }
    // A second clock above the first has no divider.
    const int code2 = Teiler >= 1 ? GetRateCode(first / Teiler) : -1;
    if (code2 < 0) {
      FailStart(CardsString(IDS_MGC_UNDEFINED_RATE2));
      return false;
    }
    try {
      SendCommand(FormatC("ICR%d,%d,1\n", code2, code2));
    } catch (CMGCException* e) {
      FailStart(e->m_strCommand + unsupported);
      return false;
    }
    try {
      SendCommand(b32Bit ? "MBF1253\n" : "MBF1255\n");
      SendCommand("TRD6500,6100\n");
      SendCommand("TSV10000,1,0\n");
    } catch (CMGCException* e) {
      FailStart(e->m_strCommand);
      return false;
    }
    // Comes after the last command that can be refused. The lists are members, so the arrays
    // behind these pointers stay in place until the next preparation rebuilds them.
    m_pDrvInit(static_cast<int>(m_FirstRate.size()), static_cast<int>(m_SecondRate.size()),
               m_FirstRate.data(), m_SecondRate.data(), Teiler, b32Bit ? 1 : 0);
    return true;
  });
  if (!started) {
    m_bCanLog = false;
    // Reached with the connection still open if the start failed outside the steps above, which
    // close it themselves.
    if (m_bConnected) CloseConnection();
  }
  return started;
}

bool CCardMGC::Stop() {
  // The acquisition thread has ended before the amplifiers hear the stop.
  ClearRunning();
  JoinAcquisitionThread();
  // The acquisition thread reads this log, so it is stopped only after the thread has been joined.
  if (m_bCanLog) StopCanLog();
  m_bCanLog = false;
  if (m_bConnected) {
    // Sent without reading an answer, so a refusal cannot throw out of the stop and keep the
    // connection from being closed.
    SendCommandNoAnswer("STP\n");
    CloseConnection();
  }
  return CCard::Stop();
}

// ---- The CAN words of a frame --------------------------------------------------------------

void CCardMGC::ReadBusData() {
  // The flag is settled before the measurement runs and cleared by Stop only after the thread has
  // ended.
  if (m_bCanLog) ReadCanLog();
}

void CCardMGC::AddBusValuesToFrame(std::int64_t frameNumber, std::int16_t* out) {
  if (!HasCanSignals()) return;
  // Turns the frame number into a time in steps of 1/100000 of the interval's unit, shortened by
  // one percent: frame 1000 at an interval of 0.001 gives about 99000. The product is formed in
  // double and cut to a whole number only at the end, because the interval is a fraction.
  const std::int64_t t = static_cast<std::int64_t>(static_cast<double>(frameNumber) *
                                                   GetSampleInterval() * 0.99 * 100000.0);
  CanFrameWords(t, out);
}
