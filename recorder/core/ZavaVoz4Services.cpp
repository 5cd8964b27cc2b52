#include "ZavaVoz4Services.h"

#include "DlgWaitMessage.h"
#include "Log.h"
#include "Paths.h"
#include "Profile.h"

fw::Library g_hVozaDll;
char g_szZavaVoz4Info[512] = {};
char g_szVozaScanListing[8192] = {};

bool LoadVozaPlugin() {
  if (g_hVozaDll.IsLoaded()) return true;
  const std::unique_ptr<CDlgWaitMessage> wait = CDlgWaitMessage::Show("Scan Module");
  // The API library carries no version block here, so the crash report's line stays
  // empty; the card class reports a missing plug-in itself.
  g_szZavaVoz4Info[0] = '\0';
  std::string reason;
  if (!g_hVozaDll.Load("VOZA.DLL", &reason)) fw::LogLine("VOZA.DLL: %s", reason.c_str());
  return true;
}

std::string ZavaVoz4MediaFolder() {
  const fw::Profile profile("Tolvar");
  std::string folder = profile.GetString("Einstellungen", "LMFFolder", "~/lmf");
  if (folder == "~" || folder.rfind("~/", 0) == 0) folder = fw::HomeFolder() + folder.substr(1);
  return fw::NativePath(folder);
}
