/*
 * Turns window messages, menu commands, mouse clicks and drops on the channel table into calls on
 * the document's card, and keeps the row marker, the selected tab and the scroll sizes in step
 * with it. The constructor wires messages and commands to handlers; a right click first stores the
 * hit channel, module and block in the m_nClicked members, which the menu commands read later. In
 * tabbed mode m_nSelectedTab determines the block range to paint, so it has to be settled before
 * scroll sizes are computed. Painting passes the scroll position to the card, draws table and
 * marker, and may post a request to resize the main window. Dropped text is checked and rewritten
 * before the card receives it.
 */
#include "ViewTabelle.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "CanCardServices.h"
#include "FlexRayCardServices.h"
#include "Card.h"
#include "CmdTarget.h"
#include "Color.h"
#include "Dc.h"
#include "DragDrop.h"
#include "GridCellEditor.h"
#include "GridTable.h"
#include "MainFrame.h"
#include "Menu.h"
#include "MessageBox.h"
#include "NumberText.h"
#include "RecorderGlobals.h"
#include "Resources.h"
#include "TextUtil.h"
#include "TolvarApp.h"
#include "TolvarDoc.h"
#include "TolvarFormIds.h"
#include "UiDefs.h"
#include "ZavaVoz4Services.h"

namespace {

// The ZAVaVoz 4 module types the view asks for (CZavaVoz4Services::GetModuleType).
constexpr int kOutputModuleType = 14;

// Compares the first six characters without regard to case. "ModulInsert:" is recognised by
// "moduli" alone, so the rest of that word is not looked at here.
bool IsModuleText(const std::string& text) {
  if (text.size() < 6) return false;
  std::string head = text.substr(0, 6);
  // The cast through unsigned char is needed because tolower is undefined for negative values,
  // which a signed char gives for bytes such as 0xE4.
  for (char& c : head) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return head == "modul:" || head == "moduli";  // "Modul:" and "ModulInsert:"
}

}  // namespace

// ---------------------------------------------------------------------------------------
// The drop target: plain text only; the view decides.

class CViewTabelle::TableDropTarget : public fw::DropTarget {
public:
  explicit TableDropTarget(CViewTabelle* view) : m_pView(view) {}
  unsigned OnDragOver(fw::Wnd*, const fw::DataObject& data, unsigned, fw::Point point) override {
    std::string text;
    // A failed GetText becomes a null pointer, which DragOver answers with DROPEFFECT_NONE.
    const bool has = data.HasText() && data.GetText(&text, kMaxDropChars);
    return m_pView->DragOver(has ? &text : nullptr, point);
  }
  void OnDragLeave(fw::Wnd*) override { m_pView->DragLeave(); }
  bool OnDrop(fw::Wnd*, const fw::DataObject& data, unsigned, fw::Point point) override {
    std::string text;
    // Data without text is refused silently. Text that GetText does not deliver within
    // kMaxDropChars goes on as null, and Drop tells the user about the limit.
    if (!data.HasText()) return false;
    const bool fits = data.GetText(&text, kMaxDropChars);
    return m_pView->Drop(fits ? &text : nullptr, point);
  }

private:
  CViewTabelle* m_pView;
};

// ---------------------------------------------------------------------------------------

