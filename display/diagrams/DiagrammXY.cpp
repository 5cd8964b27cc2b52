#include "DiagrammXY.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <algorithm>
#include <climits>
#include <cmath>
#include <optional>

#include "CourseFile.h"
#include "DlgDiagrammTyp.h"
#include "KanalInfo.h"
#include "KombiIds.h"
#include "Log.h"
#include "MessageBox.h"
#include "Paths.h"
#include "QtText.h"
#include "Resources.h"
#include "SettingsForm.h"
#include "SkorvaGlobals.h"
#include "TextUtil.h"

namespace {

// The range of an axis for its scale: a damaged one (no span, not finite) is drawn over
// one unit.
void UsableRange(double* low, double* high) {
  if (!std::isfinite(*low)) *low = 0;
  if (!(*high - *low > 0) || !std::isfinite(*high - *low)) *high = *low + 1;
  if (!(*high - *low > 0)) {
    *low = 0;
    *high = 1;
  }
}

// The values every XY diagram reads an axis into (one buffer per axis for the display).
std::vector<float>& ReadBuffer(int axis) {
  static std::vector<float> buffers[2];
  std::vector<float>& b = buffers[axis];
  if (b.empty()) b.resize(CDiagrammXY::kMaxValues);
  return b;
}

// The folder of private temporary files: the user's cache folder of the program.
QString CacheFolder() {
  QString dir = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
  if (dir.isEmpty() || !QDir().mkpath(dir)) dir = QDir::tempPath();
  return dir;
}

}  // namespace

CDiagrammXY::CDiagrammXY(CColorPalette* palette) : CDiagramm(palette), m_Page(palette) {
  m_nTyp = kXY;
  m_CalcX.SetTitle(g_bEnglish ? "X channel calculation" : "X Kanal Berechnung");
  m_CalcY.SetTitle(g_bEnglish ? "Y channel calculation" : "Y Kanal Berechnung");
}

CDiagrammXY::~CDiagrammXY() = default;

int CDiagrammXY::GetWaitingCount(int axis) const {
  return static_cast<int>((axis == kAxisX ? m_WaitingX : m_WaitingY).size());
}

// ---------------------------------------------------------------------------------------
// Channels and settings

int CDiagrammXY::AddKanal(int kanal) {
  // Closing the dialog without a choice leaves the diagram as it was.
  CDlgXYKanal dlg;
  if (dlg.DoModal() != fw::IDOK) return -1;
  return AddKanalTo(dlg.m_nXY, kanal);
}

int CDiagrammXY::AddKanalTo(int axis, int kanal) {
  const CKanalInfo* info = g_KanalListe.Find(kanal);
  if (!info) return -1;
  const double lo = info->GetRangeMin(), hi = info->GetRangeMax();
  CDiagrammKanal& a = axis == kAxisX ? m_AxisX : m_AxisY;
  std::string& high = axis == kAxisX ? m_Page.m_strXHigh : m_Page.m_strYHigh;
  std::string& low = axis == kAxisX ? m_Page.m_strXLow : m_Page.m_strYLow;
  double& div = axis == kAxisX ? m_Page.m_dXDiv : m_Page.m_dYDiv;
  high = FormatC("%g", hi);
  low = FormatC("%g", lo);
  div = DivisionOf((hi - lo) * 0.1);
  a.SetKanal(kanal);
  a.SetMnr(info->GetMnr());
  a.SetPChan(info->GetPChan());
  a.SetSampleInterval(info->GetClkRate());
  ApplySettings();
  return 0;
}

void CDiagrammXY::ResolveAxis(CDiagrammKanal& a) {
  int found = -1;
  for (int i = 0; i < g_KanalListe.GetSize() && found < 0; ++i) {
    const CKanalInfo& k = g_KanalListe[i];
    if (a.GetMnr().empty() ? k.GetPChan() == a.GetPChan() : k.GetMnr() == a.GetMnr()) found = i;
  }
  // Not found: the index stays, unless the list no longer reaches it.
  if (found >= 0)
    a.SetKanal(found);
  else if (!g_KanalListe.Find(a.GetKanal()))
    a.SetKanal(-1);
  if (const CKanalInfo* info = g_KanalListe.Find(a.GetKanal()))
    a.SetSampleInterval(info->GetClkRate());
}

