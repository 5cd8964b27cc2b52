/*
 * Watches each row's samples against two pairs of limits, sounds an alarm or a warning, and paints
 * the value as a mark on a coloured bar. UpdateFromLink hands every read to Evaluate, which has
 * Classify judge it, disarms the sound it calls for and plays it. The two armed flags belong to
 * the window and not to a row, so a sound from one row also silences that kind for the others. A
 * timer, or Reset, arms both again. For painting, Bar turns limits and value into pixel positions,
 * which BarLook and DrawBar share.
 */
#include "ChildWndDataViewPegel.h"

#include <algorithm>
#include <cmath>

#include "Dc.h"
#include "DlgPegelProperties.h"
#include "KanalInfo.h"
#include "Log.h"
#include "Paths.h"
#include "SettingsForm.h"
#include "SkorvaGlobals.h"
#include "SoundOutput.h"
#include "TextUtil.h"

CChildWndDataViewPegel::CChildWndDataViewPegel() { m_nVisibleColumns = 5; }

CChildWndDataViewPegel::~CChildWndDataViewPegel() {
  // The counts cover the window's whole life; Reset does not clear them.
  if (m_nAlarms + m_nWarnings > 0)
    fw::LogLine("display: level monitor \"%s\" sounded %d alarms and %d warnings",
                m_strName.c_str(), m_nAlarms, m_nWarnings);
}

int CChildWndDataViewPegel::AddKanal(int kanal, fw::Point, bool) {
  CLogKanal row;
  if (!MakeRow(kanal, &row)) return -1;  // a digital bit
  // The limits start at the ends of the range and the warning limits coincide with them, so a new
  // row has a bar that is green throughout until the user sets narrower ones.
  row.m_dLowerLimit = row.m_dLowerWarnLimit = row.m_dRangeMin;
  row.m_dUpperLimit = row.m_dUpperWarnLimit = row.m_dRangeMax;
  m_Rows.push_back(row);
  MarkLayoutModified();
  return 0;
}

// Limits and sound files are settings and stay; only the measured value, the silence after a sound
// and the dead time start afresh.
void CChildWndDataViewPegel::Reset() {
  for (CLogKanal& r : m_Rows) r.m_dCurrent = 0;
  Rearm();
  RestartDeadTime();
  if (IsCreated()) Invalidate();
}

void CChildWndDataViewPegel::Rearm() {
  m_bAlarmArmed = m_bWarningArmed = true;
  // A window timer repeats until it is killed, so this makes it fire once per sound.
  if (IsCreated()) KillTimer(kRearmTimer);
}

void CChildWndDataViewPegel::OnTimer(std::uintptr_t id) {
  if (id == kRearmTimer) {
    Rearm();
    return;
  }
  CChildWndDataViewTable::OnTimer(id);
}

CChildWndDataViewPegel::Excursion CChildWndDataViewPegel::Classify(const CLogKanal& r,
                                                                   const float* values, int count,
                                                                   int first) const {
  bool alarm = false, warning = false;
  for (int j = first; j < count; ++j) {
    const double s = values[j];
    // A value exactly on a limit is not beyond it. While the alarm is disarmed, a value past the
    // alarm limit can still count as a warning: with limits 0 to 10 and warning limits 2 to 8, a
    // first read of 11 is an alarm, the next read of 11 a warning.
    if (m_bAlarmArmed && (s > r.m_dUpperLimit || s < r.m_dLowerLimit)) alarm = true;
    if (!alarm && m_bWarningArmed && (s > r.m_dUpperWarnLimit || s < r.m_dLowerWarnLimit))
      warning = true;
  }
  // A read that holds both is an alarm read: the alarm must not be drowned by the warning.
  return alarm ? Excursion::Alarm : warning ? Excursion::Warning : Excursion::None;
}

std::string CChildWndDataViewPegel::SoundPath(const std::string& file) {
  // A slash, a backslash or a drive letter marks a path that is used as it is. A bare name such as
  // "alarm.wav" is looked up in the program folder.
  if (file.find_first_of("/\\") != std::string::npos || (file.size() > 1 && file[1] == ':'))
    return fw::NativePath(file);
  return fw::JoinPath(g_strProgramDir.empty() ? fw::ProgramFolder() : g_strProgramDir, file);
}

void CChildWndDataViewPegel::Sound(const std::string& file) {
  // Asynchronous playing returns at once, so the display does not stand still for the length of
  // the sound.
  fw::PlaySoundFile(SoundPath(file), fw::SND_ASYNC);
  // One timer serves both sounds. Without a created window none is started, and the sound stays
  // off until Rearm or Reset is called.
  if (IsCreated()) SetTimer(kRearmTimer, kRearmMs);
}

void CChildWndDataViewPegel::UpdateFromLink() {
  for (int i = 0; i < GetRowCount(); ++i) {
    const float* values = nullptr;
    int count = 0, first = 0;
    if (TakeValues(i, &values, &count, &first)) Evaluate(i, values, count, first);
  }
}

