/*
 * Takes CAN signals from their table rows to the acquisition. BuildCanBlock ties the rows of a
 * block to channel records, the cell editors and ImportCanSignals fill the texts of those records,
 * and AddCanChannel turns the texts into a decoder record in m_Can and an acquisition channel.
 * While a log runs, ReadCanLog moves messages from the plug-in through the buffer m_CanLog into
 * m_Can, and CanLogStatusText judges from the decoder's last message time whether the bus has gone
 * silent.
 */
#include "CanSignalCard.h"

#include <chrono>
#include <cmath>
#include <cstdlib>

#include "CardStrings.h"
#include "CardsStrings.h"
#include "GridCellEditor.h"
#include "GridTable.h"
#include "RecorderGlobals.h"
#include "SettingsForm.h"
#include "TextUtil.h"

namespace {

double Number(const std::string& text) { return ParseNumberWithPrefix(text); }

constexpr fw::ColorRef kGrey = fw::RGB(192, 192, 192);
// A log that has brought nothing for this long is told in the status text.
constexpr long long kCanSilenceMs = 2000;

// Milliseconds of the steady clock, which a change of the system time does not move.
// CanLogStatusText subtracts the decoder's last message time from it, so both must count on the
// same clock.
long long SteadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The first value is the block's column and must agree with the order in BuildCanBlock and the
// numbers in DrawCanRow. Columns 6 and 7 have no entry because their texts are computed.
const CPluginCard::CellField kCanFields[] = {
    {2, &CChanDef::strMnr, GRIDCELL_TEXT, nullptr},
    {3, &CChanDef::strName, GRIDCELL_TEXT, nullptr},
    {4, &CChanDef::strUnit, GRIDCELL_TEXT, nullptr},
    {5, &CChanDef::strPol, GRIDCELL_TEXT, nullptr},
    {8, &CChanDef::strCANVon, GRIDCELL_NUMBER, nullptr},
    {9, &CChanDef::strCANBis, GRIDCELL_NUMBER, nullptr},
    {10, &CChanDef::strCANId, GRIDCELL_DIGITS, nullptr},
    {11, &CChanDef::strCANDatenBytes, GRIDCELL_DIGITS, nullptr},
    {12, &CChanDef::strCANStartBit, GRIDCELL_DIGITS, nullptr},
    {13, &CChanDef::strCANWortLaenge, GRIDCELL_DIGITS, nullptr},
    {14, &CChanDef::strCANFormat, GRIDCELL_COMBO_REPAINT, CCanSignalCard::kCanFormatList},
    {15, &CChanDef::strCANFaktor, GRIDCELL_NUMBER, nullptr},
    {16, &CChanDef::strCANOffset, GRIDCELL_NUMBER, nullptr},
};

std::string Trim(const std::string& text) {
  const std::size_t a = text.find_first_not_of(" \t");
  // Text of nothing but blanks and tabs gives an empty string; without this test substr would be
  // called with npos and throw.
  if (a == std::string::npos) return {};
  const std::size_t b = text.find_last_not_of(" \t");
  return text.substr(a, b - a + 1);
}

}  // namespace

// The message buffer is allocated once here and reused by every ReadCanLog, so reading on the
// acquisition thread needs no allocation for it.
CCanSignalCard::CCanSignalCard() : m_CanLog(new CCANFrame[QZ_DRV_LOG_BUFFER_FRAMES]) {}
CCanSignalCard::~CCanSignalCard() = default;

// ---- The plug-in ----------------------------------------------------------------------------

bool CCanSignalCard::FinishCanDriverBinding(bool bound, const char* pluginName) {
  if (!bound) {
    // Else a read or a start would end without a word.
    Tell(CCardMessage::kError,
         FillText(CardText("%s fehlt ein Einsprungpunkt.", "%s lacks an entry point."),
                  {pluginName}));
    return false;
  }
  // Sending is optional: a plug-in without it still measures.
  m_pDrvSendCan = m_Plugin.Function<DRV_SENDCAN>("drv_sendcan");
  // The callback clears the pointer again; one kept after the plug-in is unloaded would lead into
  // code that is gone.
  m_BoundEntries.push_back([this] { m_pDrvSendCan = nullptr; });
  // Called without a null test, which relies on bound having been true: this entry point is a
  // required one.
  m_pDrvSelectCanHardware(CANmode);
  return true;
}

