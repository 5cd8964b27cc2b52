#include "DialogsSupport.h"

#include <spawn.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include "CardFactory.h"
#include "CardType.h"
#include "ViewTabelle.h"

extern char** environ;

namespace dlgtest {

namespace {

CDialogsCard* g_last = nullptr;

}  // namespace

void ClickButton(fw::Wnd& dlg, int id) {
  // Near the left edge: a radio button or check box takes clicks on its mark and text only.
  if (fw::Wnd* button = dlg.GetDlgItem(id))
    QTest::mouseClick(button->Widget(), Qt::LeftButton, {},
                      QPoint(8, button->Widget()->height() / 2));
}

void Run(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ::usleep(5000);
  }
}

int StartWindowManager() {
  pid_t pid = -1;
  char name[] = "openbox";
  char* argv[] = {name, nullptr};
  if (posix_spawnp(&pid, "openbox", nullptr, nullptr, argv, environ) != 0) return -1;
  Run(500);
  return pid;
}

bool Picture(fw::Wnd& wnd, const std::string& folder, const char* name, const char* prefix) {
  Run(700);  // the timers draw (300 ms) and the window manager frames the window
  QWidget* w = wnd.Widget() ? wnd.Widget()->window() : nullptr;
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!w || !screen) return false;
  const QRect frame = w->frameGeometry();
  const QPixmap shot = screen->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height());
  return shot.save(QString::fromStdString(folder + "/" + prefix + name + ".png"));
}

void RegisterOnce() {
  static bool done = false;
  if (done) return;
  done = true;
  CCardFactory::Register(CardType::Demo, [] { return std::make_unique<CDialogsCard>(); });
}

CDialogsCard::CDialogsCard() { g_last = this; }
CDialogsCard::~CDialogsCard() {
  if (g_last == this) g_last = nullptr;
}
CDialogsCard* CDialogsCard::Last() { return g_last; }

bool CDialogsCard::PrepareChannels(int& count, std::string& message, bool start) {
  m_ErrorList = m_Errors;
  m_WarningList = m_Warnings;
  if (!m_ErrorList.empty()) {
    message.clear();
    return false;
  }
  return CTestCard::PrepareChannels(count, message, start);
}

void CDialogsCard::ShowChannel(int mode, int channel) {
  m_Shown.emplace_back(mode, channel);
  if (mode == 1 && GetTableView()) GetTableView()->SendMessage(WM_TABLE_SHOW_CHANNEL, channel, 0);
}

void CDialogsCard::GetModuleList(std::vector<CardModuleRow>& rows) { rows = m_Modules; }

}  // namespace dlgtest
