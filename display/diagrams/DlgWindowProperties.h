// The small property dialogs every data window opens: the recorder name (IDD 151), the
// font height (IDD 201, 8 to 100) and the empty dialog of the data logger's command 32772
// (IDD 130, OK and Cancel only). The window fills the members before DoModal and takes
// them after OK.
#pragma once

#include <string>

#include "Dialog.h"

class CDlgRecorderName : public fw::Dialog {
public:
  explicit CDlgRecorderName(fw::Wnd* parent = nullptr);
  void DoDataExchange(fw::DataExchange* dx) override;

  std::string m_strName;
};

class CDlgFontHeight : public fw::Dialog {
public:
  static constexpr int kMin = 8;
  static constexpr int kMax = 100;

  explicit CDlgFontHeight(fw::Wnd* parent = nullptr);
  void DoDataExchange(fw::DataExchange* dx) override;

  int m_nHeight = 15;
};

class CDlgEmpty : public fw::Dialog {
public:
  explicit CDlgEmpty(fw::Wnd* parent = nullptr);
};
