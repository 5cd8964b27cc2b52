/*
 * Writes a logical font as lines of text and rebuilds the font from them. Loading offers each line
 * to the field helpers in turn until one recognises its key; the helper parses and clamps the
 * number into a local LogFont. The font itself is created once, after the block has ended. Unknown
 * lines are passed over, and fields without a line keep their initial value, so order and
 * completeness of the lines do not matter.
 */
#include "FontInfo.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "SettingsForm.h"

namespace {

// The decimal value of a line's value part, clamped to lo..hi; false when it is no number.
bool ClampedInt(std::string_view value, long long lo, long long hi, int* out) {
  // Takes leading spaces, one optional sign and then digits, and ignores what follows them: "12px"
  // gives 12. A sign without a digit is no number, and *out then stays untouched.
  std::size_t i = 0;
  while (i < value.size() && value[i] == ' ') ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) negative = value[i++] == '-';
  if (i >= value.size() || value[i] < '0' || value[i] > '9') return false;
  long long v = 0;
  for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i) {
    v = v * 10 + (value[i] - '0');
    if (v > (1LL << 40)) v = 1LL << 40;  // far beyond any field; keeps the sum bounded
  }
  // The sign is applied before clamping, so -5000 with limits -2000 and 2000 becomes -2000.
  if (negative) v = -v;
  *out = static_cast<int>(std::clamp(v, lo, hi));
  return true;
}

// The result tells whether the line carried this key, not whether its value was usable: a bad
// number still uses up the line and leaves field as it was.
bool ByteField(std::string_view line, const char* key, std::uint8_t& field) {
  std::string_view value;
  if (!MatchKey(line, key, &value)) return false;
  int v = 0;
  if (ClampedInt(value, 0, 255, &v)) field = static_cast<std::uint8_t>(v);
  return true;
}

// Reports the key match in the same way as ByteField, with limits given by the caller.
bool IntField(std::string_view line, const char* key, long long lo, long long hi, int& field) {
  std::string_view value;
  if (!MatchKey(line, key, &value)) return false;
  int v = 0;
  if (ClampedInt(value, lo, hi, &v)) field = v;
  return true;
}

// The longest key used here has 15 characters; with up to 11 for the number, the line end and the
// closing zero it needs 28 of the 48 bytes.
void Put(TextArchive& ar, const char* key, int value) {
  char line[48];
  std::snprintf(line, sizeof line, "%s%d\n", key, value);
  ar.WriteString(line);
}

}  // namespace

bool CFontInfo::IsFontBlock(std::string_view line) { return MatchKey(line, "Font:"); }

bool CFontInfo::StoreLoad(TextArchive& ar, bool store) {
  if (store) {
    const fw::LogFont& lf = GetLogFont();
    ar.WriteString("Font:\n");
    Put(ar, "Height:", lf.lfHeight);
    Put(ar, "Width:", lf.lfWidth);
    Put(ar, "Escapement:", lf.lfEscapement);
    Put(ar, "Orientation:", lf.lfOrientation);
    Put(ar, "Weight:", lf.lfWeight);
    Put(ar, "Italic:", lf.lfItalic);
    Put(ar, "Underline:", lf.lfUnderline);
    Put(ar, "StrikeOut:", lf.lfStrikeOut);
    Put(ar, "CharSet:", lf.lfCharSet);
    Put(ar, "OutPrecision:", lf.lfOutPrecision);
    Put(ar, "ClipPrecision:", lf.lfClipPrecision);
    Put(ar, "Quality:", lf.lfQuality);
    Put(ar, "PitchAndFamily:", lf.lfPitchAndFamily);
    ar.WriteString("FaceName:" + StripControlChars(lf.lfFaceName) + "\n");
    ar.WriteString("End:\n");
    return true;
  }
  fw::LogFont lf;
  std::string line;
  while (ar.ReadString(line)) {
    // Lines are read with their line end cut; a block written elsewhere may keep a CR.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Stops right behind the block, so the caller's next read gets the line after it.
    if (IsEndLine(line)) break;
    std::string_view value;
    // Sizes beyond a few thousand pixels and turns beyond one revolution are no font.
    if (IntField(line, "Height:", -2000, 2000, lf.lfHeight)) continue;
    if (IntField(line, "Width:", -2000, 2000, lf.lfWidth)) continue;
    // Angles are in tenths of a degree, so 3600 is one full turn.
    if (IntField(line, "Escapement:", -3600, 3600, lf.lfEscapement)) continue;
    if (IntField(line, "Orientation:", -3600, 3600, lf.lfOrientation)) continue;
    if (IntField(line, "Weight:", 0, 1000, lf.lfWeight)) continue;
    if (ByteField(line, "Italic:", lf.lfItalic) || ByteField(line, "Underline:", lf.lfUnderline) ||
        ByteField(line, "StrikeOut:", lf.lfStrikeOut) ||
        ByteField(line, "CharSet:", lf.lfCharSet) ||
        ByteField(line, "OutPrecision:", lf.lfOutPrecision) ||
        ByteField(line, "ClipPrecision:", lf.lfClipPrecision) ||
        ByteField(line, "Quality:", lf.lfQuality) ||
        ByteField(line, "PitchAndFamily:", lf.lfPitchAndFamily))
      continue;
    if (MatchKey(line, "FaceName:", &value)) {
      // The face name field holds 31 characters and its terminating zero.
      std::string face = StripControlChars(value.substr(0, sizeof lf.lfFaceName - 1));
      // Clearing the whole field leaves zeros behind the copied name, and no tail of a longer one
      // from an earlier "FaceName:" line.
      std::memset(lf.lfFaceName, 0, sizeof lf.lfFaceName);
      std::memcpy(lf.lfFaceName, face.data(), face.size());
    }
  }
  // Also reached when the stream ends without "End:"; the font is then made from the lines read so
  // far.
  CreateFontIndirect(lf);
  return true;
}
