/*
 * Runs the file, colour and font dialogs modally and returns IDOK or IDCANCEL, with the choice
 * kept in the object for its getters. Each DoModal first turns to the dialog hooks; only without
 * hooks does it build a Qt dialog, and it cancels when there is no QApplication or
 * SkipUnattendedDialog returns true. Text is cp1252 outside Qt and is converted where it enters or
 * leaves. Saving over an existing file is confirmed here on both routes, when the flags ask for
 * it.
 */
#include "CommonDialogs.h"

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <algorithm>
#include <cstring>

#include "CodePage.h"
#include "MessageBox.h"
#include "Resources.h"
#include "Paths.h"
#include "QtText.h"
#include "ResourceData.h"
#include "Wnd.h"

namespace fw {

namespace {

// The dialog belongs to the top-level window around w; without a widget the active window serves,
// which may be null.
QWidget* ParentWidget(Wnd* w) {
  if (w && w->Widget()) return w->Widget()->window();
  return QApplication::activeWindow();
}

std::string Trim(const std::string& s) {
  auto b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  auto e = s.find_last_not_of(' ');
  return s.substr(b, e - b + 1);
}

// Asks whether an existing file may be replaced; true when it does not exist.
bool ConfirmOverwrite(const std::string& path, Wnd* parent) {
  if (path.empty() || !QFileInfo::exists(QString::fromUtf8(Cp1252ToUtf8(path).c_str())))
    return true;
  std::string name =
      path.substr(path.find_last_of("/\\") == std::string::npos ? 0 : path.find_last_of("/\\") + 1);
  // The German literal is split after \xF6 because the c that follows is a hex digit and would be
  // read as part of the escape.
  std::string text = GetUiLanguage() == Language::English
                         ? name + " already exists.\nDo you want to replace it?"
                         : name +
                               " ist bereits vorhanden.\nM\xF6"
                               "chten Sie die Datei ersetzen?";
  return MessageBox(parent, text, {}, MB_YESNO | MB_ICONWARNING) == IDYES;
}

}  // namespace

// Splits at each '|' and pairs the parts; a last part without a partner is dropped. "Text
// (*.txt)|*.txt||" splits into "Text (*.txt)", "*.txt" and an empty part that finds no partner, so
// one pair results.
std::vector<std::pair<std::string, std::string>> FileDialog::ParseFilter(
    const std::string& filter) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : filter) {
    if (c == '|') {
      parts.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  std::vector<std::pair<std::string, std::string>> out;
  for (std::size_t i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].empty() && parts[i + 1].empty()) break;  // "||" ends the list
    out.emplace_back(parts[i], parts[i + 1]);
  }
  return out;
}

FileDialog::FileDialog(bool open, const std::string& defExt, const std::string& fileName,
                       unsigned flags, const std::string& filter, Wnd* parent)
    : open_(open),
      defExt_(defExt),
      fileName_(fileName),
      filter_(filter),
      flags_(flags),
      parent_(parent) {}

int FileDialog::DoModal() {
  paths_.clear();
  FileDialogCall call;
  call.open = open_;
  call.defExt = defExt_;
  call.fileName = fileName_.empty() ? std::string() : NativePath(fileName_);
  call.initialDir = initialDir_.empty() ? std::string() : NativePath(initialDir_);
  call.filter = filter_;
  call.title = title_;
  call.flags = flags_;
  if (DialogHooks* h = GetDialogHooks()) {
    if (!h->FileDialog(call) || call.result.empty()) return IDCANCEL;
    paths_ = call.result;
    // There is no dialog to go back to on this route, so a refused overwrite cancels and drops the
    // paths.
    if (!open_ && (flags_ & OFN_OVERWRITEPROMPT) && !ConfirmOverwrite(GetPathName(), parent_)) {
      paths_.clear();
      return IDCANCEL;
    }
    return IDOK;
  }
  if (!QApplication::instance() || SkipUnattendedDialog("the file dialog")) return IDCANCEL;
  QFileDialog dlg(ParentWidget(parent_), ToQt(title_));
  dlg.setOption(QFileDialog::DontUseNativeDialog, true);
  dlg.setAcceptMode(open_ ? QFileDialog::AcceptOpen : QFileDialog::AcceptSave);
  // Multiple selection takes precedence over OFN_FILEMUSTEXIST; Qt's ExistingFiles asks for
  // existing files as well.
  if (open_)
    dlg.setFileMode((flags_ & OFN_ALLOWMULTISELECT) ? QFileDialog::ExistingFiles
                    : (flags_ & OFN_FILEMUSTEXIST)  ? QFileDialog::ExistingFile
                                                    : QFileDialog::AnyFile);
  else
    dlg.setFileMode(QFileDialog::AnyFile);
  // The layer asks about overwriting itself, in the program's language and through the hooks.
  dlg.setOption(QFileDialog::DontConfirmOverwrite, true);
  QStringList filters;
  for (const auto& [desc, patterns] : ParseFilter(filter_)) {
    // Qt reads the patterns from the last parentheses; "*.*" means every file.
    std::string p = patterns;
    // Qt separates patterns by spaces, so "*.y;*.z" becomes "*.y *.z".
    std::replace(p.begin(), p.end(), ';', ' ');
    if (Trim(p) == "*.*") p = "*";
    // A name that shows its patterns already ("Tolvar File (*.tvr)") keeps them once.
    const std::string shown = Trim(desc);
    const std::string patternText = "(" + Trim(p) + ")";
    if (shown.size() >= patternText.size() &&
        shown.compare(shown.size() - patternText.size(), patternText.size(), patternText) == 0)
      filters << ToQt(shown);
    else
      filters << ToQt(shown + " " + patternText);
  }
  if (!filters.isEmpty()) dlg.setNameFilters(filters);
  if (!defExt_.empty()) dlg.setDefaultSuffix(ToQt(defExt_));
  if (!call.initialDir.empty()) dlg.setDirectory(ToQt(call.initialDir));
  if (!call.fileName.empty()) {
    QFileInfo fi(ToQt(call.fileName));
    // An absolute name overrides the initial directory; a relative one leaves it. A name holding
    // '*' is a pattern, not a file to select.
    if (fi.isAbsolute()) dlg.setDirectory(fi.absolutePath());
    if (fi.fileName().indexOf(QLatin1Char('*')) < 0) dlg.selectFile(fi.fileName());
  }
  for (;;) {
    if (dlg.exec() != QDialog::Accepted) return IDCANCEL;
    paths_.clear();
    for (const QString& f : dlg.selectedFiles()) paths_.push_back(FromQt(f));
    if (paths_.empty()) return IDCANCEL;
    if (open_ || !(flags_ & OFN_OVERWRITEPROMPT) || ConfirmOverwrite(GetPathName(), parent_))
      return IDOK;
    // "No": back to the dialog, as the system's dialog does.
  }
}

