#include "CardDemo.h"

#include "CardProfile.h"
#include "Dc.h"
#include "GridCellEditor.h"
#include "GridTable.h"
#include "Log.h"
#include "NotifyCode.h"
#include "Paths.h"
#include "TextUtil.h"
#include "Wnd.h"

namespace {

constexpr fw::ColorRef kGrey = fw::RGB(192, 192, 192);
constexpr fw::ColorRef kGreen = fw::RGB(0, 192, 0);

struct Column {
  const char* title;
  unsigned width;
};
const Column kColumnsOfBlock[CCardDemo::kColumns] = {
    {"Kanal", 40},  {"Ein", 30},     {"M.Nr", 30},     {"Name", 120},     {"Einheit", 60},
    {"Pol.", 80},   {"von Ue1", 60}, {"bis Ue2", 60},  {"von Phys.", 60}, {"bis Phys.", 60},
    {"Mb.von", 60}, {"Mb.bis", 60},  {"Messtakt", 60},
};

constexpr int kFourPointColumns[] = {6, 7};
constexpr unsigned kFourPointWidth = 60;

}  // namespace

CCardDemo::CCardDemo() : m_pRecords(new CChanDef[kRows]) {
  SetDefaultRange();
  Differential = cardprofile::GetInt(kProfileSection, "Differential", 0);
  MaxClkrate = AtofC(cardprofile::GetString(kProfileSection, "MaxClkrate", "1e-6"));
  SetChannelRecords(m_pRecords.get(), kRows);
  SetModuleCount(1);
  CGridTable* b = GetBlock(0);
  b->SetCaption(kCaption);
  for (const Column& c : kColumnsOfBlock) b->AddColumn(c.title, c.width, 0);
  b->SetRowCount(kRows);
  for (int r = 0; r < kRows; ++r) {
    m_pRecords[r].nIndex = r;
    m_pRecords[r].strVonUe = FormatC("%.12g", m_dRangeLow);
    m_pRecords[r].strBisUe = FormatC("%.12g", m_dRangeHigh);
    b->m_RowMap[static_cast<std::size_t>(r)] = r;
  }
}

CCardDemo::~CCardDemo() {
  // A card is never destroyed while it measures; should it happen, the thread must end
  // before the records it reads through the header go.
  if (IsRunning() || m_AcqThread.joinable()) {
    fw::LogLine("demo card destroyed while measuring; the measurement is ended");
    ClearRunning();
    JoinAcquisitionThread();
  }
  // The editor's control goes without handing its text back.
  m_pEditor.reset();
  cardprofile::WriteInt(kProfileSection, "Differential", Differential);
  cardprofile::WriteString(kProfileSection, "MaxClkrate", FormatC("%g", MaxClkrate));
  // The records go with the card; the base must not look at them any more.
  SetChannelRecords(nullptr, 0);
}

std::string CCardDemo::ReplayFilePath() {
  return fw::JoinPath(fw::ProgramFolder(), kReplayFileName);
}

bool CCardDemo::SetupHardware() { return true; }

void CCardDemo::EditCurrentCell() { StandardEditCurrentCell(AnalogCellFields()); }

