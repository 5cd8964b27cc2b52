// The application profile as the card classes use it (HKCU\Software\QZ\Tolvar, one
// section per family: "DTBoard", "QZBoard", "MCBoard", "CAN").
//
// Inside the recorder the application object holds the profile in memory and writes it
// back at its end, so a card must go through it: a file written beside it would be
// overwritten by the application's own save. Without an application object (tests, tools)
// the profile file is read and written directly, each write saved at once.
#pragma once

#include <string>

namespace cardprofile {

std::string GetString(const std::string& section, const std::string& key,
                      const std::string& def = {});
int GetInt(const std::string& section, const std::string& key, int def);
// False (and one log line) when the profile file cannot be written.
bool WriteString(const std::string& section, const std::string& key, const std::string& value);
bool WriteInt(const std::string& section, const std::string& key, int value);

// The program's profile name.
inline constexpr const char* kProgramProfile = "Tolvar";

}  // namespace cardprofile
