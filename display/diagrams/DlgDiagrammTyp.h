// Small choice dialogs of the data windows and the XY diagram.
//
// CDlgDiagrammTyp (IDD 146): one of the seven diagram types; none selected for a type
// outside them. CDlgKanalAuswahl (IDD 147): several of a diagram's channels by their
// labels (at most 512 are returned). CDlgXYKanal (IDD 170): the X or the Y input.
#pragma once

#include <string>
#include <vector>

#include "Dialog.h"
#include "ListBox.h"

class CDlgDiagrammTyp : public fw::Dialog {
public:
  explicit CDlgDiagrammTyp(fw::Wnd* parent = nullptr);
  int m_nTyp = -1;
  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;
};

class CDlgKanalAuswahl : public fw::Dialog {
public:
  static constexpr int kMaxSelected = 512;
  explicit CDlgKanalAuswahl(fw::Wnd* parent = nullptr);
  int DoModalFor(const std::vector<std::string>& labels);
  std::vector<int> m_Selected;  // the chosen indexes, ascending
  bool OnInitDialog() override;
  void OnOK() override;
  fw::ListBox& List() { return m_List; }

private:
  std::vector<std::string> m_Labels;
  fw::ListBox m_List;
};

class CDlgXYKanal : public fw::Dialog {
public:
  explicit CDlgXYKanal(fw::Wnd* parent = nullptr);
  int m_nXY = 0;  // 0 X, 1 Y
};
