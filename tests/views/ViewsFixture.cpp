/*
 * Runs the recorder application inside the test process and lets tests drive it through its
 * document, card and views. StartApp saves the card type and language to the profiles before it
 * creates and starts the application; FinishApp ends it at most once, and TearDown then destroys
 * it. The accessors look their object up afresh at each call and give null while there is none.
 * The cell helpers repaint the table first, because they take the cell's place from the card's
 * blocks and correct it by the scroll position.
 */
#include "ViewsFixture.h"

#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include "Card.h"
#include "CardDemo.h"
#include "CardFactory.h"
#include "Dc.h"
#include "GridTable.h"
#include "MainFrame.h"
#include "MgcClockServices.h"
#include "Paths.h"
#include "PluginCards.h"
#include "Profile.h"
#include "TestWorld.h"
#include "TolvarApp.h"
#include "TolvarDoc.h"
#include "ViewFormDsp.h"
#include "ViewTabelle.h"

namespace viewstest {

namespace {

// An MGC card for the form: the demonstration device with the amplifiers' rate table.
class CMgcDemoCard : public CCardDemo, public CMgcClockServices {
public:
  // Row is a channel of the whole card; ChannelToModule turns it into a block and a row in that
  // block. The -1 set beforehand survives when no module holds the channel, and nothing is drawn
  // then.
  void DrawRowMarker(fw::Dc* dc, int row) override {
    int module = -1, r = -1;
    ChannelToModule(row, module, r);
    if (module >= 0 && dc)
      dc->FillSolidRect(GetBlock(module)->GetCellRect(3, r), fw::RGB(255, 0, 0));
  }
  int GetRateCode(int hz) const override {
    // The codes run on without a gap up to 9600 Hz, but 19200 jumps to 6345, so they are looked up
    // and not computed. The match is exact: 9600 gives 6320, 7000 gives -1.
    static const int kRates[][2] = {
        {1, 6300},    {2, 6301},    {5, 6302},    {10, 6303},   {25, 6304},   {50, 6305},
        {60, 6306},   {75, 6307},   {100, 6308},  {150, 6309},  {200, 6310},  {300, 6311},
        {400, 6312},  {600, 6313},  {800, 6314},  {1200, 6315}, {1600, 6316}, {2400, 6317},
        {3200, 6318}, {4800, 6319}, {9600, 6320}, {19200, 6345}};
    for (const auto& r : kRates)
      if (r[0] == hz) return r[1];
    return -1;
  }
};

}  // namespace

int CCanDemoCard::GetTriggerModuleCanId() const { return 0; }
int CCanDemoCard::GetCanModuleCount() const { return m_nModules; }
bool CCanDemoCard::IsFreeTableWithOneModule() const { return m_bFreeWithOne; }

namespace {

// SetUp runs for each test while the registration lasts for the whole process, hence the static
// flag.
void RegisterCardsOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  // Before the plug-in cards, which would take type 7 for the real MGC card.
  CCardFactory::Register(CardType::Mgc, [] { return std::make_unique<CMgcDemoCard>(); });
  RegisterPluginCards();
  // The TBX27 layout of the form on the demonstration device.
  CCardFactory::Register(CardType::Tbx27, [] { return std::make_unique<CCardDemo>(); });
  CCardFactory::Register(CardType::CanVector, [] { return std::make_unique<CCanDemoCard>(); });
}

}  // namespace

int Dialogs::TrackPopupMenu(const fw::PopupMenuCall& call) {
  // Recorded before the hook runs, so that whileMenuShown can already ask ItemEnabled about this
  // menu.
  menus.push_back(call);
  if (whileMenuShown) whileMenuShown();
  // Without a queued choice the answer is 0, as for a menu closed without choosing.
  if (m_choices.empty()) return 0;
  const int id = m_choices.front();
  m_choices.pop_front();
  return id;
}

bool Dialogs::ItemEnabled(int id) const {
  if (menus.empty()) return false;
  for (const fw::PopupMenuItem& item : menus.back().items)
    if (item.id == id) return item.enabled;
  return false;
}

// Deletes the settings file, so no test starts with what an earlier one saved.
void ViewsApp::SetUp() {
  RegisterCardsOnce();
  dir = qztest::MakeTempDir("views");
  ::unlink((fw::ConfigFolder() + "/Tolvar.ini").c_str());
}

// FinishApp does nothing when the test has already ended the application itself.
void ViewsApp::TearDown() {
  FinishApp();
  app.reset();
  qztest::ProcessEvents(20);
}