std::string FileDialog::GetFileName() const {
  std::string p = GetPathName();
  auto slash = p.find_last_of("/\\");
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string FileDialog::GetFileExt() const {
  std::string n = GetFileName();
  // The last dot counts: "a.tar.gz" has the extension "gz" and the title "a.tar".
  auto dot = n.find_last_of('.');
  return dot == std::string::npos ? std::string() : n.substr(dot + 1);
}

std::string FileDialog::GetFileTitle() const {
  std::string n = GetFileName();
  auto dot = n.find_last_of('.');
  return dot == std::string::npos ? n : n.substr(0, dot);
}

ColorDialog::ColorDialog(ColorRef init, unsigned flags, Wnd* parent)
    : color_(init & 0x00FFFFFFu), flags_(flags), parent_(parent) {}

int ColorDialog::DoModal() {
  // The hook gets this copy, so a cancelled call leaves color_ as it was. Bits above the three
  // colour bytes are masked off the answer.
  ColorRef c = color_;
  if (DialogHooks* h = GetDialogHooks()) {
    if (!h->ColorDialog(c)) return IDCANCEL;
    color_ = c & 0x00FFFFFFu;
    return IDOK;
  }
  if (!QApplication::instance() || SkipUnattendedDialog("the colour dialog")) return IDCANCEL;
  QColorDialog dlg(QColor(GetRValue(c), GetGValue(c), GetBValue(c)), ParentWidget(parent_));
  dlg.setOption(QColorDialog::DontUseNativeDialog, true);
  (void)flags_;
  if (dlg.exec() != QDialog::Accepted) return IDCANCEL;
  QColor q = dlg.selectedColor();
  color_ = RGB(q.red(), q.green(), q.blue());
  return IDOK;
}

// A null or partly filled init gets defaults: Arial when the face is empty, 13 pixels when the
// height is 0. A negative height means the character height in pixels.
FontDialog::FontDialog(const LogFont* init, unsigned flags, Dc*, Wnd* parent)
    : flags_(flags), parent_(parent) {
  if (init) lf_ = *init;
  if (!lf_.lfFaceName[0]) std::strcpy(lf_.lfFaceName, "Arial");
  if (lf_.lfHeight == 0) lf_.lfHeight = -13;
}

// One inch is 720 tenths of a point and 96 pixels; adding 48 rounds to the nearest. Height -13
// gives 9408 / 96 = 98, or 9.8 points.
int FontDialog::GetSize() const {
  int h = lf_.lfHeight < 0 ? -lf_.lfHeight : lf_.lfHeight;
  return (h * 720 + 48) / 96;
}

int FontDialog::DoModal() {
  LogFont lf = lf_;
  if (DialogHooks* h = GetDialogHooks()) {
    if (!h->FontDialog(lf)) return IDCANCEL;
    lf_ = lf;
    return IDOK;
  }
  if (!QApplication::instance() || SkipUnattendedDialog("the font dialog")) return IDCANCEL;
  Font f;
  f.CreateFontIndirect(lf_);
  bool ok = false;
  (void)flags_;
  QFont chosen = QFontDialog::getFont(&ok, f.ToQFont(), ParentWidget(parent_), QString(),
                                      QFontDialog::DontUseNativeDialog);
  if (!ok) return IDCANCEL;
  // Starting from lf_ keeps the fields that are not set from the chosen font.
  LogFont out = lf_;
  // pixelSize is -1 for a font set in points, which then converts at 96 pixels per inch: 12 points
  // give 16 pixels.
  int px = chosen.pixelSize() > 0 ? chosen.pixelSize()
                                  : static_cast<int>(chosen.pointSizeF() * 96.0 / 72.0 + 0.5);
  out.lfHeight = -px;
  out.lfWeight = chosen.weight();
  out.lfItalic = chosen.italic() ? 1 : 0;
  out.lfUnderline = chosen.underline() ? 1 : 0;
  out.lfStrikeOut = chosen.strikeOut() ? 1 : 0;
  // Cutting one short of the array leaves room for the terminating zero, and clearing the array
  // first removes the tail of a longer old name.
  std::string face = FromQt(chosen.family()).substr(0, sizeof out.lfFaceName - 1);
  std::memset(out.lfFaceName, 0, sizeof out.lfFaceName);
  std::memcpy(out.lfFaceName, face.data(), face.size());
  lf_ = out;
  return IDOK;
}

}  // namespace fw