// ---- The settings text ----------------------------------------------------------------------

void CCanSignalCard::LoadRecordSettings(
    TextArchive& ar, int records, const std::function<void(const std::string& line)>& otherLine) {
  std::string line;
  while (ar.ReadString(line)) {
    std::string_view value;
    if (MatchKey(line, "Kanal:", &value)) {
      const std::string text = Trim(std::string(value));
      const bool number =
          !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
      // At most five digits are taken, which keeps the number well inside an int. "Kanal: 12"
      // loads record 12, while "Kanal:+3", an empty value or an index not below records gives no
      // load, and reading goes on with the next line.
      const int r = number && text.size() < 6 ? AtoiC(text) : -1;
      if (r >= 0 && r < records) m_pRecords[r].Serialize(ar);
    } else if (MatchKey(line, "StdEinst:")) {
      CCard::Serialize(ar);
    } else if (otherLine) {
      otherLine(line);
    }
  }
}

// ---- The table block ------------------------------------------------------------------------

void CCanSignalCard::CanSignalRange(const CChanDef& d, std::string& low, std::string& high) {
  const double f = Number(d.strCANFaktor), o = Number(d.strCANOffset);
  // The length is held to 0..64 because it becomes a power of two below. ldexp works in double, so
  // even 64 bits give 2^64, which an integer shift could not.
  const int n = std::max(0, std::min(AtoiC(d.strCANWortLaenge), 64));
  const int code = d.GetCANFormatCode();
  double lo = 0.0, hi = 0.0;
  if (code == 1 || code == 3) {
    // Signed, 8 bits, factor 0.5 and offset 10: half is 128, so the range is -54 to 74. Unsigned,
    // the same signal runs from 10 to 138. The upper end is taken from 2^n, one step above the
    // largest raw value.
    const double half = n > 0 ? std::ldexp(1.0, n - 1) : 0.5;
    lo = o - half * f;
    hi = o + half * f;
  } else {
    lo = o;
    hi = o + std::ldexp(1.0, n) * f;
  }
  low = FormatC("%g", lo);
  high = FormatC("%g", hi);
}

bool CCanSignalCard::ParseCanId(const std::string& text, std::uint32_t& id) {
  const std::string t = Trim(text);
  if (t.empty()) return false;
  // A bare "0x" is too short to count as hexadecimal; it is read as decimal and refused at the
  // 'x'. "0x7DF" gives 2015, and "010" is ten because the base is fixed, not octal.
  const bool hex = t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X');
  const char* p = t.c_str() + (hex ? 2 : 0);
  // strtoull accepts a minus sign and wraps the value round, so signs are refused beforehand.
  if (*p == '-' || *p == '+') return false;
  char* end = nullptr;
  const unsigned long long v = std::strtoull(p, &end, hex ? 16 : 10);
  if (end == p || *end != '\0' || v > 0xFFFFFFFFull) return false;
  id = static_cast<std::uint32_t>(v);
  return true;
}

