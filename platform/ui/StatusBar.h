// The status bar: a message pane (pane 0, "Ready" or the prompt of the command under the
// mouse) and text panes of fixed width, each named by an indicator id whose string gives
// its first text and width. Panes are set by the program (from timers, messages); indicator
// panes with update rules show their text only while the rule enables them.
#pragma once

#include <QPointer>
#include <QStatusBar>
#include <string>
#include <vector>

#include "CommandIds.h"
#include "Frame.h"
#include "Wnd.h"

class QLabel;

namespace fw {

// Pane styles.
constexpr unsigned SBPS_NORMAL = 0x0000;
constexpr unsigned SBPS_NOBORDERS = 0x0100;
constexpr unsigned SBPS_POPOUT = 0x0200;
constexpr unsigned SBPS_DISABLED = 0x04000000;
constexpr unsigned SBPS_STRETCH = 0x08000000;

class StatusBar : public Wnd {
public:
  StatusBar();
  ~StatusBar() override;

  bool Create(FrameWnd* parent, std::uint32_t style = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
              int id = IDW_STATUS_BAR);
  // One pane per id: ID_SEPARATOR (0) for the message pane, others from the string table.
  bool SetIndicators(const int* ids, int count);
  int GetCount() const { return static_cast<int>(panes_.size()); }
  int CommandToIndex(int id) const;
  int GetItemID(int index) const;
  // Width in pixels of the pane's text area.
  void SetPaneInfo(int index, int id, unsigned style, int width);
  void GetPaneInfo(int index, int& id, unsigned& style, int& width) const;
  bool SetPaneText(int index, const std::string& text, bool update = true);
  std::string GetPaneText(int index) const;
  // The text pane 0 shows at the moment (a prompt while one is shown).
  std::string GetMessageText() const;

  // Pane 0's text; "" brings back the idle message.
  void SetMessage(const std::string& text);
  // The text shown while nothing else is (string IDS_IDLEMESSAGE, else "Bereit"/"Ready").
  static std::string IdleMessage();

  // Indicator panes with update rules: shown while enabled, empty while disabled.
  void OnUpdateCmdUI(FrameWnd* target);

  // ---- for the layer
  QStatusBar* Bar() const { return bar_.data(); }

protected:
  void ApplyText(const std::string& text) override;

private:
  struct Pane {
    int id = 0;
    unsigned style = SBPS_NORMAL;
    int width = 0;
    std::string text;
    QLabel* label = nullptr;
  };
  void ApplyPane(Pane& p);
  QPointer<QStatusBar> bar_;
  std::vector<Pane> panes_;
};

}  // namespace fw
