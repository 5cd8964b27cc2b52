/*
 * Provides the table, settings, channel preparation and start sequence that the plug-in card
 * classes share. The channel records allocated here are the common ground: the painter draws them,
 * clicks and the cell editor change them, the settings text stores them, and preparation turns the
 * switched-on ones into entries of g_Acq and m_ChanInfo. Preparation begins with ResetAcquisition,
 * as channels are appended to what is already counted there, and ends by publishing them through
 * the KX functions. StartSequence binds the plug-in, starts the base card, initializes the device
 * and starts the thread, in that order.
 */
#include "PluginCard.h"

#include <cctype>
#include <cmath>

#include "AcqThread.h"
#include "CardStrings.h"
#include "CardsStrings.h"
#include "Dc.h"
#include "GridCellEditor.h"
#include "GridTable.h"
#include "KXDLL.h"
#include "Log.h"
#include "NotifyCode.h"
#include "RecorderGlobals.h"
#include "SettingsForm.h"
#include "TextArchive.h"
#include "TextUtil.h"
#include "Wnd.h"

namespace {

// Row texts are numbers as users type them in the number cells.
double Number(const std::string& text) { return ParseNumberWithPrefix(text); }

// "Kanal:<number>": only a line whose value is a decimal number names a row.
bool ReadRowLine(const std::string& line, int& row) {
  std::string_view value;
  if (!MatchKey(line, "Kanal:", &value)) return false;
  std::size_t i = 0;
  while (i < value.size() && value[i] == ' ') ++i;
  // The digit test refuses an empty or worded value before AtoiC is asked. A minus sign passes, so
  // the caller has to check the row's range.
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) ++i;
  if (i >= value.size() || !std::isdigit(static_cast<unsigned char>(value[i]))) return false;
  row = AtoiC(value);
  return true;
}

constexpr fw::ColorRef kGrey = fw::RGB(192, 192, 192);
constexpr fw::ColorRef kGreen = fw::RGB(0, 192, 0);

// A column's position here is its number in kAnalogFields, DrawAnalogRow and the click handling; a
// column put in between would shift them all.
const CPluginCard::Column kAnalogColumns[] = {
    {"Kanal", 40},  {"Ein", 30},     {"M.Nr", 30},     {"Name", 120},     {"Einheit", 60},
    {"Pol.", 80},   {"von Ue1", 60}, {"bis Ue2", 60},  {"von Phys.", 60}, {"bis Phys.", 60},
    {"Mb.von", 60}, {"Mb.bis", 60},  {"Messtakt", 60},
};

// Columns 0, 1 and 10 to 12 are left out, so no editor opens on the number, the switch, the
// measuring range or the clock.
const CPluginCard::CellField kAnalogFields[] = {
    {2, &CChanDef::strMnr, GRIDCELL_TEXT, nullptr},
    {3, &CChanDef::strName, GRIDCELL_TEXT, nullptr},
    {4, &CChanDef::strUnit, GRIDCELL_TEXT, nullptr},
    {5, &CChanDef::strPol, GRIDCELL_TEXT, nullptr},
    {6, &CChanDef::strVonUe, GRIDCELL_NUMBER, nullptr},
    {7, &CChanDef::strBisUe, GRIDCELL_NUMBER, nullptr},
    {8, &CChanDef::strVon, GRIDCELL_NUMBER, nullptr},
    {9, &CChanDef::strBis, GRIDCELL_NUMBER, nullptr},
};

}  // namespace

// ---- Records and blocks -------------------------------------------------------------------

CPluginCard::~CPluginCard() {
  // The records go with the card; the base must not look at them any more.
  SetChannelRecords(nullptr, 0);
}

std::span<const CPluginCard::Column> CPluginCard::AnalogColumns() { return kAnalogColumns; }

void CPluginCard::CreateRecords(int count, bool voltageRange) {
  m_pRecords.reset(new CChanDef[static_cast<std::size_t>(count)]);
  for (int r = 0; r < count; ++r) {
    m_pRecords[r].nIndex = r;
    if (!voltageRange) continue;
    m_pRecords[r].strVonUe = FormatC("%.12g", m_dRangeLow);
    m_pRecords[r].strBisUe = FormatC("%.12g", m_dRangeHigh);
  }
  SetChannelRecords(m_pRecords.get(), count);
}

