/*
 * Lays out up to seven kinds of channels in one array of 256 records and handles their table:
 * drawing, editing, clicks, paste, drops and the settings text. ComputeLayout gives each region a
 * run of consecutive records, and BuildModules makes one block for each region present, one per
 * port for the digital inputs. The other methods ask RegionOfRow what a record is, so m_Layout and
 * the blocks have to be rebuilt together whenever a count or a mode changes. SetupHardware only
 * stores settings; they reach a new card object through the profile, and the constructor builds
 * the layout from them.
 */
#include "CardMC.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "CardDTVTBS.h"
#include "CardProfile.h"
#include "CardStrings.h"
#include "CardsStrings.h"
#include "DlgBoard.h"
#include "GridCellEditor.h"
#include "GridTable.h"
#include "Log.h"
#include "Paths.h"
#include "RecorderGlobals.h"
#include "SettingsForm.h"
#include "TextArchive.h"
#include "TextUtil.h"

namespace {

double Number(const std::string& text) { return ParseNumberWithPrefix(text); }

constexpr fw::ColorRef kGrey = fw::RGB(192, 192, 192);
constexpr fw::ColorRef kLightGrey = fw::RGB(208, 208, 208);

// A title of nullptr is allowed only with an id other than 0, since AddColumns makes a std::string
// from the title when the id is 0.
struct ColumnId {
  int id;  // string id, or 0 with the title
  const char* title;
  unsigned width;
};

// A column's position in these lists is the number that the field tables, the divider constants
// and DrawChannelRow use. Inserting a column means changing all of them. This list ends at column
// 12, so the amplifier columns added behind it become 13 to 15.
const ColumnId kAnalogColumns[] = {{4000, nullptr, 40},  {4001, nullptr, 30}, {4002, nullptr, 40},
                                   {4003, nullptr, 120}, {4004, nullptr, 60}, {4005, nullptr, 80},
                                   {4062, nullptr, 60},  {4063, nullptr, 60}, {4064, nullptr, 60},
                                   {4065, nullptr, 60},  {4006, nullptr, 60}, {4007, nullptr, 60},
                                   {4019, nullptr, 60}};
const ColumnId kAmplifierColumns[] = {
    {4010, nullptr, 60}, {4011, nullptr, 60}, {4023, nullptr, 80}};
const ColumnId kCounterColumns[] = {{4000, nullptr, 40},  {4001, nullptr, 30}, {4002, nullptr, 40},
                                    {4003, nullptr, 120}, {4005, nullptr, 80}, {0, "Mode", 100},
                                    {4020, nullptr, 80},  {4019, nullptr, 60}};
const ColumnId kIncrementalColumns[] = {
    {4000, nullptr, 40}, {4001, nullptr, 30}, {4002, nullptr, 40},  {4003, nullptr, 120},
    {4004, nullptr, 60}, {4005, nullptr, 80}, {4103, nullptr, 100}, {4104, nullptr, 100},
    {4105, nullptr, 80}, {4019, nullptr, 60}};
const ColumnId kDigitalColumns[] = {{4000, nullptr, 40},  {4001, nullptr, 30}, {4002, nullptr, 40},
                                    {4003, nullptr, 120}, {4005, nullptr, 80}, {0, "StartBit", 40},
                                    {0, "StopBit", 40}};
const ColumnId kVtcColumns[] = {{4000, nullptr, 40},  {4001, nullptr, 30}, {4002, nullptr, 40},
                                {4003, nullptr, 120}, {4004, nullptr, 60}, {4005, nullptr, 80},
                                {0, "Adr.", 60},      {0, "Typ", 100},     {0, "Faktor", 50},
                                {0, "Offset", 50},    {0, "Mb.von", 60},   {0, "Mb.bis", 60}};
const ColumnId kGpsColumns[] = {{4000, nullptr, 40},  {4001, nullptr, 30}, {4002, nullptr, 40},
                                {4003, nullptr, 120}, {4004, nullptr, 40}, {4019, nullptr, 60}};

// The divider cell of each block that has one.
constexpr int kAnalogDivider = 12;
// The divider is the column with string 4019, so this number and the two below have to follow when
// a column is put before it.
constexpr int kCounterDivider = 7;
constexpr int kIncrementalDivider = 9;
constexpr int kGpsDivider = 5;

// The two sensor entries have to stay last: without an amplifier list EditCurrentCell keeps just
// the first eight, as columns 13 and 14 do not exist then.
const CPluginCard::CellField kAnalogFields[] = {
    {2, &CChanDef::strMnr, GRIDCELL_TEXT, nullptr},
    {3, &CChanDef::strName, GRIDCELL_TEXT, nullptr},
    {4, &CChanDef::strUnit, GRIDCELL_TEXT, nullptr},
    {5, &CChanDef::strPol, GRIDCELL_TEXT, nullptr},
    {6, &CChanDef::strVonUe, GRIDCELL_NUMBER, nullptr},
    {7, &CChanDef::strBisUe, GRIDCELL_NUMBER, nullptr},
    {8, &CChanDef::strVon, GRIDCELL_NUMBER, nullptr},
    {9, &CChanDef::strBis, GRIDCELL_NUMBER, nullptr},
    {13, &CChanDef::strSensor, GRIDCELL_TEXT, nullptr},
    {14, &CChanDef::strSensorSn, GRIDCELL_TEXT, nullptr},
};
const CPluginCard::CellField kCounterFields[] = {
    {2, &CChanDef::strMnr, GRIDCELL_TEXT, nullptr},
    {3, &CChanDef::strName, GRIDCELL_TEXT, nullptr},
    {4, &CChanDef::strPol, GRIDCELL_TEXT, nullptr},
    {5, &CChanDef::strZMode, GRIDCELL_COMBO_REPAINT, CCardMC::kCounterModes},
    {6, &CChanDef::strZaehne, GRIDCELL_NUMBER, nullptr},
};
// Differs from kCounterFields only in the list of modes offered, and is used when m_bUsb12 is set.
const CPluginCard::CellField kCounterFields12[] = {
    {2, &CChanDef::strMnr, GRIDCELL_TEXT, nullptr},
    {3, &CChanDef::strName, GRIDCELL_TEXT, nullptr},
    {4, &CChanDef::strPol, GRIDCELL_TEXT, nullptr},
    {5, &CChanDef::strZMode, GRIDCELL_COMBO_REPAINT, CCardMC::kCounterModes12},
    {6, &CChanDef::strZaehne, GRIDCELL_NUMBER, nullptr},
};
const CPluginCard::CellField kIncrementalFields[] = {
    {2, &CChanDef::strMnr, GRIDCELL_TEXT, nullptr},
    {3, &CChanDef::strName, GRIDCELL_TEXT, nullptr},
    {4, &CChanDef::strUnit, GRIDCELL_TEXT, nullptr},
    {5, &CChanDef::strPol, GRIDCELL_TEXT, nullptr},
    {6, &CChanDef::strICInterpol, GRIDCELL_COMBO_REPAINT, CCardMC::kInterpolations},
    {7, &CChanDef::strICNull, GRIDCELL_COMBO_REPAINT, CCardMC::kZeroPulses},
    {8, &CChanDef::strICIncrement, GRIDCELL_NUMBER, nullptr},
};
const CPluginCard::CellField kDigitalFields[] = {
    {2, &CChanDef::strMnr, GRIDCELL_TEXT, nullptr},
    {3, &CChanDef::strName, GRIDCELL_TEXT, nullptr},
    {4, &CChanDef::strPol, GRIDCELL_TEXT, nullptr},
    {5, &CChanDef::strStartBit, GRIDCELL_DIGITS, nullptr},
    {6, &CChanDef::strStopBit, GRIDCELL_DIGITS, nullptr},
};
const CPluginCard::CellField kVtcFields[] = {
    {2, &CChanDef::strMnr, GRIDCELL_TEXT, nullptr},
    {3, &CChanDef::strName, GRIDCELL_TEXT, nullptr},
    {4, &CChanDef::strUnit, GRIDCELL_TEXT, nullptr},
    {5, &CChanDef::strPol, GRIDCELL_TEXT, nullptr},
    {6, &CChanDef::strVTBSAdr, GRIDCELL_TEXT, nullptr},
    {7, &CChanDef::strVTBSTyp, GRIDCELL_COMBO_REPAINT, CVtcDevice::kTypeList},
    {8, &CChanDef::strVTBSFaktor, GRIDCELL_NUMBER, nullptr},
    {9, &CChanDef::strVTBSOffset, GRIDCELL_NUMBER, nullptr},
};

// The order is that of the eight GPS records, and the units in ToggleGPS follow the same order.
const char* const kGpsNames[CCardMC::kGpsRecords] = {"Latitude",  "Longitude", "Altitude", "Speed",
                                                     "Direction", "Satelitts", "Quality",  "HDOP"};

void AddColumns(CGridTable* b, std::span<const ColumnId> columns) {
  for (const ColumnId& c : columns)
    b->AddColumn(c.id ? CardsString(c.id) : std::string(c.title), c.width, 0);
}

std::string Trim(const std::string& text) {
  const std::size_t a = text.find_first_not_of(" \t\r\n");
  if (a == std::string::npos) return {};
  const std::size_t b = text.find_last_not_of(" \t\r\n");
  return text.substr(a, b - a + 1);
}

// The decimals of a number text: the digits after its last '.'.
int Decimals(const std::string& text) {
  // "12.50" gives 2, "12" gives 0 and "1.5e3" gives 1, as counting ends at the first character
  // that is no digit.
  const std::size_t dot = text.rfind('.');
  if (dot == std::string::npos) return 0;
  int n = 0;
  for (std::size_t i = dot + 1;
       i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
    ++n;
  return n;
}

}  // namespace

// ---- Settings --------------------------------------------------------------------------------

CCardMC::CCardMC() {
  const char* s = kProfileSection;
  Board = cardprofile::GetString(s, "Board", "");
  Channels = cardprofile::GetInt(s, "Channels", 16);
  // The analog block is built in every case and has to have at least one row. SetupHardware stores
  // 0 when no board is chosen, so 0 does occur in the profile.
  if (Channels == 0) Channels = 1;
  ChannelsCT = std::max(0, cardprofile::GetInt(s, "ChannelsCT", 0));
  ChannelsIC = std::max(0, cardprofile::GetInt(s, "ChannelsIC", 0));
  // The upper limit keeps the port number inside the arrays that have one element per port.
  ChannelsDig = std::clamp(cardprofile::GetInt(s, "ChannelsDig", 1), 0, kPorts);
  Differential = cardprofile::GetInt(s, "Differential", 0);
  CANmode = cardprofile::GetInt(s, "CANmode", 0);
  VTCTyp = cardprofile::GetInt(s, "VTCTyp", 0);
  MaxClkrate = AtofC(cardprofile::GetString(s, "MaxClkrate", "1e-6"));
  dspfreq = cardprofile::GetInt(s, "dspfreq", 40000000);
  m_nRangeCode = cardprofile::GetInt(s, "Range", 0);
  LZB = cardprofile::GetInt(s, "LZB", 0) != 0;
  if (m_nRangeCode < 0 || m_nRangeCode > 3) m_nRangeCode = 0;
  // A count of 300 becomes 256, which fills the table and leaves no records for the other regions;
  // a negative count becomes 1.
  if (Channels < 0 || Channels > kRecords) {
    fw::LogLine("MCBoard: %d channels do not fit the %d records", Channels, kRecords);
    Channels = std::clamp(Channels, 1, kRecords);
  }
  // The order of these calls matters. The range has to be known before BuildModules writes it into
  // the caption and into empty voltage cells, the records have to exist before amplifier names are
  // stored in them, and the amplifier list decides whether the analog block gets its three extra
  // columns.
  CheckLightUsbBoard();
  SetDefaultRange();
  CreateRecords(kRecords);
  ReadAmplifierList();
  BuildModules();
}

// The settings go to the profile as they stand at the end, including those a set-up has just
// stored, and the next card object starts from them.
CCardMC::~CCardMC() {
  EndPoll();
  EndForDestruction();
  WriteProfile();
}

void CCardMC::WriteProfile() {
  const char* s = kProfileSection;
  cardprofile::WriteString(s, "Board", Board);
  cardprofile::WriteInt(s, "Channels", Channels);
  cardprofile::WriteInt(s, "ChannelsCT", ChannelsCT);
  cardprofile::WriteInt(s, "ChannelsIC", ChannelsIC);
  cardprofile::WriteInt(s, "ChannelsDig", ChannelsDig);
  cardprofile::WriteInt(s, "Differential", Differential);
  cardprofile::WriteInt(s, "CANmode", CANmode);
  cardprofile::WriteInt(s, "VTCTyp", VTCTyp);
  cardprofile::WriteString(s, "MaxClkrate", FormatC("%g", MaxClkrate));
  cardprofile::WriteInt(s, "dspfreq", dspfreq);
  cardprofile::WriteInt(s, "Range", m_nRangeCode);
  cardprofile::WriteInt(s, "LZB", LZB ? 1 : 0);
}

// The board name is compared by its first eight characters only, so any name beginning with
// "USBBasic" counts. The second flag also needs exactly 12 analog channels and selects the other
// list of counter modes.
void CCardMC::ComputeFlags() {
  m_bUsbBasic = Board.compare(0, 8, "USBBasic") == 0;
  m_bUsb12 = m_bUsbBasic && Channels == 12;
}

// Here the whole name has to match, unlike the prefix test in ComputeFlags. The flag greys out the
// digital rows from bit 8 on and keeps them from being edited or clicked on.
void CCardMC::CheckLightUsbBoard() {
  m_bLightUsb = false;
  for (const char* name : kLightUsbBoards)
    if (Board == name) m_bLightUsb = true;
}

// A file that can be opened is enough to switch the amplifier columns on, even if it names no
// amplifier. Each line after the title gives a record number, counted from 0, and a name: a 3, a
// tab and "ICP-Micro" put that name into record 3.
void CCardMC::ReadAmplifierList() {
  m_bAmplifierList = false;
  std::ifstream in(fw::ProgramFolder() + "/mcamp.ini", std::ios::binary);
  if (!in) return;
  m_bAmplifierList = true;
  std::string line;
  std::getline(in, line);  // the first line is a title
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> parts;
    std::size_t start = 0;
    // The comparison includes the line's length because a separator at the very end leaves start
    // there, where substr still gives an empty piece. Empty pieces are dropped, so several
    // separators in a row act as one.
    while (start <= line.size()) {
      const std::size_t end = line.find_first_of("\t:", start);
      const std::string piece =
          line.substr(start, end == std::string::npos ? std::string::npos : end - start);
      if (!piece.empty()) parts.push_back(piece);
      if (end == std::string::npos) break;
      start = end + 1;
    }
    // A line with fewer than two pieces ends the reading, so an empty line closes the list. A
    // record number outside the table, in contrast, only skips its own line.
    if (parts.size() < 2) break;
    const int r = AtoiC(parts[0]);
    if (CChanDef* d = r >= 0 && r < kRecords ? GetChanDef(r) : nullptr) d->strAmplifier = parts[1];
  }
}