void CCanSignalCard::BuildCanBlock(int module, int firstRecord, int rows, unsigned idWidth) {
  CGridTable* b = GetBlock(module);
  if (!b) return;
  b->SetCaption("Canbus");
  // The position in this list is the column number used by the drawing, the cell fields and the
  // cursor: text 4012 heads column 10, the CAN Id. An entry inserted in the middle shifts all of
  // them.
  const struct {
    int id;
    unsigned width;
  } columns[] = {{4000, 40}, {4001, 30}, {4002, 40},  {4003, 120}, {4004, 40},      {4005, 80},
                 {4006, 80}, {4007, 80}, {4008, 80},  {4009, 80},  {4012, idWidth}, {4013, 70},
                 {4014, 50}, {4015, 60}, {4016, 100}, {4017, 50},  {4018, 50},      {4019, 60}};
  for (const auto& c : columns) b->AddColumn(CardsString(c.id), c.width, 0);
  b->SetRowCount(rows);
  for (int r = 0; r < rows; ++r) {
    // With firstRecord 16, row 3 of the block stands for record 19.
    b->m_RowMap[static_cast<std::size_t>(r)] = firstRecord + r;
    if (CChanDef* d = GetChanDef(firstRecord + r)) {
      d->strVonUe = "-1";
      d->strBisUe = "1";
    }
  }
}

void CCanSignalCard::DrawCanRow(int module, fw::Dc* dc, int row) {
  RowPainter p(*this, module, dc, row);
  if (!p.Valid()) return;
  CChanDef& d = *GetChanDef(p.Channel());
  // Computed anew at each painting and stored in the record, so an edited length, format, factor
  // or offset shows in columns 6 and 7 at the next repaint.
  CanSignalRange(d, d.strRangeLow, d.strRangeHigh);
  p.NumberAndSwitch();
  p.Text(2, d.strMnr, false);
  p.Text(3, d.strName, false);
  p.Text(4, d.strUnit, false);
  p.Text(5, d.strPol, false);
  // The grey goes down before the range texts, which it would otherwise cover.
  p.Fill(6, kGrey);
  p.Fill(7, kGrey);
  p.Text(6, d.strRangeLow, true);
  p.Text(7, d.strRangeHigh, true);
  p.Text(8, d.strCANVon, true);
  p.Text(9, d.strCANBis, true);
  p.Text(10, d.strCANId, false);
  p.Text(11, d.strCANDatenBytes, true);
  p.Text(12, d.strCANStartBit, true);
  p.Text(13, d.strCANWortLaenge, true);
  p.Text(14, CChanDef::GetCANFormatName(d.GetCANFormatCode()), false);
  p.Text(15, d.strCANFaktor, true);
  p.Text(16, d.strCANOffset, true);
  DrawDividerCell(p.Channel(), dc, module, row, kCanDividerColumn);
  // Last, so that the inversion takes in the finished cells of the row.
  p.InvertIfSelected();
}

std::span<const CPluginCard::CellField> CCanSignalCard::CanCellFields() { return kCanFields; }

int CCanSignalCard::CanColumnRight(int column) {
  if (column == 5) return 8;
  return std::min(column + 1, 16);
}

int CCanSignalCard::CanColumnLeft(int column) {
  if (column == 8) return 5;
  return std::max(column - 1, 2);
}

// ---- The signals' channels ------------------------------------------------------------------

