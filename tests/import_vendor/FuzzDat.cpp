// libFuzzer target of binary ".dat" files: a ring file of three channels with a header text.
#include "FormatWriters.h"
#include "FuzzFormat.h"

vendorfmt::FuzzFiles vendorfmt::MakeFuzzBase() {
  DatFile f;
  f.code = 1;
  f.ring = true;
  f.frames = 300;
  f.ringLength = 250;
  f.ringStart = 100;
  for (int c = 0; c < 3; ++c)
    f.channels.push_back({"1" + std::to_string(c) + " Chan", "V", 0.5f, 1.0f, c == 2});
  f.trailer = "$Info::text\r\n$Info:1:one\r\n";
  f.raw = [](int ch, std::int64_t i) { return static_cast<double>(i * 3 + ch); };
  return {"fuzz.dat", BuildDat(f), "", ""};
}
