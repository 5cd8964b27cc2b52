/*
 * Stores single numbers and texts in one shared profile, with the key path as section. Each call
 * builds its own fw::Profile, so nothing is cached here between calls. The setters change one
 * value and go through Save, which logs a failure; the getters leave the caller's variable
 * untouched when they return false.
 */
#include "MachineRegistry.h"

#include "Log.h"
#include "Profile.h"
#include "TextUtil.h"

namespace {

constexpr const char* kMachineProfile = "Machine";

bool Save(const fw::Profile& profile) {
  std::string reason;
  if (profile.Save(&reason)) return true;
  fw::LogLine("machine settings not written: %s", reason.c_str());
  return false;
}

}  // namespace

bool RegGetMachineDword(const std::string& keyPath, const std::string& valueName, int& value) {
  fw::Profile profile(kMachineProfile);
  if (!profile.Has(keyPath, valueName)) return false;
  std::string text = profile.GetString(keyPath, valueName);
  // For an empty text, text[0] is the terminating zero, so i is 0 and the size test refuses it. A
  // lone "-" is refused likewise, and so is "+5"; "-12" passes.
  size_t i = text[0] == '-' ? 1 : 0;
  if (text.size() == i || text.find_first_not_of("0123456789", i) != std::string::npos)
    return false;
  value = AtoiC(text);
  return true;
}

bool RegSetMachineDword(const std::string& keyPath, const std::string& valueName, int value) {
  fw::Profile profile(kMachineProfile);
  profile.WriteInt(keyPath, valueName, value);
  return Save(profile);
}

bool RegGetMachineString(const std::string& keyPath, const std::string& valueName,
                         std::string& value) {
  fw::Profile profile(kMachineProfile);
  if (!profile.Has(keyPath, valueName)) return false;
  value = profile.GetString(keyPath, valueName);
  // Only the returned copy is cut; RegSetMachineString hands over the text at full length.
  if (value.size() > 511) value.resize(511);
  return true;
}

bool RegSetMachineString(const std::string& keyPath, const std::string& valueName,
                         const std::string& value) {
  fw::Profile profile(kMachineProfile);
  profile.WriteString(keyPath, valueName, value);
  return Save(profile);
}