CViewTabelle::CViewTabelle() {
  // The cell editor's key code goes to the card, which may move its current cell; the marker is
  // then set from the row the card ended on.
  MapMessage(WM_GRIDCELL, [this](fw::WParam code, fw::LParam) -> fw::LResult {
    if (CCard* card = GetCard()) {
      card->TableCommand(static_cast<int>(code), this);
      RefreshRowMarker(card->GetCurrentRow());
    }
    return 0;
  });
  MapMessage(WM_MODIFIED, [this](fw::WParam, fw::LParam) -> fw::LResult {
    if (CTolvarDoc* doc = GetDoc()) doc->SetModifiedFlag(true);
    return 0;
  });
  MapMessage(WM_TABLE_SHOW_CHANNEL, [this](fw::WParam channel, fw::LParam) -> fw::LResult {
    return OnShowChannel(static_cast<int>(channel));
  });
  MapMessage(WM_TABLE_REDRAW_CHANNEL, [this](fw::WParam channel, fw::LParam) -> fw::LResult {
    // The marker moves first, because RDW_UPDATENOW paints before RedrawWindow returns and that
    // paint has to show the new position.
    RefreshRowMarker(static_cast<int>(channel));
    RedrawWindow(nullptr, fw::RDW_UPDATENOW | fw::RDW_ERASE | fw::RDW_INVALIDATE);
    return 0;
  });
  MapMessage(WM_TABLE_FIT_WINDOW, [this](fw::WParam, fw::LParam) -> fw::LResult {
    FitWindowToTable();
    return 0;
  });
  MapCommand(ID_TABLE_COPY, [this] { OnCopy(); });
  MapUpdateCommandUI(ID_TABLE_COPY, [this](fw::CmdUI* ui) { OnUpdateCopy(ui); });
  MapCommand(ID_TABLE_CUT, [this] { OnCut(); });
  MapUpdateCommandUI(ID_TABLE_CUT, [this](fw::CmdUI* ui) { OnUpdateCopy(ui); });
  MapCommand(ID_TABLE_PASTE, [this] { OnPaste(); });
  MapUpdateCommandUI(ID_TABLE_PASTE, [this](fw::CmdUI* ui) { OnUpdatePaste(ui); });
  MapCommand(ID_TABLE_DELETE, [this] {
    if (CTolvarDoc* doc = GetDoc()) doc->DeleteChannels(m_nClickedChannel);
  });
  MapCommand(ID_TABLE_DVM, [this] {
    // Without a clicked channel the index is -1, and max turns it into channel 0.
    if (CTolvarDoc* doc = GetDoc()) doc->OpenDvm(std::max(m_nClickedChannel, 0));
  });
  MapUpdateCommandUI(ID_TABLE_DVM, [this](fw::CmdUI* ui) {
    CTolvarDoc* doc = GetDoc();
    ui->Enable(doc && doc->CanOpenDvm());
  });
  // What the card base offers of the module and device commands; the card classes that
  // have modules fill them in.
  MapCommand(ID_TABLE_VIDEO_CLOCK, [this] {
    CCard* card = GetCard();
    if (!card) return;
    card->SetVideoClockChannel(m_nClickedChannel);
    if (CTolvarDoc* doc = GetDoc()) doc->UpdateAllViews(nullptr, HINT_NEW_CARD);
    Invalidate();
  });
  MapUpdateCommandUI(ID_TABLE_VIDEO_CLOCK, [this](fw::CmdUI* ui) {
    ui->Enable(GetCard() && AppCardType() == CardType::ZavaVoz4 && !GetCard()->IsRunning());
  });
  // The calibration of the clicked channel against the recorder.
  MapCommand(ID_TABLE_CALIBRATE, [this] {
    if (CTolvarDoc* doc = GetDoc()) doc->CalibrateZavaVoz4Channel(m_nClickedChannel);
  });
  MapUpdateCommandUI(ID_TABLE_CALIBRATE, [this](fw::CmdUI* ui) {
    const CZavaVoz4Services* voza = ZavaVoz4ServicesOf(GetCard());
    ui->Enable(voza && voza->CanCalibrate(m_nClickedChannel) && !GetCard()->IsRunning());
  });
  // A speed channel's counter parameters.
  MapCommand(ID_TABLE_RPM, [this] {
    CZavaVoz4Services* voza = ZavaVoz4ServicesOf(GetCard());
    // A false return from the editor leaves the document unmodified and the views as they are.
    if (!voza || GetCard()->IsRunning() || !voza->EditRPMParameters(m_nClickedChannel)) return;
    if (CTolvarDoc* doc = GetDoc()) {
      doc->SetModifiedFlag(true);
      doc->UpdateAllViews(nullptr, HINT_NEW_CARD);
    }
    Invalidate();
  });
  MapUpdateCommandUI(ID_TABLE_RPM, [this](fw::CmdUI* ui) {
    const CZavaVoz4Services* voza = ZavaVoz4ServicesOf(GetCard());
    ui->Enable(voza && AppCardType() == CardType::ZavaVoz4 && m_nClickedChannel >= 0 &&
               voza->IsRPMChannel(m_nClickedChannel) && !GetCard()->IsRunning());
  });
  // Wraps a module command: nothing happens without a card or during a measurement, otherwise the
  // action runs, the document is marked modified and the table repainted. The action is captured
  // by value because the handler is called long after the constructor has returned.
  auto moduleCommand = [this](int id, const std::function<void(CCard*)>& act) {
    MapCommand(id, [this, act] {
      CCard* card = GetCard();
      if (!card || card->IsRunning()) return;
      act(card);
      if (CTolvarDoc* doc = GetDoc()) doc->SetModifiedFlag(true);
      Invalidate();
    });
  };
  // In tabbed mode the module edits work on the selected tab's module.
  auto addModule = [this](CCard* card, int offset) {
    if (CTolvarDoc* doc = GetDoc()) doc->CloseErrorList();
    const bool tabbed = IsTabbed();
    card->AddModule((tabbed ? m_nSelectedTab : m_nClickedModule) + offset);
    if (tabbed) RebuildTabs();
  };
  moduleCommand(ID_TABLE_INSERT_MODULE, [addModule](CCard* card) { addModule(card, 0); });
  moduleCommand(ID_TABLE_APPEND_MODULE, [addModule](CCard* card) { addModule(card, 1); });
  moduleCommand(ID_TABLE_REMOVE_MODULE, [this](CCard* card) {
    if (CTolvarDoc* doc = GetDoc()) doc->CloseErrorList();
    if (!IsTabbed()) {
      card->DeleteModule(m_nClickedBlock);
      // Leaves just this action; the wrapper still sets the modified flag and repaints.
      return;
    }
    CZavaVoz4Services* voza = ZavaVoz4ServicesOf(card);
    // Has to be asked before DeleteModule, since afterwards the block index may belong to another
    // module.
    const int module = voza ? voza->GetSectionModule(m_nFirstBlock) : -1;
    card->DeleteModule(m_nFirstBlock);
    // Moves the selection to the left neighbour: removing module 2 while tab 2 is selected selects
    // tab 1. Tab 0 stays, and RebuildTabs clamps the result to the modules that are left.
    if (m_nSelectedTab >= module && m_nSelectedTab > 0) --m_nSelectedTab;
    RebuildTabs();
  });
  moduleCommand(ID_TABLE_MODULE_PROPS,
                [this](CCard* card) { card->ModuleProperties(m_nClickedModule); });
  moduleCommand(ID_TABLE_PROPERTIES,
                [this](CCard* card) { card->ModuleProperties(m_nClickedModule); });
  MapUpdateCommandUI(ID_TABLE_PROPERTIES,
                     [this](fw::CmdUI* ui) { ui->Enable(GetCard() && !GetCard()->IsRunning()); });
  moduleCommand(ID_TABLE_EXPORT_CAN_DB, [](CCard* card) { card->ExportCanDatabase(0); });
  MapCommand(ID_TABLE_EXPORT_DBC, [this] {
    CCanCardServices* can = CanCardServicesOf(GetCard());
    if (can && !GetCard()->IsRunning()) can->ExportDbc(m_nClickedModule);
  });
  // The free table alone takes its frame trigger from one of its channels.
  MapCommand(ID_TABLE_CAN_TRIGGER, [this] {
    CCanCardServices* can = CanCardServicesOf(GetCard());
    // Checked here as well as in the menu state, so a command that arrives during a measurement
    // changes nothing.
    if (!can || GetCard()->IsRunning()) return;
    can->SetTriggerFromChannel(m_nClickedChannel);
    if (CTolvarDoc* doc = GetDoc()) {
      doc->SetModifiedFlag(true);
      doc->UpdateAllViews(nullptr, HINT_NEW_CARD);
    }
  });
  MapUpdateCommandUI(ID_TABLE_CAN_TRIGGER, [this](fw::CmdUI* ui) {
    const CCanCardServices* can = CanCardServicesOf(GetCard());
    ui->Enable(can && can->IsFreeTableWithOneModule() && !GetCard()->IsRunning());
  });
  MapUpdateCommandUI(ID_TABLE_EXPORT_CAN_DB, [this](fw::CmdUI* ui) {
    ui->Enable(GetCard() && GetCard()->CanExportCanDatabase());
  });
}

