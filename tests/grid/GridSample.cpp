// The sample table of the grid: three blocks of channels, edited with the keyboard.
// Screenshot it under Xvfb, or write a picture headless:
//
//   qz_grid_sample [--lang de|en] [--screenshot file.png]
//
// Keys: Tab and Shift+Tab move right and left, Up and Down (Enter too) move between rows,
// Esc leaves the cell unchanged; Enter or F2 on the table opens the current cell again.
// A click in the first column selects the row.
#include <QApplication>
#include <QStyleFactory>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <string>

#include "Resources.h"
#include "SampleTable.h"
#include "UiThread.h"

namespace {

class SampleWindow : public qztest::SampleTableView {
public:
  using SampleTableView::SampleTableView;

protected:
  void OnClose() override { QApplication::quit(); }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName("GridSample");
  QApplication::setStyle(QStyleFactory::create("Fusion"));
  std::string shot;
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--lang") && i + 1 < argc) {
      fw::SetUiLanguage(std::strcmp(argv[++i], "en") == 0 ? fw::Language::English
                                                          : fw::Language::German);
    } else if (!std::strcmp(argv[i], "--screenshot") && i + 1 < argc) {
      shot = argv[++i];
    }
  }
  fw::InitUiThread();
  qztest::SampleTable table;
  table.m_Selected[5] = true;
  table.m_Cells[2][2] = "bar";
  SampleWindow view(table);
  if (!view.CreateView()) {
    std::fprintf(stderr, "cannot create the window\n");
    return 1;
  }
  view.SetWindowText("Grid - Tab, Shift+Tab, Up, Down, Enter, Esc; F2 opens a cell");
  view.ShowWindow(fw::SW_SHOW);
  // The first editable cell is open from the start.
  view.UpdateWindow();
  table.EditCurrentCell(&view);
  if (shot.empty()) return app.exec();

  bool saved = false;
  QTimer::singleShot(400, [&] {
    QApplication::processEvents();
    saved =
        view.Widget() && view.Widget()->grab().toImage().save(QString::fromLocal8Bit(shot.c_str()));
    QApplication::quit();
  });
  app.exec();
  if (!saved) std::fprintf(stderr, "cannot write %s\n", shot.c_str());
  return saved ? 0 : 1;
}
