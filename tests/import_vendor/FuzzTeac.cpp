// libFuzzer target of TEAC data sets: edits go to the ".dat" frames or to the ".hdr" text.
#include "FormatWriters.h"
#include "FuzzFormat.h"

vendorfmt::FuzzFiles vendorfmt::MakeFuzzBase() {
  TeacSet s;
  s.series = {"A", "CAN", "B", "GPS"};
  s.units = "V,-,bar,-";
  s.slopes = "0.5,1,2,1";
  s.offsets = "1,0,-1,0";
  s.frames = 200;
  s.raw = [](int w, std::int64_t f) { return static_cast<std::int32_t>(f * 1000 - w); };
  s.gps = [](std::int64_t k) {
    return GpsRecord(5, 48, 12.5 + static_cast<double>(k), 'N', 11, 30.25, 'E', 500, 12, 90);
  };
  const TeacFiles t = BuildTeac(s);
  return {"fuzz.dat", t.dat, "fuzz.hdr", t.hdr};
}