bool ViewsApp::StartApp(int cardType, int language, const std::vector<std::string>& args) {
  {
    fw::Profile p("Tolvar");
    p.WriteInt("HardWare", "Card", cardType);
    if (!p.Save()) return false;
    fw::Profile lang("Lang");
    lang.WriteInt("", "Lang", language);
    if (!lang.Save()) return false;
  }
  m_args = {fw::ProgramPath()};
  // The list must be complete before the loop below takes pointers into its strings; a later
  // push_back could move them.
  for (const std::string& a : args) m_args.push_back(a);
  m_argv.clear();
  for (std::string& a : m_args) m_argv.push_back(a.data());
  // The closing null follows the argv convention and is not counted in the size passed to Start.
  m_argv.push_back(nullptr);
  app = std::make_unique<CTolvarApp>();
  // Cleared before Start, so that Finish is also called after a refused start.
  m_finished = false;
  const bool ok = app->Start(static_cast<int>(m_args.size()), m_argv.data());
  qztest::ProcessEvents(50);
  return ok;
}

void ViewsApp::FinishApp() {
  if (m_finished || !app) return;
  m_finished = true;
  app->Finish();
  qztest::ProcessEvents(20);
}

CTolvarDoc* ViewsApp::Doc() const {
  if (!app || !app->GetMainFrame()) return nullptr;
  // The active document wins; without one the first open document is taken.
  if (CTolvarDoc* doc = app->GetMainFrame()->GetActiveDoc()) return doc;
  const std::vector<CTolvarDoc*> docs = app->GetDocuments();
  return docs.empty() ? nullptr : docs.front();
}

CCard* ViewsApp::Card() const { return Doc() ? Doc()->GetCard() : nullptr; }

CViewFormDsp* ViewsApp::Form() const {
  if (!Doc()) return nullptr;
  for (fw::ViewBase* v : Doc()->GetViews())
    if (auto* f = dynamic_cast<CViewFormDsp*>(v)) return f;
  return nullptr;
}

CViewTabelle* ViewsApp::Table() const {
  if (!Doc()) return nullptr;
  for (fw::ViewBase* v : Doc()->GetViews())
    if (auto* t = dynamic_cast<CViewTabelle*>(v)) return t;
  return nullptr;
}

// Needs an open table. RDW_UPDATENOW paints before the call returns, so the cells are placed at
// once.
void ViewsApp::PaintTable() {
  ASSERT_NE(Table(), nullptr);
  Table()->RedrawWindow(nullptr, fw::RDW_INVALIDATE | fw::RDW_UPDATENOW | fw::RDW_ERASE);
}

fw::Point ViewsApp::CellScreenPoint(int column, int row) {
  PaintTable();
  const fw::Rect cell = Card()->GetBlock(0)->GetCellRect(column, row);
  const fw::Point scroll = Table()->GetScrollPosition();
  // Middle of the cell less the scroll offset: a cell from 100 to 180 scrolled by 30 gives x =
  // 110.
  fw::Point p((cell.left + cell.right) / 2 - scroll.x, (cell.top + cell.bottom) / 2 - scroll.y);
  Table()->ClientToScreen(&p);
  return p;
}

void ViewsApp::ClickCell(int column, int row, unsigned modifiers) {
  PaintTable();
  const fw::Rect cell = Card()->GetBlock(0)->GetCellRect(column, row);
  const fw::Point scroll = Table()->GetScrollPosition();
  QTest::mouseClick(
      Table()->Widget(), Qt::LeftButton, Qt::KeyboardModifiers(modifiers),
      QPoint((cell.left + cell.right) / 2 - scroll.x, (cell.top + cell.bottom) / 2 - scroll.y));
  qztest::ProcessEvents(5);
}

void ViewsApp::Type(const std::string& text) {
  // Looked up once, so the whole text goes to this control even if a key moves the focus.
  QWidget* w = QApplication::focusWidget();
  ASSERT_NE(w, nullptr) << "nothing has the focus";
  for (char c : text) QTest::keyClick(w, c);
  qztest::ProcessEvents(2);
}

void ViewsApp::Key(int qtKey, unsigned modifiers) {
  QWidget* w = QApplication::focusWidget();
  ASSERT_NE(w, nullptr) << "nothing has the focus";
  QTest::keyClick(w, static_cast<Qt::Key>(qtKey), Qt::KeyboardModifiers(modifiers));
  qztest::ProcessEvents(5);
}

std::string ViewsApp::Text(int id) const {
  fw::Wnd* w = Form() ? Form()->GetDlgItem(id) : nullptr;
  // The marker tells a missing control from one with empty text.
  return w ? w->GetWindowText() : std::string("<no control>");
}

bool ViewsApp::Enabled(int id) const {
  fw::Wnd* w = Form() ? Form()->GetDlgItem(id) : nullptr;
  return w && w->IsWindowEnabled();
}

}  // namespace viewstest
