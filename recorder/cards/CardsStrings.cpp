#include "CardsStrings.h"

#include "CardStrings.h"

namespace {

const CardBuiltInText kTexts[] = {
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

std::string CardsString(int id) { return CardStringFrom(id, kTexts); }