// Gives the position of a mode in the list that fits the board, or -1 for a text that is not in
// it. Every entry of the list, the last one included, has to end with a carriage return, because
// the search for the next entry starts behind it.
int CCardMC::GetCounterModeIndex(const std::string& mode) const {
  const std::string list = m_bUsb12 ? kCounterModes12 : kCounterModes;
  int index = 0;
  std::size_t start = 0;
  while (start < list.size()) {
    const std::size_t end = list.find('\r', start);
    if (list.compare(start, end - start, mode) == 0 && mode.size() == end - start) return index;
    start = end + 1;
    ++index;
  }
  return -1;
}

// ---- Layout ----------------------------------------------------------------------------------

CCardMC::Layout CCardMC::ComputeLayout() const {
  Layout l;
  int at = 0;
  // Regions are placed in the order of the calls, and each gets at most what is left of the table.
  // With 16 analog, 2 counter and 2 incremental channels and one port of 16 bits, the analog rows
  // are 0 to 15, the counters 16 and 17, the incremental inputs 18 and 19, and the port 20 to 35.
  auto place = [&](Region region, int wanted) {
    const int n = std::clamp(wanted, 0, kRecords - at);
    l.first[region] = at;
    l.count[region] = n;
    at += n;
  };
  place(kAnalog, Channels);
  if (!LZB) {
    place(kCounter, ChannelsCT);
    place(kIncremental, ChannelsIC);
    // Worked out from Board and Channels here instead of read from m_bUsb12, so the result does
    // not depend on ComputeFlags having run.
    const bool usb12 = Board.compare(0, 8, "USBBasic") == 0 && Channels == 12;
    l.first[kDigital] = at;
    for (int p = 0; p < std::clamp(ChannelsDig, 0, kPorts); ++p) {
      // Port 0 of the 12-channel board has 8 bits and all other ports have 16. Near the end of the
      // table a port is cut short, and once nothing is left no further port is counted, so ports
      // holds only those that have rows.
      const int bits = std::clamp(p == 0 && usb12 ? 8 : 16, 0, kRecords - at);
      if (bits == 0) break;
      l.portFirst[p] = at;
      l.portBits[p] = bits;
      l.count[kDigital] += bits;
      ++l.ports;
      at += bits;
    }
    place(kVtc, VTCTyp >= 1 ? kVtcRecords : 0);
    place(kGps, bIncludeGPS ? kGpsRecords : 0);
    place(kCan, CANmode >= 1 ? kCanSignals : 0);
  } else {
    // In the LZB mode only the analog region has rows. The others start at its end with no rows,
    // so RegionOfRow does not find them.
    for (Region r : {kCounter, kIncremental, kDigital, kVtc, kGps, kCan}) l.first[r] = at;
  }
  l.total = at;
  return l;
}