void CPluginCard::BuildBlock(int module, const std::string& caption,
                             std::span<const Column> columns, int firstChannel, int rows) {
  CGridTable* b = GetBlock(module);
  if (!b) return;
  b->SetCaption(caption);
  for (const Column& c : columns) b->AddColumn(c.title, c.width, 0);
  b->SetRowCount(rows);
  // With firstChannel 16, row 3 of this block shows channel 19.
  for (int r = 0; r < rows; ++r) b->m_RowMap[static_cast<std::size_t>(r)] = firstChannel + r;
}

// Meant for the derived class's destructor: once ~CPluginCard runs, the derived part that the
// thread may still call is gone.
void CPluginCard::EndForDestruction() {
  // A card is never destroyed while it measures; should it happen, the thread must end
  // before the records it reads through the header go.
  if (IsRunning() || m_AcqThread.joinable()) {
    fw::LogLine("card destroyed while measuring; the measurement is ended");
    ClearRunning();
    JoinAcquisitionThread();
  }
  // The editor was opened on a string inside a record, so it goes before the records do.
  m_pEditor.reset();
}

// ---- Drawing a row ------------------------------------------------------------------------

CPluginCard::RowPainter::RowPainter(CPluginCard& card, int module, fw::Dc* dc, int row)
    : card_(card), block_(card.GetBlock(module)), dc_(dc), row_(row) {
  // An early return leaves record_ null, and the destructor then restores nothing, since no colour
  // or mode was saved. The drawing methods do not test this themselves, so callers ask Valid()
  // first.
  if (!block_ || !dc_) return;
  channel_ = block_->GetRowChannel(row);
  record_ = card.GetChanDef(channel_);
  if (!record_) return;
  oldColor_ = dc_->SetTextColor(fw::RGB(0, 0, 0));
  oldMode_ = dc_->SetBkMode(fw::TRANSPARENT);
}

CPluginCard::RowPainter::~RowPainter() {
  if (!record_) return;
  dc_->SetBkMode(oldMode_);
  dc_->SetTextColor(oldColor_);
}

void CPluginCard::RowPainter::Fill(int column, fw::ColorRef color) {
  fw::Rect rc = block_->GetCellRect(column, row_);
  // Fills keep the column's grid line on their left.
  if (rc.Width() > 0) rc.left += 1;
  if (rc.Width() > 0) dc_->FillSolidRect(rc, color);
}

void CPluginCard::RowPainter::Text(int column, const std::string& text, bool right,
                                   fw::ColorRef color) {
  fw::Rect rc = block_->GetCellRect(column, row_, 2);
  if (rc.Width() <= 0 || text.empty()) return;
  dc_->SetTextColor(color);
  dc_->DrawText(
      text, &rc,
      (right ? fw::DT_RIGHT : fw::DT_LEFT) | fw::DT_SINGLELINE | fw::DT_VCENTER | fw::DT_NOPREFIX);
  dc_->SetTextColor(fw::RGB(0, 0, 0));
}

void CPluginCard::RowPainter::NumberAndSwitch() {
  Fill(0, kGrey);
  Text(0, FormatC("%d", channel_), true);
  Fill(1, record_->bEin ? kGreen : kGrey);
  // The range test guards the index into m_AcqPos; with a negative position the switch cell shows
  // no number.
  const int position = channel_ >= 0 && channel_ < kMaxChannels ? card_.m_AcqPos[channel_] : -1;
  if (position >= 0) Text(1, FormatC("%d", position), true);
}

// The blit inverts what is already drawn, so it must follow all other drawing of the row; text or
// fills made later would stand uninverted. A negative lastColumn means through the last column.
void CPluginCard::RowPainter::InvertIfSelected(int lastColumn) {
  if (!card_.IsRowSelected(channel_)) return;
  const int end = lastColumn < 0 ? block_->GetColumnCount() - 1 : lastColumn;
  for (int c = 0; c <= end && c < block_->GetColumnCount(); ++c) {
    if (c == 1) continue;  // the switch keeps its colour
    fw::Rect rc = block_->GetCellRect(c, row_);
    if (rc.Width() > 0) rc.left += 1;
    if (rc.Width() > 0)
      dc_->BitBlt(rc.left, rc.top, rc.Width(), rc.Height(), nullptr, 0, 0, fw::DSTINVERT);
  }
}

