/*
 * Each call goes to the application object when there is one, otherwise to a profile object made
 * for that single call. In the second case a write is followed by SaveDirect, which turns a failed
 * save into a log line and the result false.
 */
#include "CardProfile.h"

#include "App.h"
#include "Log.h"
#include "Profile.h"

namespace cardprofile {

namespace {

bool SaveDirect(const fw::Profile& profile) {
  std::string reason;
  if (profile.Save(&reason)) return true;
  fw::LogLine("cards: the profile %s cannot be written: %s", profile.Path().c_str(),
              reason.c_str());
  return false;
}

}  // namespace

std::string GetString(const std::string& section, const std::string& key, const std::string& def) {
  if (fw::App* app = fw::App::Current()) return app->GetProfileString(section, key, def);
  return fw::Profile(kProgramProfile).GetString(section, key, def);
}

int GetInt(const std::string& section, const std::string& key, int def) {
  if (fw::App* app = fw::App::Current()) return app->GetProfileInt(section, key, def);
  return fw::Profile(kProgramProfile).GetInt(section, key, def);
}

bool WriteString(const std::string& section, const std::string& key, const std::string& value) {
  if (fw::App* app = fw::App::Current()) return app->WriteProfileString(section, key, value);
  // This object ends with the call, so the new value reaches later calls through the saved file;
  // without SaveDirect it would be lost.
  fw::Profile profile(kProgramProfile);
  profile.WriteString(section, key, value);
  return SaveDirect(profile);
}

bool WriteInt(const std::string& section, const std::string& key, int value) {
  if (fw::App* app = fw::App::Current()) return app->WriteProfileInt(section, key, value);
  fw::Profile profile(kProgramProfile);
  profile.WriteInt(section, key, value);
  return SaveDirect(profile);
}

}  // namespace cardprofile
