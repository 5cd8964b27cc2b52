/*
 * Keeps running statistics for each channel row and paints them as a table. UpdateFromLink fetches
 * a read per row through the base table, Evaluate folds it into the row, and RedrawRow brings it
 * to the screen. Reset puts the start values back that Evaluate and DrawRow rely on, and in mode 0
 * also rebuilds the rows from the global channel list. DrawHeader and DrawRow must go through the
 * shown values in the same order, since a hidden value leaves no gap and the columns are matched
 * by count alone.
 */
#include "ChildWndDataViewMinMax.h"

#include <cmath>

#include "Dc.h"
#include "DlgMinMaxValues.h"
#include "KanalInfo.h"
#include "Log.h"
#include "SettingsForm.h"
#include "SkorvaGlobals.h"
#include "TextUtil.h"

CChildWndDataViewMinMax::CChildWndDataViewMinMax() { m_nVisibleColumns = 6; }

CChildWndDataViewMinMax::~CChildWndDataViewMinMax() {
  // For whoever compares the display with the data file.
  for (int i = 0; i < GetRowCount(); ++i) {
    const CLogKanal& r = GetRow(i);
    // After a Reset the maximum is -1e37 and the minimum 1e37, so a row without samples has max <
    // min and is left out. So is a row for which only one of the two was recorded.
    if (r.m_dMax < r.m_dMin) continue;
    fw::LogLine("display: min/max window \"%s\" row %d (Mnr \"%s\") from %g to %g",
                m_strName.c_str(), i, r.GetMnr().c_str(), r.m_dMin, r.m_dMax);
  }
}

// The drop point plays no part: the new row goes to the end of the table.
int CChildWndDataViewMinMax::AddKanal(int kanal, fw::Point, bool) {
  CLogKanal row;
  if (!MakeRow(kanal, &row)) return -1;  // a digital bit
  m_Rows.push_back(row);
  MarkLayoutModified();
  return 0;
}

void CChildWndDataViewMinMax::FillAllKanaele() {
  m_Rows.clear();
  // The selection is an index into the rows, so it would point at another channel once they are
  // rebuilt.
  m_nSelected = -1;
  for (int k = 0; k < g_KanalListe.GetSize(); ++k) {
    CLogKanal row;
    if (MakeRow(k, &row)) m_Rows.push_back(row);
  }
}

int CChildWndDataViewMinMax::OnCreate() {
  if (CChildWndDataViewTable::OnCreate() == -1) return -1;
  // A new window in mode 0 lists the channels at once, not only after the next reset.
  if (m_nMode == 0) FillAllKanaele();
  return 0;
}

void CChildWndDataViewMinMax::Reset() {
  // Only mode 0 rebuilds its rows; modes 1 and 2 keep theirs and just lose the statistics.
  if (m_nMode == 0) {
    FillAllKanaele();
    MarkLayoutModified();
  }
  for (CLogKanal& r : m_Rows) {
    // Start values beyond any expected sample, so the first sample counted replaces both: after a
    // first sample of 3.5, minimum and maximum are both 3.5.
    r.m_dMax = -1e37;
    r.m_dMin = 1e37;
    r.m_dCurrent = r.m_dMean = r.m_dRMS = r.m_dSum = r.m_dSumSq = 0;
    r.m_nBlockCount = 0;
    r.m_bExceeded = false;
  }
  RestartDeadTime();
  if (IsCreated()) Invalidate();
}

// Samples before first belong to the dead time and stay out of the statistics; with first equal to
// count the loop does nothing. The block sums live in the row, so a block can run over several
// reads.
void CChildWndDataViewMinMax::Evaluate(CLogKanal& r, const float* values, int count,
                                       int first) const {
  for (int j = first; j < count; ++j) {
    const double s = values[j];
    if (m_bMax && s > r.m_dMax) r.m_dMax = s;
    if (m_bMin && s < r.m_dMin) r.m_dMin = s;
    if (m_bMean || m_bRMS) {
      // A block is closed by the sample after it: the 1,001st sample publishes mean and RMS of the
      // first 1,000 and then opens the new block itself. Until then the row shows its previous
      // results. The factor 0.001 is 1 / kBlock, so the two must be changed together.
      if (r.m_nBlockCount >= kBlock) {
        if (m_bMean) r.m_dMean = r.m_dSum * 0.001;
        if (m_bRMS) r.m_dRMS = std::sqrt(r.m_dSumSq * 0.001);
        r.m_nBlockCount = 0;
        r.m_dSum = r.m_dSumSq = 0;
      }
      if (m_bMean) r.m_dSum += s;
      if (m_bRMS) r.m_dSumSq += s * s;
      ++r.m_nBlockCount;
    }
  }
  // The current value follows the read even while all of it lies in the dead time.
  if (m_bIst && count > 0) r.m_dCurrent = values[count - 1];
  // For a range of -10 to 10 the row is marked by a minimum below -9.99 or a maximum above 9.99.
  // The mark stays until Reset, even when later values are back in range.
  if (r.m_dRangeMin * 0.999 > r.m_dMin || r.m_dRangeMax * 0.999 < r.m_dMax) r.m_bExceeded = true;
}

