// The whole display in the test's process with a combined page open, fed by the
// in-process link feeder at 1,000 samples per second: list 0 "1.01 Zaehler" (a counter
// from 0), 1 "1.02 Versatz" (a counter from 1000), 2 "Ohne" (PChan 9, no measuring-point
// number, a sine).
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <memory>
#include <string>

#include "ChildFrame.h"
#include "ChildWndDataViewTime.h"
#include "DisplayRun.h"
#include "DragDrop.h"
#include "KXDLL.h"
#include "KanalInfo.h"
#include "LinkFeeder.h"
#include "NotifyCode.h"
#include "QtTestSupport.h"
#include "SkorvaGlobals.h"

namespace kombitest {

// Drags from the channel table are let go over a chosen window at a chosen point.
class DropOnto : public qztest::DialogRecorder {
public:
  fw::Wnd* target = nullptr;
  fw::Point point;
  unsigned DoDragDrop(const fw::DragCall& call) override {
    return target && call.data ? fw::DeliverDrop(target, *call.data, point, call.allowed) : 0;
  }
  // Pop-up menus are closed without a choice; the ids of the last one are kept.
  std::vector<int> menuIds;
  int TrackPopupMenu(const fw::PopupMenuCall& call) override {
    menuIds.clear();
    for (const fw::PopupMenuItem& item : call.items)
      if (item.id > 0) menuIds.push_back(item.id);
    return 0;
  }
};

// A mouse event for a window's widget, delivered by the event loop (a tracker's drag
// reads them from there).
inline void Post(fw::Wnd& wnd, QEvent::Type type, fw::Point p, Qt::MouseButton button,
                 Qt::MouseButtons buttons) {
  const QPointF at(p.x, p.y);
  QCoreApplication::postEvent(wnd.Widget(), new QMouseEvent(type, at, wnd.Widget()->mapToGlobal(at),
                                                            button, buttons, Qt::NoModifier));
}

class Kombi : public ::testing::Test {
protected:
  void SetUp() override {
    disptest::UseWholeDisplay();
    KX_Run(false);
    qztest::FeedChannel a, b, c;
    a.mnr = "1.01";
    a.name = "Zaehler";
    a.pchan = 0;
    a.wave = qztest::FeedWave::Count;
    a.range[0] = 0;
    a.range[1] = 10000;
    b.mnr = "1.02";
    b.name = "Versatz";
    b.pchan = 1;
    b.wave = qztest::FeedWave::Count;
    b.offset = 1000;
    c.name = "Ohne";
    c.pchan = 9;
    c.amplitude = 5;
    feeder.SetRate(1000);
    feeder.SetChannels({a, b, c});
    feeder.Publish(false);
    run = std::make_unique<disptest::DisplayRun>();
    ASSERT_TRUE(run->ok);
    ASSERT_EQ(g_KanalListe.GetSize(), 3);
    CChildFrame* f = run->frame().CreateRecorder(1);
    disptest::Settle();
    ASSERT_NE(f, nullptr);
    page = dynamic_cast<CChildWndDataViewTime*>(f->GetView());
    ASSERT_NE(page, nullptr) << "view type 1 is the combined page";
  }
  void TearDown() override { run.reset(); }

  // A diagram of the type on the page at the rectangle with the channels; nullptr (and a
  // failure) when the page made none or one of another class.
  template <class D>
  D* Placed(int type, const fw::Rect& r, std::initializer_list<int> kanaele = {}) {
    const int n = page->CreateDiagramm(type);
    EXPECT_GE(n, 0);
    if (n < 0) return nullptr;
    auto* d = dynamic_cast<D*>(page->GetDiagramm(n));
    EXPECT_NE(d, nullptr) << "type " << type;
    if (!d) return nullptr;
    {
      fw::ClientDc dc(page);
      d->SetPosition(r, &dc);
    }
    for (int k : kanaele) page->InsertKanal(n, k);
    return d;
  }
  // A time diagram of the page at the rectangle with the channels.
  CDiagramm* Diagram(const fw::Rect& r, std::initializer_list<int> kanaele = {}) {
    return Placed<CDiagramm>(0, r, kanaele);
  }
  void Start() { run->frame().OnBroadcast(NOTIFY_STARTED, 0); }
  // One cycle of the main frame after the recorder wrote n samples per channel.
  void Feed(int n) {
    feeder.Write(n);
    run->frame().UpdateCycle();
  }

  qztest::LinkFeeder feeder;
  std::unique_ptr<disptest::DisplayRun> run;
  CChildWndDataViewTime* page = nullptr;
  DropOnto drops;  // also answers every box (a box nobody answers would wait for ever)
};

}  // namespace kombitest
