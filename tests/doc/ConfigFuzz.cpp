// libFuzzer target of the configuration file (".tvr") as the document reads it: the text
// goes to the demonstration card's settings reader from memory (the document itself adds
// nothing to the file), then the card writes it again and reads what it wrote. An input
// that begins with "StdEinst:" or "DTBoard" is a configuration of its own; any other input
// is a list of line edits (LineEdits.h) of a valid configuration with channels on.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "CardDemo.h"
#include "LineEdits.h"
#include "TextArchive.h"

namespace {

CCardDemo* g_card = nullptr;
std::string g_base;

std::string Store(CCard& card) {
  StringArchive out;
  card.Serialize(out);
  return out.Text();
}

void Load(CCard& card, const std::string& text) {
  StringArchive in(text);
  card.Serialize(in);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The card's profile goes to a folder of the run's own; its texts are not shown.
  char folder[] = "/tmp/tvr-fuzz-XXXXXX";
  if (!::mkdtemp(folder)) std::abort();
  ::setenv("XDG_CONFIG_HOME", folder, 1);
  CCard::SetMessageHandler([](const CCardMessage&) { return false; });
  g_card = new CCardDemo();
  for (int r = 0; r < 5; ++r) {
    CChanDef* d = g_card->GetChanDef(r);
    d->bEin = true;
    d->strName = "Kanal " + std::to_string(r);
    d->strMnr = std::to_string(100 + r);
    d->strUnit = r % 2 ? "bar" : "V";
  }
  g_card->TriggerKanalStart = 1;
  g_card->MessDatei = "run###";
  g_card->AnzahlDateien = 20;
  g_base = Store(*g_card);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text;
  const std::string raw(reinterpret_cast<const char*>(data), size);
  if (raw.rfind("StdEinst:", 0) == 0 || raw.rfind("DTBoard", 0) == 0)
    text = raw;
  else
    text = qztest::EditLines(g_base, data, size);
  Load(*g_card, g_base);  // every input starts from the same configuration
  Load(*g_card, text);
  // What the card writes it reads again as the same configuration.
  const std::string stored = Store(*g_card);
  Load(*g_card, stored);
  if (Store(*g_card) != stored) std::abort();
  return 0;
}