void CDiagrammXY::ResolveKanaele() {
  ResolveAxis(m_AxisX);
  ResolveAxis(m_AxisY);
}

void CDiagrammXY::CompileFormulas() {
  for (auto [axis, page] : {std::pair{&m_AxisX, &m_CalcX}, std::pair{&m_AxisY, &m_CalcY}})
    if (!axis->CompileFormula(page->m_CalcBox.m_Tokens))
      fw::MessageBox(nullptr, axis->GetFormula().GetMessage(g_bEnglish), {},
                     fw::MB_OK | fw::MB_ICONEXCLAMATION);
  m_fDeadTime = m_Page.m_fDeadTime;
  m_nDeadSamples = 0;
  if (const CKanalInfo* info = g_KanalListe.Find(m_AxisX.GetKanal())) {
    const double samples = m_fDeadTime / info->GetClkRate();
    // Rounded: 2 s at 1 ms are 2,000 samples, not the 1,999 of a truncated quotient.
    if (samples > 0 && std::isfinite(samples))
      m_nDeadSamples =
          static_cast<int>(std::lround(std::min(samples, static_cast<double>(INT_MAX))));
  }
  m_nCounted = 0;
  // A new start: values left from before pair with nothing of it.
  m_WaitingX.clear();
  m_WaitingY.clear();
}

void CDiagrammXY::Scale() {
  m_Page.Derive();
  double ylo = m_Page.m_dYLow, yhi = m_Page.m_dYHigh;
  double xlo = m_Page.m_dXLow, xhi = m_Page.m_dXHigh;
  UsableRange(&ylo, &yhi);
  UsableRange(&xlo, &xhi);
  const fw::Rect& r = m_rcDraw;
  m_dYScale = (r.top - r.bottom) / (yhi - ylo);
  m_dYOffset = r.top - yhi * m_dYScale;
  m_dXScaleXY = (r.right - r.left) / (xhi - xlo);
  m_dXOffsetXY = r.right - xhi * m_dXScaleXY;
}

void CDiagrammXY::ApplySettings() {
  if (!m_bLoading) CompileFormulas();
  Scale();
  m_bGrid = m_Page.m_bGrid;
  m_nBackColor = m_Page.m_nColorDiag;
  m_nLabelColor = m_Page.m_nColorLabel;
  m_nGridColor = m_Page.m_nColorGrid;
  m_strPicture = m_Page.m_strPicture;
}

void CDiagrammXY::PrepareSheet(CPropSheetDiagramm& sheet) {
  m_Page.m_pPalette = m_pPalette;
  sheet.AddPage(&m_Page);
  sheet.AddPage(&m_CalcX);
  sheet.AddPage(&m_CalcY);
}

bool CDiagrammXY::ShowProperties() {
  StringArchive saved;
  StoreLoad(saved, true);
  CPropSheetDiagramm sheet(fw::LoadString(IDS_XY_PROPERTIES));
  PrepareSheet(sheet);
  if (sheet.DoModal() != fw::IDOK) {
    // The pages left during the sheet took their values already: they go back.
    StringArchive ar(saved.Text());
    std::string line;
    int calc = 0;
    while (ar.ReadString(line))
      if (MatchKey(line, "PropertiesDiag:"))
        m_Page.StoreLoad(ar, false);
      else if (MatchKey(line, "PropertiesCalc:"))
        (calc++ == 0 ? m_CalcX : m_CalcY).StoreLoad(ar, false);
    return false;
  }
  ApplySettings();
  return true;
}

