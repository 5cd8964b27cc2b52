/*
 * Finds the text of an id in two steps: a text from fw::LoadString is returned as it is, otherwise
 * the given list is searched and CardText picks the language. CardString does this with the list
 * below. Marks such as %s and %d come back unfilled. In the list a literal is closed after a hex
 * escape when the next letter is itself a hex digit, as in "\xF6" "ffnen"; otherwise the escape
 * would take in the two f's.
 */
#include "CardStrings.h"

#include "Resources.h"

namespace {

// Umlauts are written as Windows-1252 bytes: the texts go into the system unconverted.
const CardBuiltInText kTexts[] = {
    {IDS_LAST_FILE_INDEX, "Letzter Dateiindex erreicht.", "Last file index reached."},
    {IDS_CANT_OPEN_DATAFILE,
     "Kann Datendatei nicht \xF6"
     "ffnen",
     "Can't open Datafile"},
    {IDS_DELETE_DATAFILE, "Datendatei existiert, l\xF6schen ?", "Existing data file, delete ?"},
    {IDS_REBOOT_HINT, "Die \xC4nderung wird erst nach einem Neustart des Rechners wirksam!",
     "Change will be vald after reboot the pc!"},
    {IDS_CANT_LOAD_DRIVER, "Kann Treiber dll nicht laden", "Can't load driver dll."},
    {IDS_NO_DISK_SPACE, "Nicht genug Speicherplatz auf dem Datentr\xE4ger.",
     "Not enough disk space."},
    {IDS_DELETE_FILE_RANGE,
     "Im Dateinamenbereich von\n%s\nbis\n%s\nexistieren Dateien.\nL\xF6schen?",
     "In the file name range from\n%s\nto\n%s\nare existing files.\nDelete them?"},
    {IDS_CHECK_DATA_PATH,
     "Bitte \xFC"
     "berpr\xFC"
     "fen Sie den Pfad f\xFCr Ihre Datendateien oder Ihre "
     "Zugriffsrechte auf diesen Pfad.",
     "Please control the path for your data files or check your access rights for this "
     "path."},
    {IDS_CHANGE_FILE_NAME, "Bitte \xE4ndern Sie den Namen der Messdatei.",
     "PLease change name of measurement file."},
    {IDS_DEFINE_CLOCKRATE, "Bitte definieren Sie eine Taktrate.", "Please define a clockrate."},
    {IDS_NO_STORING, "Keine Speicherung", "No storing"},
    {IDS_DIVIDER_MISMATCH,
     "Der Untertakt-Teiler passt nicht zu Messzeit und Abtastrate.\nAufeinanderfolgende "
     "Messdateien lassen sich nicht genau zusammenf\xFCgen.\nTeiler  %d ist der n\xE4"
     "chste "
     "passende kleinere Teiler.",
     "The subclock divider doesn't match to measurement time and sampling rate.\nSequential "
     "measured data files can not be precisely merged together.\nDivider  %d is the next "
     "matching smaler divider."},
};

}  // namespace

// The list is searched from its start, so the first entry with the id wins when an id stands there
// twice.
std::string CardStringFrom(int id, std::span<const CardBuiltInText> texts) {
  std::string text;
  if (fw::LoadString(id, text)) return text;
  for (const CardBuiltInText& b : texts)
    if (b.id == id) return CardText(b.german, b.english);
  return {};
}

std::string CardString(int id) { return CardStringFrom(id, kTexts); }

// German is the text for every language other than English. The chosen pointer goes straight into
// a std::string, so it must not be null.
std::string CardText(const char* german, const char* english) {
  return fw::GetUiLanguage() == fw::Language::English ? english : german;
}
