/*
 * Supplies the plug-in card classes' messages and table titles: CardsString hands its id and the
 * built-in German and English pairs to CardStringFrom. Callers such as the rate check and the
 * default channel name fill the marks in a text through FillText.
 */
#include "CardsStrings.h"

#include "CardStrings.h"

namespace {

// Both languages of an entry need the same marks in the same order, since callers pass one
// argument list: the rate text takes seconds first, then hertz. Umlauts are single-byte \x
// escapes, and such an escape swallows the hexadecimal digits after it, so a text with a letter
// from a to f right behind the umlaut has to be split into two literals.
const CardBuiltInText kTexts[] = {
    {IDS_NO_DT_BOARDS,
     "Keine Boards da\nHaben Sie die die Karte ordnungsgem\xE4ss eingebaut?\nHaben Sie den Dt Open "
     "Layer Treiber installiert?",
     "No boards found\nIs your board correct installed?\nIs the Dt Open Layer driver correct "
     "installed?"},
    {IDS_NO_MC_BOARDS,
     "Keine Boards da\nHaben Sie die die Karte ordnungsgem\xE4ss eingebaut?\nHaben Sie Tolvar "
     "ordnungsgem\xE4ss installiert?",
     "No boards found\nIs your hardware correct installed?\nIs Tolvar correct installed?"},
    {IDS_MGC_UNDEFINED_RATE, "Undefinierte Taktrate", "Undefined clockrate"},
    {IDS_MGC_UNDEFINED_RATE2, "Undefinierte 2.Taktrate", "Undefines  2.clockrate"},
    {IDS_NO_CHANNELS_DEFINED, "Keine Kan\xE4le definiert", "No channels defined."},
    {IDS_NO_ANALOG_CHANNEL, "Es muss mindestens ein Analogkanal definiert sein",
     "One channel must be defined at minimum."},
    {IDS_RATE_TOO_HIGH, "Taktrate zu hoch\nmax:%g sec / %g Hz",
     "Samplerate to high\nmax:%g sec / %g Hz"},
    {IDS_CHANNEL_NAME, "Kanal %d", "Channel  %d"},
    {IDS_MC_ANALOG_CAPTION, "Analogeing\xE4nge  %3.0f   bis   %3.0f Volt / %s",
     "Analog inputs  %3.0f   to   %3.0f Volt / %s"},
    {IDS_MGC_RATE_NOT_SUPPORTED,
     "Einer oder mehrerer Verst\xE4rker unterst\xFCtzten die gew\xE4hlte Taktrate nicht.",
     "One or more amplifier don't support the selected sample rate."},
    {4000, "Kanal", "Chan."},
    {4001, "Ein", "On"},
    {4002, "M.Nr.", "SLNo."},
    {4003, "Name", "Name"},
    {4004, "Einheit", "Unit"},
    {4005, "Pol.", "Pol."},
    {4006, "MB Ist von", "MR from"},
    {4007, "MB Ist bis", "MR to"},
    {4008, "MB Soll von", "MR user from"},
    {4009, "MB Soll bis", "MR user to"},
    {4010, "Sensor", "Sensor"},
    {4011, "Sn", "Sn"},
    {4012, "CAN Id", "CAN Id"},
    {4013, "Datenbytes", "Data bytes"},
    {4014, "Startbit", "Startbit"},
    {4015, "L\xE4nge (Bit)", "Length/bit"},
    {4016, "Format", "Format"},
    {4017, "Faktor", "Factor"},
    {4018, "Offset", "Offset"},
    {4019, "Messtakt", "Clock"},
    {4020, "Z\xE4hne", "Teeth"},
    {4023, "Verst.", "Ampl."},
    {4062, "U1", "V1"},
    {4063, "U2", "V2"},
    {4064, "von Phys.", "from phys."},
    {4065, "bis Phys.", "to phys."},
    // German only, as the recorder has always had them.
    {4103, "Interpolation", "Interpolation"},
    {4104, "Null", "Null"},
    {4105, "Inkrement", "Inkrement"},
};

}  // namespace

std::string CardsString(int id) { return CardStringFrom(id, kTexts); }
