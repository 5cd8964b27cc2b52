// Property sheets: a modal window of tabs, one property page per tab, with OK and Cancel.
//
// A page is a dialog made from a child template; it is built when its tab is first shown
// (its OnInitDialog fills the controls from its members), and its members take the
// controls back when the page is left and at OK (UpdateData(true)): a value the page's
// checks refuse keeps that page shown and the sheet open. Cancel leaves the members as
// the last exchange set them. Enter and Esc in a page press the sheet's OK and Cancel.
#pragma once

#include <string>
#include <vector>

#include "Dialog.h"
#include "ResourceData.h"

class QTabWidget;

namespace fw {

class PropertySheet;

class PropertyPage : public Dialog {
public:
  explicit PropertyPage(int templateId);
  ~PropertyPage() override;

  // The tab's text; the template's caption when none was set.
  void SetTitle(const std::string& title) { title_ = title; }
  std::string GetTitle() const;
  PropertySheet* GetSheet() const { return sheet_; }

  // The page is shown / left. OnKillActive takes the controls' values (false keeps it).
  virtual bool OnSetActive();
  virtual bool OnKillActive();

  // Enter and Esc end the sheet, not the page.
  void OnOK() override;
  void OnCancel() override;

private:
  friend class PropertySheet;
  bool CreateIn(PropertySheet* sheet, QWidget* container);
  void TakeFocus() { FocusFirst(); }
  PropertySheet* sheet_ = nullptr;
  std::string title_;
};

class PropertySheet : public Dialog {
public:
  explicit PropertySheet(const std::string& caption, Wnd* parent = nullptr, int selectPage = 0);
  ~PropertySheet() override;

  // Pages in the order of their tabs; the sheet does not own them.
  void AddPage(PropertyPage* page);
  int GetPageCount() const { return static_cast<int>(pages_.size()); }
  PropertyPage* GetPage(int index) const;
  int GetActiveIndex() const;
  PropertyPage* GetActivePage() const { return GetPage(GetActiveIndex()); }
  // Shows the page (building it when it was not yet); false when the page being left
  // refuses its values or the index is not a page.
  bool SetActivePage(int index);
  const std::string& GetCaption() const { return caption_; }

  bool OnInitDialog() override;
  // Every page built so far takes its controls' values; a page that refuses is shown and
  // the sheet stays open.
  void OnOK() override;

protected:
  const res::Dialog* GetTemplate() const override;
  void OnDestroy() override;

private:
  void OnTabChanged(int index);
  std::string caption_;
  int startPage_;
  std::vector<PropertyPage*> pages_;
  std::vector<QWidget*> containers_;
  QTabWidget* tabs_ = nullptr;
  int active_ = -1;
  bool switching_ = false;
  // The window's own template: the caption, OK and Cancel, sized for the largest page.
  mutable res::Dialog template_{};
  mutable res::Control buttons_[2]{};
};

// Lets window (a modeless window of the program, such as a tool window beside the main
// window) take input while the innermost modal dialog runs, as enabling it would; until
// that dialog ends. False when no modal dialog runs.
bool ReachableWhileModal(Wnd* window);

}  // namespace fw
