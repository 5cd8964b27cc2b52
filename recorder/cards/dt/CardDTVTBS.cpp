/*
 * Runs an analog board and a serial device as one card: the table has a block of analog rows and,
 * right behind it, a block of 20 VTBS rows, and both end up as channels of the same acquisition.
 * PrepareChannels turns the switched-on rows into acquisition channels and fills the device's own
 * channel list in the same pass. Start opens the port and lets the base class start the board; a
 * second thread then reads the device and passes its values to the plug-in. The running flag and
 * the atomic target pointer are what the two threads share, and the thread has to be joined before
 * the port or the plug-in goes.
 */
#include "CardDTVTBS.h"

#include <algorithm>
#include <system_error>

#include "CardProfile.h"
#include "CardStrings.h"
#include "CardsStrings.h"
#include "Clock.h"
#include "DlgBoard.h"
#include "GridCellEditor.h"
#include "GridTable.h"
#include "Log.h"
#include "NotifyCode.h"
#include "TextUtil.h"

namespace {

double Number(const std::string& text) { return ParseNumberWithPrefix(text); }

constexpr fw::ColorRef kGrey = fw::RGB(192, 192, 192);

const CPluginCard::Column kVtbsColumns[] = {
    {"Kanal", 40}, {"Ein", 30},  {"M.Nr", 30},   {"Name", 120},  {"Einheit", 60}, {"Pol.", 80},
    {"Adr.", 60},  {"Typ", 100}, {"Faktor", 50}, {"Offset", 50}, {"Mb.von", 60},  {"Mb.bis", 60},
};

// The first number is the column in kVtbsColumns, so both tables have to change together. Columns
// 10 and 11 have no entry because their texts are calculated from type, factor and offset.
const CPluginCard::CellField kVtbsFields[] = {
    {2, &CChanDef::strMnr, GRIDCELL_TEXT, nullptr},
    {3, &CChanDef::strName, GRIDCELL_TEXT, nullptr},
    {4, &CChanDef::strUnit, GRIDCELL_TEXT, nullptr},
    {5, &CChanDef::strPol, GRIDCELL_TEXT, nullptr},
    {6, &CChanDef::strVTBSAdr, GRIDCELL_TEXT, nullptr},
    {7, &CChanDef::strVTBSTyp, GRIDCELL_COMBO_REPAINT, CVtcDevice::kTypeList},
    {8, &CChanDef::strVTBSFaktor, GRIDCELL_NUMBER, nullptr},
    {9, &CChanDef::strVTBSOffset, GRIDCELL_NUMBER, nullptr},
};

}  // namespace

CCardDTVTBS::CCardDTVTBS() {
  VTCTyp = cardprofile::GetInt(kProfileSection, "VTCTyp", 0);
  // Channels counts the board's inputs and the 20 VTBS values; a smaller count (a DT
  // board's value under the same key) leaves no analog row rather than rows before the
  // first record.
  m_nAnalogRows = std::clamp(Channels - kVtbsRows, 0, kRecords - kVtbsRows);
  // With Channels at 36 there are 16 analog rows; with 16 the difference is -4, so no analog row
  // is left and the log says so. Channels itself keeps its value, and the destructor writes it
  // back unchanged.
  if (m_nAnalogRows != Channels - kVtbsRows)
    fw::LogLine("DTBoard: %d channels for a board with VTBS device; %d analog rows", Channels,
                m_nAnalogRows);
  m_nFirstDigitalChannel = kNoDigitalChannel;
  CreateRecords(kRecords);
  SetModuleCount(2);
  BuildBlock(0, AnalogCaption(), AnalogColumns(), 0, m_nAnalogRows);
  BuildBlock(1, CVtcDevice::DialectName(Dialect()), kVtbsColumns, m_nAnalogRows, kVtbsRows);
  g_Acq.nIdleSleepMs = kIdleSleepMs;
}

// The poll thread works on members of this object, so it is joined before anything else is taken
// down. A std::thread destroyed while still joinable would end the program.
CCardDTVTBS::~CCardDTVTBS() {
  EndPoll();
  EndForDestruction();
  WriteBoardProfile();
  cardprofile::WriteInt(kProfileSection, "VTCTyp", VTCTyp);
}

// ---- set-up ----------------------------------------------------------------------------------

