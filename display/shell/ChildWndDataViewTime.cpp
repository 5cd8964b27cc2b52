#include "ChildWndDataViewTime.h"

#include <algorithm>
#include <optional>

#include "Archive.h"
#include "ChildFrame.h"
#include "CommonDialogs.h"
#include "DiagramIds.h"
#include "Diagramm.h"
#include "DiagrammFactory.h"
#include "DlgDefaultColors.h"
#include "DlgDiagrammTyp.h"
#include "KanalInfo.h"
#include "KombiIds.h"
#include "LayoutObject.h"
#include "Log.h"
#include "MainFrame.h"
#include "Menu.h"
#include "MessageBox.h"
#include "SettingsForm.h"
#include "SkorvaGlobals.h"
#include "SkorvaIds.h"
#include "TextUtil.h"

namespace {

// What a new diagram shows: one minute, a division every ten seconds, 6 % scroll.
void DefaultXRange(CDiagramm& d) { d.SetXRange(60.0, 10.0, 0, 6.0); }

// A stored diagram rectangle held to what a screen shows: every diagram keeps an off-screen
// picture of its size, and 64 of them from a damaged layout must not take gigabytes.
constexpr int kMaxDiagramSide = 4096;
constexpr long long kMaxDiagramPixels = 4096LL * 1024;

fw::Rect HeldToPage(fw::Rect r) {
  r.right = std::min(r.right, r.left + kMaxDiagramSide);
  r.bottom = std::min(r.bottom, r.top + kMaxDiagramSide);
  if (static_cast<long long>(r.Width()) * r.Height() > kMaxDiagramPixels)
    r.bottom = r.top + static_cast<int>(kMaxDiagramPixels / std::max(1, r.Width()));
  return r;
}

bool Inside(const fw::Rect& inner, const fw::Rect& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

}  // namespace

CChildWndDataViewTime::CChildWndDataViewTime() { MapCommands(); }

CChildWndDataViewTime::~CChildWndDataViewTime() {
  if (m_pPaletteDlg && m_pPaletteDlg->IsCreated()) m_pPaletteDlg->DestroyWindow();
}

int CChildWndDataViewTime::OnCreate() {
  if (CChildWndDataView::OnCreate() == -1) return -1;
  // The main frame's default colours of combined pages.
  CMainFrame* main = CMainFrame::Get();
  if (CChildFrame* f = GetFrame(); !main && f) main = dynamic_cast<CMainFrame*>(f->GetMDIFrame());
  if (main) m_Palette = main->GetKombiPalette();
  SetBackgroundColor(m_Palette.GetColor(m_nColorBackground));
  return 0;
}

bool CChildWndDataViewTime::Running() const {
  const CMainFrame* main = CMainFrame::Get();
  return main && main->IsRunning();
}

CLayoutObject* CChildWndDataViewTime::GetLayoutObject(int i) const {
  return i >= 0 && i < GetLayoutObjectCount() ? m_LayoutObjects[static_cast<std::size_t>(i)].get()
                                              : nullptr;
}

void CChildWndDataViewTime::SetBackBmp(const std::string& path) {
  m_strBackBmp = path;
  m_Background.SetPath(path);
}

void CChildWndDataViewTime::Redraw() {
  if (IsCreated()) RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_UPDATENOW | fw::RDW_ERASE);
}

void CChildWndDataViewTime::ShowTracker(const fw::Rect& r) { m_Tracker.m_rect = r; }

void CChildWndDataViewTime::EmptyTracker() {
  m_Tracker.m_rect = fw::Rect();
  m_nTracked = -1;
  m_nTrackedObject = -1;
}

// ---------------------------------------------------------------------------------------
// Diagrams

int CChildWndDataViewTime::CreateDiagramm(int typ) {
  if (m_nDiagramme >= kMaxDiagramme) return -1;
  CDiagramm* d = NewDiagramm(typ, &m_Palette);
  d->SetTextHeight(m_nFontHeight);
  return AppendDiagramm(d);
}

void CChildWndDataViewTime::ResetDiagramm(CDiagramm& d) {
  d.ResetKanaele();
  for (int j = 0; j < d.GetKanalCount(); ++j) {
    CDiagrammKanal* k = d.GetKanal(j);
    if (const CKanalInfo* info = g_KanalListe.Find(k->GetKanal()))
      k->SetSampleInterval(info->GetClkRate());
  }
  // Every record with its channel's interval, for the diagram's range and width.
  d.RescaleKanaele();
  d.SetXOrigin(0);
  d.CompileFormulas();
  if (IsCreated()) {
    fw::ClientDc dc(this);
    d.Restart(&dc);
  } else {
    d.Restart(nullptr);
  }
}

