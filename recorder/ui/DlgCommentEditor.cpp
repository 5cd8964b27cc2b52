/*
 * Keeps a comment text in m_strComment and tells the main window by message after each change,
 * whether typed, cleared or stamped. The messages carry no text, so the receiver has to fetch it
 * itself.
 */
#include "DlgCommentEditor.h"

#include "DataExchange.h"
#include "Edit.h"
#include "RecorderGlobals.h"
#include "TextUtil.h"
#include "TolvarDialogIds.h"

CDlgCommentEditor::CDlgCommentEditor() : fw::Dialog(IDD_COMMENT_EDITOR) {
  MapCommand(IDC_COMMENT_DELETE, [this] { OnDelete(); });
  MapCommand(IDC_COMMENT_MINIMIZE, [this] { OnMinimize(); });
  MapCommand(IDC_COMMENT_STAMP, [this] { OnDateStamp(); });
  MapControl(IDC_COMMENT_TEXT, fw::EN_CHANGE, [] { PostToMainWnd(WM_TAKE_COMMENT); });
}

void CDlgCommentEditor::DoDataExchange(fw::DataExchange* dx) {
  fw::Dialog::DoDataExchange(dx);
  fw::DDX_Text(dx, IDC_COMMENT_TEXT, m_strComment);
}

std::string CDlgCommentEditor::DateStamp(const std::tm& t) {
  // A tm counts months from 0 and years from 1900, so tm_mon 0 and tm_year 100 give "01" and
  // "2000".
  return FormatC("\r\n----------\r\n%02d.%02d.%4d %d:%02d:%02d\r\n", t.tm_mday, t.tm_mon + 1,
                 t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
}

void CDlgCommentEditor::OnDelete() {
  m_strComment.clear();
  UpdateData(false);
  PostToMainWnd(WM_TAKE_COMMENT);
}

void CDlgCommentEditor::OnMinimize() { PostMessage(fw::WM_SYSCOMMAND, fw::SC_MINIMIZE, 0); }

void CDlgCommentEditor::OnDateStamp() {
  // Takes in what was typed first; otherwise writing the text back below would lose it.
  UpdateData(true);
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  m_strComment += DateStamp(local);
  UpdateData(false);
  if (auto* edit = GetDlgItemAs<fw::Edit>(IDC_COMMENT_TEXT)) {
    edit->SetFocus();
    const int end = static_cast<int>(edit->GetWindowText().size());
    // An empty selection at the end puts the caret behind the stamp, ready for typing.
    edit->SetSel(end, end);
  }
  PostToMainWnd(WM_TAKE_COMMENT);
  if (g_hMainWnd != 0) fw::SendMessage(g_hMainWnd, WM_ADD_MARKER, 0, 0);
}
