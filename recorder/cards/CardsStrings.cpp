#include "CardsStrings.h"

#include "Resources.h"

namespace {

struct BuiltIn {
  int id;
  const char* german;  // Windows-1252
  const char* english;
};

const BuiltIn kTexts[] = {
    {IDS_NO_DT_BOARDS,
     "Keine Boards da\nHaben Sie die die Karte ordnungsgem\xE4ss eingebaut?\nHaben Sie den Dt Open "
     "Layer Treiber installiert?",
     "No boards found\nIs your board correct installed?\nIs the Dt Open Layer driver correct "
     "installed?"},
    {IDS_NO_CHANNELS_DEFINED, "Keine Kan\xE4le definiert", "No channels defined."},
    {IDS_RATE_TOO_HIGH, "Taktrate zu hoch\nmax:%g sec / %g Hz",
     "Samplerate to high\nmax:%g sec / %g Hz"},
    {IDS_CHANNEL_NAME, "Kanal %d", "Channel  %d"},
};

}  // namespace

std::string CardsString(int id) {
  std::string text;
  if (fw::LoadString(id, text)) return text;
  for (const BuiltIn& b : kTexts)
    if (b.id == id) return fw::GetUiLanguage() == fw::Language::English ? b.english : b.german;
  return {};
}
