#include "CardsStrings.h"

#include "Resources.h"

namespace {

struct BuiltIn {
  int id;
  const char* german;  // Windows-1252
  const char* english;
};

const BuiltIn kTexts[] = {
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
