// CDlgTrigger (IDD 199): the scope's trigger: pre-trigger share ("0%" to "100%" in steps of
// 10), level text, slope (0 "+", 1 "-") and mode (0 automatic, 1 manual).
#pragma once

#include <string>

#include "Dialog.h"

class CDlgTrigger : public fw::Dialog {
public:
  explicit CDlgTrigger(fw::Wnd* parent = nullptr);
  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;

  std::string m_strPreTrigger = "0";
  std::string m_strLevel;
  int m_nSlope = 0;
  int m_nMode = 0;
};