CChildWndDataViewPegel::Excursion CChildWndDataViewPegel::Evaluate(int i, const float* values,
                                                                   int count, int first) {
  // An unknown row or an empty read changes nothing; the check also protects values[count - 1]
  // below.
  if (i < 0 || i >= GetRowCount() || count <= 0) return Excursion::None;
  CLogKanal& r = m_Rows[static_cast<std::size_t>(i)];
  // Set before the judgement and from the whole read, so the display also follows the channel
  // during the dead time.
  r.m_dCurrent = values[count - 1];
  const Excursion e = Classify(r, values, count, first);
  switch (e) {
    case Excursion::Alarm:
      m_bAlarmArmed = false;
      ++m_nAlarms;
      Sound(r.m_strSoundFile);
      break;
    case Excursion::Warning:
      m_bWarningArmed = false;
      ++m_nWarnings;
      Sound(r.m_strSoundFileWarning);
      break;
    case Excursion::None: break;
  }
  RedrawRow(i);
  return e;
}

void CChildWndDataViewPegel::DrawHeader(fw::Dc* dc) {
  dc->FillSolidRect(fw::Rect(0, 0, 2000, m_nRowHeight), fw::GetSysColor(fw::COLOR_INACTIVECAPTION));
  const char* const names[5] = {"Name", g_bEnglish ? "Current" : "Ist", "Lower", "Bar", "Upper"};
  for (int c = 0; c < 5; ++c)
    DrawHeaderCell(dc, m_nColumnX[static_cast<std::size_t>(c)],
                   m_nColumnX[static_cast<std::size_t>(c + 1)], names[c]);
  m_nVisibleColumns = 5;
}

// Maps channel values linearly to pixels across the cell. For a cell from 100 to 300 and a range
// of 0 to 10, the scale is 20 and the offset 100, so 2.5 lies at 150.
CChildWndDataViewPegel::BarGeometry CChildWndDataViewPegel::Bar(const CLogKanal& r, fw::Rect cell) {
  BarGeometry g;
  cell.top += 2;
  cell.bottom -= 2;
  g.cell = cell;
  const double span = r.m_dRangeMax - r.m_dRangeMin;
  // An empty range has no scale: no bar rather than a division by zero.
  if (!(std::fabs(span) > 0) || !std::isfinite(span) || cell.bottom <= cell.top) return g;
  const double scale = (cell.right - cell.left) / span;
  const double offset = cell.left - scale * r.m_dRangeMin;
  // Values outside the range land on the nearer end of the cell, and a value that is not finite on
  // the left end, so the conversion to int cannot overflow.
  const auto x = [&](double v) {
    const double p = scale * v + offset;
    return static_cast<int>(
        std::clamp(std::isfinite(p) ? p : cell.left, double(cell.left), double(cell.right)));
  };
  g.shown = true;
  g.xl = x(r.m_dLowerLimit);
  g.xu = x(r.m_dUpperLimit);
  // Equal warning limits count as none here: the warning boundaries then fall on the limits and no
  // orange zone is left.
  const bool warn = r.m_dLowerWarnLimit != r.m_dUpperWarnLimit;
  g.xwl = warn ? x(r.m_dLowerWarnLimit) : g.xl;
  g.xwu = warn ? x(r.m_dUpperWarnLimit) : g.xu;
  // The mark stays inside the bar also at its right end.
  g.xc = std::min(x(r.m_dCurrent), std::max(cell.left, cell.right - 2));
  return g;
}

// Built from pixel positions, not values, so a change too small to move anything gives the same
// text. At 20 pixels per unit from 100, both 5.00 and 5.01 put the mark at 200.
std::string CChildWndDataViewPegel::BarLook(const CLogKanal& r, fw::Rect cell) {
  const BarGeometry g = Bar(r, cell);
  if (!g.shown) return {};
  return FormatC("%d %d %d %d %d", g.xl, g.xwl, g.xwu, g.xu, g.xc);
}

void CChildWndDataViewPegel::DrawBar(fw::Dc* dc, const CLogKanal& r, fw::Rect cell) {
  const BarGeometry g = Bar(r, cell);
  if (!g.shown) return;
  const auto zone = [&](int a, int b, fw::ColorRef c) {
    if (b > a) dc->FillSolidRect(fw::Rect(a, g.cell.top, b, g.cell.bottom), c);
  };
  const fw::ColorRef darkRed = fw::RGB(192, 0, 0), orange = fw::RGB(255, 112, 0),
                     green = fw::RGB(0, 192, 0);
  // The zones join from left to right. With a cell from 100 to 300, range 0 to 10, limits 1 and 9
  // and warning limits 2 and 8, the boundaries are 120, 140, 260 and 280. An empty zone is
  // skipped.
  zone(g.cell.left, g.xl, darkRed);
  zone(g.xl, g.xwl, orange);
  zone(g.xwl, g.xwu, green);
  zone(g.xwu, g.xu, orange);
  zone(g.xu, g.cell.right, darkRed);
  // Drawn last so that no zone covers the mark.
  dc->FillSolidRect(fw::Rect(g.xc, g.cell.top, g.xc + 2, g.cell.bottom), fw::RGB(255, 255, 0));
}