int CChildWndDataViewTime::InsertKanal(int diagramm, int kanal) {
  const int index = CChildWndDataView::InsertKanal(diagramm, kanal);
  if (index < 0) return -1;  // the diagram holds no more
  GetDiagramm(diagramm)->ResetKanaele();
  MarkLayoutModified();
  return index;
}

int CChildWndDataViewTime::AddKanal(int kanal, fw::Point drop, bool) {
  if (m_nDiagramme >= kMaxDiagramme) return -1;
  CDlgDiagrammTyp dlg(this);
  dlg.m_nTyp = 0;
  if (dlg.DoModal() != fw::IDOK) return -1;
  const int n = CreateDiagramm(dlg.m_nTyp);
  if (n < 0) return -1;
  CDiagramm* d = GetDiagramm(n);
  {
    std::optional<fw::ClientDc> dc;
    if (IsCreated()) dc.emplace(this);
    d->SetPosition(fw::Rect(drop.x, drop.y, drop.x + 100, drop.y + 100), dc ? &*dc : nullptr);
  }
  InsertKanal(n, kanal);
  DefaultXRange(*d);
  if (n > 0) d->SetXOrigin(GetDiagramm(n - 1)->GetXOrigin());
  MarkLayoutModified();
  return n;
}

bool CChildWndDataViewTime::ChangeDiagrammType(int n, int typ) {
  CDiagramm* old = GetDiagramm(n);
  if (!old || typ < 0 || typ >= CDiagramm::kTypCount) return false;
  std::vector<int> kanaele;
  for (int j = 0; j < old->GetKanalCount(); ++j) kanaele.push_back(old->GetKanal(j)->GetKanal());
  const fw::Rect rect = old->GetPosition();
  if (typ == CDiagramm::kRund || typ == CDiagramm::kBar)
    kanaele.resize(std::min<std::size_t>(kanaele.size(), 1));
  else if (typ != CDiagramm::kZeit && typ != CDiagramm::kNumerisch)
    kanaele.clear();
  delete old;
  CDiagramm* d = NewDiagramm(typ, &m_Palette);
  d->SetTextHeight(m_nFontHeight);
  m_pDiagramme[static_cast<std::size_t>(n)] = d;
  {
    std::optional<fw::ClientDc> dc;
    if (IsCreated()) dc.emplace(this);
    d->SetPosition(rect, dc ? &*dc : nullptr);
  }
  for (int k : kanaele) d->AddKanal(k);
  Redraw();
  return true;
}

void CChildWndDataViewTime::DeleteDiagramm(int n) {
  if (n < 0 || n >= m_nDiagramme) return;
  delete m_pDiagramme[static_cast<std::size_t>(n)];
  for (int i = n; i + 1 < m_nDiagramme; ++i)
    m_pDiagramme[static_cast<std::size_t>(i)] = m_pDiagramme[static_cast<std::size_t>(i + 1)];
  m_pDiagramme[static_cast<std::size_t>(--m_nDiagramme)] = nullptr;
  MarkLayoutModified();
  m_nSelected = -1;
  EmptyTracker();
  Redraw();
}

int CChildWndDataViewTime::Duplicate() {
  std::vector<int> sources;
  for (int i = 0; i < m_nDiagramme; ++i)
    if (GetDiagramm(i)->IsSelected()) sources.push_back(i);
  if (sources.size() < 2) {
    sources.clear();
    if (m_nSelected >= 0 && m_nSelected < m_nDiagramme) sources.push_back(m_nSelected);
  }
  std::vector<int> copies;
  std::optional<fw::ClientDc> dc;
  if (IsCreated()) dc.emplace(this);
  for (int s : sources) {
    CDiagramm* source = GetDiagramm(s);
    const int c = CreateDiagramm(source->GetTyp());
    if (c < 0) break;  // the page is full: the rest are not copied
    // The copy reads the source's block from memory.
    StringArchive out;
    source->StoreLoad(out, true);
    StringArchive in(out.Text());
    CDiagramm* copy = GetDiagramm(c);
    copy->StoreLoad(in, false);
    DefaultXRange(*copy);
    fw::Rect r = source->GetPosition();
    r.OffsetRect(10, 10);
    copy->SetPosition(r, dc ? &*dc : nullptr);
    copy->ResolveKanaele();
    ResetDiagramm(*copy);
    copies.push_back(c);
  }
  if (copies.empty()) return 0;
  ClearSelection();
  for (int c : copies) GetDiagramm(c)->SetSelected(true);
  m_nSelected = m_nTracked = copies.front();
  m_nTrackedObject = -1;
  ShowTracker(GetDiagramm(copies.front())->GetPosition());
  MarkLayoutModified();
  Redraw();
  return static_cast<int>(copies.size());
}