void CChildWndDataViewMinMax::UpdateFromLink() {
  for (int i = 0; i < GetRowCount(); ++i) {
    const float* values = nullptr;
    int count = 0, first = 0;
    if (!TakeValues(i, &values, &count, &first)) continue;
    Evaluate(m_Rows[static_cast<std::size_t>(i)], values, count, first);
    RedrawRow(i);
  }
}

void CChildWndDataViewMinMax::DrawHeader(fw::Dc* dc) {
  dc->FillSolidRect(fw::Rect(0, 0, 2000, m_nRowHeight), fw::GetSysColor(fw::COLOR_INACTIVECAPTION));
  DrawHeaderCell(dc, m_nColumnX[0], m_nColumnX[1], "Name");
  int c = 1;
  // c is the next free column. A hidden value does not advance it, so the columns after it move
  // left; the check keeps c + 1 a valid index into the boundaries.
  const auto cell = [&](bool shown, const std::string& text) {
    if (!shown || c + 1 >= kMaxBoundaries) return;
    DrawHeaderCell(dc, m_nColumnX[static_cast<std::size_t>(c)],
                   m_nColumnX[static_cast<std::size_t>(c + 1)], text);
    ++c;
  };
  cell(m_bIst, g_bEnglish ? "Current" : "Ist");
  cell(m_bMin, "Min");
  cell(m_bMax, "Max");
  cell(m_bMean, "Mean");
  cell(m_bRMS, "RMS");
  // The name column is counted too: with all five values shown this is 6.
  m_nVisibleColumns = c;
}

void CChildWndDataViewMinMax::DrawRow(fw::Dc* dc, int i) {
  CLogKanal& r = m_Rows[static_cast<std::size_t>(i)];
  if (m_nMode == 1 && !r.m_bExceeded) return;
  // Mode 1 skips rows within their range, so a row's place is the number of rows drawn before it
  // and the list has no gaps. In the other modes place and index are the same.
  const int position = m_nMode == 1 ? m_nRowsDrawn : i;
  const int top = RowTop(position);
  if (top < m_nRowHeight) return;
  RememberRowPosition(i, top);
  // Bit 1 of the index changes the background every two rows: 0 and 1 plain, 2 and 3 green, 4 and
  // 5 plain again.
  const fw::ColorRef back = (i & 2) ? fw::RGB(192, 255, 192) : fw::GetSysColor(fw::COLOR_WINDOW);
  const fw::ColorRef nameColor = r.m_bExceeded ? fw::RGB(255, 0, 0) : fw::RGB(0, 0, 0);
  // The cells: the name with its colour, then the shown values.
  std::vector<std::string> cells;
  cells.reserve(6);
  // The added character is never drawn, as the name is painted from m_strTitle. It makes the
  // cell's content differ when only the colour changes.
  cells.push_back(r.m_strTitle + (r.m_bExceeded ? "\x01" : ""));
  const auto value = [&](bool shown, double v) {
    if (shown && cells.size() + 1 < kMaxBoundaries) cells.push_back(r.FormatValue(v));
  };
  value(m_bIst, r.m_dCurrent);
  // A minimum or maximum still at its start value is shown as 0 rather than as 1e37.
  value(m_bMin, r.m_dMin >= 1e37 ? 0.0 : r.m_dMin);
  value(m_bMax, r.m_dMax <= -1e37 ? 0.0 : r.m_dMax);
  value(m_bMean, r.m_dMean);
  value(m_bRMS, r.m_dRMS);
  const auto line = [&](const fw::Rect* only, int x) {
    if (!Touches(only, fw::Rect(x, top, x + 1, top + m_nRowHeight))) return;
    dc->MoveTo(x, top);
    dc->LineTo(x, top + m_nRowHeight);
  };
  // The background has to come first, as it would cover the texts and lines. Parts that do not
  // touch the given rectangle are left out.
  PaintRow(dc, i, top, back, cells, [&](const fw::Rect* only) {
    const fw::Rect whole(0, top, 2000, top + m_nRowHeight);
    if (Touches(only, whole)) dc->FillSolidRect(whole, back);
    fw::Rect name = CellRect(0, top);
    if (Touches(only, name)) {
      dc->SetTextColor(nameColor);
      dc->DrawText(r.m_strTitle, &name, fw::DT_LEFT | fw::DT_SINGLELINE | fw::DT_VCENTER);
    }
    dc->SetTextColor(fw::RGB(0, 0, 0));
    line(only, name.right);
    for (std::size_t c = 1; c < cells.size(); ++c) {
      fw::Rect cell = CellRect(static_cast<int>(c), top);
      if (Touches(only, cell))
        dc->DrawText(cells[c], &cell, fw::DT_RIGHT | fw::DT_SINGLELINE | fw::DT_VCENTER);
      line(only, cell.right);
    }
  });
  ++m_nRowsDrawn;
}

