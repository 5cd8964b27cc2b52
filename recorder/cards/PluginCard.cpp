#include "PluginCard.h"

#include <cctype>
#include <cmath>

#include "AcqThread.h"
#include "CardStrings.h"
#include "CardsStrings.h"
#include "GridCellEditor.h"
#include "GridTable.h"
#include "KXDLL.h"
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
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) ++i;
  if (i >= value.size() || !std::isdigit(static_cast<unsigned char>(value[i]))) return false;
  row = AtoiC(value);
  return true;
}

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

// ---- The 16-bit voltage conversion ------------------------------------------------------

bool CPluginCard::Convert16BitVoltage(double rangeLow, double rangeHigh, double vonUe, double bisUe,
                                      double von, double bis, double& gain, double& offset) {
  if (bisUe == vonUe) return false;
  const double step = (rangeHigh - rangeLow) / 65536.0;
  const double zero = rangeLow + 32768.0 * step;
  const double k = (bis - von) / (bisUe - vonUe);
  const double g = k * step;
  const double o = von - k * vonUe + k * zero;
  if (!std::isfinite(g) || !std::isfinite(o)) return false;
  gain = g;
  offset = o;
  return true;
}

bool CPluginCard::Convert16BitVoltage(double rangeLow, double rangeHigh, const CChanDef& record,
                                      double& gain, double& offset) {
  return Convert16BitVoltage(rangeLow, rangeHigh, Number(record.strVonUe), Number(record.strBisUe),
                             Number(record.strVon), Number(record.strBis), gain, offset);
}

std::string CPluginCard::ChannelLabel(const CChanDef& record, int row) {
  std::string label = FormatC("%d", row);
  std::string named = record.strMnr;
  if (!record.strName.empty()) named += (named.empty() ? "" : " ") + record.strName;
  if (!named.empty()) label += " (" + named + ")";
  return label;
}

// ---- The standard click handling ----------------------------------------------------------

