/*
 * Holds the settings, the channel table and the data header of the MGC card. The records form two
 * blocks, the amplifier channels first and the CAN signals from kFirstCanRecord on. Amplifier rows
 * show values taken from the device and can be selected, switched and given the second clock,
 * while CAN rows can also be edited, filled by dropped text and stored with the settings. The
 * constructor reads the profile and builds the table, and the destructor writes the profile back.
 * Clicks and drops change the records first, then repaint the table and report the change to the
 * view.
 */
#include "CardMGC.h"

#include <algorithm>

#include "CardProfile.h"
#include "CardStrings.h"
#include "CardsStrings.h"
#include "DlgInterface.h"
#include "GridTable.h"
#include "RecorderGlobals.h"
#include "SettingsForm.h"
#include "TextArchive.h"
#include "TextUtil.h"

namespace {

double Number(const std::string& text) { return ParseNumberWithPrefix(text); }

constexpr fw::ColorRef kGrey = fw::RGB(192, 192, 192);
constexpr fw::ColorRef kRed = fw::RGB(255, 0, 0);
constexpr fw::ColorRef kDarkGreen = fw::RGB(0, 128, 0);
// Index of the "Messtakt" column in kAmplifierColumns. Drawing and clicking address columns by
// number, so a column inserted or moved there needs the numbers in DrawChannelRow and TableClick
// changed too.
constexpr int kAmplifierDivider = 10;

const CPluginCard::Column kAmplifierColumns[] = {
    {"Kanal", 40},   {"Ein", 30},      {"M.Nr", 30}, {"Name", 120}, {"Einheit", 60}, {"Verst.", 50},
    {"Sensor", 100}, {"Speisung", 60}, {"von", 60},  {"bis", 60},   {"Messtakt", 60}};

// Text of nothing but white space gives an empty string; the early return is needed because there
// is no first character to cut from.
std::string Trim(const std::string& text) {
  const std::size_t a = text.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  const std::size_t b = text.find_last_not_of(" \t\r\n");
  return text.substr(a, b - a + 1);
}

}  // namespace

// ---- Settings ------------------------------------------------------------------------------

CCardMGC::CCardMGC() {
  const char* s = kProfileSection;
  // Values from the profile are taken as they are. The octets are brought into range where they
  // are used, in FormatIpAddress and SetupHardware.
  MGCio = cardprofile::GetInt(s, "MGCio", 0);
  const char* octets[4] = {"MGCIip1", "MGCIip2", "MGCIip3", "MGCIip4"};
  for (int k = 0; k < 4; ++k) MGCIip[k] = cardprofile::GetInt(s, octets[k], 0);
  MaxClkrate = Number(cardprofile::GetString(s, "MaxClkrate", "1e-6"));
  CANmode = cardprofile::GetInt(s, "CANmode", 0);
  SetDefaultRange();
  // The records must exist before BuildTable, which writes the index of the CAN records.
  CreateRecords(kRecords);
  BuildTable();
}

CCardMGC::~CCardMGC() {
  // This has to happen while the object is still a CCardMGC, since virtual calls no longer reach
  // this class once its destructor body has ended. The connection is closed after it and the
  // profile written last.
  EndForDestruction();
  if (m_bConnected) CloseConnection();
  WriteProfile();
}

void CCardMGC::WriteProfile() {
  const char* s = kProfileSection;
  cardprofile::WriteInt(s, "Differential", Differential);
  cardprofile::WriteString(s, "MaxClkrate", FormatC("%g", MaxClkrate));
  cardprofile::WriteInt(s, "MGCio", MGCio);
  const char* octets[4] = {"MGCIip1", "MGCIip2", "MGCIip3", "MGCIip4"};
  for (int k = 0; k < 4; ++k) cardprofile::WriteInt(s, octets[k], MGCIip[k]);
  cardprofile::WriteInt(s, "CANmode", CANmode);
}