void CPluginCard::DrawAnalogRow(int module, fw::Dc* dc, int row) {
  RowPainter p(*this, module, dc, row);
  if (!p.Valid()) return;
  const CChanDef& d = p.Record();
  const int r = p.Channel();
  p.NumberAndSwitch();
  p.Text(2, d.strMnr, false);
  p.Text(3, d.strName, false);
  p.Text(4, d.strUnit, false);
  p.Text(5, d.strPol, false);
  p.Text(6, d.strVonUe, true);
  p.Text(7, d.strBisUe, true);
  p.Text(8, d.strVon, true);
  p.Text(9, d.strBis, true);
  // The range texts fetched below belong to the row computed last, so this call must come before
  // them.
  ComputeMeasuringRange(r);
  p.Fill(10, kGrey);
  p.Fill(11, kGrey);
  p.Text(10, GetRangeLowText(), true);
  p.Text(11, GetRangeHighText(), true);
  DrawDividerCell(r, dc, module, row, 12);
  p.InvertIfSelected();
}

// ---- The 16-bit voltage conversion ------------------------------------------------------

namespace {

// The straight line through (vonUe, von) and (bisUe, bis) over raw counts of step volts,
// raw 0 being zero volts.
bool ConvertOverSteps(double step, double zero, double vonUe, double bisUe, double von, double bis,
                      double& gain, double& offset) {
  // Equal limits would divide by zero. On failure gain and offset keep the caller's values.
  if (bisUe == vonUe) return false;
  const double k = (bis - von) / (bisUe - vonUe);
  // For -10 to 10 V in 65536 steps, step is 0.00030518 and zero is 0; with 0 to 10 V meaning 0 to
  // 100, k is 10 and g 0.0030518, so raw 16384 (5 V) gives 50.
  const double g = k * step;
  const double o = von - k * vonUe + k * zero;
  if (!std::isfinite(g) || !std::isfinite(o)) return false;
  gain = g;
  offset = o;
  return true;
}

}  // namespace

bool CPluginCard::Convert16BitVoltage(double rangeLow, double rangeHigh, double vonUe, double bisUe,
                                      double von, double bis, double& gain, double& offset) {
  const double step = (rangeHigh - rangeLow) / 65536.0;
  // Raw counts are signed, so count 0 is the middle of the range: for 0 to 10 V zero is 5 V, which
  // adds 5 times k to the offset.
  return ConvertOverSteps(step, rangeLow + 32768.0 * step, vonUe, bisUe, von, bis, gain, offset);
}

bool CPluginCard::Convert16BitVoltage(double rangeLow, double rangeHigh, const CChanDef& record,
                                      double& gain, double& offset) {
  return Convert16BitVoltage(rangeLow, rangeHigh, Number(record.strVonUe), Number(record.strBisUe),
                             Number(record.strVon), Number(record.strBis), gain, offset);
}

bool CPluginCard::Convert32BitVoltage(double rangeLow, double rangeHigh, const CChanDef& record,
                                      double& gain, double& offset) {
  const double step = (rangeHigh - rangeLow) / 4294967295.0;
  return ConvertOverSteps(step, rangeLow + 2147483648.0 * step, Number(record.strVonUe),
                          Number(record.strBisUe), Number(record.strVon), Number(record.strBis),
                          gain, offset);
}

std::string CPluginCard::ChannelLabel(const CChanDef& record, int row) {
  std::string label = FormatC("%d", row);
  std::string named = record.strMnr;
  // Row 3 with number "A7" and name "Oil" gives "3 (A7 Oil)"; with both empty it is just "3".
  if (!record.strName.empty()) named += (named.empty() ? "" : " ") + record.strName;
  if (!named.empty()) label += " (" + named + ")";
  return label;
}

// ---- The standard click handling ----------------------------------------------------------

void CPluginCard::FillSwitchedOnRow(CChanDef& record, int channel) {
  // Only the name and the physical side are filled in; the voltage limits keep what the row had.
  record.strName = FillText(CardsString(IDS_CHANNEL_NAME), {FormatC("%d", channel)});
  record.strUnit = "Volt";
  record.strVon = "-10.0";
  record.strBis = "10.0";
}

