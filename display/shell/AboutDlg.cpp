/*
 * Fills the about box as the dialog initialises, from a file in the program folder if it opens and
 * from the string table otherwise.
 */
#include "AboutDlg.h"

#include <cstdio>

#include "Paths.h"
#include "Resources.h"
#include "SkorvaGlobals.h"
#include "SkorvaIds.h"

CAboutDlg::CAboutDlg() : fw::Dialog(IDD_ABOUTBOX) {}

std::string CAboutDlg::MakeText(const std::string& programDir, const std::string& version) {
  std::string text;
  if (std::FILE* f = std::fopen(fw::JoinPath(programDir, "SkorvaInfo.txt").c_str(), "rb")) {
    char buffer[1000];
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
    std::fclose(f);
    // The buffer has no terminating null, so the length comes from fread; a file that opens but is
    // empty gives an empty text.
    text.assign(buffer, n);
  } else {
    text = fw::LoadString(IDS_ABOUT_TEXT);
  }
  return FillText(text, {version}, "s");
}

bool CAboutDlg::OnInitDialog() {
  fw::Dialog::OnInitDialog();
  SetDlgItemText(IDC_ABOUT_TEXT, MakeText(g_strProgramDir, g_strProductVersion));
  return true;
}
