// The combined page: diagrams from dropped channels, the tracker moving and resizing them
// with the position in the status bar, Ctrl selection and the alignment commands,
// duplicates, other types, deletion, templates, layout objects, the page block written
// and read back byte for byte, damaged blocks, and the page's limits.
#include <QFile>
#include <QImage>
#include <filesystem>
#include <fstream>

#include "Archive.h"
#include "Dc.h"
#include "Diagramm.h"
#include "DiagramIds.h"
#include "DlgDefaultColors.h"
#include "DlgDiagrammTyp.h"
#include "DlgKanalTabelle.h"
#include "KombiFixture.h"
#include "KombiIds.h"
#include "LayoutObject.h"
#include "MainFrame.h"
#include "PropertySheet.h"
#include "Paths.h"
#include "StatusBar.h"
#include "TextArchive.h"
#include "UiDefs.h"

using namespace kombitest;

namespace {

std::string Block(CChildWndDataViewTime* page) {
  StringArchive ar;
  page->StoreLoad(ar, true);
  return ar.Text();
}

class Page : public Kombi {
protected:
  // Drags the table rows of these list indices onto the page at the point.
  void DragTo(const std::vector<int>& listIndices, fw::Point at) {
    auto* table = dynamic_cast<CDlgKanalTabelle*>(run->frame().GetKanalTabelle());
    ASSERT_NE(table, nullptr);
    for (int r = 0; r < table->List().GetItemCount(); ++r) {
      const int k = table->Rows()[static_cast<std::size_t>(r)].GetListIndex();
      const bool on = std::find(listIndices.begin(), listIndices.end(), k) != listIndices.end();
      table->List().SetItemState(r, on ? fw::LVIS_SELECTED : 0, fw::LVIS_SELECTED);
    }
    drops.target = page;
    drops.point = at;
    table->BeginDrag(-1);
  }
  // A left click at the point (with flags), the button released where it went down.
  void Click(fw::Point p, unsigned flags = 0) {
    Post(*page, QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton);
    page->LeftDown(flags, p);
  }
  // A drag from one point to another with the left button.
  void Drag(fw::Point from, fw::Point to, unsigned flags = 0) {
    Post(*page, QEvent::MouseMove, {(from.x + to.x) / 2, (from.y + to.y) / 2}, Qt::NoButton,
         Qt::LeftButton);
    Post(*page, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    Post(*page, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
    page->LeftDown(flags, from);
  }
};

}  // namespace

TEST_F(Page, ADroppedChannelAsksForTheTypeAndCancelAddsNothing) {
  qztest::OnNextModalDialog([](fw::Dialog& d) {
    ASSERT_NE(dynamic_cast<CDlgDiagrammTyp*>(&d), nullptr);
    d.EndDialog(fw::IDCANCEL);
  });
  DragTo({0}, {120, 40});
  EXPECT_EQ(page->GetDiagrammCount(), 0);

  qztest::OnNextModalDialog([](fw::Dialog& d) { d.OnOK(); });
  DragTo({0}, {120, 40});
  ASSERT_EQ(page->GetDiagrammCount(), 1);
  CDiagramm* d = page->GetDiagramm(0);
  EXPECT_EQ(d->GetTyp(), CDiagramm::kZeit);
  EXPECT_EQ(d->GetPosition(), fw::Rect(120, 40, 220, 140));
  ASSERT_EQ(d->GetKanalCount(), 1);
  EXPECT_EQ(d->GetKanal(0)->GetKanal(), 0);
  EXPECT_DOUBLE_EQ(d->GetXRange(), 60.0);

  // Dropped onto the diagram, channels join it without a question.
  DragTo({1, 2}, {150, 90});
  EXPECT_EQ(page->GetDiagrammCount(), 1);
  ASSERT_EQ(d->GetKanalCount(), 3);
  EXPECT_EQ(page->GetSelectedDiagramm(), 0) << "the drag selected the diagram under it";

  // The tracker moves the diagram and shows where it is in pane 2.
  Click({150, 90});
  EXPECT_EQ(page->GetTrackedDiagramm(), 0);
  EXPECT_EQ(page->GetTracker().m_rect, d->GetPosition());
  Drag({150, 90}, {160, 100});
  EXPECT_EQ(d->GetPosition(), fw::Rect(130, 50, 230, 150));
  EXPECT_EQ(run->frame().GetStatusBarCtrl().GetPaneText(2), "x:130,y:50  dx:100,dy:100");
  // A handle resizes it.
  Drag({233, 153}, {253, 173});
  EXPECT_EQ(d->GetPosition(), fw::Rect(130, 50, 250, 170));
  // A click on free space ends the tracking.
  Click({600, 400});
  EXPECT_EQ(page->GetTrackedDiagramm(), -1);
  EXPECT_TRUE(page->GetTracker().m_rect.IsRectEmpty());

  // Editing locked: no drop, no click.
  g_bEditAllowed = false;
  DragTo({0}, {400, 300});
  Click({150, 90});
  EXPECT_EQ(page->GetDiagrammCount(), 1);
  EXPECT_EQ(page->GetTrackedDiagramm(), -1);
  g_bEditAllowed = true;
}

TEST_F(Page, CtrlSelectsSeveralObjectsWhichMoveAndAlignTogether) {
  CDiagramm* a = Diagram({10, 10, 110, 110}, {0});
  CDiagramm* b = Diagram({200, 50, 260, 120}, {1});
  const int c = page->InsertLayoutObject(CLayoutObject::kRect, {50, 200});
  ASSERT_EQ(c, 0);
  CLayoutObject* o = page->GetLayoutObject(c);
  EXPECT_EQ(o->GetPosition(), fw::Rect(50, 200, 150, 220));

  Click({50, 50});
  Click({230, 80}, fw::MK_CONTROL);
  EXPECT_TRUE(a->IsSelected());
  EXPECT_TRUE(b->IsSelected());
  EXPECT_EQ(page->GetSelectedCount(), 2);

  // Both diagrams move by what the union's corner moved (a click without Ctrl would
  // select the one under it alone).
  Drag({230, 80}, {240, 100}, fw::MK_CONTROL);
  EXPECT_EQ(a->GetPosition(), fw::Rect(20, 30, 120, 130));
  EXPECT_EQ(b->GetPosition(), fw::Rect(210, 70, 270, 140));

  // The layout object joins; it is the anchor of the alignment now.
  Click({100, 210}, fw::MK_CONTROL);
  EXPECT_TRUE(o->IsSelected());
  EXPECT_EQ(page->GetSelectedCount(), 3);
  page->SendMessage(fw::WM_COMMAND, ID_ALIGN_RIGHT, 0);
  EXPECT_EQ(a->GetPosition(), fw::Rect(50, 30, 150, 130)) << "width kept";
  EXPECT_EQ(b->GetPosition(), fw::Rect(90, 70, 150, 140));
  EXPECT_EQ(o->GetPosition(), fw::Rect(50, 200, 150, 220)) << "the anchor stays";
  page->SendMessage(fw::WM_COMMAND, ID_ALIGN_SIZE, 0);
  EXPECT_EQ(a->GetPosition(), fw::Rect(50, 110, 150, 130));
  EXPECT_EQ(b->GetPosition(), fw::Rect(90, 120, 190, 140));

  // The commands are there only while several objects are selected.
  Click({600, 400});
  EXPECT_EQ(page->GetSelectedCount(), 0);
  fw::CmdUI ui(ID_ALIGN_LEFT);
  page->OnCmdMsg(ID_ALIGN_LEFT, fw::CN_UPDATE_COMMAND_UI, &ui);
  EXPECT_FALSE(ui.IsEnabled());
}

TEST_F(Page, DuplicatesTypesAndDeletes) {
  CDiagramm* a = Diagram({10, 10, 110, 110}, {0, 1, 2});
  Diagram({200, 10, 300, 110}, {2});
  Click({50, 50});
  Click({250, 50}, fw::MK_CONTROL);
  page->SendMessage(fw::WM_COMMAND, ID_KOMBI_DUPLICATE, 0);
  ASSERT_EQ(page->GetDiagrammCount(), 4);
  CDiagramm* ca = page->GetDiagramm(2);
  CDiagramm* cb = page->GetDiagramm(3);
  EXPECT_EQ(ca->GetPosition(), fw::Rect(20, 20, 120, 120));
  EXPECT_EQ(cb->GetPosition(), fw::Rect(210, 20, 310, 120));
  EXPECT_EQ(ca->GetKanalCount(), 3);
  ASSERT_EQ(cb->GetKanalCount(), 1);
  EXPECT_EQ(cb->GetKanal(0)->GetKanal(), 2);
  EXPECT_FALSE(a->IsSelected());
  EXPECT_TRUE(ca->IsSelected());
  EXPECT_TRUE(cb->IsSelected());
  EXPECT_EQ(page->GetTrackedDiagramm(), 2);
  EXPECT_FALSE(std::filesystem::exists(fw::ProgramFolder() + "/copy.dpl"));

  // Another type keeps all channels (time, numeric), the first (round, bar) or none.
  struct Case {
    int typ;
    int kept;
  };
  for (const Case& c : {Case{1, 3}, Case{3, 1}, Case{5, 0}}) {
    Diagram({400, 10, 500, 110}, {0, 1, 2});
    const int n = page->GetDiagrammCount() - 1;
    ASSERT_TRUE(page->ChangeDiagrammType(n, c.typ));
    EXPECT_EQ(page->GetDiagramm(n)->GetKanalCount(), c.kept) << "type " << c.typ;
    EXPECT_EQ(page->GetDiagramm(n)->GetPosition(), fw::Rect(400, 10, 500, 110));
    page->DeleteDiagramm(n);
  }
  EXPECT_FALSE(page->ChangeDiagrammType(0, 7));

  page->DeleteDiagramm(0);
  ASSERT_EQ(page->GetDiagrammCount(), 3);
  EXPECT_EQ(page->GetDiagramm(1), ca) << "the gap closes";
  EXPECT_EQ(page->GetSelectedDiagramm(), -1);
  EXPECT_TRUE(page->GetTracker().m_rect.IsRectEmpty());
}

TEST_F(Page, ATemplateBringsTheDiagramBackAtItsPlace) {
  CDiagramm* a = Diagram({30, 40, 230, 140}, {1, 0});
  const std::string path = testing::TempDir() + "kombi-template.dgt";
  ASSERT_TRUE(a->WriteTemplate(path));
  const int n = page->InsertFromTemplate(path);
  ASSERT_EQ(n, 1);
  CDiagramm* b = page->GetDiagramm(n);
  EXPECT_EQ(b->GetPosition(), a->GetPosition());
  StringArchive sa, sb;
  a->StoreLoad(sa, true);
  b->StoreLoad(sb, true);
  EXPECT_EQ(sb.Text(), sa.Text());

  // A file whose first line is not a "Diagramm:" line inserts nothing.
  {
    std::ofstream bad(path, std::ios::trunc);
    bad << "DiagrammPos:1,2,3,4\r\nEnd:\r\n";
  }
  EXPECT_EQ(page->InsertFromTemplate(path), -1);
  EXPECT_EQ(page->InsertFromTemplate(path + ".missing"), -1);
  EXPECT_EQ(page->GetDiagrammCount(), 2);
}

TEST_F(Page, TheBlockReadsBackByteForByte) {
  const std::string jpeg = testing::TempDir() + "Hinter.JPG";
  Diagram({30, 40, 230, 140}, {1, 0});
  Diagram({300, 40, 500, 240}, {2});
  page->SetBackBmp(jpeg);
  page->SetGrid(false);
  const int t = page->InsertLayoutObject(CLayoutObject::kText, {10, 300});
  page->GetLayoutObject(t)->GetTextPage().m_strText = "Erste Zeile\r\nzweite Zeile";
  page->GetLayoutObject(t)->GetTextPage().m_nColorText = 3;
  const int p = page->InsertLayoutObject(CLayoutObject::kPicture, {200, 300});
  page->GetLayoutObject(p)->GetBmpPage().m_strFile = "/Bilder/Logo.JPG";
  page->InsertLayoutObject(CLayoutObject::kRect, {400, 300});
  const std::string text = Block(page);
  EXPECT_NE(text.find("Diagramm:0\n"), std::string::npos);
  EXPECT_NE(text.find("Text:Erste Zeile\nzweite Zeile\n"), std::string::npos);
  EXPECT_NE(text.find("Link:/Bilder/Logo.JPG\n"), std::string::npos) << "the case is kept";

  CChildFrame* f = run->frame().CreateRecorder(1);
  ASSERT_NE(f, nullptr);
  auto* other = dynamic_cast<CChildWndDataViewTime*>(f->GetView());
  ASSERT_NE(other, nullptr);
  StringArchive in(text, 254);
  other->StoreLoad(in, false);
  EXPECT_EQ(other->GetDiagrammCount(), 2);
  ASSERT_EQ(other->GetLayoutObjectCount(), 3);
  EXPECT_EQ(other->GetLayoutObject(0)->GetTextPage().m_strText, "Erste Zeile\r\nzweite Zeile");
  EXPECT_EQ(other->GetLayoutObject(1)->GetKind(), CLayoutObject::kPicture);
  EXPECT_EQ(other->GetBackBmp(), jpeg);
  EXPECT_FALSE(other->HasGrid());
  EXPECT_EQ(Block(other), text);
}

TEST_F(Page, DamagedBlocksLoadWhatIsValid) {
  std::string text =
      "Title:Kaputt\n"
      "Palette:1,2,3\n"
      "Diagramm:9\n"  // no such type: a time diagram
      "DiagrammPos:10,10,110,110\n"
      "PropertiesDiag:\nXRange:0\nXDiv:0\nscrollrange:1e99\nEnd:\n"
      "DiagrammKanal:1\nMnr:1.02\nPChan:1\n"
      "PropertiesKanal:\nYRange:5,5\nYDiv:-1\nSignalWidth:nan\nCalcBox:\n[<1.02>]\n"
      "End:\nEnd:\n"
      "PropertiesUnbekannt:\nCalcBox:\nx\nEnd:\nEnd:\n"
      "End:\n"
      "LayoutObject:\nPos:5,5,50,50\nTyp:2\nPropertiesBMP:\nLink:/gibt/es/nicht.bmp\nEnd:\nEnd:\n";
  // A diagram far larger than any screen would take a quarter of a gigabyte of picture.
  text += "Diagramm:0\nDiagrammPos:0,0,30000,30000\nEnd:\n";
  for (int i = 0; i < 69; ++i) text += "Diagramm:0\nDiagrammPos:0,0,10,10\nEnd:\n";
  text += "End:\n";
  StringArchive in(text, 254);
  page->StoreLoad(in, false);
  ASSERT_EQ(page->GetDiagrammCount(), CChildWndDataView::kMaxDiagramme);
  CDiagramm* d = page->GetDiagramm(0);
  EXPECT_EQ(d->GetTyp(), CDiagramm::kZeit);
  EXPECT_GT(d->GetXRange(), 0.0);
  EXPECT_GT(d->GetXDivision(), 0.0);
  ASSERT_EQ(d->GetKanalCount(), 1);
  EXPECT_EQ(d->GetKanal(0)->GetKanal(), 1);
  const fw::Rect big = page->GetDiagramm(1)->GetPosition();
  EXPECT_EQ(big.Width(), 4096);
  EXPECT_LE(static_cast<long long>(big.Width()) * big.Height(), 4096LL * 1024);
  ASSERT_EQ(page->GetLayoutObjectCount(), 1);
  EXPECT_EQ(page->GetLayoutObject(0)->GetKind(), CLayoutObject::kPicture);
  // It draws and updates: a missing picture, an empty range and no division are harmless.
  page->RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_UPDATENOW);
  Start();
  Feed(50);

