/*
 * Lets the user pick a folder by browsing the list or typing a path, and creates a missing one on
 * request. Both ways lead to Navigate, which resolves the text and calls ChangeFolder; that sets
 * the current folder, the result path, the list and the edit together. CFolderEdit passes keys to
 * HandleEditKey and characters to HandleEditChar, and AfterEdit then enters or completes folders
 * while the user types. OnOpen alone ends the dialog with IDOK. The result path follows each
 * folder entered, also before that.
 */
#include "DlgSelectFolder.h"

#include <fnmatch.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

#include "Button.h"
#include "CodePage.h"
#include "CommonDialogs.h"
#include "ComboBox.h"
#include "Edit.h"
#include "ListBox.h"
#include "MessageBox.h"
#include "Paths.h"
#include "ResourceData.h"
#include "Resources.h"

namespace fs = std::filesystem;

// ---- the folder edit -------------------------------------------------------------------

// Takes Tab, Enter, Delete and the typed characters itself (as an edit that asks the
// dialog for all keys), so that they neither move the focus nor press the default button.
class CFolderEdit : public fw::Edit {
public:
  explicit CFolderEdit(CDlgSelectFolder* dlg) : m_pDlg(dlg) {}

protected:
  bool PreTranslateMessage(fw::Msg& msg) override {
    // True swallows the key before the dialog's own handling; backwards Tab and other keys get
    // false and go the usual way.
    if (msg.message == fw::WM_KEYDOWN && m_pDlg->HandleEditKey(static_cast<unsigned>(msg.wParam)))
      return true;
    return fw::Edit::PreTranslateMessage(msg);
  }
  void OnChar(unsigned ch, unsigned repeat, unsigned flags) override {
    // Printable characters and Backspace are edited here, so that the folder rules run
    // on the new text at once; Delete (127) was handled with its key; other control
    // characters (copy, paste, select all) are the edit's own.
    if (ch == 8 || (ch >= 0x20 && ch != 0x7F)) {
      m_pDlg->HandleEditChar(ch);
      return;
    }
    if (ch == 0x7F) return;
    fw::Edit::OnChar(ch, repeat, flags);
  }

private:
  CDlgSelectFolder* m_pDlg;
};

// ---- the template ----------------------------------------------------------------------

