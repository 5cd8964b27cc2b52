/*
 * Runs a DT board whose numbers of analog and digital inputs vary, within a table of fixed size.
 * The constructor cuts the profile's counts to that size and lays out one or two blocks, and the
 * set-up can bring in the counts of another board. PrepareChannels gives every switched-on row its
 * own acquisition channel and collects the digital bits in m_nDigitalMask, which PublishChannels
 * reads afterwards. The output and single-value methods call plug-in entry points that may be
 * unbound and test them first.
 */
#include "CardDT.h"

#include <algorithm>

#include "CardProfile.h"
#include "CardsStrings.h"
#include "DlgBoard.h"
#include "GridCellEditor.h"
#include "GridTable.h"
#include "Log.h"
#include "NotifyCode.h"
#include "RecorderGlobals.h"
#include "TextUtil.h"

namespace {

const CPluginCard::Column kDigitalColumns[] = {
    {"Kanal", 40}, {"Ein", 30}, {"M.Nr", 30}, {"Name", 120}, {"Pol.", 80},
};

const CPluginCard::CellField kDigitalFields[] = {
    {2, &CChanDef::strMnr, GRIDCELL_TEXT, nullptr},
    {3, &CChanDef::strName, GRIDCELL_TEXT, nullptr},
    {4, &CChanDef::strPol, GRIDCELL_TEXT, nullptr},
};

}  // namespace

CCardDT::CCardDT() {
  const char* s = kProfileSection;
  DigChan = cardprofile::GetInt(s, "DigChan", 0);
  LZB = cardprofile::GetInt(s, "LZB", 0) != 0;
  // The records hold 256 rows: counts of an edited profile beyond them are cut.
  const int channels = std::clamp(Channels, 0, kRecords);
  // The analog inputs have priority and the digital ones get what is left: 200 analog and 100
  // digital become 200 and 56. Negative counts become 0.
  const int digital = std::clamp(DigChan, 0, kRecords - channels);
  if (channels != Channels || digital != DigChan)
    fw::LogLine("DTBoard: %d analog and %d digital inputs do not fit %d rows; %d and %d kept",
                Channels, DigChan, kRecords, channels, digital);
  Channels = channels;
  DigChan = digital;
  // Without digital inputs a special value is stored, because Channels would then be a row that
  // belongs to no input.
  m_nFirstDigitalChannel = DigChan > 0 ? Channels : kNoDigitalChannel;
  // Creates records for the whole table and not just for the present inputs, so every count that
  // the set-up accepts has its rows.
  CreateRecords(kRecords);
  SetModuleCount(DigChan > 0 ? 2 : 1);
  // A copy, so that the changed title does not reach the shared analog columns.
  std::vector<Column> analog(AnalogColumns().begin(), AnalogColumns().end());
  analog[7].title = "bis Ue1";
  BuildBlock(0, AnalogCaption(), analog, 0, Channels);
  if (DigChan > 0) BuildBlock(1, "Digitaleing\xE4nge", kDigitalColumns, Channels, DigChan);
  g_Acq.nIdleSleepMs = kIdleSleepMs;
  m_bHasReadyMode = LZB;
  if (LZB) BroadcastNotify(NOTIFY_READY, 0);
}

CCardDT::~CCardDT() {
  // Comes before the profile is written, so the settings are saved only after the card's activity
  // has been ended.
  EndForDestruction();
  WriteBoardProfile();
  cardprofile::WriteInt(kProfileSection, "DigChan", DigChan);
  cardprofile::WriteInt(kProfileSection, "LZB", LZB ? 1 : 0);
}

// ---- set-up ----------------------------------------------------------------------------------

bool CCardDT::SetupHardware() {
  return SetupBoard(
      [this](BoardChoice& choice) {
        CDlgBoardDT dlg(GetTableView());
        dlg.m_strBoardList = choice.boardList;
        dlg.m_strBoard = choice.board;
        dlg.m_nInputMode = choice.inputMode;
        dlg.m_nRange = choice.range;
        dlg.m_bLZB = choice.extra != 0;
        // Leaving the dialog without OK returns before anything is copied back, so the choice
        // keeps its old values.
        if (dlg.DoModal() != fw::IDOK) return false;
        choice.board = dlg.m_strBoard;
        choice.inputMode = dlg.m_nInputMode;
        choice.range = dlg.m_nRange;
        choice.extra = dlg.m_bLZB ? 1 : 0;
        return true;
      },
      [this](int analog, int digital) {
        // The table holds 256 rows; a board with more inputs would write past them.
        if (analog < 0 || digital < 0 || analog + digital > kRecords) {
          Tell(CCardMessage::kError, TooManyInputsText(Board, analog + digital));
          return false;
        }
        Channels = analog;
        DigChan = digital;
        return true;
      });
}

bool CCardDT::LoadDriver() {
  // Stops at the first entry point that cannot be bound and then reports failure, even if the ones
  // before it were found.
  return BindBoardEntries(kPluginName) && BindEntry("drv_analogout", m_pDrvAnalogOut) &&
         BindEntry("drv_digitalout", m_pDrvDigitalOut) &&
         BindEntry("drv_digitalin", m_pDrvDigitalIn) && BindEntry("drv_option", m_pDrvOption);
}

