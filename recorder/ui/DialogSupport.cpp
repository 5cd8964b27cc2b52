/*
 * Passes the dialogs' settings to the application object that is current at the time of each call,
 * and gives template buttons their colours. Nothing is cached here.
 */
#include "DialogSupport.h"

#include "App.h"
#include "Dialog.h"

namespace dialogs {

std::string GetProfileString(const char* section, const char* key, const std::string& def) {
  fw::App* app = fw::App::Current();
  return app ? app->GetProfileString(section, key, def) : def;
}

int GetProfileInt(const char* section, const char* key, int def) {
  fw::App* app = fw::App::Current();
  return app ? app->GetProfileInt(section, key, def) : def;
}

void WriteProfileString(const char* section, const char* key, const std::string& value) {
  if (fw::App* app = fw::App::Current()) app->WriteProfileString(section, key, value);
}

void WriteProfileInt(const char* section, const char* key, int value) {
  if (fw::App* app = fw::App::Current()) app->WriteProfileInt(section, key, value);
}

void ColorDlgButton(fw::Dialog& dlg, int id, CColorButton& button, const CColorButton& like) {
  button.SetColors(like.GetBackgroundColor(), like.GetTextColor());
  // A button that already has its window must not be subclassed again, so a repeated call only
  // changes the colours and ignores id.
  if (!button.IsCreated()) button.SubclassDlgItem(id, &dlg);
}

}  // namespace dialogs