namespace {

using fw::res::Kind;
constexpr std::uint32_t kChild = fw::WS_CHILD | fw::WS_VISIBLE;

// Text pairs are German, then English. LBS_NOTIFY makes the list report the double-click that
// OnInitDialog maps.
const fw::res::Control kControls[] = {
    {fw::IDC_STATIC, Kind::Static, {"Suchen in:", "Look in:"}, 7, 9, 42, 8, kChild},
    {IDC_FOLDER_LOOKIN,
     Kind::Edit,
     {"", nullptr},
     52,
     7,
     241,
     12,
     kChild | fw::WS_BORDER | fw::ES_AUTOHSCROLL | fw::ES_READONLY},
    {IDC_FOLDER_LIST,
     Kind::List,
     {"", nullptr},
     7,
     23,
     286,
     118,
     kChild | fw::WS_TABSTOP | fw::WS_VSCROLL | fw::WS_BORDER | fw::LBS_NOTIFY},
    {IDC_FOLDER_LABEL, Kind::Static, {"Folder:", nullptr}, 7, 150, 42, 8, kChild},
    {IDC_FOLDER_EDIT,
     Kind::Edit,
     {"", nullptr},
     52,
     148,
     180,
     12,
     kChild | fw::WS_TABSTOP | fw::WS_BORDER | fw::ES_AUTOHSCROLL},
    {IDC_FOLDER_OPEN,
     Kind::Button,
     {"Open", nullptr},
     240,
     147,
     53,
     14,
     kChild | fw::WS_TABSTOP | fw::BS_DEFPUSHBUTTON},
    {fw::IDCANCEL,
     Kind::Button,
     {"Abbrechen", "Cancel"},
     240,
     165,
     53,
     14,
     kChild | fw::WS_TABSTOP | fw::BS_PUSHBUTTON},
    {IDC_FOLDER_TYPES, Kind::Static, {"Dateityp:", "Files of type:"}, 7, 168, 42, 8, kChild},
    {IDC_FOLDER_FILTER,
     Kind::Combo,
     {"", nullptr},
     52,
     166,
     180,
     60,
     kChild | fw::WS_TABSTOP | fw::WS_VSCROLL | fw::CBS_DROPDOWNLIST},
};

const fw::res::Dialog kDialog = {
    IDD_SELECT_FOLDER,
    {"Select Folder", nullptr},
    0,
    0,
    300,
    186,
    fw::WS_POPUP | fw::WS_CAPTION | fw::WS_SYSMENU | fw::DS_MODALFRAME | fw::DS_CENTER,
    8,
    "MS Shell Dlg",
    kControls,
    static_cast<int>(std::size(kControls))};

const fw::res::Module kModule = {"qz_grid", &kDialog, 1,       nullptr, 0,       nullptr, 0,
                                 nullptr,   0,        nullptr, 0,       nullptr, 0};

// The template registers with the first dialog (a static object of a static library
// would not be linked in).
void RegisterTemplate() { static fw::res::Registration registration(&kModule); }

// ---- paths -----------------------------------------------------------------------------

// Texts are cp1252; the file system speaks UTF-8.
fs::path ToPath(const std::string& cp) { return fs::path(fw::Cp1252ToUtf8(cp)); }
std::string FromPath(const fs::path& p) { return fw::Utf8ToCp1252(p.string()); }

bool IsDir(const std::string& path) {
  std::error_code ec;
  // With the error code, a missing or unreadable path counts as no folder instead of raising an
  // exception. A link to a folder counts as one.
  return fs::is_directory(ToPath(path), ec);
}

std::string WithSlash(std::string s) {
  if (s.empty() || s.back() != '/') s += '/';
  return s;
}

std::string WithoutTrailingSlash(std::string s) {
  // The root "/" keeps its slash, or it would become an empty path.
  if (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// Patterns stand between semicolons: for "*.txt; *.csv" the blank before the second is cut off and
// "b.csv" matches it. Case counts, and an empty pattern text matches no file.
bool MatchesFilter(const std::string& name, const std::string& patterns) {
  std::size_t start = 0;
  while (start <= patterns.size()) {
    std::size_t end = patterns.find(';', start);
    if (end == std::string::npos) end = patterns.size();
    std::string p = patterns.substr(start, end - start);
    p.erase(0, p.find_first_not_of(' '));
    while (!p.empty() && p.back() == ' ') p.pop_back();
    // To fnmatch the dot is an ordinary character, so "*.*" would pass over a name such as
    // "README".
    if (p == "*.*") p = "*";
    // "." names no file: the folders-only entry.
    if (!p.empty() && p != "." && fnmatch(p.c_str(), name.c_str(), 0) == 0) return true;
    start = end + 1;
  }
  return false;
}

// Posted to itself: open the list entry that was double-clicked.
constexpr std::uint32_t WM_FOLDER_OPEN_ENTRY = fw::WM_USER + 0x300;

constexpr unsigned kQuestion = fw::MB_YESNO | fw::MB_ICONQUESTION;
constexpr unsigned kRefusal = fw::MB_OK | fw::MB_ICONEXCLAMATION;

}  // namespace

// ---- the dialog ------------------------------------------------------------------------

CDlgSelectFolder::CDlgSelectFolder(const std::string& initialFolder, const std::string& filter,
                                   fw::Wnd* parent)
    : fw::Dialog(IDD_SELECT_FOLDER, parent),
      m_strFolderPath(initialFolder),
      m_strInitial(initialFolder) {
  RegisterTemplate();
  // The folders-only entry comes first, so it is the index 0 that OnInitDialog selects. A given
  // filter must be in the same "text|pattern|" form.
  m_strFilter =
      "Show Folders Only|.|" + (filter.empty() ? std::string("All Files (*.*)|*.*||") : filter);
  m_Filters = fw::FileDialog::ParseFilter(m_strFilter);
}

CDlgSelectFolder::~CDlgSelectFolder() {
  // The edit's window goes with the dialog's.
  DestroyQuietly();
}

bool CDlgSelectFolder::OnInitDialog() {
  // The edit and the file types must be ready before ChangeFolder below, which fills the list by
  // the chosen type and writes into the edit.
  m_pEdit = std::make_unique<CFolderEdit>(this);
  m_pEdit->SubclassDlgItem(IDC_FOLDER_EDIT, this);
  if (auto* types = GetDlgItemAs<fw::ComboBox>(IDC_FOLDER_FILTER)) {
    for (const auto& f : m_Filters) types->AddString(f.first);
    types->SetCurSel(0);
  }
  MapControl(IDC_FOLDER_FILTER, fw::CBN_SELCHANGE, [this] { FillList(); });
  // The list is refilled when a folder is entered: not inside its own double-click.
  MapControl(IDC_FOLDER_LIST, fw::LBN_DBLCLK, [this] { PostMessage(WM_FOLDER_OPEN_ENTRY); });
  MapMessage(WM_FOLDER_OPEN_ENTRY, [this](fw::WParam, fw::LParam) -> fw::LResult {
    OpenListEntry();
    return 0;
  });
  MapCommand(IDC_FOLDER_OPEN, [this] { OnOpen(); });

  // Start in the initial folder, or in the nearest folder above it that exists.
  std::string start = m_strInitial.empty() ? std::string() : fw::NativePath(m_strInitial);
  // A relative start is taken below the home folder, not below the program's working folder.
  if (!start.empty() && start[0] != '/') start = fw::JoinPath(fw::HomeFolder(), start);
  std::error_code ec;
  fs::path p = fs::path(ToPath(start)).lexically_normal();
  while (!p.empty() && !fs::is_directory(p, ec) && p != p.root_path()) p = p.parent_path();
  // If "/data/a/b" is wanted and only "/data" exists, the start is "/data". Without an initial
  // folder p is empty and the home folder serves; the root is the last resort.
  std::string folder = p.empty() ? fw::HomeFolder() : FromPath(p);
  if (!IsDir(folder)) folder = "/";
  ChangeFolder(folder);
  return false;  // the focus is in the edit already
}

void CDlgSelectFolder::OnOK() { OnOpen(); }

bool CDlgSelectFolder::PreTranslateMessage(fw::Msg& msg) {
  // Enter on a folder of the list goes into it.
  if (msg.message == fw::WM_KEYDOWN && msg.wParam == fw::VK_RETURN) {
    // Taken here before Enter can press the default button, which would accept a folder and close
    // the dialog.
    fw::Wnd* list = GetDlgItem(IDC_FOLDER_LIST);
    if (list && fw::Wnd::GetFocus() == list) {
      OpenListEntry();
      return true;
    }
  }
  return fw::Dialog::PreTranslateMessage(msg);
}

std::string CDlgSelectFolder::Resolve(const std::string& text) const {
  fs::path p = ToPath(text);
  if (!p.is_absolute()) p = ToPath(m_strCurrent) / p;
  // Example: "../" in "/a/b" gives "/a/b/../", normalised to "/a/". This works on the text alone,
  // so from a link it goes to the parent in the path, not to that of the link's target.
  return FromPath(p.lexically_normal());
}

void CDlgSelectFolder::FocusEdit() {
  if (m_pEdit && m_pEdit->IsCreated()) m_pEdit->SetFocus();
}

void CDlgSelectFolder::ChangeFolder(const std::string& folder) {
  // From here on m_strCurrent has no final slash, except for the root, and m_strFolderPath has
  // one; the test for "/" in FillList relies on that.
  m_strCurrent = WithoutTrailingSlash(folder);
  m_strFolderPath = WithSlash(m_strCurrent);
  SetDlgItemText(IDC_FOLDER_LOOKIN, m_strCurrent);
  FillList();
  if (m_pEdit && m_pEdit->IsCreated()) {
    m_pEdit->SetWindowText(m_strFolderPath);
    int n = static_cast<int>(m_strFolderPath.size());
    m_pEdit->SetSel(n, n);
  }
  FocusEdit();
}

void CDlgSelectFolder::FillList() {
  auto* list = GetDlgItemAs<fw::ListBox>(IDC_FOLDER_LIST);
  if (!list) return;
  list->ResetContent();
  std::string patterns;
  if (auto* types = GetDlgItemAs<fw::ComboBox>(IDC_FOLDER_FILTER)) {
    int sel = types->GetCurSel();
    // Without a valid choice patterns stays empty and the list shows folders only.
    if (sel >= 0 && sel < static_cast<int>(m_Filters.size()))
      patterns = m_Filters[static_cast<std::size_t>(sel)].second;
  }
  std::vector<std::string> folders, files;
  std::error_code ec;
  // An error ends the listing quietly; what was read until then is still shown.
  for (fs::directory_iterator it(ToPath(m_strCurrent), ec), end; !ec && it != end;
       it.increment(ec)) {
    std::string name = FromPath(it->path().filename());
    if (name.empty() || name[0] == '.') continue;  // hidden; they can still be typed
    // Has its own error code, so an entry that cannot be examined counts as a file and does not
    // stop the loop.
    std::error_code dirEc;
    if (it->is_directory(dirEc))
      folders.push_back(name + "/");
    else if (MatchesFilter(name, patterns))
      files.push_back(name);
  }
  // Sorted by byte value: "Zoo" comes before "abc".
  std::sort(folders.begin(), folders.end());
  std::sort(files.begin(), files.end());
  if (m_strCurrent != "/") list->AddString("../");
  for (const auto& f : folders) list->AddString(f);
  for (const auto& f : files) list->AddString(f);
}

void CDlgSelectFolder::OpenListEntry() {
  auto* list = GetDlgItemAs<fw::ListBox>(IDC_FOLDER_LIST);
  if (!list) return;
  int sel = list->GetCurSel();
  if (sel < 0) return;
  // FillList gives folders, "../" included, a final slash; that is how files are told apart here.
  std::string entry = list->GetText(sel);
  // Files are refused: choosing one never closes the dialog.
  if (entry.empty() || entry.back() != '/') return;
  Navigate(entry);
}

bool CDlgSelectFolder::Navigate(const std::string& text) {
  if (text.empty()) return false;
  std::string target = Resolve(text);
  // On false the edit, the list and the current folder stay as they were.
  if (!IsDir(target)) return false;
  ChangeFolder(target);
  return true;
}

void CDlgSelectFolder::Refuse(const std::string& text, const char* why) {
  fw::MessageBox(this, text + "\n" + why, {}, kRefusal);
  FocusEdit();
}

bool CDlgSelectFolder::AskCreate(const std::string& text) {
  int answer = fw::MessageBox(
      this, text + "\nThis folder does not exist.\n\nDo you want to create it?", {}, kQuestion);
  FocusEdit();
  return answer == fw::IDYES;
}

bool CDlgSelectFolder::CreateFolder(const std::string& text, bool fromOpen) {
  std::error_code ec;
  // Makes missing parents as well. Success is judged by the error code and a second look, because
  // the call returns false for a folder that already exists.
  fs::create_directories(ToPath(Resolve(text)), ec);
  if (!ec && IsDir(Resolve(text))) return true;
  const char* why = ec == std::errc::read_only_file_system
                        ? "You cannot create this folder.\nThe medium may be write-protected."
                    : fromOpen
                        ? "You do not have permission\nto create this folder."
                        : "You do not have permission or\notherwise cannot create this folder.";
  fw::MessageBox(this, why, {}, kRefusal);
  FocusEdit();
  return false;
}

void CDlgSelectFolder::OnOpen() {
  std::string t = m_pEdit ? m_pEdit->GetWindowText() : std::string();
  auto accept = [this](const std::string& folder) {
    // Must run before the dialog ends, since it sets m_strFolderPath to the accepted folder.
    Navigate(folder);
    EndDialog(fw::IDOK);
  };
  if (t.empty()) {
    accept(m_strCurrent);
    return;
  }
  if (t == "/") {
    accept(t);
    return;
  }
  t = WithoutTrailingSlash(t);
  std::string target = Resolve(t);
  std::error_code ec;
  fs::file_status st = fs::status(ToPath(target), ec);
  if (fs::is_directory(st)) {
    accept(t);
    return;
  }
  if (fs::exists(st)) {
    Refuse(t, "This is a file not a directory.");
    return;
  }
  if (!AskCreate(t)) return;
  if (CreateFolder(t, true)) accept(t);
}

// Enter goes into the typed folder but never closes the dialog, unlike OnOpen. A missing folder is
// offered for creation first; a No leaves the text untouched.
void CDlgSelectFolder::OnEditReturn() {
  std::string t = m_pEdit->GetWindowText();
  if (t != "/") t = WithoutTrailingSlash(t);
  if (!t.empty() && t != "/") {
    std::error_code ec;
    if (!fs::exists(ToPath(Resolve(t)), ec)) {
      if (!AskCreate(t)) return;
      CreateFolder(t, false);
    }
  }
  Navigate(t);
  // Read again, since a successful Navigate has replaced the text with the full path.
  std::string now = m_pEdit->GetWindowText();
  if (now.empty() || now.back() != '/') now += '/';
  m_pEdit->SetWindowText(now);
  int n = static_cast<int>(now.size());
  m_pEdit->SetSel(n, n);
  FocusEdit();
}

bool CDlgSelectFolder::HandleEditKey(unsigned vk) {
  if (!m_pEdit) return false;
  switch (vk) {
    case fw::VK_RETURN: OnEditReturn(); return true;
    case fw::VK_TAB:
      if (fw::GetKeyState(fw::VK_SHIFT) < 0) return false;  // backwards as usual
      if (fw::Wnd* open = GetDlgItem(IDC_FOLDER_OPEN)) open->SetFocus();
      return true;
    case fw::VK_DELETE: {
      int start = 0, end = 0;
      m_pEdit->GetSel(start, end);
      // With no selection the character after the cursor is selected, so one ReplaceSel serves
      // both cases.
      if (start == end) m_pEdit->SetSel(start, start + 1);
      m_pEdit->ReplaceSel("");
      AfterEdit(true, 0);
      return true;
    }
    default: return false;
  }
}

// Edits by selection as Delete does: Backspace without a selection takes the character before the
// cursor, and at position 0 there is nothing to take. Texts are cp1252, so one byte is one
// character.
void CDlgSelectFolder::HandleEditChar(unsigned ch) {
  int start = 0, end = 0;
  m_pEdit->GetSel(start, end);
  if (ch == 8) {
    if (start == end && start > 0) m_pEdit->SetSel(start - 1, start);
    m_pEdit->ReplaceSel("");
  } else {
    m_pEdit->ReplaceSel(std::string(1, static_cast<char>(ch)));
  }
  AfterEdit(false, ch);
}

void CDlgSelectFolder::AfterEdit(bool deleting, unsigned ch) {
  std::string t = m_pEdit->GetWindowText();
  if (t == "/") {
    Navigate(t);
    return;
  }
  // A final slash enters an existing folder at once: in "/data", typing "logs/" turns the edit
  // into "/data/logs/". Deleting the "x" of "/data/x" enters "/data" in the same way.
  if (t.size() > 1 && t.back() == '/' && IsDir(Resolve(t))) {
    Navigate(t);
    return;
  }
  // Completing now would put back the letters just removed.
  if (deleting || ch == 8) return;
  int start = 0, end = 0;
  m_pEdit->GetSel(start, end);
  if (start == end && end == static_cast<int>(t.size())) Complete();
}

void CDlgSelectFolder::Complete() {
  std::string t = m_pEdit->GetWindowText();
  std::size_t slash = t.find_last_of('/');
  // The fragment is the part after the last slash; without a slash it is looked up in the current
  // folder.
  std::string fragment = slash == std::string::npos ? t : t.substr(slash + 1);
  if (fragment.empty()) return;
  std::string folder = slash == std::string::npos ? m_strCurrent : Resolve(t.substr(0, slash + 1));
  // Only one folder that begins with the typed fragment is completed; case counts.
  int count = 0;
  std::string found;
  std::error_code ec;
  for (fs::directory_iterator it(ToPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = FromPath(it->path().filename());
    // Names with a leading dot are not skipped here as in FillList, so a hidden folder can be
    // completed too.
    if (name.compare(0, fragment.size(), fragment) != 0) continue;
    std::error_code dirEc;
    if (!it->is_directory(dirEc)) continue;
    ++count;
    found = name;
  }
  if (count != 1 || found.size() <= fragment.size()) return;
  std::string completed = t + found.substr(fragment.size());
  m_pEdit->SetWindowText(completed);
  // Example: "/data/lo" with "logs" as the sole match becomes "/data/logs" with "gs" selected, so
  // the next typed letter replaces the proposal.
  m_pEdit->SetSel(static_cast<int>(t.size()), static_cast<int>(completed.size()));
}