// Relies on the enum running without gaps from kAnalog up to kNone. A region with no rows matches
// nothing, and a row behind the last region gives kNone.
CCardMC::Region CCardMC::RegionOfRow(int row) const {
  for (int r = kAnalog; r < kNone; ++r)
    if (row >= m_Layout.first[r] && row < m_Layout.first[r] + m_Layout.count[r])
      return static_cast<Region>(r);
  return kNone;
}

// The digital region has no block of its own but one for each port, so for it alone the port
// number counts. The result is -1 for a block that was not built.
int CCardMC::ModuleOfRegion(Region region, int port) const {
  if (region == kDigital) return port >= 0 && port < kPorts ? m_nPortModule[port] : -1;
  return region >= 0 && region < kNone ? m_nModule[region] : -1;
}

// The bit is the row's distance from the first row of its port: with a port starting at record 20,
// record 25 is bit 5. When the row belongs to no port, both outputs keep the values they had.
bool CCardMC::DigitalPortOfRow(int row, int& port, int& bit) const {
  for (int p = 0; p < m_Layout.ports; ++p)
    if (row >= m_Layout.portFirst[p] && row < m_Layout.portFirst[p] + m_Layout.portBits[p]) {
      port = p;
      bit = row - m_Layout.portFirst[p];
      return true;
    }
  return false;
}

