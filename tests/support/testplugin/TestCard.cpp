/*
 * A card with one table of kRows channels, whose records serve the screen, the settings text and
 * the measurement alike. Clicks switch a channel or open an editor on one of its texts.
 * PrepareChannels turns the enabled records into a packed list of acquisition channels with gain,
 * offset and frame size, and Start hands that list to a plug-in and sets it running. Optional
 * hooks let a test step in between these stages.
 */
#include "TestCard.h"

#include "Dc.h"
#include "GridCellEditor.h"
#include "GridTable.h"
#include "NotifyCode.h"
#include "Paths.h"
#include "RecorderGlobals.h"
#include "SettingsForm.h"
#include "TextArchive.h"
#include "TextUtil.h"
#include "Wnd.h"

CTestCard::CTestCard() {
  // Comes before the rows, whose voltage limits are written from the range below.
  SetDefaultRange();
  SetChannelRecords(m_Records, kRows);
  SetModuleCount(1);
  CGridTable* b = GetBlock(0);
  b->SetCaption("Test");
  const char* titles[] = {"Kanal",  "Ein",     "M.Nr",    "Name",      "Einheit",
                          "Pol.",   "von Ue1", "bis Ue2", "von Phys.", "bis Phys.",
                          "Mb.von", "Mb.bis",  "Messtakt"};
  const unsigned widths[] = {40, 30, 30, 120, 60, 80, 60, 60, 60, 60, 60, 60, 60};
  // Other methods use these columns by number: 1 switches the channel, 2 to 9 are edited as text
  // and 12 is the divider. Moving a column means changing TableClick, EditCurrentCell and
  // DrawChannelRow too.
  for (int c = 0; c < 13; ++c) b->AddColumn(titles[c], widths[c], 0);
  b->SetRowCount(kRows);
  for (int r = 0; r < kRows; ++r) {
    m_Records[r].nIndex = r;
    m_Records[r].strVonUe = FormatC("%.12g", m_dRangeLow);
    m_Records[r].strBisUe = FormatC("%.12g", m_dRangeHigh);
    b->m_RowMap[static_cast<std::size_t>(r)] = r;
  }
}

// An open editor was given a pointer to a text in m_Records, so the edit ends while the records
// still exist.
CTestCard::~CTestCard() { EndCellEdit(false); }

void CTestCard::EditCurrentCell() {
  m_pEditor.reset(new CGridCellEditor);
  int module = -1, row = -1;
  ChannelToModule(m_nCurrentRow, module, row);
  // Only columns 2 to 9 have a text in the list below, where column 3 takes index 1, the name. A
  // click on column 10 or 11 therefore opens nothing.
  if (module != 0 || m_nCurrentColumn < 2 || m_nCurrentColumn > 9 || !m_pTableView) return;
  CChanDef& d = m_Records[m_nCurrentRow];
  std::string* fields[] = {&d.strMnr,   &d.strName,  &d.strUnit, &d.strPol,
                           &d.strVonUe, &d.strBisUe, &d.strVon,  &d.strBis};
  fw::Rect rect = GetBlock(0)->GetCellRect(m_nCurrentColumn, row);
  const fw::Point scroll = GetBlock(0)->GetScrollOffset();
  // Cell positions count from the table's origin: a cell at x 300 with the table scrolled by 100
  // lies at 200 in the view.
  rect.OffsetRect(-scroll.x, -scroll.y);
  m_pEditor->Open(rect, m_pTableView, fields[m_nCurrentColumn - 2], {},
                  m_nCurrentColumn <= 5 ? GRIDCELL_TEXT : GRIDCELL_NUMBER);
}

void CTestCard::DrawChannelRow(int module, fw::Dc* dc, int row) {
  const CGridTable* b = GetBlock(module);
  if (!b || !dc) return;
  // The table row is mapped to its record first; a row without a valid channel draws nothing.
  const int r = b->GetRowChannel(row);
  if (r < 0 || r >= kRows) return;
  const CChanDef& d = m_Records[r];
  fw::Rect on = b->GetCellRect(1, row);
  dc->FillSolidRect(on, d.bEin ? fw::RGB(0, 192, 0) : fw::RGB(192, 192, 192));
  fw::Rect name = b->GetCellRect(3, row, 2);
  dc->SetBkMode(fw::TRANSPARENT);
  dc->DrawText(d.strName, &name, fw::DT_LEFT | fw::DT_SINGLELINE | fw::DT_VCENTER);
  DrawDividerCell(r, dc, module, row, 12);
}

bool CTestCard::LoadDriver() {
  // The chain stops at the first entry that cannot be bound, and the driver then counts as not
  // loaded.
  if (!(LoadPlugin(m_strPluginName.c_str()) && BindEntry("drv_init", m_pDrvInit) &&
        BindEntry("drv_run", m_pDrvRun) && BindEntry("drv_stop", m_pDrvStop) &&
        BindEntry("drv_getdata", m_pDrvGetData)))
    return false;
  // The analog outputs are optional: a plug-in without them still measures.
  m_pDrvAnalogOut = m_Plugin.Function<DRV_ANALOGOUT>("drv_analogout");
  m_BoundEntries.push_back([this] { m_pDrvAnalogOut = nullptr; });
  return true;
}

bool CTestCard::LoadSingleValueDriver() {
  return LoadPlugin(m_strPluginName.c_str()) && BindEntry("drv_getonevalue", m_pDrvGetOneValue);
}