bool CCanSignalCard::AddCanChannel(int row, std::string& message, bool headerChannel) {
  CChanDef* d = GetChanDef(row);
  if (!d) return false;
  // Sets the message and returns false, so a check can end with "return fail(...)". The checks
  // that use it all come before a channel is taken, so a row with an unreadable text leaves the
  // acquisition tables untouched.
  auto fail = [&](const std::string& why) {
    message = FillText(CardText("Kanal %s: %s", "Channel %s: %s"), {ChannelLabel(*d, row), why});
    return false;
  };
  std::uint32_t id = 0;
  if (!ParseCanId(d->strCANId, id))
    return fail(
        FillText(CardText("die CAN Id \"%s\" ist keine Zahl.", "the CAN Id \"%s\" is no number."),
                 {d->strCANId}));
  int start = 0, length = 0;
  if (!WholeNumber(d->strCANStartBit, start))
    return fail(FillText(
        CardText("das Startbit \"%s\" ist keine Zahl.", "the start bit \"%s\" is no number."),
        {d->strCANStartBit}));
  if (!WholeNumber(d->strCANWortLaenge, length))
    return fail(
        FillText(CardText("die L\xE4nge \"%s\" ist keine Zahl.", "the length \"%s\" is no number."),
                 {d->strCANWortLaenge}));
  const int format = d->GetCANFormatCode();
  CCanSignalDecoder::Record record;
  std::string why;
  if (!CCanSignalDecoder::MakeRecord(id, start, length, format, record, &why)) return fail(why);
  const int words = record.wide ? 2 : 1;
  const int e = AddAcquisitionChannel(row, QZ_CHAN_CAN, words, headerChannel);
  // A failed channel ends the test before AddSignal runs, so no signal is entered without an
  // acquisition channel.
  if (e < 0 || !m_Can.AddSignal(record)) {
    message = TooManyChannelsText();
    return false;
  }
  // The index e addresses both tables: m_ChanInfo[e] and g_Acq.Chan[e] describe the same channel
  // and have to be filled together.
  ChanInfo& info = m_ChanInfo[e];
  // The identifier keeps its 32 bits; one with bit 31 set becomes negative here.
  info.nCANId = static_cast<std::int32_t>(id);
  info.nCANStartBit = start;
  info.nCANWordLength = length;
  info.nCANFormat = format;
  info.nCANDataBytes = AtoiC(d->strCANDatenBytes);
  info.nCAN11Bit = AtoiC(d->strCAN11Bit);
  AcqChannel& c = g_Acq.Chan[e];
  c.Kind = record.wide ? 3 : 0;
  c.Unsigned = (format == 0 || format == 2) ? 1 : 0;
  c.Gain = Number(d->strCANFaktor);
  c.Offset = Number(d->strCANOffset);
  // A signal adds one word, or two when the record is wide, the same count its channel was
  // requested with.
  g_Acq.nBusWords += words;
  d->nKind = 2;
  // Drawing sets these texts too, but a row that was never painted needs them as well.
  CanSignalRange(*d, d->strRangeLow, d->strRangeHigh);
  return true;
}

bool CCanSignalCard::WholeNumber(const std::string& text, int& out) {
  const char* p = text.c_str();
  while (*p == ' ') ++p;
  char* end = nullptr;
  const long v = std::strtol(p, &end, 10);
  // No digit was read, as for an empty or blank cell. Text after the number is refused further
  // down: "12.5" stops at the point and "0x10" at the 'x', while trailing blanks are passed over.
  if (end == p) return false;
  while (*end == ' ') ++end;
  if (*end != '\0' || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<int>(v);
  return true;
}

std::string CCanSignalCard::CanTypeLine(const AcqChannel& c) {
  if (c.Kind == 3) return c.Unsigned ? "typ:uint32\r\n" : "typ:int32\r\n";
  return c.Unsigned ? "typ:uint16\r\n" : "";
}

// ---- The CAN log --------------------------------------------------------------------------

bool CCanSignalCard::StartCanLog(bool fixedOrigin) {
  // The decoder is emptied and the start time noted before the plug-in starts logging, so messages
  // of an earlier run do not count and silence is measured from this start. A plug-in without
  // drv_startlog gives false.
  m_Can.Reset();
  m_Can.SetFixedOrigin(fixedOrigin);
  m_nCanLogStartMs = SteadyMs();
  if (m_pDrvSetBitrate) m_pDrvSetBitrate(AtoiC(g_strCANBitrate1), AtoiC(g_strCANBitrate2));
  return m_pDrvStartLog && m_pDrvStartLog() != 0;
}

void CCanSignalCard::StopCanLog() {
  if (m_pDrvStopLog) m_pDrvStopLog();
}

void CCanSignalCard::ReadCanLog() {
  int n = GetLog(m_CanLog.get());
  // A plug-in never writes more than the buffer; what it says beyond is not there.
  if (n > QZ_DRV_LOG_BUFFER_FRAMES) n = QZ_DRV_LOG_BUFFER_FRAMES;
  // A count of zero or less leaves the decoder untouched.
  if (n > 0) m_Can.TakeMessages(m_CanLog.get(), n);
}

std::string CCanSignalCard::CanLogStatusText() const {
  if (!HasCanSignals()) return {};
  const long long now = SteadyMs();
  const long long last = m_Can.GetLastMessageMs();
  // A negative time means no message has come since the start. The status then stays empty for the
  // first two seconds, to give the bus time to begin.
  if (last < 0) {
    if (now - m_nCanLogStartMs < kCanSilenceMs) return {};
    return CardText("CAN: keine Botschaften seit dem Start", "CAN: no messages since the start");
  }
  if (now - last < kCanSilenceMs) return {};
  // Whole seconds, rounded down: 5300 ms of silence reads as 5 s. The smallest number shown is 2,
  // since shorter gaps have returned above.
  return FillText(CardText("CAN: keine Botschaften seit %s s", "CAN: no messages for %s s"),
                  {FormatC("%lld", (now - last) / 1000)});
}

// ---- Texts dropped onto the block ---------------------------------------------------------

std::vector<std::string> CCanSignalCard::SplitDropWords(const std::string& text) {
  std::vector<std::string> words;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t start = text.find_first_not_of(" \t\r\n", pos);
    if (start == std::string::npos) break;
    const std::size_t end = text.find_first_of(" \t\r\n", start);
    words.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    // After a word that reaches the end of the text, pos is npos, the largest value of its type,
    // and the loop condition ends the loop.
    pos = end;
  }
  return words;
}

