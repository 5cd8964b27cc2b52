// The plain views of a configuration: what the program shows when it is built without the
// recorder's user interface (recorder/ui supplies the control form CViewFormDsp and the
// channel table CViewTabelle through CTolvarApp::SetViewFactories).
//
// CPlainFormView stands where the control form stands: it is the card's form window, so
// the acquisition thread's notices (WM_ACQ_END, WM_ACQ_FILENO, WM_ACQ_FILE_DONE) reach the
// document through it, and it shows the configuration's state in a few lines.
// CPlainTableView draws the card's table blocks.
#pragma once

#include <string>

#include "View.h"

class CTolvarDoc;

class CPlainFormView : public fw::View {
public:
  // The size the document lays the form out with (its "dialog size").
  static constexpr int kWidth = 520;
  static constexpr int kHeight = 96;

  CPlainFormView();
  CTolvarDoc* GetDoc() const;
  void OnInitialUpdate() override;
  void OnUpdate(fw::ViewBase* sender, fw::LParam hint, void* hintObject) override;
  void OnDraw(fw::Dc* dc) override;
  void OnDestroy() override;
  // The last file number the acquisition thread reported.
  int GetFileNumber() const { return m_nFileNumber; }

private:
  void TakeCard();
  int m_nFileNumber = 0;
};

class CPlainTableView : public fw::ScrollView {
public:
  CPlainTableView();
  CTolvarDoc* GetDoc() const;
  void OnInitialUpdate() override;
  void OnUpdate(fw::ViewBase* sender, fw::LParam hint, void* hintObject) override;
  void OnDraw(fw::Dc* dc) override;
  void OnDestroy() override;

private:
  void TakeCard();
};
