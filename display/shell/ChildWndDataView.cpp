/*
 * Keeps a table of owned diagram objects for a data window and supplies what the window kinds
 * share: hit tests, channel drops, placement and palette lines, the view font and the caption. A
 * drop is checked as a whole, then goes channel by channel through the virtual InsertKanal or
 * AddKanal, so a derived view decides what a new diagram is. The table is dense: slots 0 to
 * m_nDiagramme - 1 hold valid pointers, and the loops here rely on that without testing for null.
 */
#include "ChildWndDataView.h"

#include <algorithm>
#include <cstdio>

#include "ChannelDrag.h"
#include "ChildFrame.h"
#include "Dc.h"
#include "Diagramm.h"
#include "DlgDefaultColors.h"
#include "DlgWindowProperties.h"
#include "KanalInfo.h"
#include "Log.h"
#include "MainFrame.h"
#include "SettingsForm.h"
#include "SkorvaGlobals.h"
#include "SkorvaIds.h"
#include "TextUtil.h"
#include "WindowPlacementText.h"

CChildWndDataView::CChildWndDataView() : m_Reader(GetCycleSnapshot()) {
  MapCommand(ID_RECORDER_NAME, [this] { OnRecorderName(); });
  MapCommand(ID_VIEW_FONT, [this] { OnViewFont(); });
}

// The diagrams hold the address of m_Palette, so they are deleted here, before the members of the
// view go.
CChildWndDataView::~CChildWndDataView() {
  RemoveAllDiagramme();
  DestroyQuietly();
}

int CChildWndDataView::OnCreate() {
  CreateViewFont();
  m_DropTarget.Register(this);
  return 0;
}

void CChildWndDataView::OnDestroy() {
  // The drop target lets go of the window before the base class handles its destruction.
  m_DropTarget.Revoke();
  fw::Wnd::OnDestroy();
}

CChildFrame* CChildWndDataView::GetFrame() const {
  return dynamic_cast<CChildFrame*>(GetParentFrame());
}

// ---------------------------------------------------------------------------------------
// Diagram table

CDiagramm* CChildWndDataView::GetDiagramm(int index) const {
  return index >= 0 && index < m_nDiagramme ? m_pDiagramme[static_cast<std::size_t>(index)]
                                            : nullptr;
}

int CChildWndDataView::AppendDiagramm(CDiagramm* diagramm) {
  if (!diagramm) return -1;
  if (m_nDiagramme >= kMaxDiagramme) {
    // The table is fixed; a 65th diagram would run past it.
    delete diagramm;
    return -1;
  }
  m_pDiagramme[static_cast<std::size_t>(m_nDiagramme)] = diagramm;
  return m_nDiagramme++;
}

void CChildWndDataView::RemoveAllDiagramme() {
  for (int i = 0; i < m_nDiagramme; ++i) {
    CDiagramm*& d = m_pDiagramme[static_cast<std::size_t>(i)];
    delete d;
    d = nullptr;
  }
  m_nDiagramme = 0;
}

int CChildWndDataView::GetMaxKanalCount() const {
  int most = 0;
  for (int i = 0; i < m_nDiagramme; ++i)
    most = std::max(most, m_pDiagramme[static_cast<std::size_t>(i)]->GetKanalCount());
  return most;
}

// Each rectangle grows by one pixel on every side before the test, so thin diagrams are easier to
// hit. With 0,0-100,100 first and 20,20-60,60 second, the point 30,30 lies in both, and the second
// wins because it is inside the first. Where two rectangles merely overlap, the earlier one keeps
// the hit.
int HitTestRects(const std::vector<fw::Rect>& rects, fw::Point point) {
  int hit = -1;
  fw::Rect winner;
  for (int i = 0; i < static_cast<int>(rects.size()); ++i) {
    fw::Rect r = rects[static_cast<std::size_t>(i)];
    r.InflateRect(1, 1);
    if (!r.PtInRect(point)) continue;
    // Of nested diagrams the innermost; equal rectangles go to the later one.
    if (hit < 0 || (r.left >= winner.left && r.top >= winner.top && r.right <= winner.right &&
                    r.bottom <= winner.bottom)) {
      hit = i;
      winner = r;
    }
  }
  return hit;
}