bool CCardDTVTBS::SetupHardware() {
  return SetupBoard(
      [this](BoardChoice& choice) {
        CDlgBoardDTVTBS dlg(GetTableView());
        dlg.m_strBoardList = choice.boardList;
        dlg.m_strBoard = choice.board;
        dlg.m_nInputMode = choice.inputMode;
        dlg.m_nRange = choice.range;
        dlg.m_nVTBS = choice.extra == 0 ? 0 : 1;
        if (dlg.DoModal() != fw::IDOK) return false;
        choice.board = dlg.m_strBoard;
        choice.inputMode = dlg.m_nInputMode;
        choice.range = dlg.m_nRange;
        choice.extra = dlg.m_nVTBS == 1 ? 1 : 0;
        return true;
      },
      [this](int analog, int) {
        // At most 236 analog inputs fit beside the 20 VTBS rows in 256 records. A board with 16
        // inputs gives Channels 36, from which the constructor takes the 20 off again. On false
        // SetupBoard restores the former choice, so nothing may be stored before this check.
        if (analog < 0 || analog + kVtbsRows > kRecords) {
          Tell(CCardMessage::kError, TooManyInputsText(Board, analog + kVtbsRows));
          return false;
        }
        Channels = analog + kVtbsRows;
        return true;
      });
}

bool CCardDTVTBS::LoadDriver() {
  return BindBoardEntries(kPluginName) && BindEntry("drv_vtbsdata", m_pDrvVtbsData);
}

// ---- table -----------------------------------------------------------------------------------

bool CCardDTVTBS::VtbsRange(const CChanDef& d, std::string& low, std::string& high) {
  // The limits are the ends of the raw type put through factor and offset. A signed char with
  // factor 0.1 and offset 0 gives -12.8 to 12.8; an unsigned char with factor 2 and offset 10
  // gives 10 to 522. With a negative factor the first text is the larger number.
  const double f = Number(d.strVTBSFaktor), o = Number(d.strVTBSOffset);
  double lo = 0.0, hi = 0.0;
  switch (CVtcDevice::TypeCode(d.strVTBSTyp)) {
    case CVtcDevice::kSignedChar: lo = o - 128.0 * f, hi = o + 128.0 * f; break;
    case CVtcDevice::kUnsignedChar: lo = o, hi = o + 256.0 * f; break;
    case CVtcDevice::kSignedShort: lo = o - 32768.0 * f, hi = o + 32768.0 * f; break;
    case CVtcDevice::kUnsignedShort: lo = o, hi = o + 65535.0 * f; break;
    case -1: return false;
    default: lo = 0.0, hi = 1.0; break;  // a bit
  }
  low = FormatC("%g", lo);
  high = FormatC("%g", hi);
  return true;
}

void CCardDTVTBS::DrawChannelRow(int module, fw::Dc* dc, int row) {
  if (module == 0) {
    DrawAnalogRow(module, dc, row);
    return;
  }
  RowPainter p(*this, module, dc, row);
  if (!p.Valid()) return;
  CChanDef& d = *GetChanDef(p.Channel());
  // Painting also writes the range into the record, so an edited type, factor or offset shows up
  // with the next repaint. With an unknown type text the record keeps the range it had.
  VtbsRange(d, d.strVon, d.strBis);
  p.NumberAndSwitch();
  p.Text(2, d.strMnr, false);
  p.Text(3, d.strName, false);
  p.Text(4, d.strUnit, false);
  p.Text(5, d.strPol, false);
  p.Text(6, d.strVTBSAdr, false);
  p.Text(7, d.strVTBSTyp, false);
  p.Text(8, d.strVTBSFaktor, true);
  p.Text(9, d.strVTBSOffset, true);
  // The grey fill has to come before the texts of the same cells, or it would cover them.
  p.Fill(10, kGrey);
  p.Fill(11, kGrey);
  p.Text(10, d.strVon, true);
  p.Text(11, d.strBis, true);
  p.InvertIfSelected(9);
}

std::span<const CPluginCard::CellField> CCardDTVTBS::SecondBlockFields() const {
  return kVtbsFields;
}

void CCardDTVTBS::FillSecondBlockRow(CChanDef& d, int channel) {
  d.strName = FillText(CardsString(IDS_CHANNEL_NAME), {FormatC("%d", channel)});
}

// The whole table is repainted because one edited cell can change the two range cells of its row,
// which are calculated while drawing.
void CCardDTVTBS::CommitCell(int, int) { RepaintTable(); }

void CCardDTVTBS::Serialize(TextArchive& ar) { SerializeCardSettings(ar); }

// ---- preparation -----------------------------------------------------------------------------

bool CCardDTVTBS::AddVtbsChannel(int row, std::string& message) {
  CChanDef& d = *GetChanDef(row);
  const int type = CVtcDevice::TypeCode(d.strVTBSTyp);
  // A type text none of the twelve (an edited configuration) says nothing of how to read
  // the value.
  if (type < 0) {
    message = FillText(CardText("Kanal %s: der VTBS-Typ \"%s\" ist keiner der zw\xF6lf Typen.",
                                "Channel %s: the VTBS type \"%s\" is none of the twelve types."),
                       {ChannelLabel(d, row), d.strVTBSTyp});
    return false;
  }
  // The row is entered twice, as an acquisition channel and as a device channel. If either list is
  // full the preparation fails as a whole; the half-filled lists do no harm because the next
  // PrepareChannels empties both first.
  const int e = AddAcquisitionChannel(row, QZ_CHAN_ANALOG, 1);
  if (e < 0 || !m_Vtc.AddChannel(CVtcDevice::ParseAddress(d.strVTBSAdr), type)) {
    message = TooManyChannelsText();
    return false;
  }
  VtbsRange(d, d.strVon, d.strBis);
  AcqChannel& c = g_Acq.Chan[e];
  c.Kind = 0;
  c.Gain = Number(d.strVTBSFaktor);
  c.Offset = Number(d.strVTBSOffset);
  CVtcDevice::ScaleValue(type, c.Gain, c.Offset);
  return true;
}

