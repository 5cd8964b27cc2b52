/*
 * Converts the embedded notes of one language to the system code page, and cuts a text down to
 * what is newer than a stored version.
 */
#include "ReleaseNotes.h"

#include "CodePage.h"
#include "VersionNotes.h"

// Generated from display/res/ReleaseNotes.*.txt (UTF-8, lines ending in CR LF).
extern const unsigned char kSkorvaReleaseNotesDe[];
extern const unsigned char kSkorvaReleaseNotesEn[];

std::string LoadSkorvaReleaseNotes(bool english) {
  return fw::Utf8ToCp1252(
      reinterpret_cast<const char*>(english ? kSkorvaReleaseNotesEn : kSkorvaReleaseNotesDe));
}

bool SelectReleaseNotes(std::string_view notes, const std::string& stored,
                        const std::string& product, std::string* text, std::string* caption) {
  bool since = false;
  const bool any = SelectNotesSince(notes, stored, product, 8192, text, &since);
  *caption = since ? "\xC4nderung seit Version " + stored : std::string();
  return any;
}