CViewTabelle::~CViewTabelle() = default;

// Gives null without a document and for a document of another class, so callers test the result.
CTolvarDoc* CViewTabelle::GetDoc() const { return dynamic_cast<CTolvarDoc*>(GetDocument()); }

CCard* CViewTabelle::GetCard() const {
  CTolvarDoc* doc = GetDoc();
  return doc ? doc->GetCard() : nullptr;
}

// The type comes from the application, not from the card object. Callers that need the card's own
// services therefore also test the pointer from ZavaVoz4ServicesOf or its counterparts.
int CViewTabelle::AppCardType() const {
  CTolvarApp* app = CTolvarApp::Get();
  return app ? app->m_nCardType : CardType::None;
}

int CViewTabelle::OnCreate() {
  if (fw::ScrollView::OnCreate() == -1) return -1;
  // The drop target is registered after the base class has created the window, and OnDestroy
  // revokes it while the window still exists.
  m_pDropTarget = std::make_unique<TableDropTarget>(this);
  m_pDropTarget->Register(this);
  return 0;
}

void CViewTabelle::OnDestroy() {
  if (m_pDropTarget) m_pDropTarget->Revoke();
  // Detaches the card only if it still points to this view; another view that has taken the table
  // over in the meantime keeps it.
  if (CCard* card = GetCard(); card && card->GetTableView() == this) {
    card->EndCellEdit(false);
    card->SetTableView(nullptr);
  }
  fw::ScrollView::OnDestroy();
}

bool CViewTabelle::OnEraseBkgnd(fw::Dc* dc) {
  fw::Rect clip;
  dc->GetClipBox(&clip);
  dc->FillSolidRect(clip, fw::GetSysColor(fw::COLOR_BTNFACE));
  // True reports the background as erased, so no default erase follows.
  return true;
}

void CViewTabelle::TakeCard() {
  if (CCard* card = GetCard()) card->SetTableView(this);
}

// Sets the scroll range from the card's row count. A tabbed table adds the strip: 10 rows give 10
// * 15 + 20 = 170 pixels. Without tabs, -1 is passed in place of a tab index. Without a card the
// old range stays.
void CViewTabelle::UpdateScrollSizes() {
  CCard* card = GetCard();
  if (!card) return;
  if (IsTabbed())
    SetScrollSizes(fw::MM_TEXT,
                   fw::Size(card->GetTableWidth(m_nSelectedTab),
                            card->GetRowCount(m_nSelectedTab) * kRowHeight + kTabStripHeight));
  else
    SetScrollSizes(fw::MM_TEXT,
                   fw::Size(card->GetTableWidth(-1), card->GetRowCount(-1) * kRowHeight));
}