std::string CCardMGC::FormatIpAddress() const {
  int o[4];
  // An octet outside 0 to 255 is moved to the nearer limit, so 300 becomes 255 and -1 becomes 0,
  // and the text keeps the form of an address.
  for (int k = 0; k < 4; ++k) o[k] = std::clamp(MGCIip[k], 0, 255);
  return FormatC("%d.%d.%d.%d", o[0], o[1], o[2], o[3]);
}

// ---- The table -----------------------------------------------------------------------------

void CCardMGC::BuildTable() {
  // Before the amplifiers have been read their number is 0; the substitute count gives the table
  // rows to show until then.
  if (m_nAmplifierChannels == 0) m_nAmplifierChannels = kAmplifierRowsBeforeRead;
  SetModuleCount(2);
  BuildBlock(0, "Messkan\xE4le", kAmplifierColumns, 0, m_nAmplifierChannels);
  BuildCanBlock(1, kFirstCanRecord, kCanSignals, 40);
  // A CAN record carries its own record number as index, whereas for an amplifier record nIndex is
  // the slot shown in the table and the header.
  for (int r = kFirstCanRecord; r < kRecords; ++r) m_pRecords[r].nIndex = r;
}

// Only a rate listed exactly has a code; 30 Hz gives -1 and is not rounded. The codes cannot be
// computed from the position, as 9600 has 6320 but 19200 has 6345.
int CCardMGC::GetRateCode(int hz) const {
  static const int table[][2] = {
      {1, 6300},    {2, 6301},    {5, 6302},    {10, 6303},   {25, 6304},   {50, 6305},
      {60, 6306},   {75, 6307},   {100, 6308},  {150, 6309},  {200, 6310},  {300, 6311},
      {400, 6312},  {600, 6313},  {800, 6314},  {1200, 6315}, {1600, 6316}, {2400, 6317},
      {3200, 6318}, {4800, 6319}, {9600, 6320}, {19200, 6345}};
  for (const auto& e : table)
    if (e[0] == hz) return e[1];
  return -1;
}

// Cancelling leaves the settings untouched, and the result is true in that case as well.
bool CCardMGC::SetupHardware() {
  CDlgMGCInterface dlg(GetTableView());
  dlg.m_nInterface = MGCio;
  // The clamp comes before the cast, because a negative octet would otherwise turn into a huge
  // unsigned number.
  for (int k = 0; k < 4; ++k) dlg.m_nIP[k] = static_cast<unsigned>(std::clamp(MGCIip[k], 0, 255));
  dlg.m_nCANHardware = CANmode;
  if (dlg.DoModal() == fw::IDOK) {
    MGCio = std::clamp(dlg.m_nInterface, 0, 1);
    for (int k = 0; k < 4; ++k) MGCIip[k] = static_cast<int>(std::min(dlg.m_nIP[k], 255u));
    CANmode = std::clamp(dlg.m_nCANHardware, 0, 2);
  }
  return true;
}

void CCardMGC::DrawChannelRow(int module, fw::Dc* dc, int row) {
  if (module == 1) {
    DrawCanRow(module, dc, row);
    return;
  }
  RowPainter p(*this, module, dc, row);
  // The record may be asked for only after this test has passed.
  if (!p.Valid()) return;
  const int r = p.Channel();
  const CChanDef& d = p.Record();
  p.NumberAndSwitch();
  p.Fill(0, kGrey);
  if (r < kAmplifierRecords) {
    const AmplifierChannel& a = Amplifier(r);
    // An amplifier with several subchannels shows slot and subchannel, for example 3.2; a
    // subchannel of 0 means there is none and the slot stands alone.
    p.Text(0,
           a.subChannel != 0 ? FormatC("%d.%d", d.nIndex, a.subChannel) : FormatC("%d", d.nIndex),
           false);
    p.Text(5, a.type, false);
    p.Text(6, a.sensor, false);
    p.Text(7, a.supply, false);
  }
  p.Text(2, d.strMnr, false);
  p.Text(3, d.strName, false);
  p.Text(4, d.strUnit, false);
  p.Text(8, d.strVon, true);
  p.Text(9, d.strBis, true);
  // An empty "von" leaves the clock cell blank. Otherwise red marks a channel on the second clock
  // and green one on the main clock.
  if (!d.strVon.empty()) {
    if (d.bSubClk)
      p.Text(kAmplifierDivider, Clk2, true, kRed);
    else
      p.Text(kAmplifierDivider, ClkUnitScale, true, kDarkGreen);
  }
  p.InvertIfSelected();
}