void CCardDemo::DrawChannelRow(int module, fw::Dc* dc, int row) {
  const CGridTable* b = GetBlock(module);
  if (!b || !dc) return;
  const int r = b->GetRowChannel(row);
  const CChanDef* d = GetChanDef(r);
  if (!d) return;

  const fw::ColorRef oldColor = dc->SetTextColor(fw::RGB(0, 0, 0));
  const int oldMode = dc->SetBkMode(fw::TRANSPARENT);
  // Fills keep the column's grid line on their left.
  auto cell = [&](int column) {
    fw::Rect rc = b->GetCellRect(column, row);
    if (rc.Width() > 0) rc.left += 1;
    return rc;
  };
  auto fill = [&](int column, fw::ColorRef color) {
    const fw::Rect rc = cell(column);
    if (rc.Width() > 0) dc->FillSolidRect(rc, color);
  };
  auto text = [&](int column, const std::string& s, unsigned align) {
    fw::Rect rc = b->GetCellRect(column, row, 2);
    if (rc.Width() > 0 && !s.empty())
      dc->DrawText(s, &rc, align | fw::DT_SINGLELINE | fw::DT_VCENTER | fw::DT_NOPREFIX);
  };
  const unsigned left = fw::DT_LEFT, right = fw::DT_RIGHT;

  fill(0, kGrey);
  text(0, FormatC("%d", r), right);
  fill(1, d->bEin ? kGreen : kGrey);
  const int position = r < kMaxChannels ? m_AcqPos[r] : -1;
  if (position >= 0) text(1, FormatC("%d", position), right);
  text(2, d->strMnr, left);
  text(3, d->strName, left);
  text(4, d->strUnit, left);
  text(5, d->strPol, left);
  text(6, d->strVonUe, right);
  text(7, d->strBisUe, right);
  text(8, d->strVon, right);
  text(9, d->strBis, right);
  ComputeMeasuringRange(r);
  fill(10, kGrey);
  fill(11, kGrey);
  text(10, GetRangeLowText(), right);
  text(11, GetRangeHighText(), right);
  DrawDividerCell(r, dc, module, row, 12);

  if (IsRowSelected(r)) {
    for (int c = 0; c < kColumns; ++c) {
      if (c == 1) continue;  // the switch keeps its colour
      const fw::Rect rc = cell(c);
      if (rc.Width() > 0)
        dc->BitBlt(rc.left, rc.top, rc.Width(), rc.Height(), nullptr, 0, 0, fw::DSTINVERT);
    }
  }
  dc->SetBkMode(oldMode);
  dc->SetTextColor(oldColor);
}

bool CCardDemo::Start() {
  return StartSequence([this] {
    const std::string path = ReplayFilePath();
    // The plug-in's answer is not looked at: a replay file it cannot use makes its
    // drv_getdata fail, which ends the measurement with the plug-in's code.
    m_pDrvInit(g_Acq.nAcqChannels, m_ChanInfo, GetSampleInterval(), path.c_str());
    return true;
  });
}

bool CCardDemo::PrepareChannels(int& count, std::string& message, bool start) {
  ResetAcquisition();
  for (int r = 0; r < kRows; ++r) {
    if (!m_pRecords[r].bEin) continue;
    if (!AddVoltageChannel16(r, message)) return false;
  }
  if (g_Acq.nAcqChannels == 0) {
    count = GetChannelCount();
    message = NoChannelsText();
    return false;
  }
  if (!CCard::PrepareChannels(count, message, start)) return false;
  PublishAcquisitionChannels();
  BroadcastCodes({NOTIFY_CHANNELS});
  // The channels stay published when the device is too slow for them.
  if (!CheckChannelRate(MaxClkrate, message)) return false;
  BroadcastCodes({NOTIFY_NOT_RUNNING, NOTIFY_REFRESH, NOTIFY_CHANNELS_END});
  return true;
}

void CCardDemo::TableClick(unsigned keys, fw::Point point, fw::Wnd* view) {
  StandardTableClick(keys, point, view);
}

void CCardDemo::Serialize(TextArchive& ar) { SerializeCardSettings(ar); }

bool CCardDemo::LoadDriver() {
  return LoadPlugin(kPluginName) && BindEntry("drv_init", m_pDrvInit) &&
         BindEntry("drv_run", m_pDrvRun) && BindEntry("drv_stop", m_pDrvStop) &&
         BindEntry("drv_getdata", m_pDrvGetData);
}

void CCardDemo::CommitCell(int, int) { RepaintTable(); }

void CCardDemo::SetFourPointInput(bool on) {
  CGridTable* b = GetBlock(0);
  if (!b) return;
  for (int c : kFourPointColumns) b->SetColumnWidth(c, on ? kFourPointWidth : 0);
}
