// CAboutDlg: the recorder's About box (IDD 100): "TolvarInfo.txt" from the program folder,
// or the built-in text (string 3085), with the product version put in.
#pragma once

#include <string>

#include "Dialog.h"

class CAboutDlg : public fw::Dialog {
public:
  CAboutDlg();
  bool OnInitDialog() override;

  // The text shown: at most 1,000 bytes of "TolvarInfo.txt" in programDir, else string
  // 3085. Its first "%s" becomes the version; everything else stays as it is (the text is
  // never a printf format, so a '%' in the file shows as it stands).
  static std::string MakeText(const std::string& programDir, const std::string& version);
};
