// libFuzzer target of imc FAMOS files: groups, three channels of every number format and a
// digital one.
#include "FormatWriters.h"
#include "FuzzFormat.h"

vendorfmt::FuzzFiles vendorfmt::MakeFuzzBase() {
  FamosFile f;
  f.groups = {{1, "Motor"}};
  FamosChannel a;
  a.name = "Speed";
  a.group = 1;
  a.frames = 60;
  a.gap = 8;
  a.factor = 0.5;
  FamosChannel b;
  b.name = "Load";
  b.format = 3;
  b.frames = 50;
  FamosChannel c;
  c.name = "Torque";
  c.format = 7;
  c.frames = 40;
  c.dx = 0;
  FamosChannel d;
  d.name = "Switch";
  d.format = 3;
  d.digital = true;
  d.frames = 30;
  f.channels = {a, b, c, d};
  f.lead = 16;
  f.raw = [](int ch, std::int64_t i) { return static_cast<double>(ch == 3 ? i % 2 : i * 5 - ch); };
  return {"fuzz.raw", BuildFamos(f), "", ""};
}
