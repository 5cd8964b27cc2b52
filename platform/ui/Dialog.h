// Dialogs built from the program's dialog templates: modal (DoModal gives IDOK,
// IDCANCEL or what EndDialog was given) or modeless (created once; closing hides them).
// Controls are found by id; dialog units are converted with the dialog font's metrics.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Wnd.h"

class QEventLoop;

namespace fw {

class DataExchange;

namespace res {
struct Dialog;
}

class Dialog : public Wnd {
public:
  explicit Dialog(int templateId = 0, Wnd* parent = nullptr);
  ~Dialog() override;

  // Runs the dialog modally; -1 when the template is missing or the window fails.
  int DoModal();
  // Creates the dialog modeless (shown when the template says "visible").
  bool Create(int templateId, Wnd* parent = nullptr);
  bool Create() { return Create(templateId_, parent_); }
  // Ends a modal dialog with result; hides a modeless one.
  void EndDialog(int result);
  bool IsModal() const { return modal_; }
  int GetTemplateId() const { return templateId_; }

  // Called after the controls exist; the default exchanges the data into them. True
  // gives the focus to the first control that takes it.
  virtual bool OnInitDialog();
  // IDOK: exchanges and checks the data, then ends with IDOK. IDCANCEL: ends with IDCANCEL.
  virtual void OnOK();
  virtual void OnCancel();
  virtual void DoDataExchange(DataExchange* dx);
  // true: controls to members (checked; false on the first bad value, with its message
  // shown and the focus back in the field); false: members to controls.
  bool UpdateData(bool saveAndValidate = true);

  bool SetDlgItemText(int id, const std::string& text);
  std::string GetDlgItemText(int id) const;
  bool SetDlgItemInt(int id, int value, bool isSigned = true);
  int GetDlgItemInt(int id, bool* ok = nullptr, bool isSigned = true) const;
  bool CheckDlgButton(int id, int state);
  int IsDlgButtonChecked(int id) const;
  // Checks check and clears the other radio buttons with ids first..last.
  bool CheckRadioButton(int first, int last, int check);
  int GetCheckedRadioButton(int first, int last) const;
  void GotoDlgCtrl(Wnd* control);
  void NextDlgCtrl();
  void PrevDlgCtrl();
  // Dialog units to pixels (left and right by the average character width / 4, top and
  // bottom by the character height / 8).
  void MapDialogRect(Rect* rect) const;
  Size GetBaseUnits() const { return {baseX_, baseY_}; }
  // The button Enter presses: the template's default button, else IDOK.
  void SetDefID(int id) { defId_ = id; }
  int GetDefID() const;
  template <class T>
  T* GetDlgItemAs(int id) const {
    return dynamic_cast<T*>(GetDlgItem(id));
  }

  // The window rectangle as "left,top,right,bottom" (screen pixels), as the system keeps
  // a modeless dialog's place in the profile; SetPlacementText moves it there (a text
  // that is not four numbers is ignored).
  std::string GetPlacementText() const;
  bool SetPlacementText(const std::string& text);

  LResult WindowProc(std::uint32_t msg, WParam wParam, LParam lParam) override;

protected:
  bool PreTranslateMessage(Msg& msg) override;
  bool OnCmdMsg(int id, unsigned code, CmdUI* ui) override;
  void OnClose() override;
  LResult DefWindowProc(std::uint32_t msg, WParam wParam, LParam lParam) override;
  // Builds the window and the controls of the template into a new widget: a top-level
  // window (owner: parent) or, for forms, a child of container.
  bool BuildWindow(QWidget* container);
  // The template the window is built from (the program's template of the id; a property
  // sheet makes its own).
  virtual const res::Dialog* GetTemplate() const;
  // The focus to the first control that takes it.
  void FocusFirst();

  int templateId_;
  Wnd* parent_;

private:
  bool CreateControls(const res::Dialog& t);
  void Place(const res::Dialog& t);

  std::vector<std::unique_ptr<Wnd>> controls_;
  bool modal_ = false;
  bool ended_ = false;
  int result_ = IDCANCEL;
  int defId_ = 0;
  int baseX_ = 6, baseY_ = 13;
  QEventLoop* loop_ = nullptr;
};

}  // namespace fw