// Needs the document's flag, the application's card type and the card's services together; callers
// may therefore use the services after a true result.
bool CViewTabelle::IsTabbed() const {
  const CTolvarDoc* doc = GetDoc();
  return doc && doc->m_bModuleTabs && AppCardType() == CardType::ZavaVoz4 &&
         ZavaVoz4ServicesOf(GetCard()) != nullptr;
}

void CViewTabelle::UpdateTabBlocks() {
  // 0 and -1 form an empty range, which stays if the card offers no ZAVaVoz 4 services. FitSize
  // recognises it by the last block lying before the first.
  m_nFirstBlock = 0;
  m_nLastBlock = -1;
  if (const CZavaVoz4Services* voza = ZavaVoz4ServicesOf(GetCard()))
    voza->GetModuleSections(m_nSelectedTab, m_nFirstBlock, m_nLastBlock);
}

// Fills the strip anew from the card's module names, then clamps the selection and derives its
// blocks, in this order because each step uses the result of the one before.
void CViewTabelle::RebuildTabs() {
  std::vector<std::string> names;
  if (const CZavaVoz4Services* voza = ZavaVoz4ServicesOf(GetCard())) voza->GetModuleNames(names);
  m_TabStrip.Reset(kTabWidth);
  for (const std::string& n : names) m_TabStrip.AddTab(n);
  // With 3 modules a selection of 5 becomes 2. The empty list is handled apart because std::clamp
  // is undefined when its upper bound, here -1, lies below the lower.
  m_nSelectedTab =
      names.empty() ? 0 : std::clamp(m_nSelectedTab, 0, static_cast<int>(names.size()) - 1);
  m_TabStrip.Select(m_nSelectedTab);
  UpdateTabBlocks();
}

// Takes the index unchecked; RebuildTabs clamps it. The scroll sizes come after that, since they
// are computed from m_nSelectedTab.
void CViewTabelle::SelectTab(int tab) {
  m_nSelectedTab = tab;
  RebuildTabs();
  UpdateScrollSizes();
  Invalidate();
}

