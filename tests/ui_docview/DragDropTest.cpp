// Drag and drop: text and the program's private type dropped on a view with the copy,
// move and link effects; data the target does not expect refused without a crash, and
// damaged private blocks refused after the check; an edit as a drop target; a drag source
// offering both forms; files dropped on the frame opened.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMimeData>

#include "Edit.h"
#include "TestWorld.h"
#include "NotesIds.h"
#include "DocViewFixture.h"

using namespace fw;
using docviewtest::NotesRun;
using docviewtest::Settle;

TEST(DragDrop, TextAndPrivateLinesWithCopyMoveAndLink) {
  docviewtest::Hooks hooks;
  NotesRun run;
  ASSERT_TRUE(run.ok);
  run.app().OnFileNew();
  Settle();
  notes::NotesTable* table = run.Table();
  ASSERT_NE(table, nullptr);
  auto* doc = run.Doc();

  struct Case {
    unsigned keys, allowed, effect;
    const char* first;
  } cases[] = {
      {0, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_MOVE, "Drehzahl"},
      {MK_CONTROL, DROPEFFECT_COPY | DROPEFFECT_MOVE, DROPEFFECT_COPY, "Drehzahl"},
      {MK_CONTROL | MK_SHIFT, DROPEFFECT_LINK, DROPEFFECT_LINK, "-> Drehzahl"},
      {MK_SHIFT, DROPEFFECT_COPY, DROPEFFECT_NONE,
       nullptr},  // the keys ask for what is not offered
  };
  for (const Case& c : cases) {
    doc->lines.clear();
    DataObject text;
    text.SetText("Drehzahl\r\n\xD6ldruck\r\n");
    EXPECT_EQ(DeliverDrop(table, text, Point(10, 10), c.allowed, c.keys), c.effect);
    if (c.first) {
      ASSERT_EQ(doc->lines.size(), 2u);
      EXPECT_EQ(doc->lines[0], c.first);
      EXPECT_EQ(doc->lines[1].substr(doc->lines[1].size() - 7), "\xD6ldruck");
    } else {
      EXPECT_TRUE(doc->lines.empty());
    }
  }

  // The program's own type, preferred over the text it also carries.
  doc->lines.clear();
  DataObject lines;
  lines.SetData(notes::LinesFormat(), notes::PackLines({"eins", "zwei", "drei"}));
  lines.SetText("nur Text");
  EXPECT_EQ(DeliverDrop(table, lines, Point(5, 5), DROPEFFECT_COPY), DROPEFFECT_COPY);
  EXPECT_EQ(doc->lines, (std::vector<std::string>{"eins", "zwei", "drei"}));
  EXPECT_EQ(table->lastDropEffect, DROPEFFECT_COPY);
}