void CCardMGC::EditCurrentCell() {
  int module = -1, row = -1;
  ChannelToModule(m_nCurrentRow, module, row);
  // The amplifier channels come from the amplifiers; only the CAN signals are edited.
  StandardEditCurrentCell(module == 1 ? CanCellFields() : std::span<const CellField>(), 1);
}

void CCardMGC::CommitCell(int, int) { RepaintTable(); }

void CCardMGC::SwitchOn(int channel) {
  CChanDef& d = *GetChanDef(channel);
  d.bEin = true;
  // Defaults are filled in only while the channel has no name, so switching a channel off and on
  // again keeps the texts it had. The range of -10 to 10 Volt goes to amplifier channels alone; a
  // CAN signal keeps its own unit and limits.
  if (!d.strName.empty()) return;
  d.strMnr = FormatChannelNumber(channel, channel);
  d.strName = FillText(CardsString(IDS_CHANNEL_NAME), {FormatC("%d", channel)});
  if (channel < kAmplifierRecords) {
    d.strUnit = "Volt";
    d.strVon = "-10.0";
    d.strBis = "10.0";
  }
}

void CCardMGC::TableClick(unsigned keys, fw::Point point, fw::Wnd* view) {
  SetTableView(view);
  // An open cell edit must be finished before the current row and column move on, since it still
  // belongs to the old cell.
  EndCellEdit(true);
  int column = 0, row = 0, channel = -1, module = -1;
  if (!HitTest(point, column, row, channel, module)) return;
  CChanDef* d = GetChanDef(channel);
  if (!d) return;
  m_nCurrentColumn = column;
  m_nCurrentRow = channel;
  // The two blocks have their clock column in different places, so the module decides which column
  // toggles it.
  const int divider = module == 0 ? kAmplifierDivider : kCanDividerColumn;
  if (column == 0) {
    ToggleChannelSelection(channel, keys);
  } else if (column == 1) {
    if (d->bEin)
      d->bEin = false;
    else
      SwitchOn(channel);
    RepaintTable();
    if (m_pTableView) m_pTableView->SendMessage(WM_MODIFIED);
    // Switching a channel also concerns the form, which is told to take the values again. The
    // other branches do not notify it.
    if (fw::Wnd* form = GetFormView()) form->SendMessage(WM_FORM_TAKE_VALUES);
    return;
  } else if (column == divider) {
    d->bSubClk = !d->bSubClk;
    if (m_pTableView) m_pTableView->SendMessage(WM_MODIFIED);
  } else {
    EditCurrentCell();
    return;
  }
  RepaintTable();
}

// ---- Drops ---------------------------------------------------------------------------------

void CCardMGC::MakeMnrUnique(int row) {
  CChanDef& d = *GetChanDef(row);
  if (d.strMnr.empty()) return;
  for (int r = 0; r < kRecords; ++r)
    if (r != row && GetChanDef(r)->strMnr == d.strMnr) {
      d.strMnr = FormatChannelNumber(AtoiC(d.strMnr), row);
      return;
    }
}