void CChildWndDataViewMinMax::OnGeneralProperties() {
  CDlgMinMaxValues dlg(this);
  dlg.m_bMax = m_bMax;
  dlg.m_bMin = m_bMin;
  dlg.m_nMode = m_nMode;
  dlg.m_bIst = m_bIst;
  dlg.m_fTotZeit = m_fTotZeit;
  dlg.m_bMean = m_bMean;
  dlg.m_bRMS = m_bRMS;
  if (dlg.DoModal() != fw::IDOK) return;
  m_bMax = dlg.m_bMax;
  m_bMin = dlg.m_bMin;
  // A negative mode from the dialog means no choice and keeps the present one.
  if (dlg.m_nMode >= 0) SetMode(dlg.m_nMode);
  m_bIst = dlg.m_bIst;
  SetTotZeit(dlg.m_fTotZeit);
  m_bMean = dlg.m_bMean;
  m_bRMS = dlg.m_bRMS;
  MarkLayoutModified();
  Invalidate();
}

void CChildWndDataViewMinMax::OnKanalProperties() {
  // Needs a selected row, as m_nSelected is used as an index without a check.
  CLogKanal& r = m_Rows[static_cast<std::size_t>(m_nSelected)];
  CDlgMinMaxKanal dlg(this);
  dlg.m_nPrecision = r.GetPrecision();
  if (dlg.DoModal() != fw::IDOK) return;
  r.SetPrecision(dlg.m_nPrecision);
  MarkLayoutModified();
  Invalidate();
}

bool CChildWndDataViewMinMax::StoreLoad(TextArchive& ar, bool store) {
  if (store) {
    WriteHead(ar);
    WriteSettingBool(ar, "Ist:", m_bIst);
    WriteSettingBool(ar, "Min:", m_bMin);
    WriteSettingBool(ar, "Max:", m_bMax);
    WriteSettingBool(ar, "Mean:", m_bMean);
    WriteSettingBool(ar, "RMS:", m_bRMS);
    WriteSettingInt(ar, "Mode:", m_nMode);
    WriteTail(ar);
    return true;
  }
  // Settings are found by their key, so a key absent from the layout leaves its member as it was.
  // SetMode turns a number outside 0 to 2 into 0.
  LoadTable(ar, [this](const std::string& line) {
    std::string_view value;
    if (MatchKey(line, "Ist:", &value))
      m_bIst = AtoiC(value) != 0;
    else if (MatchKey(line, "Min:", &value))
      m_bMin = AtoiC(value) != 0;
    else if (MatchKey(line, "Max:", &value))
      m_bMax = AtoiC(value) != 0;
    else if (MatchKey(line, "Mean:", &value))
      m_bMean = AtoiC(value) != 0;
    else if (MatchKey(line, "RMS:", &value))
      m_bRMS = AtoiC(value) != 0;
    else if (MatchKey(line, "Mode:", &value))
      SetMode(AtoiC(value));
  });
  if (IsCreated()) RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_ERASE | fw::RDW_UPDATENOW);
  return true;
}