// ---- table -----------------------------------------------------------------------------------

void CCardDT::DrawChannelRow(int module, fw::Dc* dc, int row) {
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
  p.InvertIfSelected();
}

std::span<const CPluginCard::CellField> CCardDT::SecondBlockFields() const {
  return kDigitalFields;
}

void CCardDT::FillSecondBlockRow(CChanDef& d, int channel) {
  d.strName = FormatC("Bit %d", channel - m_nFirstDigitalChannel);
}

void CCardDT::CommitCell(int row, int column) {
  // Measuring-point numbers stay unique.
  if (column == 2)
    if (CChanDef* d = GetChanDef(row)) d->strMnr = FormatChannelNumber(AtoiC(d->strMnr), row);
  RepaintTable();
}

void CCardDT::Serialize(TextArchive& ar) { SerializeCardSettings(ar); }

// ---- preparation and publication -------------------------------------------------------------

bool CCardDT::PrepareChannels(int& count, std::string& message, bool start) {
  b32Bit = true;
  m_b32BitHeader = true;
  SetDefaultRange();
  ResetAcquisition();
  // Has to start from 0 at each preparation, because the loop only adds bits and an input switched
  // off since would otherwise stay in the mask.
  m_nDigitalMask = 0;
  const int rows = Channels + DigChan;
  for (int r = 0; r < rows; ++r) {
    const CChanDef* d = GetChanDef(r);
    if (!d || !d->bEin) continue;
    if (!IsDigitalRow(r)) {
      if (!AddVoltageChannel32(r, message)) return false;
      continue;
    }
    // Every digital input reads the board's port from the first of its two words; the
    // file keeps that word and the header the input's bit.
    const int e = AddAcquisitionChannel(r, QZ_CHAN_DIGITAL_WORD, 2);
    if (e < 0) {
      message = TooManyChannelsText();
      return false;
    }
    // Replaces the input's own row by the first digital row, so that all digital channels name the
    // same source. The bit below is therefore worked out from r and not from nSourceRow.
    m_ChanInfo[e].nSourceRow = m_nFirstDigitalChannel;
    const int bit = r - m_nFirstDigitalChannel;
    // With 16 analog inputs, row 19 is bit 3 and adds 8 to the mask. The limit is needed because
    // shifting a 32-bit value by 32 or more is undefined; an input beyond it still gets its
    // channel but adds no mask bit.
    if (bit < 32) m_nDigitalMask |= static_cast<int>(1u << bit);
    AcqChannel& c = g_Acq.Chan[e];
    c.Kind = 5;
    c.Gain = 1.0;
    c.Offset = 0.0;
  }
  return FinishPreparation(rows, count, message, start);
}

// Needs the finished mask, so it can only follow a complete pass of PrepareChannels. With bits 0
// and 2 switched on, both digital channels are published with 5 and every analog channel with 0.
void CCardDT::PublishChannels() {
  // The preparation's channels, every digital input with the mask of all of them.
  PublishAcquisitionChannels(
      [this](int e) { return m_ChanInfo[e].nKind == QZ_CHAN_DIGITAL_WORD ? m_nDigitalMask : 0; });
}

// ---- start -----------------------------------------------------------------------------------

int CCardDT::InitMode() const {
  // Calibration counts only together with LZB: without LZB the mode is 0 even if
  // m_bCalibrationMode is set.
  if (!LZB) return 0;
  return m_bCalibrationMode ? 2 : 1;
}

bool CCardDT::Start() {
  // A negative answer of the plug-in ends the start (the plug-in is released).
  return StartSequence([this] { return InitPlugin(InitMode()) >= 0; });
}

// ---- outputs and single values ---------------------------------------------------------------

// The outputs reach the plug-in only while it is bound: its entry points are forgotten
// when it is released.
void CCardDT::SetOption(int value) {
  if (m_pDrvOption) m_pDrvOption(value);
}

// An unbound plug-in also reads as 0, so a caller cannot tell it from an input value of 0.
int CCardDT::ReadDigitalIn(int channel) { return m_pDrvDigitalIn ? m_pDrvDigitalIn(channel) : 0; }

void CCardDT::WriteDigitalOut(int channel, int value) {
  if (m_pDrvDigitalOut) m_pDrvDigitalOut(channel, value);
}

void CCardDT::WriteAnalogOut(int channel, double volts) {
  if (m_pDrvAnalogOut) m_pDrvAnalogOut(channel, volts);
}

bool CCardDT::LoadSingleValueDriver() {
  // Loads a library of its own for single values and keeps its entry point in a separate pointer,
  // because this function also takes the board's name and the range code.
  return LoadDriverLibrary(kSingleValuePlugin, true) &&
         BindEntry("drv_getonevalue", m_pDrvGetOneValueDt);
}

bool CCardDT::ReadPresentValue(int channel, std::string& volts, std::string& physical,
                               std::string& channelText, std::string& unitText) {
  // Returns before any text is written, so the caller's four strings keep their contents when the
  // entry point is unbound or the row does not exist.
  if (!m_pDrvGetOneValueDt || !GetChanDef(channel)) return false;
  const int raw = m_pDrvGetOneValueDt(channel, Board.c_str(), m_nRangeCode);
  return PresentValueTexts(channel, raw, volts, physical, channelText, unitText);
}