bool CCardDTVTBS::PrepareChannels(int& count, std::string& message, bool start) {
  // Both channel lists are emptied before the loop, so a repeated preparation does not add to the
  // former one. Rows are taken in ascending order, which puts the analog channels ahead of the
  // VTBS channels. A row that fails ends the preparation with its own message and leaves count
  // untouched.
  SetDefaultRange();
  ResetAcquisition();
  m_b32BitHeader = false;
  m_Vtc.ClearChannels();
  m_Vtc.SetDialect(Dialect());
  const int rows = m_nAnalogRows + kVtbsRows;
  for (int r = 0; r < rows; ++r) {
    const CChanDef* d = GetChanDef(r);
    if (!d || !d->bEin) continue;
    if (!(IsVtbsRow(r) ? AddVtbsChannel(r, message) : AddVoltageChannel16(r, message)))
      return false;
  }
  return FinishPreparation(rows, count, message, start);
}

void CCardDTVTBS::PublishChannels() { PublishAcquisitionChannels(); }

// ---- start, poll and stop --------------------------------------------------------------------

bool CCardDTVTBS::Start() {
  if (IsRunning()) return false;
  m_Vtc.ResetState();
  // Without a VTBS channel no device is asked; a port that cannot be opened leaves the
  // board measuring with the VTBS values 0.
  const bool poll = m_Vtc.GetChannelCount() > 0;
  if (poll && !m_Vtc.OpenPort(m_VtcPort))
    Tell(CCardMessage::kWarning,
         m_Vtc.GetStatusText() + CardText("\nDie Messung l\xE4uft ohne die VTBS-Werte.",
                                          "\nThe measurement runs without the VTBS values."));
  const bool started = StartSequence(
      [this] {
        // The plug-in's answer is not looked at: a board it cannot run fails its polls.
        InitPlugin(0);
        return true;
      },
      {}, [this] { StartPoll(); });
  // The port was opened before the board was started, so a failed start has to give it back here.
  if (!started) m_VtcPort.Close();
  return started;
}

void CCardDTVTBS::StartPoll() {
  if (!m_VtcPort.IsOpen()) return;
  // The target is set before the thread exists, so the first reply already finds it. The former
  // thread must have been joined by then, since assigning to a joinable std::thread ends the
  // program.
  m_pVtbsTarget = m_pDrvVtbsData;
  try {
    m_PollThread = std::thread(PollVtbsDevice, this);
    fw::SetThreadPriority(m_PollThread, fw::ThreadPriority::Highest);
  } catch (const std::system_error& e) {
    m_pVtbsTarget = nullptr;
    m_VtcPort.Close();
    Tell(CCardMessage::kWarning,
         FillText(CardText("Der VTBS-Abfragethread kann nicht gestartet werden (%s).\nDie Messung "
                           "l\xE4uft ohne die VTBS-Werte.",
                           "The VTBS poll thread cannot be started (%s).\nThe measurement runs "
                           "without the VTBS values."),
                  {e.what()}));
  }
}

void CCardDTVTBS::PollVtbsDevice(CCardDTVTBS* card) {
  card->m_Vtc.Poll(
      card->m_VtcPort, [card] { return card->IsRunning(); },
      [card](const std::int16_t* values, int count) {
        // One read of the target: the stop may clear it at any moment, and the plug-in
        // stays loaded until this thread has ended.
        if (DRV_VTBSDATA target = card->m_pVtbsTarget.load()) target(values, count);
      });
}

// Clearing the target first stops further values from reaching the plug-in. ClearRunning then
// makes the poll's own condition false, without which join would wait forever. When no thread was
// started the running flag is left alone, and the base class ends the measurement.
void CCardDTVTBS::EndPoll() {
  m_pVtbsTarget = nullptr;
  if (!m_PollThread.joinable()) return;
  ClearRunning();
  m_PollThread.join();
}

bool CCardDTVTBS::Stop() {
  // The port is closed only after the join, because the thread reads from it until its last round.
  EndPoll();
  m_VtcPort.Close();
  return CCard::Stop();
}

std::string CCardDTVTBS::GetStatusText() {
  return IsRunning() ? m_Vtc.GetStatusText() : std::string();
}
