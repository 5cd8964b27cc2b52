/*
 * Turns the switched-on rows of the card's table into acquisition channels, counter records and
 * gains, and starts the plug-in with them. The layout fixed at construction supplies the row
 * numbers, the blocks and the DSP program, so a derived card runs the same code with other
 * numbers. PrepareChannels clears the previous acquisition, enters the analog inputs and then the
 * counters, and CompletePreparation adds the digital word and publishes the result. The stages
 * share g_Acq, m_ChanInfo and m_CounterSettings, which InitPlugin relies on, so a preparation has
 * to precede a start.
 */
#include "CardDSP.h"

#include <cmath>

#include "CardProfile.h"
#include "CardStrings.h"
#include "CardsStrings.h"
#include "Dc.h"
#include "DlgBoard.h"
#include "GridCellEditor.h"
#include "GridTable.h"
#include "KernelDriver.h"
#include "NotifyCode.h"
#include "Paths.h"
#include "TextUtil.h"
#include "UiDefs.h"

namespace {

double Number(const std::string& text) { return ParseNumberWithPrefix(text); }

constexpr fw::ColorRef kPeriodGrey = fw::RGB(208, 208, 208);

const CPluginCard::Column kCounterColumns[] = {
    {"Kanal", 40}, {"Ein", 30},       {"M.Nr", 30},      {"Name", 120},    {"Pol.", 80},
    {"Mode", 100}, {"von Phys.", 80}, {"bis Phys.", 80}, {"Z\xE4hne", 80},
};
const CPluginCard::Column kDigitalColumns[] = {
    {"Kanal", 40}, {"Ein", 30}, {"M.Nr", 30}, {"Name", 120}, {"Pol.", 80},
};

const CPluginCard::CellField kDigitalFields[] = {
    {4, &CChanDef::strPol, GRIDCELL_TEXT, nullptr},
};

// The seconds a 16-bit counter spans in the period modes 1 to 4.
const double kPeriodRange[4] = {13.107, 1.3107, 0.13107, 0.013107};
// The same ranges as text, in the same order: PrepareChannels parses these for the published
// range, while AddCounter16 calculates with the numbers above. Both arrays and the first four
// entries of kCounterModes have to change together.
const char* const kPeriodRangeText[4] = {"13.107", "1.3107", "0.13107", "0.013107"};

}  // namespace

// ---- construction ------------------------------------------------------------------------

CCardDSP::CCardDSP() : CCardDSP(Layout{80, "tvdsp.dsp", -1, 37}) {}

// RowCount and BuildBlocks depend on m_Layout, which is initialised before the body runs: a first
// digital row of 37 gives 53 records, one of 42 gives 58.
CCardDSP::CCardDSP(const Layout& layout) : m_Layout(layout) {
  UEin = cardprofile::GetInt(kProfileSection, "UEin", 0);
  m_nRangeCode = UEin == 1 ? 2 : 0;
  SetDefaultRange();
  m_nFirstDigitalChannel = m_Layout.digitalRow;
  // Several digital header channels share one acquisition channel, so the two indices can differ;
  // AddDigitalWord enters the digital part of the map.
  m_bFileToAcqMap = true;
  CreateRecords(RowCount());
  BuildBlocks();
}

CCardDSP::~CCardDSP() {
  EndForDestruction();
  cardprofile::WriteInt(kProfileSection, "UEin", UEin);
}

void CCardDSP::BuildBlocks() {
  const bool z32 = m_Layout.counter32Row >= 0;
  SetModuleCount(z32 ? 4 : 3);
  // Local copies, so that the new titles of the 32-bit layout leave the shared column tables as
  // they are.
  std::vector<Column> analog(AnalogColumns().begin(), AnalogColumns().end());
  std::vector<Column> counters(std::begin(kCounterColumns), std::end(kCounterColumns));
  if (z32) {
    analog[8].title = "von";
    analog[9].title = "bis";
    counters[6].title = "von";
    counters[7].title = "bis";
  }
  BuildBlock(0, "Analogeing\xE4nge", analog, 0, kAnalogRows);
  BuildBlock(1, z32 ? "Z\xE4hlereing\xE4nge 16 bit" : "Z\xE4hlereing\xE4nge", counters,
             kFirstCounter, kCounters);
  if (z32) BuildBlock(2, "Z\xE4hlereing\xE4nge 32 bit", counters, m_Layout.counter32Row, kCounters);
  // The digital block comes last in both layouts, so module 2 means 32-bit counters in one and
  // digital inputs in the other. CounterBlockOf has to agree with this numbering.
  BuildBlock(z32 ? 3 : 2, "Digitaleing\xE4nge", kDigitalColumns, m_Layout.digitalRow,
             kDigitalInputs);
}