int CChildWndDataView::HitTestDiagramm(fw::Point point) const {
  std::vector<fw::Rect> rects;
  for (int i = 0; i < m_nDiagramme; ++i)
    rects.push_back(m_pDiagramme[static_cast<std::size_t>(i)]->GetPosition());
  return HitTestRects(rects, point);
}

// ---------------------------------------------------------------------------------------
// Operations of the data windows

bool CChildWndDataView::StoreLoad(TextArchive&, bool) { return true; }

int CChildWndDataView::InsertKanal(int diagramm, int kanal) {
  CDiagramm* d = GetDiagramm(diagramm);
  return d ? d->AddKanal(kanal) : -1;
}

int CChildWndDataView::AddKanal(int, fw::Point, bool) {
  if (m_nDiagramme >= kMaxDiagramme) return -1;
  return AppendDiagramm(new CDiagramm(&m_Palette));
}

void CChildWndDataView::UpdateFromLink() {
  fw::ClientDc dc(this);
  dc.TextOut(100, 100, "leer");
}

unsigned CChildWndDataView::OnDragOver(const fw::DataObject& data, unsigned, fw::Point) {
  return g_bEditAllowed && HasKanalDrag(data) ? fw::DROPEFFECT_LINK : fw::DROPEFFECT_NONE;
}

bool CChildWndDataView::OnDrop(const fw::DataObject& data, unsigned, fw::Point point) {
  std::vector<int> kanaele;
  // Count and indices are bounded by the block and by the list before anything is added.
  if (!g_bEditAllowed || !ReadKanalDrag(data, g_KanalListe.GetSize(), &kanaele)) return false;
  // The hit is taken once, before anything is inserted. A block dropped on empty space therefore
  // makes a new diagram for each channel, even if the first new one already lies under the point.
  const int hit = HitTestDiagramm(point);
  const int n = static_cast<int>(kanaele.size());
  for (int i = 0; i < n; ++i) {
    if (hit < 0)
      AddKanal(kanaele[static_cast<std::size_t>(i)], point, i == n - 1);
    else
      InsertKanal(hit, kanaele[static_cast<std::size_t>(i)]);
  }
  ResolveKanaele();
  ReleaseCapture();
  RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_UPDATENOW | fw::RDW_ERASE);
  return true;
}

void CChildWndDataView::OnStartTrigger() {}

void CChildWndDataView::ResolveKanaele() {
  for (int i = 0; i < m_nDiagramme; ++i)
    m_pDiagramme[static_cast<std::size_t>(i)]->ResolveKanaele();
}

void CChildWndDataView::Reset() {}

void CChildWndDataView::ArrangeDiagramme() {}

// ---------------------------------------------------------------------------------------
// Placement, caption, font

void CChildWndDataView::WritePlacement(TextArchive& ar) const {
  fw::WindowPlacement wp;
  // Without a frame the line is still written, with the values of a default WindowPlacement.
  if (CChildFrame* f = GetFrame()) f->GetWindowPlacement(&wp);
  ar.WriteString("WindowPlc:" + FormatWindowPlacement(wp) + "\n");
}

bool CChildWndDataView::ReadPlacement(std::string_view value) {
  fw::WindowPlacement wp;
  CChildFrame* f = GetFrame();
  if (!f || !ParseWindowPlacement(value, &wp)) return false;
  return f->SetWindowPlacement(&wp);
}

// The result says whether the line was recognised, not whether it was applied: a damaged placement
// also returns true, and the frame stays where it is.
bool CChildWndDataView::ReadPlacementOrTitle(std::string_view line) {
  std::string_view value;
  if (MatchKey(line, "WindowPlc:", &value)) {
    ReadPlacement(value);
    return true;
  }
  if (MatchKey(line, "Title:", &value)) {
    m_strName = StripControlChars(value);
    return true;
  }
  return false;
}

void CChildWndDataView::WritePaletteLine(TextArchive& ar) const {
  std::string palette = "Palette:";
  for (int i = 0; i < CColorPalette::kCount; ++i)
    palette += FormatC(i ? ",%d" : "%d", static_cast<int>(m_Palette.GetColor(i)));
  WriteLine(ar, palette);
}

