/*
 * Turns a 32-row channel table into acquisition channels with a linear scale from raw word to
 * physical value. PrepareChannels reads the rows' text and fills g_Acq, which the acquisition
 * thread uses once the measurement runs. Drawing, editing, clicks and settings go through the
 * shared plug-in card helpers, steered by the column and field tables.
 */
#include "CardNOLAR.h"

#include "GridCellEditor.h"
#include "NotifyCode.h"
#include "TextUtil.h"

namespace {

const CPluginCard::Column kColumns[] = {
    {"Kanal", 40},   {"Ein", 30},  {"M.Nr", 30}, {"Name", 120},
    {"Einheit", 60}, {"Pol.", 80}, {"von", 80},  {"bis", 80},
};

// The leading numbers are indexes into kColumns, and DrawChannelRow uses the same ones, so a moved
// column must change in all three places.
const CPluginCard::CellField kFields[] = {
    {2, &CChanDef::strMnr, GRIDCELL_TEXT, nullptr},
    {3, &CChanDef::strName, GRIDCELL_TEXT, nullptr},
    {4, &CChanDef::strUnit, GRIDCELL_TEXT, nullptr},
    {5, &CChanDef::strPol, GRIDCELL_TEXT, nullptr},
    {6, &CChanDef::strVon, GRIDCELL_NUMBER, nullptr},
    {7, &CChanDef::strBis, GRIDCELL_NUMBER, nullptr},
};

}  // namespace

CCardNOLAR::CCardNOLAR() {
  CreateRecords(kRows, false);
  SetModuleCount(1);
  BuildBlock(0, "Analogeing\xE4nge", kColumns, 0, kRows);
}

CCardNOLAR::~CCardNOLAR() { EndForDestruction(); }

void CCardNOLAR::EditCurrentCell() { StandardEditCurrentCell(kFields); }

void CCardNOLAR::DrawChannelRow(int module, fw::Dc* dc, int row) {
  RowPainter p(*this, module, dc, row);
  if (!p.Valid()) return;
  const CChanDef& d = p.Record();
  p.NumberAndSwitch();
  p.Text(2, d.strMnr, false);
  p.Text(3, d.strName, false);
  p.Text(4, d.strUnit, false);
  p.Text(5, d.strPol, false);
  p.Text(6, d.strVon, true);
  p.Text(7, d.strBis, true);
}

bool CCardNOLAR::Start() { return StartPlainPlugin(kPluginName, m_pDrvInit); }

bool CCardNOLAR::PrepareChannels(int& count, std::string& message, bool start) {
  ResetAcquisition();
  for (int r = 0; r < kRows; ++r) {
    const CChanDef& d = *GetChanDef(r);
    if (!d.bEin) continue;
    // Rows switched off are skipped, so e and r drift apart: with only rows 0 and 5 on, row 5
    // becomes channel 1.
    const int e = AddAcquisitionChannel(r, QZ_CHAN_ANALOG, 1);
    if (e < 0) {
      message = TooManyChannelsText();
      return false;
    }
    AcqChannel& c = g_Acq.Chan[e];
    const double von = ParseNumberWithPrefix(d.strVon), bis = ParseNumberWithPrefix(d.strBis);
    c.Kind = 0;
    c.Divider = 1;
    // 65535 is the number of steps between the lowest and highest raw value. With von 0 and bis
    // 65535 the gain is 1 and the offset 32768, so raw -32768 gives 0 and raw 32767 gives 65535.
    c.Gain = (bis - von) / 65535.0;
    c.Offset = bis - c.Gain * 32767.0;
  }
  if (g_Acq.nAcqChannels == 0) {
    count = kRows;
    message = NoChannelsText();
    return false;
  }
  // Before the checks: the link shows the channels whatever the checks say.
  PublishAcquisitionChannels();
  if (!CCard::PrepareChannels(count, message, start)) return false;
  BroadcastCodes({NOTIFY_NOT_RUNNING, NOTIFY_CHANNELS, NOTIFY_REFRESH, NOTIFY_CHANNELS_END});
  return true;
}

void CCardNOLAR::TableClick(unsigned keys, fw::Point point, fw::Wnd* view) {
  // No sub-clock: every column but the first two opens its editor.
  StandardTableClick(keys, point, view, -1);
}

void CCardNOLAR::Serialize(TextArchive& ar) { SerializeCardSettings(ar); }