// For a digital row the end is that of its port, not of the whole region, because each port is a
// block of its own. With ports at 20 to 35 and 36 to 51, row 22 gives 35. Paste and drops use this
// to stay inside the block they began in.
int CCardMC::LastRowOfBlock(int row) const {
  const Region region = RegionOfRow(row);
  if (region == kNone) return -1;
  int port = 0, bit = 0;
  if (region == kDigital && DigitalPortOfRow(row, port, bit))
    return m_Layout.portFirst[port] + m_Layout.portBits[port] - 1;
  return m_Layout.first[region] + m_Layout.count[region] - 1;
}

void CCardMC::PasteChannels(int firstRow) {
  const int start = firstRow < 0 ? m_nCurrentRow : firstRow;
  const int last = LastRowOfBlock(start);
  for (int k = 0; k < GetClipboardCount() && start + k <= last; ++k) {
    // Copying the whole record would bring the index of the source row along, so the row's own
    // index is saved and put back. Records that would go past the end of the block are not pasted.
    CChanDef& d = m_pRecords[start + k];
    const int index = d.nIndex;  // the row keeps its own number
    d = GetClipboardRecord(k);
    d.nIndex = index;
    d.strMnr = FormatChannelNumber(AtoiC(d.strMnr), start + k);
  }
  RepaintTable();
}

std::string CCardMC::AnalogCaption() const {
  std::string text = CardsString(IDS_MC_ANALOG_CAPTION);
  // FillText is given finished texts, so the number formats in the string are turned into plain
  // text places first. Each pass removes one of them, which ends the loop.
  for (std::size_t at; (at = text.find("%3.0f")) != std::string::npos;) text.replace(at, 5, "%s");
  return FillText(text, {FormatC("%3.0f", m_dRangeLow), FormatC("%3.0f", m_dRangeHigh),
                         GetInputModeText(Differential != 0)});
}

void CCardMC::BuildModules() {
  ComputeFlags();
  m_Layout = ComputeLayout();
  const Layout& l = m_Layout;
  std::fill(std::begin(m_nModule), std::end(m_nModule), -1);
  std::fill(std::begin(m_nPortModule), std::end(m_nPortModule), -1);
  // The count has to agree with the blocks made below, since each one fetches its table by the
  // running number. It starts at 1 for the analog block, which is always there; every port adds
  // one more.
  int blocks = 1;
  for (Region r : {kCounter, kIncremental, kVtc, kGps, kCan}) blocks += l.count[r] > 0 ? 1 : 0;
  blocks += l.ports;
  SetModuleCount(blocks);
  int module = 0;
  // The lambda sees module by reference and fills the block with the current number. The caller
  // stores that number and moves on to the next, so a region without rows uses up no number and
  // keeps -1.
  auto block = [&](std::span<const ColumnId> columns, const std::string& caption, int first,
                   int rows) {
    CGridTable* b = GetBlock(module);
    b->SetCaption(caption);
    AddColumns(b, columns);
    b->SetRowCount(rows);
    // The map leads from a row of the block to its record. Painting and clicks work on block rows
    // and reach the right record through it.
    for (int r = 0; r < rows; ++r) b->m_RowMap[static_cast<std::size_t>(r)] = first + r;
    return b;
  };
  CGridTable* analog = block(kAnalogColumns, AnalogCaption(), 0, l.count[kAnalog]);
  if (m_bAmplifierList) AddColumns(analog, kAmplifierColumns);
  for (int r = 0; r < l.count[kAnalog]; ++r) {
    CChanDef& d = *GetChanDef(r);
    // Only empty cells get the limits of the range, so voltages typed in or loaded from a
    // configuration survive a rebuild.
    if (d.strVonUe.empty()) d.strVonUe = FormatC("%.12g", m_dRangeLow);
    if (d.strBisUe.empty()) d.strBisUe = FormatC("%.12g", m_dRangeHigh);
  }
  m_nModule[kAnalog] = module++;
  if (l.count[kCounter] > 0) {
    block(kCounterColumns, "Z\xE4hlereing\xE4nge", l.first[kCounter], l.count[kCounter]);
    m_nModule[kCounter] = module++;
  }
  if (l.count[kIncremental] > 0) {
    block(kIncrementalColumns, "Inkrementaleing\xE4nge", l.first[kIncremental],
          l.count[kIncremental]);
    m_nModule[kIncremental] = module++;
  }
  for (int p = 0; p < l.ports; ++p) {
    block(kDigitalColumns, FormatC("Digitalport %d", p), l.portFirst[p], l.portBits[p]);
    m_nPortModule[p] = module++;
  }
  if (l.count[kVtc] > 0) {
    block(kVtcColumns, VTCTyp == 2 ? "VTIC" : "VTC", l.first[kVtc], l.count[kVtc]);
    m_nModule[kVtc] = module++;
  }
  if (l.count[kGps] > 0) {
    block(kGpsColumns, "GPS", l.first[kGps], l.count[kGps]);
    // The GPS records move when the regions before them change, so their first record is handed
    // over with every rebuild.
    m_Gps.nFirstChannel = l.first[kGps];
    m_nModule[kGps] = module++;
  }
  if (l.count[kCan] > 0) {
    BuildCanBlock(module, l.first[kCan], l.count[kCan], 72);
    m_nModule[kCan] = module++;
  }
}