// Numbers beyond the palette size are ignored, and colours without a number keep their value. Each
// number is held to 0..0xFFFFFF, so -5 becomes 0 and 20000000 becomes 16777215.
void CChildWndDataView::ReadPaletteLine(std::string_view value) {
  std::vector<std::string> parts;
  SplitToArray(value, parts, ",");
  for (std::size_t i = 0; i < parts.size() && i < CColorPalette::kCount; ++i)
    m_Palette.SetColor(static_cast<int>(i),
                       static_cast<fw::ColorRef>(std::clamp(AtoiC(parts[i]), 0, 0xFFFFFF)));
}

void CChildWndDataView::EditColors() {
  CDlgDefaultColors dlg(this);
  dlg.SetFromPalette(m_Palette);
  // The dialog works on its own copy of the colours, so a cancel leaves the palette as it was.
  if (dlg.DoModal() != fw::IDOK) return;
  dlg.CopyToPalette(m_Palette);
  SetBackgroundColor(m_Palette.GetWindowBackColor());
  MarkLayoutModified();
  RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_ERASE | fw::RDW_UPDATENOW);
}

void CChildWndDataView::DrawDragLine(int x, const fw::Pen& pen) {
  fw::ClientDc dc(this);
  dc.SetROP2(fw::R2_NOTXORPEN);
  dc.SetBkMode(fw::TRANSPARENT);
  const fw::Pen old = dc.SelectObject(pen);
  dc.MoveTo(x, 0);
  dc.LineTo(x, 1000);
  dc.SelectObject(old);
}

// Looks at y alone and expects the diagrams to be stacked from top to bottom in table order. With
// rows at 8..100 and 120..212, y = 110 gives 1, y = 5 gives 0 and y = 50 gives -1. A point exactly
// on an edge counts as on the diagram.
int CChildWndDataView::InsertPosition(fw::Point point) const {
  if (m_nDiagramme == 0) return -1;
  const auto at = [this](int i) {
    return m_pDiagramme[static_cast<std::size_t>(i)]->GetPosition();
  };
  if (point.y < at(0).top) return 0;
  if (point.y > at(m_nDiagramme - 1).bottom) return m_nDiagramme;
  for (int i = 1; i < m_nDiagramme; ++i)
    if (point.y > at(i - 1).bottom && point.y < at(i).top) return i;
  return -1;
}

// With the rows 8..100 and 120..212, position 1 gives (100 + 120) / 2 = 110 and position 2 gives
// 212 + 8 = 220.
int CChildWndDataView::InsertMarkerY(int p) const {
  const auto at = [this](int i) {
    return m_pDiagramme[static_cast<std::size_t>(i)]->GetPosition();
  };
  if (p <= 0 || m_nDiagramme == 0) return 0;
  if (p >= m_nDiagramme) return at(m_nDiagramme - 1).bottom + 8;
  return (at(p - 1).bottom + at(p).top) / 2;
}

// The name is handed over first, because the frame then rebuilds its caption from it.
void CChildWndDataView::ApplyTitle() {
  if (CChildFrame* f = GetFrame()) {
    f->SetTitle(m_strName);
    f->OnUpdateFrameTitle(false);
  }
}

void CChildWndDataView::CreateViewFont() {
  fw::LogFont lf;
  lf.lfHeight = m_nFontHeight;
  lf.lfWeight = fw::FW_NORMAL;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Arial");
  m_Font.CreateFontIndirect(lf);
}

void CChildWndDataView::SetFontHeight(int height) {
  // Heights come from dialogs and layout files; a damaged file must not make a useless font.
  m_nFontHeight = std::clamp(height, 1, 1000);
  CreateViewFont();
  for (int i = 0; i < m_nDiagramme; ++i)
    m_pDiagramme[static_cast<std::size_t>(i)]->SetTextHeight(height);
}

void CChildWndDataView::OnRecorderName() {
  CDlgRecorderName dlg(CMainFrame::Get());
  dlg.m_strName = m_strName;
  if (dlg.DoModal() != fw::IDOK) return;
  m_strName = dlg.m_strName;
  ApplyTitle();
}

void CChildWndDataView::OnViewFont() {
  CDlgFontHeight dlg(CMainFrame::Get());
  dlg.m_nHeight = m_nFontHeight;
  if (dlg.DoModal() != fw::IDOK) return;
  SetFontHeight(dlg.m_nHeight);
  RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_UPDATENOW | fw::RDW_ERASE);
}

void MarkLayoutModified() {
  // Without a main frame the call does nothing, so views can also run on their own.
  if (CMainFrame* main = CMainFrame::Get()) main->MarkLayoutModified();
}
