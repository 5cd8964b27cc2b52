// The version-tracking dialog as the display shows it: all notes on request, its place
// kept in the profile between openings, the text 10 pixels from the edges whatever the size.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "DisplayRun.h"
#include "DlgVersionTracking.h"
#include "KXDLL.h"
#include "Profile.h"
#include "QtTestSupport.h"
#include "SkorvaIds.h"
#include "VersionTrackingIds.h"

using namespace disptest;

namespace {

struct Seen {
  std::string caption, text, placement;
  fw::Rect window, edit, client;
};

// Opens the command's dialog, notes what it shows, moves it to move (when not empty) and
// closes it with its close box.
Seen OpenVersionDialog(CMainFrame& frame, const fw::Rect& move) {
  Seen seen;
  QTimer::singleShot(30, [&] {
    auto* d =
        dynamic_cast<CDlgVersionTracking*>(fw::Wnd::FromWidget(QApplication::activeModalWidget()));
    if (!d) return;
    seen.caption = d->GetWindowText();
    seen.text = d->GetDlgItemText(IDC_VERSION_TEXT);
    seen.placement = d->GetPlacementText();
    if (!move.IsRectEmpty()) d->MoveWindow(move.left, move.top, move.Width(), move.Height());
    d->GetWindowRect(&seen.window);
    seen.client = d->GetClientRect();
    d->GetDlgItem(IDC_VERSION_TEXT)->GetWindowRect(&seen.edit);
    d->ScreenToClient(&seen.edit);
    d->SendMessage(fw::WM_CLOSE, 0, 0);
  });
  frame.SendMessage(fw::WM_COMMAND, ID_VERSION_TRACKING, 0);
  return seen;
}

}  // namespace

TEST(VersionDialog, ShowsAllNotesKeepsItsPlaceAndItsMargins) {
  UseWholeDisplay();
  KX_Run(false);
  {
    fw::Profile p("Skorva");
    p.WriteString("Einstellungen", "Version", "1.00");  // the running version: no update
    ASSERT_TRUE(p.Save());
  }
  DisplayRun run;
  ASSERT_TRUE(run.ok);
  Settle();
  const Seen first = OpenVersionDialog(run.frame(), fw::Rect(120, 80, 720, 530));
  EXPECT_TRUE(first.caption == "Versionsverfolgung" || first.caption == "Version tracking")
      << "no caption of its own: " << first.caption;
  EXPECT_NE(first.text.find("1.00"), std::string::npos) << first.text;
  EXPECT_EQ(run.app().GetProfileString("DlgVersion", "WPos"), "120,80,720,530");
  // Every size keeps the text 10 pixels from the sides and the bottom, 24 from the top.
  EXPECT_EQ(first.edit.left, 10);
  EXPECT_EQ(first.edit.top, 24);
  EXPECT_EQ(first.client.right - first.edit.right, 10);
  EXPECT_EQ(first.client.bottom - first.edit.bottom, 10);

  const Seen second = OpenVersionDialog(run.frame(), fw::Rect());
  EXPECT_EQ(second.placement, "120,80,720,530") << "the next opening restores the place";
  EXPECT_EQ(second.client.right - second.edit.right, 10);
}