// ---- Set-up ----------------------------------------------------------------------------------

bool CCardMC::SetupHardware() {
  if (!LoadDriver()) return false;
  char list[QZ_DRV_BOARD_LIST_BYTES] = {};
  const int boards = m_pDrvGetBoards(list);
  // Ends the list inside the buffer even if the plug-in has used every byte of it.
  list[sizeof list - 1] = '\0';
  if (boards == 0) {
    Tell(CCardMessage::kInformation, CardsString(IDS_NO_MC_BOARDS));
    UnloadDriver();
    return false;
  }
  CDlgBoardMC dlg(GetTableView());
  dlg.m_strBoardList = list;
  dlg.m_strBoard = Board;
  dlg.m_nInputMode = Differential;
  dlg.m_nRange = m_nRangeCode;
  dlg.m_nCANHardware = CANmode;
  dlg.m_nVTBS = VTCTyp;
  dlg.m_bLZB = LZB;
  bool result = true;
  if (dlg.DoModal() != fw::IDOK) {
    // Cancel is a failure only for a card without a board. The 0 stored here becomes 1 again when
    // the profile is next read.
    if (Board.empty()) Channels = 0;
    result = !Board.empty();
  } else {
    const std::string before = Board;
    Board = dlg.m_strBoard;
    Differential = dlg.m_nInputMode;
    m_nRangeCode = dlg.m_nRange >= 0 && dlg.m_nRange <= 3 ? dlg.m_nRange : 0;
    CANmode = std::clamp(dlg.m_nCANHardware, 0, 3);
    VTCTyp = std::clamp(dlg.m_nVTBS, 0, 2);
    LZB = dlg.m_bLZB;
    CheckLightUsbBoard();
    SetDefaultRange();
    // The caption is made again after the range and the input mode have been taken, as it shows
    // both.
    if (CGridTable* b = GetBlock(0)) b->SetCaption(AnalogCaption());
    if (Board.empty()) {
      Channels = 0;
      result = false;
    } else {
      // The plug-in writes into local variables, and the members take them over only after the
      // check below has found that they fit.
      double maxClkrate = MaxClkrate;
      std::int32_t clock = dspfreq, counters = 0, ports = 0;
      const int analog =
          m_pDrvGetNrOfChan(Board.c_str(), Differential, &maxClkrate, &clock, &counters, &ports);
      // A reported 6 is split into 2 counter and 2 incremental inputs. Any other number is taken
      // as counters alone, with no incremental input.
      const int ct = counters == 6 ? 2 : counters, ic = counters == 6 ? 2 : 0;
      const bool usb12 = Board.compare(0, 8, "USBBasic") == 0 && analog == 12;
      const int digital = std::clamp(static_cast<int>(ports), 0, kPorts);
      // Has to agree with the port sizes in ComputeLayout. Three ports give 8 + 32 = 40 rows on
      // the 12-channel board and 48 on any other.
      const int bits = digital == 0 ? 0 : (usb12 ? 8 : 16) + 16 * (digital - 1);
      // VTC, GPS and CAN rows are counted in full even when they are switched off, so a board
      // accepted here still has room for them when they are switched on later.
      const int needed = analog + ct + ic + bits + kVtcRecords + kGpsRecords + kCanSignals;
      if (analog < 1 || ct < 0 || needed > kRecords) {
        // What the table cannot hold would be cut off without a word.
        Tell(CCardMessage::kError,
             FillText(CardText("Die Karte %s meldet %s Kan\xE4le; die Kanaltabelle fasst %s. Die "
                               "Karteneinstellung bleibt, wie sie war.",
                               "The board %s reports %s channels; the channel table holds %s. The "
                               "board settings stay as they were."),
                      {Board, FormatC("%d", needed), FormatC("%d", kRecords)}));
        Board = before;
        CheckLightUsbBoard();
        result = !Board.empty();
      } else {
        Channels = analog;
        ChannelsCT = ct;
        ChannelsIC = ic;
        ChannelsDig = digital;
        MaxClkrate = maxClkrate;
        dspfreq = clock;
      }
    }
  }
  UnloadDriver();
  return result;
}

// ---- Drawing ---------------------------------------------------------------------------------

bool CCardMC::VtcRange(const CChanDef& d, std::string& low, std::string& high) {
  // VtbsRange leaves its outputs alone for an unknown type. They are emptied here, so the table
  // shows no range left over from an earlier type.
  if (CCardDTVTBS::VtbsRange(d, low, high)) return true;
  low.clear();
  high.clear();
  return false;
}