  // Full: nothing more is added.
  EXPECT_EQ(page->CreateDiagramm(0), -1);
  for (int i = 1; i < CChildWndDataViewTime::kMaxLayoutObjects; ++i)
    ASSERT_GE(page->InsertLayoutObject(CLayoutObject::kRect, {0, 0}), 0);
  EXPECT_EQ(page->InsertLayoutObject(CLayoutObject::kRect, {0, 0}), -1);
}

TEST_F(Page, LayoutObjectsDrawUnderTheDiagramsAndTheInnermostIsHit) {
  const int big = page->InsertLayoutObject(CLayoutObject::kRect, {100, 100});
  page->GetLayoutObject(big)->SetPosition({100, 100, 300, 300});
  page->GetLayoutObject(big)->GetRectPage().m_nColorFill = 4;
  const int small = page->InsertLayoutObject(CLayoutObject::kRect, {150, 150});
  page->GetLayoutObject(small)->SetPosition({150, 150, 170, 170});
  EXPECT_EQ(page->HitTestLayoutObject({160, 160}), small);
  EXPECT_EQ(page->HitTestLayoutObject({120, 120}), big);
  EXPECT_EQ(page->HitTestLayoutObject({20, 20}), -1);
  // The order does not matter.
  page->DeleteLayoutObject(big);
  const int again = page->InsertLayoutObject(CLayoutObject::kRect, {100, 100});
  page->GetLayoutObject(again)->SetPosition({100, 100, 300, 300});
  EXPECT_EQ(page->HitTestLayoutObject({160, 160}), 0);

  // A right click on an object tracks it; its menu deletes it.
  page->SetClickPoint({0, 0});
  qztest::OnNextModalDialog([](fw::Dialog& d) { d.EndDialog(fw::IDCANCEL); }, 2000);
  page->SendMessage(fw::WM_COMMAND, ID_KOMBI_INSERT_TEXT, 0);
  EXPECT_EQ(page->GetLayoutObjectCount(), 3) << "the text's sheet opened at once";
  page->RightClick({5, 5});
  ASSERT_FALSE(drops.menuIds.empty());
  EXPECT_EQ(drops.menuIds.front(), ID_KOMBI_OBJECT_DELETE);
  EXPECT_EQ(page->GetTrackedLayoutObject(), 2);
  page->SendMessage(fw::WM_COMMAND, ID_KOMBI_OBJECT_DELETE, 0);
  EXPECT_EQ(page->GetLayoutObjectCount(), 2);
  page->RightClick({600, 400});
  ASSERT_GE(drops.menuIds.size(), 2u);
  EXPECT_EQ(drops.menuIds[1], ID_KOMBI_INSERT_DIAGRAM) << "the page's menu on free space";
}

TEST_F(Page, TheMenusCommandsReachTheirDialogs) {
  // Insert diagram at the click point.
  page->SetClickPoint({40, 30});
  qztest::OnNextModalDialog([](fw::Dialog& d) { d.OnOK(); });
  page->SendMessage(fw::WM_COMMAND, ID_KOMBI_INSERT_DIAGRAM, 0);
  ASSERT_EQ(page->GetDiagrammCount(), 1);
  CDiagramm* d = page->GetDiagramm(0);
  EXPECT_EQ(d->GetPosition(), fw::Rect(40, 30, 140, 130));
  EXPECT_EQ(d->GetKanalCount(), 0);
  page->InsertKanal(0, 0);
  page->InsertKanal(0, 1);

  // Properties of the diagram under the last click; OK applies.
  page->RightClick({60, 60});
  EXPECT_EQ(page->GetSelectedDiagramm(), 0);
  ASSERT_FALSE(drops.menuIds.empty());
  EXPECT_EQ(drops.menuIds.front(), ID_DELETE_DIAGRAMM) << "the diagram's menu";
  qztest::OnNextModalDialog([](fw::Dialog& dlg) {
    auto& sheet = dynamic_cast<fw::PropertySheet&>(dlg);
    EXPECT_EQ(sheet.GetPageCount(), 3);
    sheet.GetPage(0)->SetDlgItemText(IDC_ZG_XRANGE, "7");
    sheet.OnOK();
  });
  page->SendMessage(fw::WM_COMMAND, ID_KOMBI_DIAGRAM_PROPERTIES, 0);
  EXPECT_DOUBLE_EQ(d->GetXRange(), 7 * 60.0);

  // One of its channels deleted through the channel choice.
  qztest::OnNextModalDialog([](fw::Dialog& dlg) {
    auto& choice = dynamic_cast<CDlgKanalAuswahl&>(dlg);
    EXPECT_EQ(choice.List().GetCount(), 2);
    choice.List().SetSel(0);
    choice.OnOK();
  });
  page->SendMessage(fw::WM_COMMAND, ID_KOMBI_DELETE_KANAL, 0);
  ASSERT_EQ(d->GetKanalCount(), 1);
  EXPECT_EQ(d->GetKanal(0)->GetKanal(), 1);

  // Background picture, its removal, the background colour, the grid.
  const std::string jpg = testing::TempDir() + "Seite.jpg";
  QImage img(8, 8, QImage::Format_RGB32);
  img.fill(qRgb(10, 20, 30));
  ASSERT_TRUE(img.save(QString::fromStdString(jpg), "JPG"));
  drops.ChooseFiles({jpg});
  page->SendMessage(fw::WM_COMMAND, ID_KOMBI_BACKGROUND, 0);
  EXPECT_EQ(page->GetBackBmp(), jpg);
  page->SendMessage(fw::WM_COMMAND, ID_KOMBI_DELETE_BACKGROUND, 0);
  EXPECT_EQ(page->GetBackBmp(), "");
  qztest::OnNextModalDialog([](fw::Dialog& dlg) {
    auto& color = dynamic_cast<CDlgColor&>(dlg);
    color.m_nColor = 4;  // the dialog's choice (its combo has its own test)
    color.OnOK();
  });
  page->SendMessage(fw::WM_COMMAND, ID_KOMBI_BACK_COLOR, 0);
  EXPECT_NE(Block(page).find("ColorBackground:4\n"), std::string::npos);
  const bool grid = page->HasGrid();
  page->SendMessage(fw::WM_COMMAND, ID_KOMBI_GRID, 0);
  EXPECT_NE(page->HasGrid(), grid);
}
