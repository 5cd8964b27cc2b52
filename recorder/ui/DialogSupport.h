// Small pieces the recorder's dialogs share: their settings in the application's profile
// (the dialogs run inside the recorder; without an application object the defaults hold
// and nothing is written) and the coloured buttons of their templates.
#pragma once

#include <string>

#include "ColorButton.h"

namespace fw {
class Dialog;
}

namespace dialogs {

std::string GetProfileString(const char* section, const char* key, const std::string& def);
int GetProfileInt(const char* section, const char* key, int def);
void WriteProfileString(const char* section, const char* key, const std::string& value);
void WriteProfileInt(const char* section, const char* key, int value);

// Makes button the window of control id with the colours of like (CColorButton's
// LightGreen, Red, Yellow).
void ColorDlgButton(fw::Dialog& dlg, int id, CColorButton& button, const CColorButton& like);

}  // namespace dialogs