void CCardMC::DrawChannelRow(int module, fw::Dc* dc, int row) {
  // A region without a block has the number -1, which no painted module has, so these tests also
  // hold when the block is missing.
  if (module == m_nModule[kCan]) {
    DrawCanRow(module, dc, row);
    return;
  }
  if (module == m_nModule[kAnalog]) {
    // The amplifier columns first: the analog row inverts them with the rest.
    if (m_bAmplifierList) {
      RowPainter a(*this, module, dc, row);
      if (!a.Valid()) return;
      a.Text(13, a.Record().strSensor, false);
      a.Text(14, a.Record().strSensorSn, false);
      a.Text(15, a.Record().strAmplifier, false);
    }
    DrawAnalogRow(module, dc, row);
    return;
  }
  RowPainter p(*this, module, dc, row);
  if (!p.Valid()) return;
  const int r = p.Channel();
  CChanDef& d = *GetChanDef(r);
  p.NumberAndSwitch();
  const Region region = RegionOfRow(r);
  int port = 0, bit = 0;
  // On these boards the rows from bit 8 on are drawn as number, switch and grey cells.
  // EditCurrentCell and TableClick test the same condition, and the three have to stay alike.
  if (region == kDigital && m_bLightUsb && DigitalPortOfRow(r, port, bit) && bit >= 8) {
    for (int c = 2; c <= 6; ++c) p.Fill(c, kGrey);
    p.InvertIfSelected();
    return;
  }
  p.Text(2, d.strMnr, false);
  p.Text(3, d.strName, false);
  switch (region) {
    case kCounter:
      p.Text(4, d.strPol, false);
      p.Text(5, d.strZMode, false);
      // The cell turns light grey for the first mode of the list. An unknown mode gives -1 and
      // keeps the normal background.
      p.Text(6, d.strZaehne, true, GetCounterModeIndex(d.strZMode) == 0 ? kLightGrey : 0);
      DrawDividerCell(r, dc, module, row, kCounterDivider);
      break;
    case kIncremental:
      p.Text(4, d.strUnit, false);
      p.Text(5, d.strPol, false);
      p.Text(6, d.strICInterpol, false);
      p.Text(7, d.strICNull, false);
      p.Text(8, d.strICIncrement, true);
      DrawDividerCell(r, dc, module, row, kIncrementalDivider);
      break;
    case kDigital:
      p.Text(4, d.strPol, false);
      p.Text(5, d.strStartBit, true);
      p.Text(6, d.strStopBit, true);
      break;
    case kVtc:
      VtcRange(d, d.strVon, d.strBis);
      p.Text(4, d.strUnit, false);
      p.Text(5, d.strPol, false);
      p.Text(6, d.strVTBSAdr, false);
      p.Text(7, d.strVTBSTyp, false);
      p.Text(8, d.strVTBSFaktor, true);
      p.Text(9, d.strVTBSOffset, true);
      // The grey goes in first, as it would otherwise paint over the range texts.
      p.Fill(10, kGrey);
      p.Fill(11, kGrey);
      p.Text(10, d.strVon, true);
      p.Text(11, d.strBis, true);
      break;
    // A GPS row needs nothing more here: it shows its number, switch, measuring point number and
    // name.
    default: break;
  }
  p.InvertIfSelected();
}

// ---- Editing ---------------------------------------------------------------------------------

void CCardMC::EditCurrentCell() {
  int module = -1, row = -1;
  ChannelToModule(m_nCurrentRow, module, row);
  const Region region = RegionOfRow(m_nCurrentRow);
  // The list stays empty for GPS rows and for the greyed digital rows, so no column there has an
  // editor assigned to it.
  std::span<const CellField> fields;
  switch (region) {
    case kAnalog:
      fields = kAnalogFields;
      if (!m_bAmplifierList) fields = fields.first(8);
      break;
    case kCounter:
      fields = m_bUsb12 ? std::span<const CellField>(kCounterFields12) : kCounterFields;
      break;
    case kIncremental: fields = kIncrementalFields; break;
    case kDigital: {
      int port = 0, bit = 0;
      if (!(m_bLightUsb && DigitalPortOfRow(m_nCurrentRow, port, bit) && bit >= 8))
        fields = kDigitalFields;
      break;
    }
    case kVtc: fields = kVtcFields; break;
    case kCan: fields = CanCellFields(); break;
    default: break;
  }
  StandardEditCurrentCell(fields, module);
}

void CCardMC::CommitCell(int row, int column) {
  // Only column 2, the measuring point number, has to be unique. If another record already has the
  // text, this row gets a number made from its own position. Empty numbers may occur more than
  // once.
  if (column == 2) {
    if (CChanDef* d = GetChanDef(row)) {
      // A measuring point number another row has already becomes one of its own.
      for (int r = 0; r < GetChanDefCount(); ++r)
        if (r != row && !d->strMnr.empty() && GetChanDef(r)->strMnr == d->strMnr) {
          d->strMnr = FormatChannelNumber(row, row);
          break;
        }
    }
  }
  RepaintTable();
}

// CAN rows have their own order of columns, which CanColumnRight knows. All other regions use the
// base class, and in both cases the row stays the same.
void CCardMC::CursorRight() {
  if (RegionOfRow(m_nCurrentRow) != kCan) {
    CCard::CursorRight();
    return;
  }
  m_nCurrentColumn = CanColumnRight(m_nCurrentColumn);
  EditCurrentCell();
}

void CCardMC::CursorLeft() {
  if (RegionOfRow(m_nCurrentRow) != kCan) {
    CCard::CursorLeft();
    return;
  }
  m_nCurrentColumn = CanColumnLeft(m_nCurrentColumn);
  EditCurrentCell();
}

void CCardMC::SetFourPointInput(bool on) {
  CGridTable* b = GetBlock(0);
  if (!b) return;
  // Width 0 hides the columns of the lower and upper voltage, strVonUe and strBisUe. Their texts
  // stay in the records and come back with the width.
  for (int c : {6, 7}) b->SetColumnWidth(c, on ? 60 : 0);
}

// ---- Clicks ----------------------------------------------------------------------------------

void CCardMC::SwitchChannel(int channel, bool on) {
  CChanDef* d = GetChanDef(channel);
  if (!d) return;
  if (!on) {
    // Switching off clears nothing else, so number, name and limits are still there when the
    // channel is switched on again.
    d->bEin = false;
    return;
  }
  d->bEin = true;
  if (d->strMnr.empty()) d->strMnr = FormatChannelNumber(channel, channel);
  if (d->strName.empty())
    d->strName = FillText(CardsString(IDS_CHANNEL_NAME), {FormatC("%d", channel)});
  int port = 0, bit = 0;
  switch (RegionOfRow(channel)) {
    case kAnalog:
      if (m_nRangeCode == 0) d->strVon = "-10.0";
      if (m_nRangeCode == 1) d->strVon = "0.0";
      d->strUnit = "Volt";
      d->strBis = "10.0";
      break;
    case kCounter:
    case kIncremental: d->strZMode = "0-10MHz"; break;
    case kDigital:
      if (DigitalPortOfRow(channel, port, bit)) {
        // A digital row starts as a channel of one bit: the sixth row of a port gets "5" both as
        // start and as stop bit. Switching it on again resets a wider bit range to that single
        // bit.
        d->strStartBit = FormatC("%d", bit);
        d->strStopBit = FormatC("%d", bit);
      }
      break;
    default: break;
  }
}