int CChildWndDataViewTime::InsertFromTemplate(const std::string& path) {
  fw::Archive file(fw::Archive::load, path);
  if (!file.Open()) return -1;
  StringArchive ar(file.GetText(), 255);
  std::string line;
  std::string_view v;
  if (!ar.ReadString(line) || !MatchKey(line, "Diagramm:", &v)) return -1;
  const int n = CreateDiagramm(AtoiC(v));
  if (n < 0) return -1;
  CDiagramm* d = GetDiagramm(n);
  d->StoreLoad(ar, false);
  {
    std::optional<fw::ClientDc> dc;
    if (IsCreated()) dc.emplace(this);
    d->SetPosition(HeldToPage(d->GetPosition()), dc ? &*dc : nullptr);
  }
  if (!g_KanalListe.IsEmpty()) d->ResolveKanaele();
  ResetDiagramm(*d);
  MarkLayoutModified();
  Redraw();
  return n;
}

void CChildWndDataViewTime::ArrangeDiagramme() {
  std::optional<fw::ClientDc> dc;
  if (IsCreated()) dc.emplace(this);
  for (int i = 0; i < m_nDiagramme; ++i) {
    CDiagramm* d = GetDiagramm(i);
    d->SetPosition(HeldToPage(d->GetPosition()), dc ? &*dc : nullptr);
  }
}

void CChildWndDataViewTime::Reset() {
  for (int i = 0; i < m_nDiagramme; ++i) ResetDiagramm(*GetDiagramm(i));
  m_Tracker.m_rect = fw::Rect();
}

void CChildWndDataViewTime::UpdateFromLink() {
  if (!IsCreated()) {
    // Without a window the records still take their values.
    for (int i = 0; i < m_nDiagramme; ++i) GetDiagramm(i)->Update(nullptr);
    return;
  }
  fw::ClientDc dc(this);
  dc.SelectObject(m_Font);
  for (int i = 0; i < m_nDiagramme; ++i) {
    CDiagramm* d = GetDiagramm(i);
    const int n = d->Update(&dc);
    d->Blit(&dc);
    if (n > 0) d->DrawTimeAxis(&dc);
  }
}

unsigned CChildWndDataViewTime::OnDragOver(const fw::DataObject& data, unsigned keyState,
                                           fw::Point point) {
  const unsigned effect = CChildWndDataView::OnDragOver(data, keyState, point);
  if (effect == fw::DROPEFFECT_NONE) return effect;
  m_nSelected = HitTestDiagramm(point);
  if (m_nSelected != m_nTracked) {
    m_nTracked = m_nSelected;
    m_nTrackedObject = -1;
    m_Tracker.m_rect = m_nSelected >= 0 ? GetDiagramm(m_nSelected)->GetPosition() : fw::Rect();
    Redraw();
  }
  return fw::DROPEFFECT_LINK;
}

// ---------------------------------------------------------------------------------------
// Layout objects

int CChildWndDataViewTime::HitTestLayoutObject(fw::Point pt) const {
  int hit = -1;
  fw::Rect winner;
  for (int i = 0; i < GetLayoutObjectCount(); ++i) {
    fw::Rect r = GetLayoutObject(i)->GetPosition();
    r.InflateRect(1, 1);
    if (!r.PtInRect(pt)) continue;
    // The innermost of nested objects.
    if (hit < 0 || Inside(r, winner)) {
      hit = i;
      winner = r;
    }
  }
  return hit;
}

int CChildWndDataViewTime::InsertLayoutObject(int kind, fw::Point at) {
  if (GetLayoutObjectCount() >= kMaxLayoutObjects) return -1;
  auto o = std::make_unique<CLayoutObject>(kind, &m_Palette);
  o->SetPosition(fw::Rect(at.x, at.y, at.x + 100, at.y + 20));
  m_LayoutObjects.push_back(std::move(o));
  MarkLayoutModified();
  return GetLayoutObjectCount() - 1;
}

void CChildWndDataViewTime::DeleteLayoutObject(int n) {
  if (n < 0 || n >= GetLayoutObjectCount()) return;
  m_LayoutObjects.erase(m_LayoutObjects.begin() + n);
  MarkLayoutModified();
  m_nHitObject = -1;
  EmptyTracker();
  Redraw();
}

// ---------------------------------------------------------------------------------------
// Selection and alignment

void CChildWndDataViewTime::ClearSelection() {
  for (int i = 0; i < m_nDiagramme; ++i) GetDiagramm(i)->SetSelected(false);
  for (auto& o : m_LayoutObjects) o->SetSelected(false);
}