void CPluginCard::RepaintTable() {
  if (m_pTableView) m_pTableView->Invalidate();
}

void CPluginCard::StandardTableClick(unsigned keys, fw::Point point, fw::Wnd* view,
                                     int subClockColumn, const SwitchOnFill& fill) {
  SetTableView(view);
  // An open editor is closed before the current cell changes, as it belongs to the old one.
  EndCellEdit(true);
  int column = 0, row = 0, channel = -1, module = -1;
  if (!HitTest(point, column, row, channel, module)) return;
  CChanDef* d = GetChanDef(channel);
  if (!d) return;  // a row the block maps to no record
  // m_nCurrentRow holds the channel, not the row within the block; StandardEditCurrentCell turns
  // it back with ChannelToModule.
  m_nCurrentColumn = column;
  m_nCurrentRow = channel;
  if (column == 0) {
    ToggleChannelSelection(channel, keys);
    RepaintTable();
  } else if (column == 1) {
    d->bEin = !d->bEin;
    // The name decides whether a row is new: one with a name keeps its texts through off and on.
    if (d->bEin && d->strName.empty()) {
      if (fill)
        fill(*d, module, channel);
      else
        FillSwitchedOnRow(*d, channel);
    }
    RepaintTable();
    if (m_pTableView) m_pTableView->SendMessage(WM_MODIFIED);
    if (fw::Wnd* form = GetFormView()) form->SendMessage(WM_FORM_TAKE_VALUES);
  } else if (column == subClockColumn) {
    d->bSubClk = !d->bSubClk;
    RepaintTable();
  } else {
    EditCurrentCell();
  }
}

// ---- The standard cell editing ----------------------------------------------------------

std::span<const CPluginCard::CellField> CPluginCard::AnalogCellFields() { return kAnalogFields; }

void CPluginCard::StandardEditCurrentCell(std::span<const CellField> fields, int module) {
  m_pEditor.reset(new CGridCellEditor);
  int m = -1, row = -1;
  ChannelToModule(m_nCurrentRow, m, row);
  CChanDef* d = GetChanDef(m_nCurrentRow);
  const CGridTable* b = GetBlock(m);
  // Only cells of the given module are edited, and placing the editor needs a block and a view;
  // otherwise the new editor stays unopened.
  if (m != module || !d || !b || !m_pTableView) return;
  for (const CellField& f : fields) {
    if (f.column != m_nCurrentColumn) continue;
    fw::Rect rect = b->GetCellRect(f.column, row);
    const fw::Point scroll = b->GetScrollOffset();
    // With the block scrolled by 40, a cell at 100 is edited at 60 in the view.
    rect.OffsetRect(-scroll.x, -scroll.y);
    m_pEditor->Open(rect, m_pTableView, &(d->*f.field), f.choices ? f.choices : "", f.type);
    return;
  }
}

// ---- The card settings text ---------------------------------------------------------------

void CPluginCard::SerializeCardSettings(TextArchive& ar) {
  // The smaller of both counts bounds each access to m_pChanDef, so text from a card with more
  // rows cannot index past the records.
  const int rows = std::min(GetChannelCount(), GetChanDefCount());
  if (ar.IsStoring()) {
    CCard::Serialize(ar);
    for (int r = 0; r < rows; ++r) {
      WriteSettingInt(ar, "Kanal:", r);
      m_pChanDef[r].Serialize(ar);
    }
    if (rows > 0) m_pChanDef[0].Serialize(ar);
    return;
  }
  std::string line;
  while (ar.ReadString(line)) {
    int r = -1;
    if (ReadRowLine(line, r)) {
      // A row beyond this card's is not read; the lines that follow it go through this loop, which
      // ignores what matches neither key.
      if (r >= 0 && r < rows) m_pChanDef[r].Serialize(ar);
    } else if (MatchKey(line, "StdEinst:")) {
      CCard::Serialize(ar);
    }
  }
}

// ---- The channel preparation --------------------------------------------------------------

void CPluginCard::ResetAcquisition() {
  g_Acq.ResetDescription();
  m_nHeaderChannels = 0;
}

