// Tool bars: buttons from a tool-bar resource (command ids, separators, a picture strip),
// each with the tool tip and status-bar prompt of its command's string ("prompt\ntip").
// Buttons may be hidden and shown, checked, pressed or indeterminate, carry text instead
// of a picture, and separators may hold controls (combo boxes). A bar docks at a side of
// its frame or floats in a small window of its own.
//
// A click posts WM_COMMAND(id) to the bar's frame; while the program is idle the frame
// asks the update rules of each button's command (enabled, checked, shown).
#pragma once

#include <QPointer>
#include <QToolBar>
#include <QWidget>
#include <string>
#include <vector>

#include <QImage>

#include "CommandIds.h"
#include "Frame.h"
#include "Wnd.h"

class QAction;
class QWidget;

namespace fw {

// Tool-bar control style.
constexpr unsigned TBSTYLE_FLAT = 0x0800;
// Button styles (SetButtonInfo, GetButtonStyle).
constexpr unsigned TBBS_BUTTON = 0x0000;
constexpr unsigned TBBS_SEPARATOR = 0x0001;
constexpr unsigned TBBS_CHECKBOX = 0x0002;
// Button states (GetState).
constexpr unsigned TBSTATE_CHECKED = 0x01;
constexpr unsigned TBSTATE_PRESSED = 0x02;
constexpr unsigned TBSTATE_ENABLED = 0x04;
constexpr unsigned TBSTATE_HIDDEN = 0x08;
constexpr unsigned TBSTATE_INDETERMINATE = 0x10;

class ToolBar : public Wnd {
public:
  ToolBar();
  ~ToolBar() override;

  // A bar of parent (docked at the side the style names; CBRS_TOOLTIPS and CBRS_FLYBY
  // switch tips and prompts on).
  bool Create(FrameWnd* parent, std::uint32_t style = WS_CHILD | WS_VISIBLE | CBRS_TOP,
              int id = IDW_TOOLBAR);
  bool CreateEx(FrameWnd* parent, unsigned ctrlStyle = TBSTYLE_FLAT,
                std::uint32_t style = WS_CHILD | WS_VISIBLE | CBRS_TOP, Rect borders = {},
                int id = IDW_TOOLBAR);
  // The buttons and pictures of tool-bar resource id.
  bool LoadToolBar(int id);
  // Buttons by command id (0: separator), without pictures.
  bool SetButtons(const int* ids, int count);
  // Size of a button and of its picture (pixels).
  void SetSizes(Size button, Size image);

  int GetCount() const { return static_cast<int>(items_.size()); }
  int CommandToIndex(int id) const;
  int GetItemID(int index) const;
  // The button's rectangle in the bar's client coordinates.
  void GetItemRect(int index, Rect* rect) const;
  // TBBS_SEPARATOR with image = width makes room for a control (PlaceControl).
  void SetButtonInfo(int index, int id, unsigned style, int image);
  void GetButtonInfo(int index, int& id, unsigned& style, int& image) const;
  unsigned GetButtonStyle(int index) const;
  void SetButtonStyle(int index, unsigned style);
  bool SetButtonText(int index, const std::string& text);
  std::string GetButtonText(int index) const;
  // Puts control (a child window of this bar, e.g. a combo box) where the separator or
  // button with id is; its notifications go to the bar's frame.
  bool PlaceControl(int id, Wnd* control);

  bool HideButton(int id, bool hide = true);
  bool IsButtonHidden(int id) const;
  bool EnableButton(int id, bool enable = true);
  bool CheckButton(int id, bool check = true);
  bool PressButton(int id, bool press = true);
  bool Indeterminate(int id, bool on = true);
  // TBSTATE_ bits of the button; 0 when there is none.
  unsigned GetState(int id) const;

  // Sides the bar may dock at (CBRS_ALIGN_ bits); the frame must allow them too.
  void EnableDocking(std::uint32_t sides);
  std::uint32_t GetBarSide() const { return side_; }
  bool IsFloating() const;

  // Runs the update rules of every button through target's route.
  void OnUpdateCmdUI(FrameWnd* target, bool disableIfNoHandler = true);

  // ---- for the layer
  QToolBar* Bar() const { return bar_.data(); }
  FrameWnd* GetOwnerFrame() const;
  void SetSide(std::uint32_t side) { side_ = side; }
  // The small window a floating bar lies in (null while docked).
  QWidget* FloatWindow() const { return floatWindow_; }
  void SetFloatWindow(QWidget* w) { floatWindow_ = w; }
  bool OnCommand(WParam wParam, LParam lParam) override;

private:
  struct Item {
    int id = 0;
    unsigned style = TBBS_BUTTON;
    int image = -1;  // picture index, or separator width
    QAction* action = nullptr;
    bool hidden = false;
    bool pressed = false;
    bool indeterminate = false;
    bool checked = false;
    std::string text;
    QPointer<QWidget> control;
    QPointer<QAction> controlAction;
  };
  void Rebuild();
  void ApplyItem(Item& item);
  void ClickedButton(int id);
  QPointer<QToolBar> bar_;
  Hwnd frame_ = 0;
  std::uint32_t side_ = CBRS_TOP;
  std::uint32_t barStyle_ = 0;
  std::vector<Item> items_;
  QImage strip_;
  Size buttonSize_{23, 22};
  Size imageSize_{16, 15};
  bool textOnly_ = false;
  QPointer<QWidget> floatWindow_;
};

}  // namespace fw