int CChildWndDataViewTime::GetSelectedCount() const {
  int n = 0;
  for (int i = 0; i < m_nDiagramme; ++i) n += GetDiagramm(i)->IsSelected() ? 1 : 0;
  for (const auto& o : m_LayoutObjects) n += o->IsSelected() ? 1 : 0;
  return n;
}

void CChildWndDataViewTime::Align(int command) {
  fw::Rect anchor;
  if (m_bDiagramAnchor && GetDiagramm(m_nSelected))
    anchor = GetDiagramm(m_nSelected)->GetPosition();
  else if (CLayoutObject* o = GetLayoutObject(m_nHitObject))
    anchor = o->GetPosition();
  else
    return;
  const auto moved = [&](fw::Rect r) {
    switch (command) {
      case ID_ALIGN_LEFT: r.OffsetRect(anchor.left - r.left, 0); break;
      case ID_ALIGN_RIGHT: r.OffsetRect(anchor.right - r.right, 0); break;
      case ID_ALIGN_TOP: r.OffsetRect(0, anchor.top - r.top); break;
      case ID_ALIGN_BOTTOM: r.OffsetRect(0, anchor.bottom - r.bottom); break;
      case ID_ALIGN_HEIGHT: r.top = r.bottom - anchor.Height(); break;
      case ID_ALIGN_WIDTH: r.right = r.left + anchor.Width(); break;
      case ID_ALIGN_SIZE:
        r.right = r.left + anchor.Width();
        r.top = r.bottom - anchor.Height();
        break;
      default: break;
    }
    return r;
  };
  std::optional<fw::ClientDc> dc;
  if (IsCreated()) dc.emplace(this);
  for (int i = 0; i < m_nDiagramme; ++i)
    if (CDiagramm* d = GetDiagramm(i); d->IsSelected())
      d->SetPosition(moved(d->GetPosition()), dc ? &*dc : nullptr);
  for (auto& o : m_LayoutObjects)
    if (o->IsSelected()) o->SetPosition(moved(o->GetPosition()));
  MarkLayoutModified();
  Redraw();
}

// ---------------------------------------------------------------------------------------
// Mouse