int CPluginCard::AddAcquisitionChannel(int row, int pluginKind, int words, bool headerChannel) {
  const CChanDef* d = GetChanDef(row);
  // All limits are tested before anything is counted, so a refused channel leaves the description
  // as it was.
  if (!d || g_Acq.nAcqChannels >= kMaxAcqChannels ||
      (headerChannel && m_nHeaderChannels >= kMaxAcqChannels) ||
      g_Acq.nWordsPerFrame + words > kMaxWordsPerFrame)
    return -1;
  const int e = g_Acq.nAcqChannels++;
  m_ChanInfo[e] = ChanInfo{};
  m_ChanInfo[e].nSourceRow = row;
  m_ChanInfo[e].nKind = pluginKind;
  // Rows without the sub-clock run at full rate, and a Teiler of 0 or less is taken as 1.
  g_Acq.Chan[e].Divider = d->bSubClk && Teiler > 0 ? Teiler : 1;
  g_Acq.nWordsPerFrame += words;
  if (headerChannel) {
    // Only header channels get an entry here: if acquisition channel 1 is left out of the header,
    // header channel 1 refers to acquisition channel 2.
    m_FileToAcq[m_nHeaderChannels] = e;
    m_HeaderChannels[m_nHeaderChannels++] = row;
  }
  return e;
}

bool CPluginCard::AddVoltageChannel(int row, bool wide, std::string& message) {
  const CChanDef* d = GetChanDef(row);
  if (!d) return false;
  double gain = 0.0, offset = 0.0;
  // A row whose two voltage limits are equal has no straight line: its gain would be a
  // division by zero, and every value of the channel infinite or no number.
  if (!(wide ? Convert32BitVoltage(m_dRangeLow, m_dRangeHigh, *d, gain, offset)
             : Convert16BitVoltage(m_dRangeLow, m_dRangeHigh, *d, gain, offset))) {
    message = FillText(CardText("Kanal %s: \"von Ue1\" und \"bis Ue2\" sind gleich, der Kanal "
                                "l\xE4sst sich nicht umrechnen.",
                                "Channel %s: \"von Ue1\" and \"bis Ue2\" are equal, the channel "
                                "cannot be converted."),
                       {ChannelLabel(*d, row)});
    return false;
  }
  // The conversion was worked out first, so a row that cannot be converted takes up no channel.
  const int e = AddAcquisitionChannel(row, QZ_CHAN_ANALOG, wide ? 2 : 1);
  if (e < 0) {
    message = TooManyChannelsText();
    return false;
  }
  AcqChannel& c = g_Acq.Chan[e];
  c.Kind = wide ? 3 : 0;
  c.Gain = gain;
  c.Offset = offset;
  return true;
}

bool CPluginCard::AddVoltageChannel16(int row, std::string& message) {
  return AddVoltageChannel(row, false, message);
}

bool CPluginCard::AddVoltageChannel32(int row, std::string& message) {
  return AddVoltageChannel(row, true, message);
}

void CPluginCard::PublishAcquisitionChannels(
    const std::function<int(int)>& digitalMask,
    const std::function<bool(int, double&, double&)>& fixedRange) {
  KX_SetNrOfChan(g_Acq.nAcqChannels);
  KX_SetXUnit(ExternTakt ? ClkEinheit.c_str() : "");
  for (int e = 0; e < g_Acq.nAcqChannels; ++e) {
    const int r = m_ChanInfo[e].nSourceRow;
    const CChanDef* d = GetChanDef(r);
    if (!d) continue;
    double low = 0.0, high = 0.0;
    // A false from fixedRange falls back to the row's computed range, and so does leaving the
    // callback empty.
    if (!fixedRange || !fixedRange(e, low, high)) {
      ComputeMeasuringRange(r);
      low = Number(GetRangeLowText());
      high = Number(GetRangeHighText());
    }
    // A sample interval of 0.001 s with an effective divider of 10 gives the channel 0.01 s.
    KX_SetChanDef(e, r, d->strMnr.c_str(), d->strName.c_str(), d->strUnit.c_str(),
                  d->strPol.c_str(), g_Acq.Chan[e].EffectiveDivider() * GetSampleInterval(),
                  Number(d->strVon), Number(d->strBis), low, high,
                  digitalMask ? digitalMask(e) : 0);
  }
}

