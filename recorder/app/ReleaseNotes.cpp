/*
 * Converts the embedded release notes to code page 1252 and picks the lines and caption to show
 * for a stored version.
 */
#include "ReleaseNotes.h"

#include "CodePage.h"
#include "Resources.h"
#include "TolvarIds.h"
#include "VersionNotes.h"

// Generated from recorder/res/ReleaseNotes.*.txt (UTF-8, lines ending in CR LF).
extern const unsigned char kTolvarReleaseNotesDe[];
extern const unsigned char kTolvarReleaseNotesEn[];

std::string LoadTolvarReleaseNotes(bool english) {
  // No length is passed, so the array must end in a zero byte.
  return fw::Utf8ToCp1252(
      reinterpret_cast<const char*>(english ? kTolvarReleaseNotesEn : kTolvarReleaseNotesDe));
}

bool SelectReleaseNotes(std::string_view notes, const std::string& stored,
                        const std::string& product, std::string* text, std::string* caption) {
  bool since = false;
  const bool any = SelectNotesSince(notes, stored, product, 0, text, &since);
  caption->clear();
  if (since) {
    *caption = fw::LoadString(IDS_VERSION_CHANGES);
    // The two characters of "%s" give way to the stored version; a text without them stays as
    // loaded.
    const std::size_t mark = caption->find("%s");
    if (mark != std::string::npos) caption->replace(mark, 2, stored);
  }
  return any;
}
