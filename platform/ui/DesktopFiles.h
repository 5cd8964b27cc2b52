// The Linux form of a program's shell file types: a desktop entry (with a "Print" action
// where the program prints from its command line) and a shared-mime-info type for the
// document's extension, in the user's XDG data folder ($XDG_DATA_HOME, else
// ~/.local/share), so that a file manager opens the documents with the program.
//
// Written at every start only where they differ from what is there; then the desktop
// databases are brought up to date where their tools are installed. Nothing fails where
// they are not: the program goes on either way.
#pragma once

#include <string>

namespace fw {

struct DesktopFileType {
  std::string id;           // "qz-tolvar": the desktop entry, MIME package and icon names
  std::string name;         // "Tolvar"
  std::string comment;      // a line on what the program does
  std::string executable;   // absolute path of the program (UTF-8)
  std::string mimeType;     // "application/x-qz-tolvar"
  std::string typeComment;  // "Tolvar configuration"
  std::string extension;    // ".tvr"
  std::string printSwitch;  // "/p": a "Print" action runs the program with it; "" none
  int iconResource = 0;     // icon resource written as the entry's icon; 0 none
};

// Writes what differs; true when everything is in place (with the reason otherwise).
// changed (when given) tells whether anything had to be written.
bool RegisterDesktopFileType(const DesktopFileType& type, std::string* reason = nullptr,
                             bool* changed = nullptr);
// The data folder the entries go to ($XDG_DATA_HOME, else ~/.local/share).
std::string XdgDataHome();
// The Exec= value that runs program with the arguments (quoted as desktop entries
// want them; field codes such as %f are passed as they are).
std::string DesktopExecLine(const std::string& program, const std::string& args);

}  // namespace fw