void CCanSignalCard::ImportCanSignals(const std::vector<std::string>& words, int row, int lastRow,
                                      const std::function<void(int)>& afterSignal) {
  // One before the first row, so the first "CAN:" moves to row itself. Until then c < row holds
  // and words are skipped; a text without "CAN:" changes nothing.
  int c = row - 1;
  bool nameWasEmpty = false;
  auto finish = [&](int ch) {
    ComputeCANRange(ch);
    if (afterSignal) afterSignal(ch);
  };
  for (const std::string& w : words) {
    if (w == "CAN:") {
      if (c >= row) finish(c);
      // The signal before has been completed by now, so leaving here when the block is full
      // neither loses it nor completes it twice.
      if (++c > lastRow || !GetChanDef(c)) return;
      // Noted once when the signal opens: a name set by one of the signal's own words must not
      // count as a name the row already had.
      nameWasEmpty = GetChanDef(c)->strName.empty();
      continue;
    }
    if (c < row) continue;
    CChanDef& d = *GetChanDef(c);
    std::string_view v;
    // A match also sets v to the value behind the key. v is only a view of the text, so each
    // branch copies it into a string of its own.
    auto is = [&](const char* key) { return MatchKey(w, key, &v); };
    if (is("Typ:")) {
      if (nameWasEmpty && !g_bImportCANName) d.strName = std::string(v);
    } else if (is("Bezeichnung:")) {
      const std::string name = Trim(std::string(v));
      if (nameWasEmpty && g_bImportCANName && !name.empty()) d.strName = name;
    } else if (is("Einheit:")) {
      // A unit already in the row is kept, whereas the CAN fields below overwrite what the row
      // held.
      if (d.strUnit.empty()) d.strUnit = std::string(v);
    } else if (is("CanID:")) {
      d.strCANId = std::string(v);
    } else if (is("CANDatenBytes:")) {
      d.strCANDatenBytes = std::string(v);
    } else if (is("CANStartBit:")) {
      d.strCANStartBit = std::string(v);
    } else if (is("CANWortLaenge:")) {
      d.strCANWortLaenge = std::string(v);
    } else if (is("CAN11Bit:")) {
      d.strCAN11Bit = std::string(v);
    } else if (is("CANFormat:")) {
      d.strCANFormat = std::string(v);
    } else if (is("CANFaktor:")) {
      d.strCANFaktor = std::string(v);
    } else if (is("CANOffset:")) {
      d.strCANOffset = std::string(v);
    }
  }
  // The last signal has no following "CAN:" to complete it, so it is completed here.
  if (c >= row && c <= lastRow) finish(c);
}