void CCardMC::TableClick(unsigned keys, fw::Point point, fw::Wnd* view) {
  SetTableView(view);
  // An open editor is closed before the current row and column move, because its text belongs to
  // the cell they still point to.
  EndCellEdit(true);
  int column = 0, row = 0, channel = -1, module = -1;
  if (!HitTest(point, column, row, channel, module)) return;
  CChanDef* d = GetChanDef(channel);
  if (!d) return;
  m_nCurrentColumn = column;
  m_nCurrentRow = channel;
  const Region region = RegionOfRow(channel);
  const int divider = region == kAnalog    ? kAnalogDivider
                      : region == kCounter ? kCounterDivider
                      : region == kCan     ? kCanDividerColumn
                      : region == kGps     ? kGpsDivider
                                           : -1;
  // The rows a switch or divider click acts on: the selection when the row is in it.
  std::vector<int> rows;
  // A click on a selected row acts on the whole selection; a click on any other row acts on that
  // row alone and leaves the selection out.
  if (IsRowSelected(channel))
    GetSelectedChannels(rows);
  else
    rows.push_back(channel);
  if (column == 0) {
    ToggleChannelSelection(channel, keys);
  } else if (column == 1) {
    int port = 0, bit = 0;
    if (region == kDigital && m_bLightUsb && DigitalPortOfRow(channel, port, bit) && bit >= 8)
      return;
    // The new state comes from the clicked row and is given to all rows, so a selection with mixed
    // states ends up uniform instead of each row being reversed.
    const bool on = !d->bEin;
    for (int r : rows) SwitchChannel(r, on);
    if (m_pTableView) m_pTableView->SendMessage(WM_MODIFIED);
  } else if (column == divider) {
    const bool sub = !d->bSubClk;
    for (int r : rows)
      if (CChanDef* x = GetChanDef(r)) x->bSubClk = sub;
  } else {
    EditCurrentCell();
    // Leaves before the repaint and the message to the form, since opening an editor has not
    // changed any value yet.
    return;
  }
  RepaintTable();
  if (fw::Wnd* form = GetFormView()) form->SendMessage(WM_FORM_TAKE_VALUES);
}

// ---- GPS -------------------------------------------------------------------------------------

void CCardMC::InsertGpsRecords(int first, int count) {
  if (first < 0 || count <= 0 || first >= kRecords) return;
  // Copies from the end downwards so that no record is overwritten before it has been moved. With
  // first 36 and count 8, record 255 takes 247 and so on down to 44, which takes 36; then 36 to 43
  // are emptied. What stood in the last 8 records is lost.
  for (int r = kRecords - 1; r >= first + count; --r) m_pRecords[r] = m_pRecords[r - count];
  for (int r = first; r < first + count && r < kRecords; ++r) m_pRecords[r].Reset();
  // The moved records have brought their old index along, so all of them are numbered anew.
  for (int r = 0; r < kRecords; ++r) m_pRecords[r].nIndex = r;
}

void CCardMC::RemoveGpsRecords(int first, int count) {
  if (first < 0 || count <= 0 || first >= kRecords) return;
  // Closes the gap from the front upwards, the reverse of the insertion. With first 36 and count
  // 8, record 36 takes 44 and 247 takes 255, after which 248 to 255 are emptied.
  for (int r = first; r + count < kRecords; ++r) m_pRecords[r] = m_pRecords[r + count];
  for (int r = kRecords - count; r < kRecords; ++r) m_pRecords[r].Reset();
  for (int r = 0; r < kRecords; ++r) m_pRecords[r].nIndex = r;
}

void CCardMC::ToggleGPS() {
  // The record array must not shift under a running measurement, so the switch is ignored until it
  // has ended.
  if (IsRunning()) return;
  CCard::ToggleGPS();
  if (bIncludeGPS) {
    // When switching on, the layout is built first, because it tells where the new records belong;
    // the records behind that place then move back. When switching off it is the other way round:
    // the old layout is needed to find the records to remove, so it is rebuilt afterwards.
    BuildModules();
    // No GPS rows were placed, as in the LZB mode or with a full table, so the records stay where
    // they are.
    if (m_Layout.count[kGps] == 0) return;
    const int first = m_Layout.first[kGps];
    InsertGpsRecords(first, kGpsRecords);
    const char* angle = m_Gps.nGPSScale == 0 ? "Min*100000" : "\xB0";
    const char* units[kGpsRecords] = {angle, angle, "m", "m/s", "\xB0", "", "", ""};
    for (int k = 0; k < kGpsRecords; ++k) {
      CChanDef& d = m_pRecords[first + k];
      d.strName = kGpsNames[k];
      d.strUnit = units[k];
    }
  } else {
    RemoveGpsRecords(m_Layout.first[kGps], m_Layout.count[kGps]);
    BuildModules();
  }
  RepaintTable();
}

// ---- Drops -----------------------------------------------------------------------------------

