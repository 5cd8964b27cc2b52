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

std::string FillMarks(std::string_view text, const std::vector<std::string>& args) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size()) {
      const char c = text[i + 1];
      if (c == '%') {
        out += '%';
        ++i;
        continue;
      }
      if (c == 's' || c == 'd' || c == 'g') {
        if (next < args.size()) out += args[next++];
        ++i;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}