TEST(DragDrop, UnexpectedOrDamagedDataIsRefusedWithoutACrash) {
  docviewtest::Hooks hooks;
  NotesRun run;
  ASSERT_TRUE(run.ok);
  run.app().OnFileNew();
  Settle();
  notes::NotesTable* table = run.Table();
  ASSERT_NE(table, nullptr);
  auto* doc = run.Doc();

  // Data of a kind the view does not take: refused at the door, the drop never comes.
  DataObject picture;
  picture.SetData("image/png", std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(DeliverDrop(table, picture, Point(10, 10), DROPEFFECT_COPY | DROPEFFECT_MOVE),
            DROPEFFECT_NONE);
  DataObject nothing;
  EXPECT_EQ(DeliverDrop(table, nothing, Point(10, 10), DROPEFFECT_COPY), DROPEFFECT_NONE);
  EXPECT_EQ(table->refusedDrops, 0);

  // Blocks of the private type that do not hold what their counts say: the check refuses.
  std::string good = notes::PackLines({"a", "b"});
  std::string tooShort = good.substr(0, good.size() - 1);
  std::string tooLong = good + "x";
  std::string hugeCount = std::string("\xFF\xFF\xFF\x7F", 4);
  std::string lengthPastEnd = notes::PackLines({"abc"});
  lengthPastEnd[4] = '\x7F';
  for (const std::string& bad : {tooShort, tooLong, hugeCount, lengthPastEnd, std::string()}) {
    DataObject d;
    d.SetData(notes::LinesFormat(), bad);
    EXPECT_EQ(DeliverDrop(table, d, Point(10, 10), DROPEFFECT_COPY), DROPEFFECT_NONE);
  }
  EXPECT_EQ(table->refusedDrops, 5);
  // Text longer than the view takes is refused by the size check of the getter.
  DataObject flood;
  flood.SetText(std::string(20000, 'x'));
  EXPECT_EQ(DeliverDrop(table, flood, Point(10, 10), DROPEFFECT_COPY), DROPEFFECT_NONE);
  EXPECT_TRUE(doc->lines.empty());

  // Without a registered target a window takes nothing; a revoked one neither.
  table->drop.Revoke();
  DataObject text;
  text.SetText("spät");
  EXPECT_EQ(DeliverDrop(table, text, Point(10, 10), DROPEFFECT_COPY), DROPEFFECT_NONE);
  EXPECT_TRUE(doc->lines.empty());
}

namespace {

// An edit that takes dropped channel numbers as references "#n", nothing else.
class ChannelDrop : public DropTarget {
public:
  unsigned OnDragOver(Wnd*, const DataObject& d, unsigned, Point) override {
    std::string t;
    return d.GetText(&t, 8) && !t.empty() && t.find_first_not_of("0123456789") == std::string::npos
               ? DROPEFFECT_LINK
               : DROPEFFECT_NONE;
  }
  unsigned OnDragEnter(Wnd* w, const DataObject& d, unsigned k, Point p) override {
    return OnDragOver(w, d, k, p);
  }
  bool OnDrop(Wnd* w, const DataObject& d, unsigned, Point) override {
    std::string t;
    if (!d.GetText(&t, 8)) return false;
    static_cast<Edit*>(w)->ReplaceSel("#" + t);
    return true;
  }
};

}  // namespace

TEST(DragDrop, AnEditAsDropTargetAndADragSourceOfBothForms) {
  docviewtest::Hooks hooks;
  NotesRun run;
  ASSERT_TRUE(run.ok);
  run.app().OnFileNew();
  Settle();
  notes::NotesForm* form = run.Form();
  ASSERT_NE(form, nullptr);
  auto* edit = form->GetDlgItemAs<Edit>(IDC_LINE);
  ASSERT_NE(edit, nullptr);
  ChannelDrop target;
  ASSERT_TRUE(target.Register(edit));
  edit->SetWindowText("sin(");
  edit->SetSel(4, 4);
  DataObject channel;
  channel.SetText("12");
  EXPECT_EQ(DeliverDrop(edit, channel, Point(3, 3), DROPEFFECT_LINK), DROPEFFECT_LINK);
  EXPECT_EQ(edit->GetWindowText(), "sin(#12");
  // Qt's own text drop of the edit does not run for what the target refuses.
  DataObject words;
  words.SetText("kein Kanal");
  EXPECT_EQ(DeliverDrop(edit, words, Point(3, 3), DROPEFFECT_COPY | DROPEFFECT_LINK),
            DROPEFFECT_NONE);
  EXPECT_EQ(edit->GetWindowText(), "sin(#12");

  // A drag of lines from the table offers the private type and plain text; the hook
  // plays the user who drops it on the other document's table.
  run.app().OnFileNew();
  Settle();
  notes::NotesTable* other = run.Table();
  ASSERT_NE(other, nullptr);
  hooks.onDrag = [&](const DragCall& call) -> unsigned {
    EXPECT_EQ(call.formats.size(), 2u);
    EXPECT_EQ(call.text, "erste\r\nzweite");
    return DeliverDrop(other, *call.data, Point(4, 4), call.allowed, MK_CONTROL);
  };
  DataObject drag;
  drag.SetData(notes::LinesFormat(), notes::PackLines({"erste", "zweite"}));
  drag.SetText("erste\r\nzweite");
  EXPECT_EQ(DoDragDrop(form, drag, DROPEFFECT_COPY | DROPEFFECT_MOVE), DROPEFFECT_COPY);
  EXPECT_EQ(other->Doc()->lines, (std::vector<std::string>{"erste", "zweite"}));
  // Dropped nowhere.
  hooks.onDrag = nullptr;
  EXPECT_EQ(DoDragDrop(form, drag, DROPEFFECT_COPY), DROPEFFECT_NONE);
}

TEST(DragDrop, FilesDroppedOnTheFrameAreOpened) {
  docviewtest::Hooks hooks;
  std::string dir = qztest::MakeTempDir("dropfiles");
  std::string a = dir + "/a.qzn", b = dir + "/b.qzn";
  ASSERT_TRUE(qztest::WriteFile(a, "Notes:1\r\nLine:A\r\nEnd:\r\n"));
  ASSERT_TRUE(qztest::WriteFile(b, "Notes:1\r\nLine:B\r\nEnd:\r\n"));
  NotesRun run;
  ASSERT_TRUE(run.ok);
  DataObject files;
  files.SetFiles({a, b});
  EXPECT_EQ(files.GetFiles(), (std::vector<std::string>{a, b}));
  EXPECT_EQ(DeliverDrop(&run.frame(), files, Point(50, 50), DROPEFFECT_COPY | DROPEFFECT_MOVE),
            DROPEFFECT_COPY);
  Settle();
  EXPECT_EQ(run.app().GetOpenDocumentCount(), 2);
  // Text is no file: refused.
  DataObject text;
  text.SetText(a);
  EXPECT_EQ(DeliverDrop(&run.frame(), text, Point(50, 50), DROPEFFECT_COPY), DROPEFFECT_NONE);
  EXPECT_EQ(run.app().GetOpenDocumentCount(), 2);
}