void CViewTabelle::OnInitialUpdate() {
  fw::ScrollView::OnInitialUpdate();
  m_Font.CreateFont(15, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  // A provisional size that stays in force without a card, because UpdateScrollSizes then returns
  // early.
  SetScrollSizes(fw::MM_TEXT, fw::Size(100, 100));
  TakeCard();
  m_nSelectedTab = 0;
  // Tests the card type rather than IsTabbed, so the strip is filled even while the document's tab
  // flag is off.
  if (AppCardType() == CardType::ZavaVoz4) RebuildTabs();
  UpdateScrollSizes();
}

void CViewTabelle::OnUpdate(fw::ViewBase*, fw::LParam hint, void*) {
  // Repeated on every update, since the document may hold another card than at the last one.
  TakeCard();
  CCard* card = GetCard();
  if (!card) m_nMarkedChannel = -1;
  switch (hint) {
    case HINT_NEW_CARD:
      // Only the size: the table is painted when it is shown.
      UpdateScrollSizes();
      return;
    case HINT_MODULE_TABS:
      // An open cell edit ends before the switch between tabbed and plain layout, which shifts the
      // rows by the height of the strip.
      if (card) card->EndCellEdit(true);
      if (IsTabbed()) RebuildTabs();
      UpdateScrollSizes();
      Invalidate();
      return;
    default: Invalidate(); return;
  }
}

void CViewTabelle::OnDraw(fw::Dc* dc) {
  CCard* card = GetCard();
  if (!card) return;
  fw::Font old = dc->SelectObject(m_Font);
  // The card paints and hit-tests with this offset, so it is passed on before DrawTable.
  card->SetScrollOffset(GetScrollPosition());
  card->SetTableView(this);
  if (IsTabbed()) {
    // Read again on each tabbed paint, because module edits may have changed the sections of the
    // selected tab since the last one.
    UpdateTabBlocks();
    card->DrawTable(dc, fw::Point(0, kTabStripHeight), m_nFirstBlock, m_nLastBlock);
    m_TabStrip.Draw(*dc, fw::Rect(0, 4, card->GetTableWidth(m_nSelectedTab), kTabStripHeight));
    // The window follows the table after the paint, never during it.
    const fw::Size fit = FitSize(card);
    // A request is posted only when the wanted size differs from the last one. Otherwise each
    // paint would trigger a resize and the resize another paint, and a size chosen by the user
    // would be undone at the next paint.
    if (fit.cx > 0 && fit.cy > 0 && !(fit == m_szFitRequested)) {
      m_szFitRequested = fit;
      m_nFitAttempts = kFitAttempts;
      PostMessage(WM_TABLE_FIT_WINDOW);
    }
  } else {
    card->DrawTable(dc, fw::Point(0, 0), -1, -1);
  }
  // The marker is the view's: drawn over the rows on every paint, gone with the next
  // paint after it moved.
  if (m_nMarkedChannel >= 0) card->DrawRowMarker(dc, m_nMarkedChannel);
  // The old font goes back into the device context before the context is released, so m_Font does
  // not stay selected in it.
  dc->SelectObject(old);
  UpdateScrollSizes();
}

// Returns an empty size when fitting is off or the tab has no blocks, which OnDraw takes as no
// request. The height for 10 rows is 10 * 15 + 20 + 1 = 171; the width is at least
// g_nControlFormWidth.
fw::Size CViewTabelle::FitSize(CCard* card) const {
  const CTolvarDoc* doc = GetDoc();
  if (!doc || !doc->m_bFitWindow || !card || !card->GetBlock(m_nFirstBlock) ||
      m_nLastBlock < m_nFirstBlock)
    return {};
  // The whole module group, its widest section included: a window that showed only its
  // first section would need the scroll bars it is meant to spare.
  int width = g_nControlFormWidth;
  for (int k = m_nFirstBlock; k <= m_nLastBlock; ++k)
    if (const CGridTable* block = card->GetBlock(k))
      width = std::max(width, block->GetTotalWidth() + 1);
  return fw::Size(width, card->GetRowCount(m_nSelectedTab) * kRowHeight + kTabStripHeight + 1);
}

void CViewTabelle::FitWindowToTable() {
  CTolvarApp* app = CTolvarApp::Get();
  CMainFrame* main = app ? app->GetMainFrame() : nullptr;
  if (!main || !IsTabbed() || m_szFitRequested.cx <= 0) return;
  const fw::Rect client = GetClientRect();
  fw::Rect frame;
  main->GetWindowRect(&frame);
  // The frame is changed by what the client area lacks: a wanted width of 600 with a client width
  // of 580 widens an 800 pixel frame to 820.
  const int dx = m_szFitRequested.cx - client.Width();
  const int dy = m_szFitRequested.cy - client.Height();
  // Ends the chain of posted messages once the size matches or kFitAttempts resizes are used up.
  // The limit matters where the size cannot be reached, for example on a small screen; without it
  // the message would be posted forever.
  if ((dx == 0 && dy == 0) || m_nFitAttempts <= 0) return;
  main->SetWindowPos(nullptr, 0, 0, frame.Width() + dx, frame.Height() + dy,
                     fw::SWP_NOMOVE | fw::SWP_NOZORDER | fw::SWP_NOACTIVATE);
  // Scroll bars that come or go with the new size change the client area once more.
  --m_nFitAttempts;
  PostMessage(WM_TABLE_FIT_WINDOW);
}

void CViewTabelle::MoveRowMarker(int channel) {
  // An unchanged marker causes no repaint, which keeps repeated drag-over calls on one row from
  // flickering.
  if (channel == m_nMarkedChannel) return;
  m_nMarkedChannel = channel;
  Invalidate();
}

void CViewTabelle::RefreshRowMarker(int channel) {
  if (AppCardType() != CardType::ZavaVoz4) return;
  // A channel of another module group: its tab comes to the front.
  CZavaVoz4Services* voza = ZavaVoz4ServicesOf(GetCard());
  if (IsTabbed() && voza) {
    // A negative module keeps the current tab. The tab is changed before the marker, so the next
    // paint shows both together.
    const int module = voza->GetChannelModule(channel);
    if (module >= 0 && module != m_nSelectedTab) SelectTab(module);
  }
  MoveRowMarker(channel);
}

void CViewTabelle::OnLButtonDown(unsigned flags, fw::Point point) {
  CCard* card = GetCard();
  if (!card) return;
  if (IsTabbed()) {
    // The strip is drawn in table coordinates and scrolls along with the table, so the scroll
    // position is added to the client point. The card below gets the plain client point, as it
    // knows the offset from SetScrollOffset.
    const int tab = m_TabStrip.HitTest(point + GetScrollPosition());
    if (tab >= 0) {
      card->EndCellEdit(true);
      SelectTab(tab);
      return;
    }
  }
  card->TableClick(flags, point, this);
  // A click in column 0 leaves the marker where it is.
  if (card->GetCurrentColumn() > 0) RefreshRowMarker(card->GetCurrentRow());
}

// Brings a channel into view and marks it. An open edit is ended first, since its cell is about to
// move.
fw::LResult CViewTabelle::OnShowChannel(int channel) {
  CCard* card = GetCard();
  if (!card) return 1;
  card->EndCellEdit(true);
  MoveRowMarker(-1);
  const int pos = card->ScrollPosOfChannel(GetClientRect(), channel);
  MoveRowMarker(channel);
  // The card gets the new offset at once instead of waiting for the next paint, which sets it
  // again from the actual scroll position.
  card->SetScrollOffset(fw::Point(0, pos));
  ScrollToPosition(fw::Point(0, pos));
  RefreshRowMarker(channel);
  return 1;
}

// ---------------------------------------------------------------------------------------
// Context menu and its commands

void CViewTabelle::OnContextMenu(fw::Wnd*, fw::Point screenPoint) {
  // Hit tests need client coordinates, the popup menu screen coordinates, so both points are kept.
  fw::Point point = screenPoint;
  ScreenToClient(&point);
  // Cleared first, so a click that hits no module cannot leave the module of an earlier click
  // behind. The tests then run from captions to channel rows, and the first that applies ends the
  // handler.
  m_nClickedModule = -1;
  CCard* card = GetCard();
  if (!card) return;
  card->SetTableView(this);
  card->EndCellEdit(true);
  // The captions of the FlexRay card's blocks open their bus's bit rate, the GPS block's
  // the GPS settings; the measurement reads them, so not while it runs.
  if (CFlexRayCardServices* flexRay = FlexRayCardServicesOf(card)) {
    int k = -1;
    const CGridTable* b = card->ModuleFromPoint(point, k) ? card->GetBlock(k) : nullptr;
    if (b && b->HitTestHeader(point)) {
      if (card->IsRunning()) return;
      // The block index selects the dialog: 0 and 1 the FlexRay bit rate, 2 to 4 the CAN buses 0
      // to 2, higher ones the GPS settings. Block 3, for example, calls EditCANBitrate(1).
      const bool changed = k <= 1   ? flexRay->EditFlexRayBitrate()
                           : k <= 4 ? flexRay->EditCANBitrate(k - 2)
                                    : card->GPSSettingsDialog();
      if (changed) {
        if (CTolvarDoc* doc = GetDoc()) doc->SetModifiedFlag(true);
        Invalidate();
      }
      return;
    }
  }
  if (AppCardType() == CardType::ZavaVoz4 && VozaModuleMenu(card, point, screenPoint)) return;
  int column = 0, row = 0, channel = -1, block = -1;
  auto show = [&](int id) { ShowPopup(id, screenPoint); };
  if (AppCardType() == CardType::CanVector || AppCardType() == CardType::CanKvaser) {
    // A module's caption or title rows: its module menu, or the free CAN table's.
    int k = -1;
    const CCanCardServices* can = CanCardServicesOf(card);
    const bool inBlock = card->ModuleFromPoint(point, k);
    if (inBlock && card->GetBlock(k)->HitTestHeader(point)) {
      // On these CAN cards one index serves as both block and module.
      m_nClickedModule = m_nClickedBlock = k;
      show(can && can->IsTypedModule(k) ? IDM_TABLE_MODULE : IDM_TABLE_FREE_CAN);
      return;
    }
    // A CAN card without modules offers the first one.
    if (!inBlock && can && can->GetCanModuleCount() == 0) {
      show(IDM_TABLE_EMPTY);
      return;
    }
  }
  if (!card->HitTest(point, column, row, channel, block) || channel < 0) return;
  m_nClickedChannel = channel;
  m_nClickedBlock = block;
  CZavaVoz4Services* voza = ZavaVoz4ServicesOf(card);
  // A ZAVaVoz 4 module can span several blocks, so the module is looked up from the block. On
  // other cards it stays -1.
  if (voza) m_nClickedModule = voza->GetSectionModule(block);
  MoveRowMarker(channel);
  // An output module's channel chooses the measuring point it plays; the marker stays.
  if (voza && voza->GetModuleType(m_nClickedModule) == kOutputModuleType) {
    if (!card->IsRunning() && voza->SelectMeasuringPoint(m_nClickedModule, channel))
      if (CTolvarDoc* doc = GetDoc()) doc->SetModifiedFlag(true);
    Invalidate();
    return;
  }
  show(IDM_TABLE_CHANNEL);
  // The marker shows the clicked channel while the menu is open. The commands read
  // m_nClickedChannel, so removing the marker does not affect them.
  MoveRowMarker(-1);
}

void CViewTabelle::ShowPopup(int menuId, fw::Point screenPoint) {
  // The view owns its menus: the chosen command comes back to it (and from it to the
  // document) whichever window of the program is active.
  fw::Menu menu;
  if (menu.LoadMenu(menuId))
    if (fw::Menu* popup = menu.GetSubMenu(0))
      popup->TrackPopupMenu(fw::TPM_RIGHTBUTTON, screenPoint.x, screenPoint.y, this);
}

// Looks for a block whose header lies under the point. True means the click is used up, even if
// the GPS dialog was cancelled; false lets OnContextMenu go on to the channel rows.
bool CViewTabelle::VozaModuleMenu(CCard* card, fw::Point point, fw::Point screenPoint) {
  CZavaVoz4Services* voza = ZavaVoz4ServicesOf(card);
  if (!voza) return false;
  for (int k = 0; k < card->GetModuleCount(); ++k) {
    const CGridTable* block = card->GetBlock(k);
    if (!block || !block->HitTestHeader(point)) continue;
    m_nClickedBlock = k;
    m_nClickedModule = voza->GetSectionModule(k);
    // The GPS module's caption opens the GPS receiver's settings.
    if (voza->GetModuleType(m_nClickedModule) == 20) {
      if (card->GPSSettingsDialog()) Invalidate();
    } else {
      ShowPopup(IDM_TABLE_VOZA_MODULE, screenPoint);
    }
    return true;
  }
  int column = 0, row = 0, channel = -1, block = -1;
  // Applies to a click on no cell of a table without modules. Both indices are reset so that the
  // commands of the empty table's menu do not use those of an earlier click.
  if (!card->HitTest(point, column, row, channel, block) && voza->GetModuleCount() == 0) {
    m_nClickedModule = -1;
    m_nClickedBlock = -1;
    ShowPopup(IDM_TABLE_EMPTY, screenPoint);
    return true;
  }
  return false;
}

// Serves both copy and cut. The rows are fetched just for their count.
void CViewTabelle::OnUpdateCopy(fw::CmdUI* ui) {
  CCard* card = GetCard();
  std::vector<int> rows;
  ui->Enable(card && (m_nClickedChannel >= 1 || card->GetSelectedChannels(rows) > 0));
}

void CViewTabelle::OnUpdatePaste(fw::CmdUI* ui) {
  CCard* card = GetCard();
  std::vector<int> rows;
  ui->Enable(card && (m_nClickedChannel >= 1 ||
                      (card->GetSelectedChannels(rows) > 0 && CCard::GetClipboardCount() > 0)));
}

void CViewTabelle::OnCopy() {
  if (CCard* card = GetCard()) card->CopyChannels(m_nClickedChannel);
}

void CViewTabelle::OnCut() {
  CCard* card = GetCard();
  // Tests for a running measurement itself, because OnUpdateCopy enables the entry without regard
  // to one. OnPaste does the same.
  if (!card || card->IsRunning()) return;
  card->CutChannels(m_nClickedChannel);
  if (CTolvarDoc* doc = GetDoc()) doc->SetModifiedFlag(true);
  Invalidate();
}

void CViewTabelle::OnPaste() {
  CCard* card = GetCard();
  if (!card || card->IsRunning()) return;
  card->PasteChannels(m_nClickedChannel);
  if (CTolvarDoc* doc = GetDoc()) doc->SetModifiedFlag(true);
  Invalidate();
}

// ---------------------------------------------------------------------------------------
// Drag and drop

unsigned CViewTabelle::DragOver(const std::string* text, fw::Point point) {
  if (!text) return fw::DROPEFFECT_NONE;
  CCard* card = GetCard();
  if (card && AppCardType() == CardType::ZavaVoz4) {
    int column = 0, row = 0, channel = -1, block = -1;
    const bool hit = card->HitTest(point, column, row, channel, block) && channel >= 0;
    if (hit && IsModuleText(*text))
      card->HighlightModule(this, block);
    else if (hit)
      MoveRowMarker(channel);
  }
  return fw::DROPEFFECT_COPY;
}

void CViewTabelle::DragLeave() {
  if (CCard* card = GetCard()) card->HighlightModule(this, -1);
}

bool CViewTabelle::Drop(const std::string* text, fw::Point point) {
  CCard* card = GetCard();
  if (!card) return false;
  // Done before any return that follows, since a drop ends the drag without a separate leave
  // notification.
  card->HighlightModule(this, -1);
  std::string checked, reason;
  if (!text) {
    reason =
        FormatC(g_bEnglish ? "more than %zu characters" : "mehr als %zu Zeichen", kMaxDropChars);
  } else if (CheckDroppedText(*text, checked, reason)) {
    // The acquisition thread reads the records while it measures.
    if (card->IsRunning()) return false;
    card->DropChannels(checked, point);
    if (CTolvarDoc* doc = GetDoc()) doc->SetModifiedFlag(true);
    Invalidate();
    return true;
  }
  if (!reason.empty()) {
    std::string message = fw::LoadString(IDS_DROP_REFUSED);
    const std::size_t mark = message.find("%s");
    // Replaced as plain text, not through a format call: the reason can quote a dropped field, and
    // a percent sign in it must not be read as a format directive.
    if (mark != std::string::npos) message.replace(mark, 2, reason);
    fw::MessageBox(this, message, "Tolvar", fw::MB_OK | fw::MB_ICONEXCLAMATION);
  }
  return false;
}

bool CViewTabelle::CheckDroppedText(const std::string& text, std::string& out,
                                    std::string& reason) {
  out.clear();
  reason.clear();
  // Tested before the branches below, so module and keyed texts are covered too.
  if (text.find('\0') != std::string::npos) {
    reason = g_bEnglish ? "the text holds a zero byte" : "der Text enth\xE4lt ein Nullbyte";
    return false;
  }
  if (IsModuleText(text)) {
    out = text;
    return true;
  }
  if (CCard::IsKeyedChannelText(text)) return CheckKeyedText(text, out, reason);
  std::size_t pos = 0;
  int line = 0;
  while (pos < text.size()) {
    std::size_t lf = text.find('\n', pos);
    if (lf == std::string::npos) lf = text.size();
    std::string l = text.substr(pos, lf - pos);
    // Steps over the line feed. For a last line without one, lf equals the text size, so pos
    // passes the end and the loop stops.
    pos = lf + 1;
    ++line;
    // Removes the carriage return of a CR LF line end. One left inside the line is refused below
    // as a control character.
    if (!l.empty() && l.back() == '\r') l.pop_back();
    if (line > CCard::kMaxChannels) {
      reason =
          FormatC(g_bEnglish ? "more than %d lines" : "mehr als %d Zeilen", CCard::kMaxChannels);
      return false;
    }
    std::vector<std::string> fields;
    std::size_t start = 0;
    // Splits at tabs and keeps empty fields, so later ones hold their position: "1", tab, tab, "V"
    // gives "1", "" and "V". An empty line gives one empty field.
    while (true) {
      const std::size_t tab = l.find('\t', start);
      fields.push_back(l.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
      if (tab == std::string::npos) break;
      start = tab + 1;
    }
    // Cut before the checks, so the content of surplus columns cannot cause a refusal.
    if (fields.size() > 8) fields.resize(8);  // further columns are not the table's
    for (std::size_t f = 0; f < fields.size(); ++f) {
      const std::string& v = fields[f];
      const int field = static_cast<int>(f) + 1;
      if (v.size() > kMaxDropField) {
        reason = FormatC(g_bEnglish ? "line %d, field %d: longer than %zu characters"
                                    : "Zeile %d, Feld %d: l\xE4nger als %zu Zeichen",
                         line, field, kMaxDropField);
        return false;
      }
      // Read as unsigned char so that letters such as 0xE4 count as 228 and pass; as a signed char
      // they would be negative and fall below 0x20.
      for (unsigned char c : v) {
        if (c < 0x20 || c == 0x7F) {
          reason = FormatC(g_bEnglish ? "line %d, field %d: control character"
                                      : "Zeile %d, Feld %d: Steuerzeichen",
                           line, field);
          return false;
        }
      }
      if (f >= 4 && !v.empty() && !IsNumberWithPrefix(v)) {
        reason = FormatC(g_bEnglish ? "line %d, field %d: \"%s\" is no number"
                                    : "Zeile %d, Feld %d: \"%s\" ist keine Zahl",
                         line, field, v.c_str());
        return false;
      }
    }
    // A line without any field text (an empty last line) fills no row.
    if (l.empty() && pos >= text.size()) break;
    // Puts the checked line together again: missing fields are not padded, and the line ends in a
    // plain line feed whatever the source used.
    for (std::size_t f = 0; f < fields.size(); ++f) {
      if (f) out += '\t';
      out += fields[f];
    }
    out += '\n';
  }
  // Reached with an empty text or a single blank line, which the loop leaves without output.
  if (out.empty()) {
    reason = g_bEnglish ? "no channels in the text" : "keine Kan\xE4le im Text";
    return false;
  }
  return true;
}

// Scans once, counting lines and words from 1 for the messages. The size and zero byte tests are
// repeated here because the function is public and can be called without going through
// CheckDroppedText.
bool CViewTabelle::CheckKeyedText(const std::string& text, std::string& out, std::string& reason) {
  out.clear();
  reason.clear();
  if (text.size() > kMaxDropChars) {
    reason =
        FormatC(g_bEnglish ? "more than %zu characters" : "mehr als %zu Zeichen", kMaxDropChars);
    return false;
  }
  int line = 1, word = 1;
  std::size_t length = 0;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\n') {
      ++line;
      word = 1;
      length = 0;
      continue;
    }
    if (c == '\t' || c == ' ' || c == '\r') {
      // Tabs and blanks each advance the count, so after two blanks in a row the second word is
      // reported as word 3. A carriage return ends a word without counting.
      if (c != '\r') ++word;
      length = 0;
      continue;
    }
    if (c == 0) {
      reason = g_bEnglish ? "the text holds a zero byte" : "der Text enth\xE4lt ein Nullbyte";
      return false;
    }
    if (c < 0x20 || c == 0x7F) {
      reason = FormatC(
          g_bEnglish ? "line %d, word %d: control character" : "Zeile %d, Wort %d: Steuerzeichen",
          line, word);
      return false;
    }
    // Incremented before the comparison: a word of 255 characters passes, the 256th character
    // refuses the text.
    if (++length > kMaxDropField) {
      reason = FormatC(g_bEnglish ? "line %d, word %d: longer than %zu characters"
                                  : "Zeile %d, Wort %d: l\xE4nger als %zu Zeichen",
                       line, word, kMaxDropField);
      return false;
    }
  }
  // Assigned only after the whole scan, so a refused text leaves out empty.
  out = text;
  return true;
}