// The first word names the kind of text and decides which keys are understood; an unknown kind
// returns without a repaint or a change notice. Drops outside the CAN rows are ignored.
void CCardMGC::InsertChannelText(const std::string& text, int firstRow) {
  // The amplifier channels come from the amplifiers alone.
  if (firstRow < kFirstCanRecord || firstRow >= kRecords) return;
  const std::vector<std::string> words = SplitDropWords(text);
  if (words.empty()) return;
  const std::string& kind = words[0];
  CChanDef& d = *GetChanDef(firstRow);
  if (kind == "MSL:") {
    for (const std::string& w : words) {
      std::string_view v;
      if (MatchKey(w, "Mnr:", &v)) {
        d.strMnr = std::string(v);
      } else if (MatchKey(w, "Name:", &v)) {
        d.strName = std::string(v);
      } else if (MatchKey(w, "Einheit:", &v)) {
        d.strUnit = std::string(v);
      } else if (MatchKey(w, "Pol:", &v)) {
        d.strPol = std::string(v);
      } else if (MatchKey(w, "BereichSollVon:", &v)) {
        d.strCANVon = Trim(std::string(v));
        NormalizeDecimal(d.strCANVon);
      } else if (MatchKey(w, "BereichSollBis:", &v)) {
        d.strCANBis = Trim(std::string(v));
        NormalizeDecimal(d.strCANBis);
        // A missing lower limit becomes the negative of the upper one: "10" gives "-10". If a
        // "BereichSollVon:" word follows later, it replaces this.
        if (d.strCANVon.empty()) d.strCANVon = "-" + d.strCANBis;
      }
    }
    // Comes after the loop because the words may set the number at any place in the text.
    MakeMnrUnique(firstRow);
  } else if (kind == "CAN:") {
    // Up to the last of the 256 signal records.
    ImportCanSignals(words, firstRow, kRecords - 1, [this](int row) { MakeMnrUnique(row); });
  } else if (kind == "SEN:") {
    if (!m_bSensorMode) return;
    for (const std::string& w : words) {
      std::string_view v;
      if (MatchKey(w, "Typ:", &v)) {
        d.strSensor = std::string(v);
      } else if (MatchKey(w, "Seriennr:", &v)) {
        d.strSensorSn = std::string(v);
      } else if (MatchKey(w, "UeVon:", &v)) {
        d.strVonUe = std::string(v);
      } else if (MatchKey(w, "PhysVon:", &v)) {
        d.strVon = std::string(v);
      } else if (MatchKey(w, "UeBis:", &v)) {
        d.strBisUe = std::string(v);
      } else if (MatchKey(w, "PhysBis:", &v)) {
        d.strBis = std::string(v);
      }
      // All four limits are gone over after each word, including those the text did not name.
      for (std::string* t : {&d.strVon, &d.strBis, &d.strVonUe, &d.strBisUe}) NormalizeDecimal(*t);
    }
  } else {
    return;
  }
  RepaintTable();
  if (m_pTableView) m_pTableView->SendMessage(WM_MODIFIED);
}

// ---- Settings text -------------------------------------------------------------------------

void CCardMGC::Serialize(TextArchive& ar) {
  // Storing lets the base class write first and then puts the record number ahead of each CAN
  // record. Loading takes the other path below, through LoadRecordSettings.
  if (ar.IsStoring()) {
    CCard::Serialize(ar);
    // The amplifier channels come from the amplifiers: only the CAN signals are stored.
    for (int r = kFirstCanRecord; r < kRecords; ++r) {
      WriteSettingInt(ar, "Kanal:", r);
      m_pRecords[r].Serialize(ar);
    }
    return;
  }
  // Every record is emptied first, so rows that the text does not mention do not keep values from
  // before.
  for (int r = 0; r < kRecords; ++r) m_pRecords[r].Reset();
  LoadRecordSettings(ar, kRecords);
  // Amplifier rows beyond the number read from the device are emptied again, whatever the text put
  // there. With 8 channels this starts at record 8; max keeps a negative count from indexing
  // before the array.
  for (int r = std::max(0, m_nAmplifierChannels); r < kAmplifierRecords; ++r) m_pRecords[r].Reset();
}

// ---- The data header -----------------------------------------------------------------------