void CPluginCard::FillSwitchedOnRow(CChanDef& record, int channel) {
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
  EndCellEdit(true);
  int column = 0, row = 0, channel = -1, module = -1;
  if (!HitTest(point, column, row, channel, module)) return;
  CChanDef* d = GetChanDef(channel);
  if (!d) return;  // a row the block maps to no record
  m_nCurrentColumn = column;
  m_nCurrentRow = channel;
  if (column == 0) {
    ToggleChannelSelection(channel, keys);
    RepaintTable();
  } else if (column == 1) {
    d->bEin = !d->bEin;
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
  if (m != module || !d || !b || !m_pTableView) return;
  for (const CellField& f : fields) {
    if (f.column != m_nCurrentColumn) continue;
    fw::Rect rect = b->GetCellRect(f.column, row);
    const fw::Point scroll = b->GetScrollOffset();
    rect.OffsetRect(-scroll.x, -scroll.y);
    m_pEditor->Open(rect, m_pTableView, &(d->*f.field), f.choices ? f.choices : "", f.type);
    return;
  }
}

// ---- The card settings text ---------------------------------------------------------------

void CPluginCard::SerializeCardSettings(TextArchive& ar) {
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

int CPluginCard::AddAcquisitionChannel(int row, int pluginKind, int words) {
  const CChanDef* d = GetChanDef(row);
  if (!d || g_Acq.nAcqChannels >= kMaxAcqChannels || m_nHeaderChannels >= kMaxAcqChannels ||
      g_Acq.nWordsPerFrame + words > kMaxWordsPerFrame)
    return -1;
  const int e = g_Acq.nAcqChannels++;
  m_ChanInfo[e] = ChanInfo{};
  m_ChanInfo[e].nSourceRow = row;
  m_ChanInfo[e].nKind = pluginKind;
  g_Acq.Chan[e].Divider = d->bSubClk && Teiler > 0 ? Teiler : 1;
  g_Acq.nWordsPerFrame += words;
  m_HeaderChannels[m_nHeaderChannels++] = row;
  return e;
}

bool CPluginCard::AddVoltageChannel16(int row, std::string& message) {
  const CChanDef* d = GetChanDef(row);
  if (!d) return false;
  double gain = 0.0, offset = 0.0;
  // A row whose two voltage limits are equal has no straight line: its gain would be a
  // division by zero, and every value of the channel infinite or no number.
  if (!Convert16BitVoltage(m_dRangeLow, m_dRangeHigh, *d, gain, offset)) {
    message = FillText(CardText("Kanal %s: \"von Ue1\" und \"bis Ue2\" sind gleich, der Kanal "
                                "l\xE4sst sich nicht umrechnen.",
                                "Channel %s: \"von Ue1\" and \"bis Ue2\" are equal, the channel "
                                "cannot be converted."),
                       {ChannelLabel(*d, row)});
    return false;
  }
  const int e = AddAcquisitionChannel(row, QZ_CHAN_ANALOG, 1);
  if (e < 0) {
    message = CardText("Zu viele Kan\xE4le.", "Too many channels.");
    return false;
  }
  AcqChannel& c = g_Acq.Chan[e];
  c.Kind = 0;
  c.Gain = gain;
  c.Offset = offset;
  return true;
}

void CPluginCard::PublishAcquisitionChannels(const std::function<int(int)>& digitalMask) {
  KX_SetNrOfChan(g_Acq.nAcqChannels);
  KX_SetXUnit(ExternTakt ? ClkEinheit.c_str() : "");
  for (int e = 0; e < g_Acq.nAcqChannels; ++e) {
    const int r = m_ChanInfo[e].nSourceRow;
    const CChanDef* d = GetChanDef(r);
    if (!d) continue;
    ComputeMeasuringRange(r);
    KX_SetChanDef(e, r, d->strMnr.c_str(), d->strName.c_str(), d->strUnit.c_str(),
                  d->strPol.c_str(), g_Acq.Chan[e].EffectiveDivider() * GetSampleInterval(),
                  Number(d->strVon), Number(d->strBis), Number(GetRangeLowText()),
                  Number(GetRangeHighText()), digitalMask ? digitalMask(e) : 0);
  }
}

bool CPluginCard::CheckChannelRate(double maxClkrate, std::string& message) const {
  const int n = g_Acq.nAcqChannels;
  if (n <= 0 || !(GetSampleInterval() / n < maxClkrate)) return true;
  const double shortest = n * maxClkrate;
  message = FillText(CardsString(IDS_RATE_TOO_HIGH),
                     {FormatC("%g", shortest), FormatC("%g", 1.0 / shortest)});
  return false;
}

std::string CPluginCard::NoChannelsText() { return CardsString(IDS_NO_CHANNELS_DEFINED); }

void CPluginCard::BroadcastCodes(std::initializer_list<int> codes) {
  for (int code : codes) BroadcastNotify(code, 0);
}

// ---- The start sequence -------------------------------------------------------------------

bool CPluginCard::StartSequence(const std::function<bool()>& init) {
  if (IsRunning()) return false;
  if (!LoadDriver()) return false;
  if (!CCard::Start()) return false;
  if (init && !init()) {
    AbandonStart();
    return false;
  }
  BroadcastNotify(NOTIFY_STATE, g_Acq.StartTrigger.Armed ? RECORDER_STATE_WAIT_START_TRIGGER
                                                         : RECORDER_STATE_RUNNING);
  m_bRunning = true;
  if (!StartAcquisitionThread(this)) {
    // Without the thread nothing would ever read the device or finish the file.
    m_bRunning = false;
    if (m_pDrvStop) m_pDrvStop();
    AbandonStart();
    Tell(CCardMessage::kError, CardText("Der Messthread kann nicht gestartet werden.",
                                        "The acquisition thread cannot be started."));
    return false;
  }
  StartSoundRecording();
  if (m_pDrvRun) m_pDrvRun();
  return true;
}