std::string CCardDSP::ProgramFilePath() const {
  return fw::JoinPath(fw::ProgramFolder(), m_Layout.programFile);
}

// Compares whole entries exactly: "UPM" gives 5 in kCounterModes and 3 in kCounterModes32. After
// the closing '\r' the rest is empty and the loop ends, so an empty mode text matches no entry of
// these lists and gives 0.
int CCardDSP::ModeNumber(const char* list, const std::string& mode) {
  int n = 1;
  std::string_view rest(list);
  while (!rest.empty()) {
    const std::size_t cr = rest.find('\r');
    if (rest.substr(0, cr) == mode) return n;
    if (cr == std::string_view::npos) break;
    rest.remove_prefix(cr + 1);
    ++n;
  }
  return 0;
}

int CCardDSP::CounterBlockOf(int module) const {
  if (module == 1) return 16;
  if (module == 2 && m_Layout.counter32Row >= 0) return 32;
  return 0;
}

// For 16 bits these are the list positions 1 to 4, for 32 bits only position 1; frequency,
// revolutions and unknown modes all give false.
bool CCardDSP::IsPeriodMode(int module, const CChanDef& d) const {
  const int bits = CounterBlockOf(module);
  if (bits == 16) {
    const int mode = ModeNumber(kCounterModes, d.strZMode);
    return mode >= 1 && mode <= 4;
  }
  return bits == 32 && ModeNumber(kCounterModes32, d.strZMode) == 1;
}

// ---- table ---------------------------------------------------------------------------------

void CCardDSP::DrawChannelRow(int module, fw::Dc* dc, int row) {
  const int bits = CounterBlockOf(module);
  if (module == 0) {
    DrawAnalogRow(module, dc, row);
    return;
  }
  RowPainter p(*this, module, dc, row);
  if (!p.Valid()) return;
  const CChanDef& d = p.Record();
  p.NumberAndSwitch();
  p.Text(2, d.strMnr, false);
  p.Text(3, d.strName, false);
  p.Text(4, d.strPol, false);
  if (bits) {
    p.Text(5, d.strZMode, false);
    // The gain of a 16-bit counter in a period mode comes from kPeriodRange and not from the range
    // columns, which is why they are greyed.
    const fw::ColorRef color = IsPeriodMode(module, d) ? kPeriodGrey : fw::RGB(0, 0, 0);
    p.Text(6, d.strVon, true, color);
    p.Text(7, d.strBis, true, color);
    p.Text(8, d.strZaehne, true, color);
  }
  p.InvertIfSelected();
}

void CCardDSP::EditCurrentCell() {
  int module = -1, row = -1;
  ChannelToModule(m_nCurrentRow, module, row);
  const int bits = CounterBlockOf(module);
  if (module == 0) {
    StandardEditCurrentCell(AnalogCellFields(), 0);
  } else if (bits) {
    // Built on each call because the choice list depends on the block. A period text from the
    // other block's list would get mode number 0 and be refused by the preparation.
    const CellField fields[] = {
        {2, &CChanDef::strMnr, GRIDCELL_TEXT, nullptr},
        {3, &CChanDef::strName, GRIDCELL_TEXT, nullptr},
        {4, &CChanDef::strPol, GRIDCELL_TEXT, nullptr},
        {5, &CChanDef::strZMode, GRIDCELL_COMBO_REPAINT,
         bits == 32 ? kCounterModes32 : kCounterModes},
        {6, &CChanDef::strVon, GRIDCELL_NUMBER, nullptr},
        {7, &CChanDef::strBis, GRIDCELL_NUMBER, nullptr},
        {8, &CChanDef::strZaehne, GRIDCELL_NUMBER, nullptr},
    };
    StandardEditCurrentCell(fields, module);
  } else {
    StandardEditCurrentCell(kDigitalFields, module);
  }
}

void CCardDSP::FillSwitchedOn(CChanDef& d, int module, int channel) {
  d.strName = FillText(CardsString(IDS_CHANNEL_NAME), {FormatC("%d", channel)});
  if (module == 0) {
    d.strUnit = "Volt";
    d.strVon = FormatC("%5.1f", m_dRangeLow);
    d.strBis = FormatC("%5.2f", m_dRangeHigh);
  } else if (module == 1) {
    // Has to match an entry of kCounterModes letter for letter, since AddCounter16 refuses a row
    // whose mode it cannot find.
    d.strZMode = "0 - 0.013107sec";
  }
}