bool CTestCard::PrepareChannels(int& count, std::string& message, bool start) {
  g_Acq.ResetDescription();
  m_nHeaderChannels = 0;
  const double step = (m_dRangeHigh - m_dRangeLow) / 65536.0;
  // For a range of -10 to 10 V, step is 20 / 65536 V and zero is 0 V, the voltage of the raw value
  // 0.
  const double zero = m_dRangeLow + 32768.0 * step;
  for (int r = 0; r < kRows; ++r) {
    const CChanDef& d = m_Records[r];
    if (!d.bEin) continue;
    // Enabled rows are numbered without gaps: if only rows 0 and 2 are on, row 2 becomes channel
    // 1, and nSourceRow leads back to it.
    const int e = g_Acq.nAcqChannels++;
    m_ChanInfo[e] = ChanInfo{};
    m_ChanInfo[e].nSourceRow = r;
    AcqChannel& c = g_Acq.Chan[e];
    if (r >= m_nFirstDigitalChannel) {
      // A digital row: one word whose bits are the inputs, taken as it is.
      m_ChanInfo[e].nKind = QZ_CHAN_DIGITAL_WORD;
      c.Kind = 0;
      c.Gain = 1.0;
      c.Offset = 0.0;
      c.Divider = d.bSubClk ? Teiler : 1;
      g_Acq.nWordsPerFrame += 1;
      m_HeaderChannels[m_nHeaderChannels++] = r;
      continue;
    }
    m_ChanInfo[e].nKind = QZ_CHAN_ANALOG;
    const double vonUe = ParseNumberWithPrefix(d.strVonUe),
                 bisUe = ParseNumberWithPrefix(d.strBisUe);
    const double von = ParseNumberWithPrefix(d.strVon), bis = ParseNumberWithPrefix(d.strBis);
    // Equal voltage limits would divide by zero, so the slope is then 1.
    const double k = bisUe != vonUe ? (bis - von) / (bisUe - vonUe) : 1.0;
    c.Kind = d.nWorkA == 3 ? 3 : 0;
    c.Gain = k * step;
    // This folds volts = zero + raw * step into the line through both limits. With a range of -10
    // to 10 V and 2 to 10 V meaning 0 to 100, k is 12.5 and the offset -25; raw 16384 is 5 V and
    // gives 62.5 - 25 = 37.5.
    c.Offset = von - k * vonUe + k * zero;
    c.Divider = d.bSubClk ? Teiler : 1;
    // Kind 3 takes two words per frame, so one such channel beside an ordinary one makes a frame
    // of three.
    g_Acq.nWordsPerFrame += c.Kind == 3 ? 2 : 1;
    m_HeaderChannels[m_nHeaderChannels++] = r;
  }
  if (g_Acq.nAcqChannels == 0) {
    count = kRows;
    message = "No channels defined.";
    return false;
  }
  // The hook runs when the channel list is complete but before the base class works with it, so a
  // test can still change the layout.
  if (m_AfterLayout) m_AfterLayout();
  if (!CCard::PrepareChannels(count, message, start)) return false;
  PublishChannels();
  // Sent only after the base class has agreed and the channels are published, so that receivers do
  // not find a half-built list.
  BroadcastNotify(NOTIFY_CHANNELS, 0);
  BroadcastNotify(NOTIFY_NOT_RUNNING, 0);
  BroadcastNotify(NOTIFY_REFRESH, 0);
  BroadcastNotify(NOTIFY_CHANNELS_END, 0);
  return true;
}

bool CTestCard::Start() {
  if (IsRunning()) return false;
  if (!LoadDriver()) return false;
  if (!CCard::Start()) return false;
  const std::string path = fw::JoinPath(fw::ProgramFolder(), "demo.bin");
  m_pDrvInit(g_Acq.nAcqChannels, m_ChanInfo, GetSampleInterval(), path.c_str());
  BroadcastNotify(NOTIFY_STATE, g_Acq.StartTrigger.Armed ? RECORDER_STATE_WAIT_START_TRIGGER
                                                         : RECORDER_STATE_RUNNING);
  // Set before the hook and the driver run, so that both find the card running; the driver is
  // started last, after the state has been announced.
  m_bRunning = true;
  if (m_StartThread) m_StartThread(this);
  StartSoundRecording();
  m_pDrvRun();
  return true;
}

void CTestCard::TableClick(unsigned keys, fw::Point point, fw::Wnd* view) {
  m_pTableView = view;
  // An open edit ends before the current cell moves, even when the click then hits no cell.
  EndCellEdit(true);
  int column = 0, row = 0, channel = -1, module = -1;
  if (!HitTest(point, column, row, channel, module)) return;
  m_nCurrentColumn = column;
  m_nCurrentRow = channel;
  if (column == 0) {
    ToggleChannelSelection(channel, keys);
  } else if (column == 1) {
    m_Records[channel].bEin = !m_Records[channel].bEin;
  } else if (column == 12) {
    m_Records[channel].bSubClk = !m_Records[channel].bSubClk;
  } else {
    EditCurrentCell();
  }
}

void CTestCard::CommitCell(int, int) { ++m_nCommits; }

void CTestCard::Serialize(TextArchive& ar) {
  if (ar.IsStoring()) {
    CCard::Serialize(ar);
    for (int r = 0; r < kRows; ++r) {
      WriteSettingInt(ar, "Kanal:", r);
      m_Records[r].Serialize(ar);
    }
    return;
  }
  std::string line;
  // The two keys may come in any order and other lines are passed over. A channel missing from the
  // text keeps the values it had, and a number outside the table is not used as an index.
  while (ar.ReadString(line)) {
    int r = -1;
    if (ReadSettingInt(line, "Kanal:", r)) {
      if (r >= 0 && r < kRows) m_Records[r].Serialize(ar);
    } else if (MatchKey(line, "StdEinst:")) {
      CCard::Serialize(ar);
    }
  }
}
