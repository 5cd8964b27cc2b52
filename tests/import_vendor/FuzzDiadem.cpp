// libFuzzer target of DIAdem channel files: edits go to the ".w16" values or to the header.
#include "FormatWriters.h"
#include "FuzzFormat.h"

vendorfmt::FuzzFiles vendorfmt::MakeFuzzBase() {
  DiademSet s;
  s.type = DiademType::W16;
  DiademChannel t;
  t.name = "Time";
  t.implicit = true;
  t.count = 100;
  t.factor = 0.01;
  DiademChannel a;
  a.name = "A";
  a.count = 100;
  a.factor = 0.5;
  a.offset = -3;
  DiademChannel b;
  b.name = "B";
  b.count = 80;
  b.first = 150;
  s.channels = {t, a, b};
  s.raw = [](int ch, std::int64_t i) { return static_cast<double>(i * 11 + ch); };
  const DiademFiles d = BuildDiadem(s);
  return {"fuzz.w16", d.data, "fuzz.dat", d.header};
}
