// Paths and texts the main frame derives from what the recorder sends: the layout
// document beside a configuration (codes 8 and 9), the title parts of an opened layout,
// the data file shown in the status bar (code 6).
//
// Paths may be the recorder's stored Windows paths ("C:\Proj\Test7\run.tvr") or native
// ones; both '\' and '/' separate folders. They are opened through fw::NativePath.
#pragma once

#include <string>
#include <string_view>

// The layout document beside the configuration configPath: its file name's extension
// (from the last '.' of the file name, not of the whole path) replaced by ".skv", or
// ".skv" appended when the file name has none. False for a text that names no file (empty,
// or ending in a separator): no layout is saved or opened then.
bool DeriveLayoutPath(std::string_view configPath, std::string* layoutPath);

// Whether the text names a configuration (a ".tvr" file, any case). The recorder's later
// notices (a measurement's data file) share the one command text, so a code 9 handled late
// may read a text that is no configuration at all.
bool IsConfigurationPath(std::string_view text);

// The part after the last separator.
std::string_view FileNamePart(std::string_view path);
// The part before the last separator ("" without one).
std::string_view FolderPart(std::string_view path);

// Whether the file name starts with "Backup" (any case): the recorder's backup copies,
// whose layout is written but does not become the current document.
bool IsBackupName(std::string_view path);

// The names of the grandparent folder, the parent folder and the file of path, for the
// title "Project:%s    Test:%s    File:%s" (missing parts are empty).
void SplitProjectPath(std::string_view path, std::string* project, std::string* test,
                      std::string* file);

// The status bar's data-file pane: the text, or "..." and its last 30 characters when
// it is longer than 30.
std::string ShortenDataFileText(std::string_view text);
