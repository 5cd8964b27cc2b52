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
  if (m_nAlarms + m_nWarnings > 0)
    fw::LogLine("display: level monitor \"%s\" sounded %d alarms and %d warnings",
                m_strName.c_str(), m_nAlarms, m_nWarnings);
}

int CChildWndDataViewPegel::AddKanal(int kanal, fw::Point, bool) {
  CLogKanal row;
  if (!MakeRow(kanal, &row)) return -1;  // a digital bit
  row.m_dLowerLimit = row.m_dLowerWarnLimit = row.m_dRangeMin;
  row.m_dUpperLimit = row.m_dUpperWarnLimit = row.m_dRangeMax;
  m_Rows.push_back(row);
  MarkLayoutModified();
  return 0;
}

void CChildWndDataViewPegel::Reset() {
  for (CLogKanal& r : m_Rows) r.m_dCurrent = 0;
  Rearm();
  RestartDeadTime();
  if (IsCreated()) Invalidate();
}

void CChildWndDataViewPegel::Rearm() {
  m_bAlarmArmed = m_bWarningArmed = true;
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
    if (m_bAlarmArmed && (s > r.m_dUpperLimit || s < r.m_dLowerLimit)) alarm = true;
    if (!alarm && m_bWarningArmed && (s > r.m_dUpperWarnLimit || s < r.m_dLowerWarnLimit))
      warning = true;
  }
  // A read that holds both is an alarm read: the alarm must not be drowned by the warning.
  return alarm ? Excursion::Alarm : warning ? Excursion::Warning : Excursion::None;
}

std::string CChildWndDataViewPegel::SoundPath(const std::string& file) {
  if (file.find_first_of("/\\") != std::string::npos || (file.size() > 1 && file[1] == ':'))
    return fw::NativePath(file);
  return fw::JoinPath(g_strProgramDir.empty() ? fw::ProgramFolder() : g_strProgramDir, file);
}

void CChildWndDataViewPegel::Sound(const std::string& file) {
  fw::PlaySoundFile(SoundPath(file), fw::SND_ASYNC);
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
  if (i < 0 || i >= GetRowCount() || count <= 0) return Excursion::None;
  CLogKanal& r = m_Rows[static_cast<std::size_t>(i)];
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

void CChildWndDataViewPegel::DrawBar(fw::Dc* dc, const CLogKanal& r, fw::Rect cell) {
  cell.top += 2;
  cell.bottom -= 2;
  const double span = r.m_dRangeMax - r.m_dRangeMin;
  // An empty range has no scale: no bar rather than a division by zero.
  if (!(std::fabs(span) > 0) || !std::isfinite(span) || cell.bottom <= cell.top) return;
  const double scale = (cell.right - cell.left) / span;
  const double offset = cell.left - scale * r.m_dRangeMin;
  const auto x = [&](double v) {
    const double p = scale * v + offset;
    return static_cast<int>(
        std::clamp(std::isfinite(p) ? p : cell.left, double(cell.left), double(cell.right)));
  };
  const int xl = x(r.m_dLowerLimit), xu = x(r.m_dUpperLimit);
  const bool warn = r.m_dLowerWarnLimit != r.m_dUpperWarnLimit;
  const int xwl = warn ? x(r.m_dLowerWarnLimit) : xl, xwu = warn ? x(r.m_dUpperWarnLimit) : xu;
  const auto zone = [&](int a, int b, fw::ColorRef c) {
    if (b > a) dc->FillSolidRect(fw::Rect(a, cell.top, b, cell.bottom), c);
  };
  const fw::ColorRef darkRed = fw::RGB(192, 0, 0), orange = fw::RGB(255, 112, 0),
                     green = fw::RGB(0, 192, 0);
  zone(cell.left, xl, darkRed);
  zone(xl, xwl, orange);
  zone(xwl, xwu, green);
  zone(xwu, xu, orange);
  zone(xu, cell.right, darkRed);
  // The mark stays inside the bar also at its right end.
  const int xc = std::min(x(r.m_dCurrent), std::max(cell.left, cell.right - 2));
  dc->FillSolidRect(fw::Rect(xc, cell.top, xc + 2, cell.bottom), fw::RGB(255, 255, 0));
}

void CChildWndDataViewPegel::DrawRow(fw::Dc* dc, int i) {
  CLogKanal& r = m_Rows[static_cast<std::size_t>(i)];
  const int top = RowTop(i);
  if (top < m_nRowHeight) return;
  RememberRowPosition(i, top);
  dc->FillSolidRect(
      fw::Rect(0, top, 2000, top + m_nRowHeight),
      (m_nRowsDrawn & 2) ? fw::RGB(192, 255, 192) : fw::GetSysColor(fw::COLOR_WINDOW));
  dc->SetTextColor(fw::RGB(0, 0, 0));
  fw::Rect name = CellRect(0, top);
  dc->DrawText(r.m_strTitle, &name, fw::DT_LEFT | fw::DT_SINGLELINE | fw::DT_VCENTER);
  fw::Rect current = CellRect(1, top), lower = CellRect(2, top), upper = CellRect(4, top);
  dc->DrawText(r.FormatValue(r.m_dCurrent), &current,
               fw::DT_RIGHT | fw::DT_SINGLELINE | fw::DT_VCENTER);
  dc->DrawText(r.FormatValue(r.m_dRangeMin), &lower,
               fw::DT_RIGHT | fw::DT_SINGLELINE | fw::DT_VCENTER);
  upper.left += 2;
  upper.right -= 2;
  dc->DrawText(r.FormatValue(r.m_dRangeMax), &upper,
               fw::DT_RIGHT | fw::DT_SINGLELINE | fw::DT_VCENTER);
  DrawBar(dc, r, CellRect(3, top));
  for (int c = 1; c <= 5; ++c) {
    dc->MoveTo(m_nColumnX[static_cast<std::size_t>(c)], top);
    dc->LineTo(m_nColumnX[static_cast<std::size_t>(c)], top + m_nRowHeight);
  }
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
  Reset();
  if (IsCreated()) RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_ERASE | fw::RDW_UPDATENOW);
  return true;
}