void CChildWndDataViewPegel::DrawRow(fw::Dc* dc, int i) {
  CLogKanal& r = m_Rows[static_cast<std::size_t>(i)];
  const int top = RowTop(i);
  if (top < m_nRowHeight) return;
  RememberRowPosition(i, top);
  // The colour goes by rows drawn, not by index, and changes after every second one.
  const fw::ColorRef back =
      (m_nRowsDrawn & 2) ? fw::RGB(192, 255, 192) : fw::GetSysColor(fw::COLOR_WINDOW);
  // The cells: name, current value, range ends and the bar (its zones and mark).
  std::vector<std::string> cells(5);
  cells[0] = r.m_strTitle;
  cells[1] = r.FormatValue(r.m_dCurrent);
  cells[2] = r.FormatValue(r.m_dRangeMin);
  // This text is never printed; it stands for the bar in the row's content, and DrawBar paints the
  // bar itself.
  cells[3] = BarLook(r, CellRect(3, top));
  cells[4] = r.FormatValue(r.m_dRangeMax);
  PaintRow(dc, i, top, back, cells, [&](const fw::Rect* only) {
    const fw::Rect whole(0, top, 2000, top + m_nRowHeight);
    if (Touches(only, whole)) dc->FillSolidRect(whole, back);
    dc->SetTextColor(fw::RGB(0, 0, 0));
    const auto text = [&](int c, fw::Rect rect, unsigned format) {
      if (Touches(only, rect))
        dc->DrawText(cells[static_cast<std::size_t>(c)], &rect,
                     format | fw::DT_SINGLELINE | fw::DT_VCENTER);
    };
    text(0, CellRect(0, top), fw::DT_LEFT);
    text(1, CellRect(1, top), fw::DT_RIGHT);
    text(2, CellRect(2, top), fw::DT_RIGHT);
    fw::Rect upper = CellRect(4, top);
    upper.left += 2;
    upper.right -= 2;
    text(4, upper, fw::DT_RIGHT);
    if (Touches(only, CellRect(3, top))) DrawBar(dc, r, CellRect(3, top));
    // A line at the right edge of each of the five columns, drawn after the background and the bar
    // so that they stay visible.
    for (int c = 1; c <= 5; ++c) {
      const int x = m_nColumnX[static_cast<std::size_t>(c)];
      if (!Touches(only, fw::Rect(x, top, x + 1, top + m_nRowHeight))) continue;
      dc->MoveTo(x, top);
      dc->LineTo(x, top + m_nRowHeight);
    }
  });
  ++m_nRowsDrawn;
}

void CChildWndDataViewPegel::OnGeneralProperties() {
  CDlgPegelProperties dlg(this);
  dlg.m_fTotZeit = m_fTotZeit;
  if (dlg.DoModal() != fw::IDOK) return;
  SetTotZeit(dlg.m_fTotZeit);
  MarkLayoutModified();
  Invalidate();
}

void CChildWndDataViewPegel::OnKanalProperties() {
  // Needs a selected row, as the index is not checked. Cancelling the dialog leaves the row
  // untouched.
  CLogKanal& r = m_Rows[static_cast<std::size_t>(m_nSelected)];
  CDlgPegelKanal dlg(this);
  dlg.m_nPrecision = r.GetPrecision();
  dlg.m_dUpperLimit = r.m_dUpperLimit;
  dlg.m_dLowerLimit = r.m_dLowerLimit;
  dlg.m_dUpperWarnLimit = r.m_dUpperWarnLimit;
  dlg.m_dLowerWarnLimit = r.m_dLowerWarnLimit;
  dlg.m_strSoundFile = r.m_strSoundFile;
  dlg.m_strSoundFileWarning = r.m_strSoundFileWarning;
  if (dlg.DoModal() != fw::IDOK) return;
  r.SetPrecision(dlg.m_nPrecision);
  r.m_dUpperLimit = dlg.m_dUpperLimit;
  r.m_dLowerLimit = dlg.m_dLowerLimit;
  r.m_dUpperWarnLimit = dlg.m_dUpperWarnLimit;
  r.m_dLowerWarnLimit = dlg.m_dLowerWarnLimit;
  // Layout text is read line by line, so a line break must not get into a file name.
  r.m_strSoundFile = StripControlChars(dlg.m_strSoundFile);
  r.m_strSoundFileWarning = StripControlChars(dlg.m_strSoundFileWarning);
  MarkLayoutModified();
  Invalidate();
}

bool CChildWndDataViewPegel::StoreLoad(TextArchive& ar, bool store) {
  if (store) {
    WriteHead(ar);
    WriteTail(ar);
    return true;
  }
  LoadTable(ar, {});
  // Loaded rows start like a new measurement: current values at 0, both sounds armed and the dead
  // time running again.
  Reset();
  if (IsCreated()) RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_ERASE | fw::RDW_UPDATENOW);
  return true;
}
