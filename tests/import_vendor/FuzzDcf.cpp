// libFuzzer target of "dcf" files: a channel of every value type and an empty one.
#include "FormatWriters.h"
#include "FuzzFormat.h"

vendorfmt::FuzzFiles vendorfmt::MakeFuzzBase() {
  std::vector<DcfChannel> channels(4);
  channels[0].type = 2;
  channels[0].frames = 60;
  channels[1].type = 4;
  channels[1].frames = 50;
  channels[2].type = 5;
  channels[2].frames = 40;
  channels[3].frames = 0;
  const RawFn raw = [](int ch, std::int64_t i) { return static_cast<double>(i * 3 - ch); };
  return {"fuzz.dcf", BuildDcf(channels, raw), "", ""};
}
