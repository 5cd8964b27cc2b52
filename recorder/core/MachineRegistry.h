// Machine-wide driver settings of the card classes (the DSP and TBX27 drivers' values).
// They live in the profile file "Machine" ($XDG_CONFIG_HOME/QZ/Machine.ini) with the key
// path as its section, so that a user without administrator rights can keep them too.
// Each call reads the file and each change writes it back whole.
#pragma once

#include <string>

// False when the key or value does not exist (or is no number).
bool RegGetMachineDword(const std::string& keyPath, const std::string& valueName, int& value);
// False when the file cannot be written.
bool RegSetMachineDword(const std::string& keyPath, const std::string& valueName, int value);
// Strings of at most 511 bytes; longer ones are cut.
bool RegGetMachineString(const std::string& keyPath, const std::string& valueName,
                         std::string& value);
bool RegSetMachineString(const std::string& keyPath, const std::string& valueName,
                         const std::string& value);