bool CDiagrammXY::StoreLoad(TextArchive& ar, bool store) {
  if (store) {
    const fw::Rect& r = m_rcPosition;
    WriteLine(ar, FormatC("DiagrammPos:%d,%d,%d,%d", r.left, r.top, r.right, r.bottom));
    WriteLine(ar, "XYKanalMnr:" + m_AxisX.GetMnr() + "," + m_AxisY.GetMnr());
    WriteLine(ar, FormatC("XYKanalPch:%d,%d", m_AxisX.GetPChan(), m_AxisY.GetPChan()));
    WriteLine(ar, "PropertiesDiag:");
    m_Page.StoreLoad(ar, true);
    m_CalcX.StoreLoad(ar, true);
    m_CalcY.StoreLoad(ar, true);
    WriteEnd(ar);
    return true;
  }
  m_AxisX.SetKanal(-1);
  m_AxisY.SetKanal(-1);
  std::string line;
  int calc = 0;
  m_bLoading = true;
  while (ar.ReadString(line)) {
    std::string_view v;
    if (IsEndLine(line)) break;
    if (MatchKey(line, "DiagrammPos:", &v)) {
      fw::Rect r;
      if (ParseStoredRect(v, &r)) SetStoredPosition(r);
    } else if (MatchKey(line, "XYKanal:", &v)) {
      // Indexes the channel list does not hold name no channel.
      const std::size_t comma = v.find(',');
      const int x = AtoiC(v.substr(0, comma));
      const int y = comma == std::string_view::npos ? -1 : AtoiC(v.substr(comma + 1));
      m_AxisX.SetKanal(g_KanalListe.Find(x) ? x : -1);
      m_AxisY.SetKanal(g_KanalListe.Find(y) ? y : -1);
    } else if (MatchKey(line, "XYKanalMnr:", &v)) {
      std::string x, y;
      SplitPair(v, &x, &y);
      m_AxisX.SetMnr(x);
      m_AxisY.SetMnr(y);
    } else if (MatchKey(line, "XYKanalPch:", &v)) {
      const std::size_t comma = v.find(',');
      m_AxisX.SetPChan(AtoiC(v.substr(0, comma)));
      m_AxisY.SetPChan(comma == std::string_view::npos ? 0 : AtoiC(v.substr(comma + 1)));
    } else if (MatchKey(line, "PropertiesDiag:")) {
      m_Page.StoreLoad(ar, false);
    } else if (MatchKey(line, "PropertiesCalc:")) {
      if (calc < 2)
        (calc++ == 0 ? m_CalcX : m_CalcY).StoreLoad(ar, false);
      else
        SkipBlock(ar);
    } else if (line.rfind("Properties", 0) == 0 && line.back() == ':') {
      SkipBlock(ar);
    }
  }
  for (CDiagrammKanal* a : {&m_AxisX, &m_AxisY})
    if (const CKanalInfo* info = g_KanalListe.Find(a->GetKanal()))
      a->SetSampleInterval(info->GetClkRate());
  m_bLoading = false;
  ApplySettings();
  return true;
}

// ---------------------------------------------------------------------------------------
// The track

fw::Point CDiagrammXY::ValueToPoint(double x, double y) const {
  return fw::Point(ClampToPixel(x * m_dXScaleXY + m_dXOffsetXY),
                   ClampToPixel(y * m_dYScale + m_dYOffset));
}

void CDiagrammXY::ReadAxis(CDiagrammKanal& axis, std::vector<float>& waiting) {
  float* values = nullptr;
  int n = 0;
  if (axis.GetFormula().IsActive()) {
    // Only the formula: its values and the raw channel's would make no pairs together.
    n = axis.GetFormula().Evaluate(&values);
    if (!values) n = 0;
  } else {
    std::vector<float>& buffer = ReadBuffer(&axis == &m_AxisX ? kAxisX : kAxisY);
    n = axis.ReadChannel(buffer.data(), kMaxValues);
    values = buffer.data();
  }
  if (n > 0) waiting.insert(waiting.end(), values, values + n);
}

