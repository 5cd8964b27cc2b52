/*
 * Loads the release notes, selects the part for a stored and a product version, and shows it in a
 * window that remembers its place. SelectReleaseNotes yields text and caption; the dialog reads
 * both from its members while it initialises, so they must be set before it opens.
 */
#include "DlgVersionTracking.h"

#include <vector>

#include "App.h"
#include "CodePage.h"
#include "VersionNotes.h"
#include "TolvarIds.h"

// Generated from recorder/res/ReleaseNotes.*.txt (UTF-8, lines ending in CR LF).
extern const unsigned char kTolvarReleaseNotesDe[];
extern const unsigned char kTolvarReleaseNotesEn[];

// The tables are passed as C strings, so each must end in a zero byte.
std::string LoadTolvarReleaseNotes(bool english) {
  return fw::Utf8ToCp1252(
      reinterpret_cast<const char*>(english ? kTolvarReleaseNotesEn : kTolvarReleaseNotesDe));
}

bool SelectReleaseNotes(std::string_view notes, const std::string& stored,
                        const std::string& product, std::string* text, std::string* caption) {
  bool since = false;
  const bool any = SelectNotesSince(notes, stored, product, 0, text, &since);
  caption->clear();
  // Without this flag the caption stays empty, and the dialog then keeps the title it already has.
  if (since) {
    *caption = fw::LoadString(IDS_VERSION_CHANGES);
    const std::size_t mark = caption->find("%s");
    if (mark != std::string::npos) caption->replace(mark, 2, stored);
  }
  return any;
}

CDlgVersionTracking::CDlgVersionTracking(fw::Wnd* parent)
    : fw::Dialog(IDD_VERSIONTRACKING, parent) {}

bool CDlgVersionTracking::OnInitDialog() {
  fw::Dialog::OnInitDialog();
  if (!m_strCaption.empty()) SetWindowText(m_strCaption);
  SetDlgItemText(IDC_VERSION_TEXT, m_strText);
  if (fw::App* app = fw::App::Current()) {
    const std::string pos = app->GetProfileString("DlgVersion", "WPos");
    if (!pos.empty()) SetPlacementText(pos);
  }
  // Done after the stored placement is applied, so that the text field fits the final size.
  LayoutText();
  return true;
}

void CDlgVersionTracking::OnSize(unsigned type, int cx, int cy) {
  fw::Dialog::OnSize(type, cx, cy);
  LayoutText();
}

void CDlgVersionTracking::OnDestroy() {
  // The placement is read before the base class handles the destruction.
  if (fw::App* app = fw::App::Current())
    app->WriteProfileString("DlgVersion", "WPos", GetPlacementText());
  fw::Dialog::OnDestroy();
}

void CDlgVersionTracking::LayoutText() {
  fw::Wnd* edit = GetDlgItem(IDC_VERSION_TEXT);
  if (!edit) return;
  const fw::Rect r = GetClientRect();
  // Margins are 10 at the left, right and bottom and 24 at the top: a client area of 400 by 300
  // gives a field of 380 by 266.
  const int w = r.Width() - 20, h = r.Height() - 24 - 10;
  if (w > 0 && h > 0) edit->MoveWindow(10, 24, w, h);
}
