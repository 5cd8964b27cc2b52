// CAboutDlg: the about box (IDD 100): "SkorvaInfo.txt" from the program folder, or the
// built-in text, with the product version put in.
#pragma once

#include <string>

#include "Dialog.h"

class CAboutDlg : public fw::Dialog {
public:
  CAboutDlg();
  bool OnInitDialog() override;

  // The text shown: at most 1,000 bytes of "SkorvaInfo.txt" in programDir, else string
  // 3085; its first "%s" is the version. The text is never used as a printf format.
  static std::string MakeText(const std::string& programDir, const std::string& version);
};