int CDiagrammXY::Update(fw::Dc*) {
  if (m_AxisX.GetKanal() < 0 || m_AxisY.GetKanal() < 0) return 0;
  ReadAxis(m_AxisX, m_WaitingX);
  ReadAxis(m_AxisY, m_WaitingY);
  const std::size_t n = std::min(m_WaitingX.size(), m_WaitingY.size());
  if (n == 0) return 0;
  std::size_t first = 0;
  if (m_nCounted < m_nDeadSamples) {
    // The pairs of the dead time after the start are passed over.
    first = static_cast<std::size_t>(
        std::min<long long>(static_cast<long long>(n), m_nDeadSamples - m_nCounted));
    m_nCounted += static_cast<long long>(first);
  }
  if (first < n && m_bOffscreen) {
    fw::Dc* mem = m_pMemDc.get();
    // The cross goes before the track grows under it and comes back on the newest point:
    // taken away after the track, it would take the track's pixels with it.
    HideCross(mem);
    const fw::Pen oldPen =
        mem->SelectObject(fw::Pen(fw::PS_SOLID, 1, Color(m_Page.m_nColorSignal)));
    if (!m_bNewLine) mem->MoveTo(m_ptLast);
    for (std::size_t i = first; i < n; ++i) {
      m_ptLast = ValueToPoint(m_WaitingX[i], m_WaitingY[i]);
      if (m_bNewLine) {
        mem->MoveTo(m_ptLast);
        m_bNewLine = false;
      } else {
        mem->LineTo(m_ptLast);
      }
    }
    mem->SelectObject(oldPen);
    if (m_Page.m_bCursor) {
      m_CrossPen = fw::Pen(fw::PS_SOLID, 1, Color(m_Page.m_nColorSignal));
      ShowCross(mem, m_ptLast);
    }
  }
  m_nPoints += static_cast<long long>(n - first);
  // The longer axis's surplus waits for the next cycle; an axis whose partner stopped
  // delivering keeps only its newest values.
  m_WaitingX.erase(m_WaitingX.begin(), m_WaitingX.begin() + static_cast<std::ptrdiff_t>(n));
  m_WaitingY.erase(m_WaitingY.begin(), m_WaitingY.begin() + static_cast<std::ptrdiff_t>(n));
  for (std::vector<float>* w : {&m_WaitingX, &m_WaitingY})
    if (w->size() > static_cast<std::size_t>(kMaxValues))
      w->erase(w->begin(), w->end() - kMaxValues);
  return 0;
}

void CDiagrammXY::ShowCross(fw::Dc* mem, fw::Point p) {
  // By not-XOR, so that drawing it again takes it away.
  const fw::Pen oldPen = mem->SelectObject(m_CrossPen);
  const int oldRop = mem->SetROP2(fw::R2_NOTXORPEN);
  mem->MoveTo(p.x - 10, p.y);
  mem->LineTo(p.x + 10, p.y);
  mem->MoveTo(p.x, p.y - 10);
  mem->LineTo(p.x, p.y + 10);
  mem->SetROP2(oldRop);
  mem->SelectObject(oldPen);
  m_ptCursor = p;
  m_bCrossShown = !m_bCrossShown;
}

void CDiagrammXY::HideCross(fw::Dc* mem) {
  if (m_bCrossShown) ShowCross(mem, m_ptCursor);
}

int CDiagrammXY::DrawSignals(fw::Dc*) {
  // The track lives in the off-screen picture; it and its cursor go on from where they
  // were unless the background was drawn anew.
  return 0;
}

void CDiagrammXY::Restart(fw::Dc* dc) { DrawBackground(dc); }

// ---------------------------------------------------------------------------------------
// Background, course map, axes