void CChildWndDataViewTime::PopupMenu(int menuId, fw::Point pt) {
  fw::Menu menu;
  if (!menu.LoadMenu(menuId)) return;
  fw::Point screen = pt;
  ClientToScreen(&screen);
  if (fw::Menu* popup = menu.GetSubMenu(0))
    popup->TrackPopupMenu(fw::TPM_LEFTALIGN | fw::TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

void CChildWndDataViewTime::RightClick(fw::Point pt) {
  if (!g_bEditAllowed) return;
  m_ptClick = pt;
  m_nSelected = HitTestDiagramm(pt);
  m_nHitObject = HitTestLayoutObject(pt);
  if (CDiagramm* d = GetDiagramm(m_nSelected)) {
    Redraw();
    if (Running() && d->GetCursorMode() == 2) {
      EmptyTracker();
    } else {
      ShowTracker(d->GetPosition());
      m_nTracked = m_nSelected;
      m_nTrackedObject = -1;
    }
    MarkLayoutModified();
    PopupMenu(IDR_KOMBI_DIAGRAMM, pt);
  } else if (CLayoutObject* o = GetLayoutObject(m_nHitObject)) {
    Redraw();
    ShowTracker(o->GetPosition());
    m_nTrackedObject = m_nHitObject;
    m_nTracked = -1;
    PopupMenu(IDR_KOMBI_OBJECT, pt);
  } else {
    PopupMenu(IDR_KOMBI_PAGE, pt);
  }
}

void CChildWndDataViewTime::OnRButtonDown(unsigned, fw::Point pt) { RightClick(pt); }

void CChildWndDataViewTime::OnLButtonDown(unsigned flags, fw::Point pt) { LeftDown(flags, pt); }

void CChildWndDataViewTime::LeftDown(unsigned flags, fw::Point pt) {
  if (!g_bEditAllowed) return;
  const bool running = Running();
  int diagramsSelected = 0;
  for (int i = 0; i < m_nDiagramme; ++i) diagramsSelected += GetDiagramm(i)->IsSelected() ? 1 : 0;
  const bool onTracker = m_Tracker.HitTest(pt) != fw::RectTracker::hitNothing;
  bool track = false;
  if (onTracker && diagramsSelected <= 1 && GetDiagramm(m_nTracked)) {
    if (running && GetDiagramm(m_nTracked)->GetTyp() == CDiagramm::kXY) return;
    track = true;
  } else if (onTracker && GetLayoutObject(m_nTrackedObject)) {
    track = true;
  }
  if (!track) {
    const int previousDiagram = m_nSelected, previousObject = m_nHitObject;
    const bool previousWasDiagram = m_bDiagramAnchor;
    m_nSelected = HitTestDiagramm(pt);
    m_nHitObject = HitTestLayoutObject(pt);
    CDiagramm* d = GetDiagramm(m_nSelected);
    if (d && running) {
      if (d->GetTyp() == CDiagramm::kXY) return;
      if (d->GetCursorMode() == 2) {
        d->OnCursorDown(flags, pt.x, pt.y);
        return;
      }
    }
    const bool ctrl = (flags & fw::MK_CONTROL) != 0;
    const auto markPrevious = [&] {
      if (previousWasDiagram) {
        if (CDiagramm* p = GetDiagramm(previousDiagram)) p->SetSelected(true);
      } else if (CLayoutObject* p = GetLayoutObject(previousObject)) {
        p->SetSelected(true);
      }
    };
    if (d) {
      ShowTracker(d->GetPosition());
      m_nTracked = m_nSelected;
      m_nTrackedObject = -1;
      MarkLayoutModified();
      if (ctrl) {
        markPrevious();
        d->SetSelected(true);
        if (CMainFrame* main = CMainFrame::Get())
          main->SendMessage(CMainFrame::WM_SHOW_RECORDER_BAR, 1);
      } else {
        ClearSelection();
      }
      m_bDiagramAnchor = true;
    } else if (CLayoutObject* o = GetLayoutObject(m_nHitObject)) {
      ShowTracker(o->GetPosition());
      m_nTrackedObject = m_nHitObject;
      m_nTracked = -1;
      MarkLayoutModified();
      if (ctrl) {
        markPrevious();
        o->SetSelected(true);
        if (CMainFrame* main = CMainFrame::Get())
          main->SendMessage(CMainFrame::WM_SHOW_RECORDER_BAR, 1);
      } else {
        ClearSelection();
      }
      m_bDiagramAnchor = false;
    } else {
      ClearSelection();
    }
  }
  // The tracker decides.
  if (m_Tracker.HitTest(pt) == fw::RectTracker::hitNothing) {
    EmptyTracker();
    Redraw();
    return;
  }
  std::vector<int> selected;
  for (int i = 0; i < m_nDiagramme; ++i)
    if (GetDiagramm(i)->IsSelected()) selected.push_back(i);
  std::optional<fw::ClientDc> dc;
  if (selected.size() > 1) {
    fw::Rect all = GetDiagramm(selected.front())->GetPosition();
    for (int i : selected) all.UnionRect(all, GetDiagramm(i)->GetPosition());
    m_Tracker.m_rect = all;
    const fw::Point from(all.left, all.top);
    if (m_Tracker.Track(this, pt, false)) {
      const int dx = m_Tracker.m_rect.left - from.x, dy = m_Tracker.m_rect.top - from.y;
      if (IsCreated()) dc.emplace(this);
      for (int i : selected) {
        fw::Rect r = GetDiagramm(i)->GetPosition();
        r.OffsetRect(dx, dy);
        GetDiagramm(i)->SetPosition(r, dc ? &*dc : nullptr);
      }
      MarkLayoutModified();
    }
  } else if (m_Tracker.Track(this, pt, false)) {
    if (IsCreated()) dc.emplace(this);
    if (CDiagramm* d = GetDiagramm(m_nTracked))
      d->SetPosition(m_Tracker.m_rect, dc ? &*dc : nullptr);
    else if (CLayoutObject* o = GetLayoutObject(m_nTrackedObject))
      o->SetPosition(m_Tracker.m_rect);
    MarkLayoutModified();
  }
  dc.reset();
  Redraw();
  m_Tracker.m_nStyle |= fw::RectTracker::dottedLine;
  if (IsCreated()) {
    fw::ClientDc tdc(this);
    m_Tracker.Draw(&tdc);
  }
}

void CChildWndDataViewTime::OnMouseMove(unsigned flags, fw::Point pt) {
  if (CDiagramm* d = GetDiagramm(m_nSelected); d && Running() && d->GetCursorMode() == 2) {
    d->OnCursorMove(flags, pt.x, pt.y);
    return;
  }
  if (!m_Tracker.m_rect.IsRectEmpty() && m_Tracker.SetCursor(this, pt)) return;
  CChildWndDataView::OnMouseMove(flags, pt);
}

void CChildWndDataViewTime::OnLButtonUp(unsigned flags, fw::Point pt) {
  if (CDiagramm* d = GetDiagramm(m_nSelected); d && Running() && d->GetCursorMode() == 2) {
    d->OnCursorUp(flags, pt.x, pt.y);
    return;
  }
  CChildWndDataView::OnLButtonUp(flags, pt);
}

// ---------------------------------------------------------------------------------------
// Painting

bool CChildWndDataViewTime::OnEraseBkgnd(fw::Dc* dc) {
  dc->FillSolidRect(GetClientRect(), m_Palette.GetColor(m_nColorBackground));
  return true;
}

void CChildWndDataViewTime::OnPaint() {
  fw::PaintDc dc(this);
  Paint(&dc);
}

void CChildWndDataViewTime::Paint(fw::Dc* dc) {
  const fw::Rect client = GetClientRect();
  // The background picture (decoded once; a missing one is skipped), then the grid.
  if (!m_strBackBmp.empty()) m_Background.Draw(dc, client, fw::COLORONCOLOR);
  if (m_bGrid)
    for (int y = client.top - client.top % 10; y < client.bottom; y += 10)
      for (int x = client.left - client.left % 10; x < client.right; x += 10)
        dc->SetPixel(x, y, fw::RGB(0, 0, 255));
  dc->SelectObject(m_Font);
  for (auto& o : m_LayoutObjects) {
    o->Draw(dc);
    o->DrawSelection(dc);
  }
  const bool running = Running();
  for (int i = 0; i < m_nDiagramme; ++i) {
    CDiagramm* d = GetDiagramm(i);
    // A diagram placed before the window existed gets its picture now.
    if (!d->HasOffscreen()) d->SetPosition(d->GetPosition(), dc);
    if (d->GetKanalCount() > 0) d->SetXOrigin(d->GetKanal(0)->GetReducer().GetRingStart(0));
    d->RecalcXScale();
    d->DrawStatic(dc, running);
    d->DrawSignals(dc);
    d->Blit(dc);
    d->DrawSelection(dc);
  }
  if (!m_Tracker.m_rect.IsRectEmpty()) m_Tracker.Draw(dc);
}

// ---------------------------------------------------------------------------------------
// Commands

void CChildWndDataViewTime::MapCommands() {
  const auto editing = [](fw::CmdUI* ui) { ui->Enable(g_bEditAllowed); };
  const auto onDiagram = [this](fw::CmdUI* ui) {
    ui->Enable(g_bEditAllowed && GetDiagramm(m_nSelected) != nullptr);
  };
  MapCommand(ID_DELETE_DIAGRAMM, [this] { DeleteDiagramm(m_nSelected); });
  MapUpdateCommandUI(ID_DELETE_DIAGRAMM, onDiagram);
  MapCommand(ID_KOMBI_DELETE_KANAL, [this] { OnDeleteKanal(); });
  MapUpdateCommandUI(ID_KOMBI_DELETE_KANAL, onDiagram);
  MapCommand(ID_KOMBI_CHANGE_TYPE, [this] { OnChangeType(); });
  MapUpdateCommandUI(ID_KOMBI_CHANGE_TYPE, onDiagram);
  MapCommand(ID_KOMBI_DUPLICATE, [this] { Duplicate(); });
  MapUpdateCommandUI(ID_KOMBI_DUPLICATE, onDiagram);
  MapCommand(ID_KOMBI_STORE_TEMPLATE, [this] {
    if (CDiagramm* d = GetDiagramm(m_nSelected)) d->SaveAsTemplate();
  });
  MapUpdateCommandUI(ID_KOMBI_STORE_TEMPLATE, onDiagram);
  MapCommand(ID_KOMBI_DIAGRAM_PROPERTIES, [this] { OnDiagramProperties(); });
  MapUpdateCommandUI(ID_KOMBI_DIAGRAM_PROPERTIES, onDiagram);

  MapCommand(ID_KOMBI_INSERT_DIAGRAM, [this] { OnInsertDiagram(); });
  MapUpdateCommandUI(ID_KOMBI_INSERT_DIAGRAM, editing);
  MapCommand(ID_KOMBI_FROM_TEMPLATE, [this] { OnInsertFromTemplate(); });
  MapUpdateCommandUI(ID_KOMBI_FROM_TEMPLATE, editing);
  const auto insert = [this](int kind) {
    const int n = InsertLayoutObject(kind, m_ptClick);
    if (n < 0) return;
    GetLayoutObject(n)->ShowProperties();
    Redraw();
  };
  MapCommand(ID_KOMBI_INSERT_TEXT, [insert] { insert(CLayoutObject::kText); });
  MapCommand(ID_KOMBI_INSERT_RECT, [insert] { insert(CLayoutObject::kRect); });
  MapCommand(ID_KOMBI_INSERT_PICTURE, [insert] { insert(CLayoutObject::kPicture); });
  MapUpdateCommandUI(ID_KOMBI_DUPLICATE_PAGE, [](fw::CmdUI* ui) { ui->Enable(false); });
  MapCommand(ID_KOMBI_BACKGROUND, [this] { OnBackground(); });
  MapCommand(ID_KOMBI_DELETE_BACKGROUND, [this] {
    SetBackBmp(std::string());
    MarkLayoutModified();
    Redraw();
  });
  MapCommand(ID_KOMBI_PALETTE, [this] { OnPalette(); });
  MapCommand(ID_KOMBI_BACK_COLOR, [this] { OnBackColor(); });
  MapCommand(ID_KOMBI_GRID, [this] {
    m_bGrid = !m_bGrid;
    MarkLayoutModified();
    Redraw();
  });
  MapUpdateCommandUI(ID_KOMBI_GRID, [this](fw::CmdUI* ui) { ui->SetCheck(m_bGrid ? 1 : 0); });

  MapCommand(ID_KOMBI_OBJECT_DELETE, [this] { DeleteLayoutObject(m_nHitObject); });
  MapCommand(ID_KOMBI_OBJECT_PROPERTIES, [this] { OnObjectProperties(); });

  MapCommandRange(ID_ALIGN_LEFT, ID_ALIGN_SIZE, [this](int id) { Align(id); });
  MapUpdateCommandUIRange(ID_ALIGN_LEFT, ID_ALIGN_SIZE, [this](fw::CmdUI* ui) {
    const bool several = GetSelectedCount() > 1;
    ui->Enable(several);
    if (CMainFrame* main = CMainFrame::Get())
      main->SendMessage(CMainFrame::WM_SHOW_RECORDER_BAR, several ? 1 : 0);
  });
}

void CChildWndDataViewTime::OnDiagramProperties() {
  CDiagramm* d = GetDiagramm(m_nSelected);
  if (!d) return;
  // The sheet's formula boxes take the drops meanwhile.
  m_DropTarget.Revoke();
  const bool applied = d->ShowProperties();
  m_DropTarget.Register(this);
  if (applied) {
    // What the sheet set shows at once: new ranges and formulas from the next values on.
    ResetDiagramm(*d);
    MarkLayoutModified();
  }
  Redraw();
}

void CChildWndDataViewTime::OnDeleteKanal() {
  CDiagramm* d = GetDiagramm(m_nSelected);
  if (!d) return;
  std::vector<std::string> labels;
  d->GetKanalLabels(labels);
  CDlgKanalAuswahl dlg(this);
  if (dlg.DoModalFor(labels) != fw::IDOK || dlg.m_Selected.empty()) return;
  d->RemoveKanaele(static_cast<int>(dlg.m_Selected.size()), dlg.m_Selected.data());
  MarkLayoutModified();
  Redraw();
}

void CChildWndDataViewTime::OnChangeType() {
  CDlgDiagrammTyp dlg(this);
  dlg.m_nTyp = 0;
  if (dlg.DoModal() != fw::IDOK) return;
  if (ChangeDiagrammType(m_nSelected, dlg.m_nTyp)) MarkLayoutModified();
}

void CChildWndDataViewTime::OnInsertDiagram() {
  CDlgDiagrammTyp dlg(this);
  dlg.m_nTyp = 0;
  if (dlg.DoModal() != fw::IDOK) return;
  const int n = CreateDiagramm(dlg.m_nTyp);
  if (n < 0) return;
  CDiagramm* d = GetDiagramm(n);
  DefaultXRange(*d);
  {
    std::optional<fw::ClientDc> dc;
    if (IsCreated()) dc.emplace(this);
    d->SetPosition(fw::Rect(m_ptClick.x, m_ptClick.y, m_ptClick.x + 100, m_ptClick.y + 100),
                   dc ? &*dc : nullptr);
  }
  MarkLayoutModified();
  Redraw();
}

void CChildWndDataViewTime::OnInsertFromTemplate() {
  fw::FileDialog dlg(true, "dgt", {}, fw::OFN_HIDEREADONLY | fw::OFN_FILEMUSTEXIST,
                     "Diagram template(*.dgt)|*.dgt||", this);
  if (dlg.DoModal() == fw::IDOK) InsertFromTemplate(dlg.GetPathName());
}

void CChildWndDataViewTime::OnBackground() {
  fw::FileDialog dlg(true, "jpg", {}, fw::OFN_HIDEREADONLY | fw::OFN_FILEMUSTEXIST,
                     "JPEG File Interchange Format(*.jpg)|*.jpg|Bitmap-Dateien(*.bmp)|*.bmp||",
                     this);
  if (dlg.DoModal() != fw::IDOK) return;
  SetBackBmp(dlg.GetPathName());
  // A damaged picture is reported once, now, not at every repaint.
  if (!m_Background.Load() && m_Background.IsDamaged())
    fw::MessageBox(this, m_Background.GetError(), {}, fw::MB_OK | fw::MB_ICONEXCLAMATION);
  MarkLayoutModified();
  Redraw();
}

void CChildWndDataViewTime::OnPalette() {
  if (!m_pPaletteDlg) {
    auto dlg = std::make_unique<CDlgColorPalette>(m_Palette, CMainFrame::Get());
    if (!dlg->Create(IDD_COLORPALETTE, CMainFrame::Get())) return;
    m_pPaletteDlg = std::move(dlg);
  }
  m_pPaletteDlg->ShowWindow(fw::SW_SHOW);
  MarkLayoutModified();
}

void CChildWndDataViewTime::OnBackColor() {
  CDlgColor dlg(m_Palette, m_nColorBackground, this);
  if (dlg.DoModal() != fw::IDOK) return;
  m_nColorBackground = dlg.m_nColor;
  SetBackgroundColor(m_Palette.GetColor(m_nColorBackground));
  MarkLayoutModified();
  Redraw();
}

void CChildWndDataViewTime::OnObjectProperties() {
  CLayoutObject* o = GetLayoutObject(m_nHitObject);
  if (!o || !o->ShowProperties()) return;
  MarkLayoutModified();
  Redraw();
}

// ---------------------------------------------------------------------------------------
// Block

void CChildWndDataViewTime::ReadLayoutObject(TextArchive& ar) {
  auto o = std::make_unique<CLayoutObject>(CLayoutObject::kRect, &m_Palette);
  o->StoreLoad(ar, false);
  // More objects than the page holds are read and dropped.
  if (GetLayoutObjectCount() < kMaxLayoutObjects) m_LayoutObjects.push_back(std::move(o));
}

bool CChildWndDataViewTime::StoreLoad(TextArchive& ar, bool store) {
  if (store) {
    WritePlacement(ar);
    WriteSetting(ar, "Title:", m_strName);
    WriteSetting(ar, "BackBmp:", m_strBackBmp);
    WriteSettingInt(ar, "ColorBackground:", m_nColorBackground);
    WriteSettingInt(ar, "Grid:", m_bGrid ? 1 : 0);
    WriteSettingInt(ar, "FontHeight:", m_nFontHeight);
    WritePaletteLine(ar);
    for (int i = 0; i < m_nDiagramme; ++i) {
      WriteSettingInt(ar, "Diagramm:", GetDiagramm(i)->GetTyp());
      GetDiagramm(i)->StoreLoad(ar, true);
    }
    for (auto& o : m_LayoutObjects) o->StoreLoad(ar, true);
    WriteEnd(ar);
    return true;
  }
  std::string line;
  while (ar.ReadString(line)) {
    std::string_view v;
    if (IsEndLine(line)) break;
    if (ReadPlacementOrTitle(line)) {
      continue;
    } else if (MatchKey(line, "BackBmp:", &v)) {
      SetBackBmp(StripControlChars(v));
    } else if (MatchKey(line, "ColorBackground:", &v)) {
      m_nColorBackground = AtoiC(v);
    } else if (MatchKey(line, "FontHeight:", &v)) {
      m_nFontHeight = std::clamp(AtoiC(v), 1, 1000);
    } else if (MatchKey(line, "Grid:", &v)) {
      m_bGrid = AtoiC(v) != 0;
    } else if (MatchKey(line, "Palette:", &v)) {
      ReadPaletteLine(v);
    } else if (MatchKey(line, "Diagramm:", &v)) {
      const int n = CreateDiagramm(AtoiC(v));
      if (n >= 0) {
        GetDiagramm(n)->StoreLoad(ar, false);
      } else {
        // More diagrams than the page holds: the block is read and dropped.
        std::unique_ptr<CDiagramm> spare(NewDiagramm(AtoiC(v), &m_Palette));
        spare->StoreLoad(ar, false);
      }
    } else if (IsLayoutObjectLine(line)) {
      ReadLayoutObject(ar);
    }
  }
  SetFontHeight(m_nFontHeight);
  SetBackgroundColor(m_Palette.GetColor(m_nColorBackground));
  ArrangeDiagramme();
  for (int i = 0; i < m_nDiagramme; ++i) GetDiagramm(i)->RescaleKanaele();
  ApplyTitle();
  // A stored index is a hint: every record finds its channel in the list as it is now.
  if (!g_KanalListe.IsEmpty()) ResolveKanaele();
  Reset();
  Redraw();
  return true;
}
