#include "CanStrings.h"

#include "Resources.h"

// Loads a text by id; a missing 700 gives "CAN 700".
std::string CanString(int id) {
  std::string text;
  if (fw::LoadString(id, text)) return text;
  return FormatC("CAN %d", id);
}