void CDiagrammXY::DrawBackground(fw::Dc* dc) {
  m_bNewLine = true;
  m_bCrossShown = false;
  m_bMapMode = false;
  if (!NameContains(m_strPicture, ".krs")) {
    CDiagramm::DrawBackground(dc);
    return;
  }
  // The frame and the background colour, then the map over them when there is one.
  const std::string course = m_strPicture;
  m_strPicture.clear();
  CDiagramm::DrawBackground(dc);
  m_strPicture = course;
  DrawCourseMap();
}

void CDiagrammXY::DrawCourseMap() {
  // Stored names are in the system's code page, like every picture name.
  QFile in(fw::ToQt(fw::NativePath(m_strPicture)));
  if (!in.open(QIODevice::ReadOnly)) return;
  const QByteArray bytes = in.read(static_cast<qint64>(CourseFile::kMaxBytes));
  const CourseFile course = CourseFile::Parse(
      std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
  if (!course.damage.empty())
    fw::LogLine("display: course file \"%s\": left out: %s", m_strPicture.c_str(),
                course.damage.c_str());
  bool drawn = false;
  if (course.hasMap && m_bOffscreen) {
    // The picture goes through a private file of the user's that is gone after drawing.
    QTemporaryFile file(CacheFolder() + "/map-XXXXXX" +
                        (NameContains(course.mapName, ".bmp") ? ".bmp" : ".jpg"));
    if (file.open() &&
        file.write(course.mapBytes.data(), static_cast<qint64>(course.mapBytes.size())) ==
            static_cast<qint64>(course.mapBytes.size()) &&
        file.flush()) {
      file.close();
      drawn = DrawBackgroundPicture(fw::FromQt(file.fileName()));
    }
    if (!drawn)
      fw::LogLine("display: course file \"%s\": its map picture is not shown",
                  m_strPicture.c_str());
  }
  if (course.hasRange) {
    m_Page.m_strXLow = FormatC("%.12g", course.xLow);
    m_Page.m_strYHigh = FormatC("%.12g", course.yHigh);
    m_Page.m_strXHigh = FormatC("%.12g", course.xHigh);
    m_Page.m_strYLow = FormatC("%.12g", course.yLow);
    if (drawn) {
      m_Page.m_dXDiv = 50000.0;
      m_Page.m_dYDiv = 20000.0;
    } else {
      // Without the map the grid shows where the track runs.
      m_Page.m_dXDiv = DivisionOf((course.xHigh - course.xLow) * 0.1);
      m_Page.m_dYDiv = DivisionOf((course.yHigh - course.yLow) * 0.1);
    }
    Scale();
  }
  if (drawn) {
    m_Page.m_bGrid = false;
    m_bGrid = false;
    m_Page.m_bCursor = true;
    m_bMapMode = true;
  }
}

void CDiagrammXY::DrawStatic(fw::Dc* dc, bool running) {
  Scale();
  if (!running) {
    DrawBackground(dc);
    DrawAxes(dc);
    return;
  }
  // The grid is drawn over the running track; the cross stays on top of both.
  const bool cross = m_bCrossShown && m_bOffscreen;
  if (cross) HideCross(m_pMemDc.get());
  DrawAxes(dc);
  if (cross) ShowCross(m_pMemDc.get(), m_ptCursor);
}

std::string CDiagrammXY::AxisTitle(const CDiagrammKanal& axis) const {
  const CKanalInfo* info = g_KanalListe.Find(axis.GetKanal());
  return info ? info->GetName() + " " + info->GetUnit() : std::string("Ung\xFCltig");
}

void CDiagrammXY::DrawAxes(fw::Dc* dc) {
  m_LegendRects.clear();
  if (m_bMapMode || !dc) return;
  const fw::Rect& p = m_rcPosition;
  fw::TextMetric tm;
  const int th = dc->GetTextMetrics(&tm) && tm.tmHeight > 0 ? tm.tmHeight : m_nTextHeight;
  const fw::ColorRef grid = Color(m_Page.m_nColorGrid);
  const fw::ColorRef oldBkColor =
      dc->SetBkColor(m_pPalette ? m_pPalette->GetWindowBackColor() : fw::RGB(255, 255, 255));
  const int oldBk = dc->SetBkMode(fw::TRANSPARENT);
  const fw::ColorRef oldColor = dc->SetTextColor(Color(m_Page.m_nColorLabel));
  const unsigned oldAlign = dc->SetTextAlign(fw::TA_RIGHT | fw::TA_BOTTOM);
  const fw::Pen oldPen = dc->SelectObject(fw::Pen(fw::PS_SOLID, 1, grid));
  fw::Dc* mem = m_bOffscreen && m_Page.m_bGrid ? m_pMemDc.get() : nullptr;
  std::optional<fw::Pen> oldMemPen;
  if (mem) oldMemPen = mem->SelectObject(fw::Pen(fw::PS_SOLID, 1, grid));
  double ylo = m_Page.m_dYLow, yhi = m_Page.m_dYHigh;
  double xlo = m_Page.m_dXLow, xhi = m_Page.m_dXHigh;
  UsableRange(&ylo, &yhi);
  UsableRange(&xlo, &xhi);

  // Y scale and horizontal grid lines.
  std::string label;
  const double ystep = std::max(m_Page.m_dYDiv, (yhi - ylo) / kMaxDivisions);
  double v = ystep * static_cast<double>(TruncDiv(ylo, ystep));
  for (int guard = 0; v <= yhi + (yhi - ylo) * 0.0001 && guard <= kMaxDivisions + 2;
       ++guard, v += ystep) {
    const int m = ClampToPixel(v * m_dYScale + p.top + m_dYOffset);
    if (mem) {
      mem->MoveTo(m_rcDraw.left, m - p.top);
      mem->LineTo(m_rcDraw.right, m - p.top);
    }
    dc->MoveTo(p.left - 1, m);
    dc->LineTo(p.left - 3, m);
    FormatValueText(label, m_Page.m_strYFormat.c_str(), static_cast<float>(v));
    dc->TextOut(p.left - 4, m + th / 2, label);
  }
  const std::size_t lastYLabel = label.size();

  // X scale and vertical grid lines.
  dc->SetTextAlign(fw::TA_CENTER | fw::TA_TOP);
  const double xstep = std::max(m_Page.m_dXDiv, (xhi - xlo) / kMaxDivisions);
  double u = xstep * static_cast<double>(TruncDiv(xlo, xstep));
  for (int guard = 0; u <= xhi && guard <= kMaxDivisions + 2; ++guard, u += xstep) {
    const int t = ClampToPixel(u * m_dXScaleXY + p.left + m_dXOffsetXY);
    if (mem) {
      mem->MoveTo(t - p.left, m_rcDraw.top);
      mem->LineTo(t - p.left, m_rcDraw.bottom);
    }
    dc->MoveTo(t, p.bottom);
    dc->LineTo(t, p.bottom + 3);
    FormatValueText(label, m_Page.m_strXFormat.c_str(), static_cast<float>(u));
    dc->TextOut(t, p.bottom + 3, label);
  }
  dc->TextOut((p.left + p.right) / 2, p.bottom + th + 3, AxisTitle(m_AxisX));

  // The Y title turned by 90 degrees left of the labels.
  const fw::Font oldFont = dc->SelectObject(TurnedFont(*dc));
  dc->SetTextAlign(fw::TA_CENTER | fw::TA_BOTTOM);
  const int w = static_cast<int>(lastYLabel) * th / 2;
  dc->TextOut(p.left - w, (p.top + p.bottom) / 2, AxisTitle(m_AxisY));
  m_LegendRects.push_back(fw::Rect(p.left - w, p.top, p.left - w, p.bottom));
  dc->SelectObject(oldFont);

  if (mem) mem->SelectObject(*oldMemPen);
  dc->SelectObject(oldPen);
  dc->SetTextAlign(oldAlign);
  dc->SetTextColor(oldColor);
  dc->SetBkMode(oldBk);
  dc->SetBkColor(oldBkColor);
}