void CCardMGC::GetExtraChannelHeader(std::string& text, int channel) {
  // The text is cleared before the range check, so a CAN row yields an empty string and
  // WriteHeader can append the result for every channel.
  text.clear();
  if (channel < 0 || channel >= kAmplifierRecords) return;
  const AmplifierChannel& a = Amplifier(channel);
  const int slot = GetChanDef(channel)->nIndex;
  text += a.subChannel != 0 ? FormatC("$MGCKanal:%d.%d\r\n", slot, a.subChannel)
                            : FormatC("$MGCKanal:%d\r\n", slot);
  text += "$MGCVerst\xE4rker:" + HeaderValue(a.type) + "\r\n";
  text += "$MGCSensor:" + HeaderValue(a.sensor) + "\r\n";
  text += "$MGCSpeisung:" + HeaderValue(a.supply) + "\r\n";
  // Both texts are appended without key or line end, so they must bring their own.
  text += a.nominal1;
  text += a.nominal2;
  text += FormatC("$MGCReferenznull:%g\r\n", a.referenceZero);
  text += FormatC("$MGCNullverschiebung:%g\r\n", a.zeroShift);
  text += FormatC("$MGCTara:%g\r\n", a.tare);
  text += "$MGCSeriennummer:" + HeaderValue(a.serial) + "\r\n";
  text += "$MGCFilterCharakteristik:" + HeaderValue(a.filterCharacteristic) + "\r\n";
  text += "$MGCFilterFrequenz:" + HeaderValue(a.filterFrequency) + "\r\n";
  text += "$MGCHochpass:" + HeaderValue(a.highPass) + "\r\n";
}

void CCardMGC::WriteHeader() {
  m_b32BitHeader = b32Bit;
  BeginHeader(true, false);
  std::string& h = m_strHeader;
  h += "$MDevice:MGC\r\n";
  WriteVersionLine(h);
  h += "endheader:\r\n";
  const std::int64_t frames = GetFramesWritten();
  for (int k = 0; k < m_nHeaderChannels && k < kMaxAcqChannels; ++k) {
    const int r = m_HeaderChannels[k];
    const int e = HeaderAcqChannel(k);
    CChanDef* d = GetChanDef(r);
    if (!d || e < 0 || e >= g_Acq.nAcqChannels) continue;
    const AcqChannel& c = g_Acq.Chan[e];
    const bool can = r >= kFirstCanRecord;
    h += "beginchannel:\r\n";
    if (can) {
      // Kind 3 stands for a 32-bit value, the rest for 16 bits, and Unsigned chooses the sign.
      // Amplifier channels get no type line.
      h += c.Kind == 3 ? (c.Unsigned ? "typ:uint32\r\n" : "typ:int32\r\n")
                       : (c.Unsigned ? "typ:uint16\r\n" : "typ:int16\r\n");
      h += "CanUsbDelay:" + HeaderValue(g_strCanUsbDelay) + "\r\n";
    }
    h += FormatC("channel_offset:%d\r\n", c.BlockOffset + kLeadBlockSize);
    h += FormatC("ampli:%.12g\r\n", c.Gain);
    h += FormatC("offset:%.12g\r\n", c.Offset);
    // CAN channels take their limits from the range fields, amplifier channels from the physical
    // values in von and bis.
    h += "ylow:" + HeaderValue(can ? d->strRangeLow : d->strVon) + "\r\n";
    h += "yhigh:" + HeaderValue(can ? d->strRangeHigh : d->strBis) + "\r\n";
    h += d->GetHeaderLines();
    h += FormatC("org:Block%d\r\n", c.ValuesPerBlock);
    AppendNameLines(h, *d);
    h += "$Pol.:" + HeaderValue(d->strPol) + "\r\n";
    h += "$von Ue1:" + HeaderValue(d->strVonUe) + "\r\n";
    h += "$bis Ue2:" + HeaderValue(d->strBisUe) + "\r\n";
    h += "$von Phys.:" + HeaderValue(d->strVon) + "\r\n";
    h += "$bis Phys.:" + HeaderValue(d->strBis) + "\r\n";
    // Must precede the two lines below, which read the range computed last.
    ComputeMeasuringRange(r);
    h += "$Mb.von:" + GetRangeLowText() + "\r\n";
    h += "$Mb.bis:" + GetRangeHighText() + "\r\n";
    h += FormatC("pchan:%d\r\n", r);
    AppendClockLines(h, c, frames);
    std::string extra;
    GetExtraChannelHeader(extra, r);
    h += extra;
    h += "endchannel:\r\n";
  }
}
