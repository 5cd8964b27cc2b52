// The FlexRay card in the recorder's channel table: the captions of its blocks open the
// bit-rate dialogs of their buses and the GPS settings, its rows the channel menu, and the
// document's GPS command adds and removes the GPS block.
#include "BusCards.h"
#include "CardFLX.h"
#include "Dialog.h"
#include "DlgSetupIds.h"
#include "GridTable.h"
#include "TolvarApp.h"
#include "TolvarDoc.h"
#include "TolvarIds.h"
#include "ViewTabelle.h"
#include "ViewsFixture.h"

namespace {

class FlexRayView : public viewstest::ViewsApp {
protected:
  void SetUp() override {
    ViewsApp::SetUp();
    RegisterBusCards();
  }
  CCardFLX* Flx() const { return dynamic_cast<CCardFLX*>(Card()); }
  // A right click on the caption of a block.
  void RightClickCaption(int block) {
    PaintTable();
    const fw::Rect r = Card()->GetBlock(block)->GetTableRect();
    fw::Point p(r.left + 20, r.top + 4);
    Table()->ClientToScreen(&p);
    static_cast<fw::Wnd*>(Table())->OnContextMenu(Table(), p);
    qztest::ProcessEvents(10);
  }
};

}  // namespace

TEST_F(FlexRayView, CaptionsOpenTheBitRatesAndTheGpsSettings) {
  ASSERT_TRUE(StartApp(CardType::FlexRay));
  ASSERT_NE(Flx(), nullptr);
  Doc()->SetModifiedFlag(false);
  int shown = 0;
  qztest::OnNextModalDialog([&](fw::Dialog& dlg) {
    shown = dlg.GetTemplateId();
    dlg.SetDlgItemText(IDC_BUS_BITRATE, "250");
    dlg.SendMessage(fw::WM_COMMAND, fw::IDOK, 0);
  });
  RightClickCaption(1);
  EXPECT_EQ(IDD_FLEXRAY_BUS, shown);
  EXPECT_EQ("250", Flx()->FlxBR);
  EXPECT_TRUE(Doc()->IsModified());
  qztest::OnNextModalDialog([&](fw::Dialog& dlg) {
    shown = dlg.GetTemplateId();
    dlg.SetDlgItemText(IDC_BUS_BITRATE, "125");
    dlg.SendMessage(fw::WM_COMMAND, fw::IDOK, 0);
  });
  RightClickCaption(3);
  EXPECT_EQ(IDD_CAN_BUS, shown);
  EXPECT_EQ("125", Flx()->CAN2BR);
  EXPECT_TRUE(dialogs.menus.empty()) << "a caption shows no menu";

  // The GPS block comes with the document's command; its caption opens the GPS settings.
  Doc()->OnCmdMsg(ID_INCLUDE_GPS, 0, nullptr);
  ASSERT_TRUE(Flx()->bIncludeGPS);
  ASSERT_EQ(6, Card()->GetModuleCount());
  qztest::OnNextModalDialog([&](fw::Dialog& dlg) {
    shown = dlg.GetTemplateId();
    dlg.EndDialog(fw::IDCANCEL);
  });
  RightClickCaption(5);
  EXPECT_EQ(IDD_GPS_INTERFACE, shown);
  Doc()->OnCmdMsg(ID_INCLUDE_GPS, 0, nullptr);
  EXPECT_EQ(5, Card()->GetModuleCount());

  // A row shows the channel menu.
  PaintTable();
  static_cast<fw::Wnd*>(Table())->OnContextMenu(Table(), CellScreenPoint(3, 0));
  EXPECT_EQ(1u, dialogs.menus.size());
}
