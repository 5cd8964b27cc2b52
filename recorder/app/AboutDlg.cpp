/*
 * The dialog fetches its text while it initialises and puts it into one control. MakeText works
 * only from its arguments, the file and the string table, so it needs no window.
 */
#include "AboutDlg.h"

#include <cstdio>

#include "CodePage.h"
#include "Paths.h"
#include "Resources.h"
#include "TolvarApp.h"
#include "TolvarIds.h"

CAboutDlg::CAboutDlg() : fw::Dialog(IDD_ABOUTBOX) {}

std::string CAboutDlg::MakeText(const std::string& programDir, const std::string& version) {
  std::string text;
  const std::string path = fw::Cp1252ToUtf8(fw::JoinPath(programDir, "TolvarInfo.txt"));
  if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
    // A longer file is cut at 1000 bytes. An empty file gives an empty text, because only a failed
    // open falls back to the built-in string.
    char buffer[1000];
    const std::size_t n = std::fread(buffer, 1, sizeof buffer, f);
    std::fclose(f);
    text.assign(buffer, n);
  } else {
    text = fw::LoadString(IDS_ABOUT_TEXT);
  }
  const std::size_t mark = text.find("%s");
  if (mark != std::string::npos) text.replace(mark, 2, version);
  return text;
}

bool CAboutDlg::OnInitDialog() {
  fw::Dialog::OnInitDialog();
  SetDlgItemText(IDC_ABOUT_TEXT, MakeText(g_szProgramDir, g_strProductVersion));
  return true;
}