void CCardDSP::TableClick(unsigned keys, fw::Point point, fw::Wnd* view) {
  StandardTableClick(keys, point, view, 12, [this](CChanDef& d, int module, int channel) {
    FillSwitchedOn(d, module, channel);
  });
}

void CCardDSP::CommitCell(int, int) { RepaintTable(); }

void CCardDSP::Serialize(TextArchive& ar) { SerializeCardSettings(ar); }

// ---- preparation ---------------------------------------------------------------------------

std::string CCardDSP::UnknownModeText(const CChanDef& d, int row) {
  return FillText(CardText("Kanal %s: der Z\xE4hlermodus \"%s\" ist unbekannt.",
                           "Channel %s: the counter mode \"%s\" is unknown."),
                  {ChannelLabel(d, row), d.strZMode});
}

// Tests the mode before it takes an acquisition channel, so a row refused for its mode adds none.
// The later index mode - 1 relies on this test too.
bool CCardDSP::AddCounter16(int row, std::string& message) {
  CChanDef* d = GetChanDef(row);
  if (!d) return false;
  const int mode = ModeNumber(kCounterModes, d->strZMode);
  // A mode outside the list has no range: its values would mean nothing.
  if (mode == 0) {
    message = UnknownModeText(*d, row);
    return false;
  }
  const int e = AddAcquisitionChannel(row, QZ_CHAN_COUNTER, 1);
  if (e < 0) {
    message = TooManyChannelsText();
    return false;
  }
  // Indexed by counter row and not by acquisition channel: row 34 fills record 2 even if rows 32
  // and 33 are off.
  CounterSettings& s = m_CounterSettings[row - kFirstCounter];
  s.nMode = mode;
  // A fraction is cut, not rounded: "2.9" becomes 2 teeth.
  s.nTeeth = static_cast<std::int32_t>(std::trunc(Number(d->strZaehne)));
  s.fLow = static_cast<float>(Number(d->strVon));
  s.fHigh = static_cast<float>(Number(d->strBis));
  s.fScale = 1.0f;
  double lo = 0.0, hi = 0.0;
  // Only revolutions per minute take the user's range; the period modes run from 0 to the fixed
  // range of their position.
  if (mode == 5) {
    lo = Number(d->strVon);
    hi = Number(d->strBis);
  } else {
    hi = kPeriodRange[mode - 1];
  }
  AcqChannel& c = g_Acq.Chan[e];
  c.Kind = 0;
  // Spreads the range over the signed 16-bit values, so that raw -32768 gives lo and raw 32767
  // gives hi. In mode 4, hi is 0.013107 s: the gain is about 2.0e-7 s per count and the offset
  // about 0.0065536 s.
  c.Gain = (hi - lo) / 65535.0;
  c.Offset = hi - c.Gain * 32767.0;
  d->strUnit = mode == 5 ? "UPM" : "sec";
  return true;
}

// Makes one header channel per switched-on digital row but a single acquisition channel for all of
// them. With inputs 0, 3 and 5 on, three header entries point at one word. With none on it
// succeeds and m_nDigitalWordChannel stays -1.
bool CCardDSP::AddDigitalWord(std::string& message) {
  m_nDigitalWordChannel = -1;
  bool any = false;
  for (int r = m_Layout.digitalRow; r < RowCount(); ++r) any = any || GetChanDef(r)->bEin;
  if (!any) return true;
  const int first = m_nHeaderChannels;
  for (int r = m_Layout.digitalRow; r < RowCount(); ++r) {
    if (!GetChanDef(r)->bEin) continue;
    // The header list grows faster than the acquisition list here, so it needs its own limit check
    // before each write.
    if (m_nHeaderChannels >= kMaxAcqChannels) {
      message = TooManyChannelsText();
      return false;
    }
    m_HeaderChannels[m_nHeaderChannels++] = r;
  }
  // The word is entered under the first digital row even if that row itself is off.
  const int e = AddAcquisitionChannel(m_Layout.digitalRow, QZ_CHAN_DIGITAL_WORD, 1, false);
  if (e < 0) {
    message = TooManyChannelsText();
    return false;
  }
  AcqChannel& c = g_Acq.Chan[e];
  c.Kind = 0;
  c.Gain = 1.0;
  c.Offset = 0.0;
  m_nDigitalWordChannel = e;
  // Every digital bit of the data file points at the word that carries it.
  for (int k = first; k < m_nHeaderChannels; ++k) m_FileToAcq[k] = e;
  return true;
}

