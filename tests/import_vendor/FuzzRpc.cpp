// libFuzzer target of RPC III files: three channels in groups of 64 points.
#include "FormatWriters.h"
#include "FuzzFormat.h"

vendorfmt::FuzzFiles vendorfmt::MakeFuzzBase() {
  RpcFile f;
  f.channels = 3;
  f.ptsPerGroup = 64;
  f.ptsPerFrame = 32;
  f.frames = 5;
  f.desc = {"1 Force", "Travel", "3 Strain"};
  f.scales = {0.5, 1.0, 2.0};
  f.raw = [](int ch, std::int64_t i) { return static_cast<double>(i * 7 - ch * 100); };
  return {"fuzz.rsp", BuildRpc(f), "", ""};
}