void CCardMC::InsertChannelText(const std::string& text, int firstRow) {
  const std::vector<std::string> words = SplitDropWords(text);
  if (words.empty()) return;
  const Region region = RegionOfRow(firstRow);
  // Drops stop at the end of the block they land on.
  const int last = LastRowOfBlock(firstRow);
  // A drop outside every block has no end row and is ignored.
  if (last < 0) return;
  const std::string& kind = words[0];
  if (kind == "CAN:") {
    if (region != kCan) return;
    ImportCanSignals(words, firstRow, last, [this](int row) {
      CChanDef& d = *GetChanDef(row);
      if (d.strMnr.empty()) d.strMnr = FormatC("%d", row);
    });
  } else if (kind == "MSL:") {
    // Starts one row early because each "Mnr:" moves on to the next row before it is stored. Words
    // that come before the first "Mnr:", the kind itself among them, are therefore skipped by the
    // test below.
    int c = firstRow - 1;
    for (const std::string& w : words) {
      std::string_view v;
      if (MatchKey(w, "Mnr:", &v)) {
        if (++c > last) break;
        GetChanDef(c)->strMnr = std::string(v);
        continue;
      }
      if (c < firstRow) continue;
      CChanDef& d = *GetChanDef(c);
      if (MatchKey(w, "Name:", &v)) {
        d.strName = std::string(v);
      } else if (MatchKey(w, "Einheit:", &v)) {
        d.strUnit = std::string(v);
      } else if (MatchKey(w, "Pol:", &v)) {
        d.strPol = std::string(v);
      } else if (MatchKey(w, "BereichSollVon:", &v)) {
        d.strCANVon = Trim(std::string(v));
      } else if (MatchKey(w, "BereichSollBis:", &v)) {
        d.strCANBis = Trim(std::string(v));
        // When only the upper limit is given, the range is taken as symmetrical: "50" gives "-50"
        // to "50". This works only if the lower limit comes before the upper one in the text.
        if (d.strCANVon.empty()) d.strCANVon = "-" + d.strCANBis;
        if (d.strLabel.empty()) d.strLabel = d.strMnr;
      }
    }
    if (c >= firstRow && c <= last) {
      CChanDef& d = *GetChanDef(std::min(c, last));
      for (int r = 0; r < GetChanDefCount(); ++r)
        if (r != c && !d.strMnr.empty() && GetChanDef(r)->strMnr == d.strMnr) {
          d.strMnr = FormatChannelNumber(c, c);
          break;
        }
    }
  } else if (kind == "SEN:") {
    CChanDef* first = GetChanDef(firstRow);
    const std::string& amp = first->strAmplifier;
    // The factor follows the amplifier of the row the drop lands on and is read once, so it holds
    // for all sensors of the drop. An amplifier not named here leaves the voltages as they are.
    const double factor = amp == "ICP-Micro" ? 10.0
                          : amp == "+-20V"   ? 0.5
                          : amp == "+-50mV"  ? 200.0
                                             : 1.0;
    int c = firstRow - 1;
    double signal = 0.0, offset = 0.0;
    std::string nominal;
    for (const std::string& w : words) {
      std::string_view v;
      if (MatchKey(w, "Typ:", &v)) {
        if (++c > last) break;
        GetChanDef(c)->strSensor = std::string(v);
        continue;
      }
      if (c < firstRow) continue;
      CChanDef& d = *GetChanDef(c);
      const std::string value(v);
      if (MatchKey(w, "Seriennr:", &v)) {
        d.strSensorSn = std::string(v);
      } else if (MatchKey(w, "PhysVon:", &v)) {
        d.strVon = std::string(v);
      } else if (MatchKey(w, "PhysBis:", &v)) {
        d.strBis = std::string(v);
      } else if (MatchKey(w, "UeVon:", &v) || MatchKey(w, "UeBis:", &v)) {
        const std::string given(v);
        // The result keeps as many decimals as the given text: "2.50" with the factor 0.5 becomes
        // "1.25", and "2.5" with the factor 10 becomes "25.0".
        const std::string scaled = FormatC("%.*f", Decimals(given), Number(given) * factor);
        (w.compare(0, 6, "UeVon:") == 0 ? d.strVonUe : d.strBisUe) = scaled;
      } else if (MatchKey(w, "SensorSignal:", &v)) {
        signal = Number(std::string(v));
      } else if (MatchKey(w, "SensorNennwert:", &v)) {
        nominal = std::string(v);
      } else if (MatchKey(w, "SensorOffset:", &v)) {
        offset = Number(std::string(v));
      }
      NormalizeDecimal(d.strVon);
      NormalizeDecimal(d.strBis);
      NormalizeDecimal(d.strVonUe);
      NormalizeDecimal(d.strBisUe);
    }
    // A signal other than 0 replaces the voltages and limits set above for the last row. With
    // signal 100, offset 0 and factor 200 the upper voltage is 100 * 200 * 0.001 = 20, and the
    // nominal value becomes the upper limit.
    if (signal != 0.0 && c >= firstRow) {
      // When the drop has more sensors than rows, the loop ends with c one past the last row, so c
      // is brought back to the row that was filled last.
      CChanDef& d = *GetChanDef(std::min(c, last));
      d.strVonUe = FormatC("%.6g", offset * 0.001);
      d.strVon = "0";
      d.strBisUe = FormatC("%.6g", (signal + offset) * factor * 0.001);
      d.strBis = nominal;
    }
  } else {
    // A text of any other kind changes nothing, so the table is not repainted and the
    // configuration is not marked as modified.
    return;
  }
  RepaintTable();
  if (m_pTableView) m_pTableView->SendMessage(WM_MODIFIED);
}

// ---- Settings text ---------------------------------------------------------------------------

void CCardMC::Serialize(TextArchive& ar) {
  if (ar.IsStoring()) {
    CCard::Serialize(ar);
    WriteSetting(ar, "BitRate1:", g_strCANBitrate1);
    WriteSetting(ar, "BitRate2:", g_strCANBitrate2);
    // Each record is written behind a "Kanal:" line with its number. The second limit keeps the
    // loop inside the record array whatever the channel count is.
    for (int r = 0; r < GetChannelCount() && r < kRecords; ++r) {
      WriteSettingInt(ar, "Kanal:", r);
      m_pRecords[r].Serialize(ar);
    }
    return;
  }
  LoadRecordSettings(ar, kRecords, [](const std::string& line) {
    std::string_view value;
    if (MatchKey(line, "BitRate1:", &value)) {
      g_strCANBitrate1 = std::string(value);
    } else if (MatchKey(line, "BitRate2:", &value)) {
      g_strCANBitrate2 = std::string(value);
    }
  });
  // The amplifier list is read again after the records are loaded, so for every row it names the
  // text from the file wins over what loading left there. BuildModules has to come last, as it
  // needs the result of the list and fills voltage cells that are still empty.
  ReadAmplifierList();
  BuildModules();
}