bool CPluginCard::PrepareVoltageRows(int rows, int& count, std::string& message, bool start) {
  ResetAcquisition();
  for (int r = 0; r < rows; ++r) {
    const CChanDef* d = GetChanDef(r);
    if (d && d->bEin && !AddVoltageChannel16(r, message)) return false;
  }
  if (g_Acq.nAcqChannels == 0) {
    count = GetChannelCount();
    message = NoChannelsText();
    return false;
  }
  // The base prepares once the channels are counted, and publishing comes last, so after a failure
  // up to here this function has published nothing.
  if (!CCard::PrepareChannels(count, message, start)) return false;
  PublishAcquisitionChannels();
  return true;
}

bool CPluginCard::CheckChannelRate(double maxClkrate, std::string& message) const {
  const int n = g_Acq.nAcqChannels;
  // The limit is a time per channel, so smaller means faster. 32 channels at 1e-6 s each need
  // 3.2e-5 s, shown as 31250 Hz; an interval of 2e-5 s leaves 6.25e-7 s per channel and is
  // refused.
  if (n <= 0 || !(GetSampleInterval() / n < maxClkrate)) return true;
  const double shortest = n * maxClkrate;
  message = FillText(CardsString(IDS_RATE_TOO_HIGH),
                     {FormatC("%g", shortest), FormatC("%g", 1.0 / shortest)});
  return false;
}

std::string CPluginCard::NoChannelsText() { return CardsString(IDS_NO_CHANNELS_DEFINED); }

std::string CPluginCard::TooManyChannelsText() {
  return CardText("Zu viele Kan\xE4le.", "Too many channels.");
}

void CPluginCard::BroadcastCodes(std::initializer_list<int> codes) {
  for (int code : codes) BroadcastNotify(code, 0);
}

// ---- The start sequence -------------------------------------------------------------------

bool CPluginCard::LoadDriverLibrary(const char* windowsName, bool cantLoadNotice) {
  if (LoadPlugin(windowsName)) return true;
  if (cantLoadNotice) Tell(CCardMessage::kInformation, CardString(IDS_CANT_LOAD_DRIVER));
  return false;
}

bool CPluginCard::StartPlainPlugin(const char* windowsName, DRV_INIT_PLAIN& init) {
  // Both lambdas hold init by reference: the second one binds it inside StartSequence, before the
  // first calls it. A copy would still hold the pointer from before the binding.
  return StartSequence(
      [this, &init] {
        // The plug-in's answer is not looked at: a device that failed fails its polls.
        init(g_Acq.nAcqChannels, m_ChanInfo, GetSampleInterval(), 0);
        return true;
      },
      [this, windowsName, &init] {
        return LoadDriverLibrary(windowsName, true) && BindEntry("drv_init", init) &&
               BindEntry("drv_run", m_pDrvRun) && BindEntry("drv_stop", m_pDrvStop) &&
               BindEntry("drv_getdata", m_pDrvGetData);
      });
}

bool CPluginCard::StartSequence(const std::function<bool()>& init,
                                const std::function<bool()>& bind,
                                const std::function<void()>& afterThread) {
  // A second start would rebind the entries under the running thread.
  if (IsRunning()) return false;
  // A bind that failed half way has released the library already.
  if (!(bind ? bind() : LoadDriver())) {
    UnloadDriver();
    return false;
  }
  // The plug-in is bound first, so a missing library or entry ends the start before the base
  // card's own start runs.
  if (!CCard::Start()) return false;
  if (init && !init()) {
    AbandonStart();
    return false;
  }
  BroadcastNotify(NOTIFY_STATE, g_Acq.StartTrigger.Armed ? RECORDER_STATE_WAIT_START_TRIGGER
                                                         : RECORDER_STATE_RUNNING);
  // Set before the thread starts, so the thread cannot find the measurement marked as not running.
  m_bRunning = true;
  if (!StartAcquisitionThread(this)) {
    // Without the thread nothing would ever read the device or finish the file.
    m_bRunning = false;
    // drv_init may already have set the device up, so drv_stop is called if the bind supplied it.
    if (m_pDrvStop) m_pDrvStop();
    AbandonStart();
    Tell(CCardMessage::kError, CardText("Der Messthread kann nicht gestartet werden.",
                                        "The acquisition thread cannot be started."));
    return false;
  }
  if (afterThread) afterThread();
  StartSoundRecording();
  // The device is set going last, when the thread that fetches its data has been started.
  if (m_pDrvRun) m_pDrvRun();
  return true;
}
