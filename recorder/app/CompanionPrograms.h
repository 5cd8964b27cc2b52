// The programs the recorder starts or looks for: the display Skorva and the maker's
// outside programs (Tremwel, Senvik, Lorcam, Dravlon, Zarvesk), named on Linux without
// ".exe". They live in one folder, the profile value "Einstellungen" / "CompanionFolder"
// of the recorder (default: the recorder's own program folder, where the suite installs
// them). A program missing from that folder counts as not installed.
//
// They are started by absolute path with an argument vector: never through a shell and
// never through the search path, so that neither a file name nor a data-file name can
// change what is run.
#pragma once

#include <string>
#include <vector>

// The folder of the companion programs (no trailing '/').
std::string CompanionFolder();
// Absolute path of a companion program; "" for a name that is not a plain file name.
std::string CompanionProgramPath(const std::string& name);
// The program file exists and is executable.
bool IsCompanionProgramPresent(const std::string& name);
// Starts it with the arguments (texts in the system's code page); its process id, or -1
// with the reason (a missing program included).
int StartCompanionProgram(const std::string& name, const std::vector<std::string>& args,
                          std::string* reason = nullptr);
// Starts a program given by a fixed path of the system ("c:\mgctool\mgcconf.exe"): the
// native path of its folder and the file name without ".exe".
int StartFixedProgram(const std::string& windowsPath, const std::vector<std::string>& args,
                      std::string* reason = nullptr);