bool CCardDSP::CompletePreparation(int& count, std::string& message, bool start,
                                   const std::function<bool(int, double&, double&)>& fixedRange) {
  // Comes before the test for no channels, so that a card with only digital inputs switched on is
  // accepted.
  if (!AddDigitalWord(message)) return false;
  if (g_Acq.nAcqChannels == 0) {
    count = RowCount();
    message = NoChannelsText();
    return false;
  }
  if (!CCard::PrepareChannels(count, message, start)) return false;
  // Bit n stands for digital input n, counted from the first digital row: inputs 0 and 3 give 1 +
  // 8 = 9. Only the word's channel is published with this mask, the others with 0.
  int mask = 0;
  for (int r = m_Layout.digitalRow; r < RowCount(); ++r)
    if (GetChanDef(r)->bEin) mask |= 1 << (r - m_Layout.digitalRow);
  PublishAcquisitionChannels([this, mask](int e) { return e == m_nDigitalWordChannel ? mask : 0; },
                             fixedRange);
  BroadcastCodes({NOTIFY_NOT_RUNNING, NOTIFY_CHANNELS, NOTIFY_REFRESH, NOTIFY_CHANNELS_END});
  return true;
}

bool CCardDSP::PrepareChannels(int& count, std::string& message, bool start) {
  ResetAcquisition();
  // Stops before the digital rows, which get no channel of their own. The first row that cannot be
  // added ends the preparation, with its message passed to the caller.
  for (int r = 0; r < m_Layout.digitalRow; ++r) {
    if (!GetChanDef(r)->bEin) continue;
    const bool added = r < kAnalogRows ? AddVoltageChannel16(r, message) : AddCounter16(r, message);
    if (!added) return false;
  }
  // The counters' measuring range is their mode's.
  return CompletePreparation(count, message, start, [this](int e, double& low, double& high) {
    if (m_ChanInfo[e].nKind != QZ_CHAN_COUNTER) return false;
    const CChanDef& d = *GetChanDef(m_ChanInfo[e].nSourceRow);
    // Cannot be 0 here, because AddCounter16 has already refused such a row; the index mode - 1
    // below depends on that.
    const int mode = ModeNumber(kCounterModes, d.strZMode);
    low = mode == 5 ? Number(d.strVon) : 0.0;
    high = mode == 5 ? Number(d.strBis) : AtofC(kPeriodRangeText[mode - 1]);
    return true;
  });
}

// ---- start and single-value reading --------------------------------------------------------

bool CCardDSP::BindStart() {
  // The chain stops at the first failure, so later entry points are not bound when an earlier one
  // is missing.
  return LoadPlugin(kPluginName) && BindEntry("drv_init", m_pDrvInit) &&
         BindEntry("drv_run", m_pDrvRun) && BindEntry("drv_stop", m_pDrvStop) &&
         BindEntry("drv_getdata", m_pDrvGetData);
}

// Calls m_pDrvInit without a test, so drv_init has to be bound first. The plug-in gets the
// addresses of the channel and counter records and of m_nPluginInteger, not values it could only
// read.
void CCardDSP::InitPlugin(int channels) {
  const std::string path = ProgramFilePath();
  // The plug-in's answer is not looked at: a program it cannot run makes its drv_getdata
  // fail, which ends the measurement with the plug-in's code.
  m_pDrvInit(m_Layout.program, path.c_str(), channels, m_ChanInfo, GetSampleInterval(), 0,
             m_CounterSettings, &m_nPluginInteger);
}

bool CCardDSP::Start() {
  return StartSequence(
      [this] {
        InitPlugin(g_Acq.nAcqChannels);
        AfterPluginInit();
        return true;
      },
      [this] { return BindStart(); });
}

bool CCardDSP::LoadSingleValueDriver() {
  if (!LoadDriverLibrary(kPluginName, true)) return false;
  if (!BindEntry("drv_getonevalue", m_pDrvGetOneValue) || !BindEntry("drv_init", m_pDrvInit))
    return false;
  // No acquisition channels are announced here; the single-value path still needs the DSP program
  // handed over by drv_init.
  InitPlugin(0);
  return true;
}

// ---- hardware set-up -----------------------------------------------------------------------

bool CCardDSP::SetupDriver() {
  CDlgBoardDSP dlg(GetTableView());
  dlg.m_nRange = UEin;
  bool ok = false;
  const bool changed =
      SetupKernelDriver({kDriverKey, kInterruptKey, kIoKey, kDriverFile}, dlg, &ok);
  // The two results are separate: ok decides whether the chosen range is taken over, changed
  // whether the reboot hint appears. The destructor later writes UEin to the profile.
  if (ok) UEin = dlg.m_nRange;
  if (changed) ShowRebootHint();
  return changed;
}

bool CCardDSP::SetupHardware() {
  SetupDriver();
  return true;
}
