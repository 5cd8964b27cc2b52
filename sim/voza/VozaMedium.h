// The medium of the simulated ZAVaVoz 4 recorder (VOZA.so): what a medium recording leaves
// behind. drv_init's programming says what the recorder records (the amplifier channels
// of its acquisition table, their module, place, type and range, the sample interval and
// the sample width); drv_writeLMFHeader's record becomes the recording's annotation as it
// came; drv_StartLMFMeasurement starts the recording's clock and drv_StopLMFMeasurement
// writes it (SimRecording.h) into the medium folder as "YYYYMMDD_hhmmss.ch10" (local time
// of the start; "-2", "-3", ... behind a name already there).
//
// The values: the frames the recorder would have delivered for the recorded time, one per
// sample interval from the start, made by the plug-in's own frame function (VozaFrames.h),
// so a medium recording measures exactly what a PC measurement of the same programming
// would have. Per channel the recording keeps the record's value: the analog value (of an
// "Analog+RPM" record its analog words only), an ANH record's 8-bit count, an "RPM" record's
// counter word. A recording keeps at most kMaxMediumValues values (frames x channels): a
// longer one keeps its first frames.
//
// The recording's modules are the recorder's modules in scan order (as many as the scan
// found or the programming names); a module's channels run up to the highest one
// programmed, the programmed ones active; values are 4 bytes in 32-bit mode (ANH modules
// always 2).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "PluginApi.h"
#include "VozaApi.h"

namespace vozasim {

inline constexpr std::int64_t kMaxMediumValues = std::int64_t{1} << 22;  // 16 MiB of values

// What drv_init programmed (called once it was accepted).
void ProgramMedium(int nChannels, const ChanInfo* table, const VozaAmplifierRecord* amplifiers,
                   double interval, bool bits32);
void SetMediumAnnotation(const char* record, int length);
void StartMedium();

struct MediumResult {
  bool written = false;
  std::string path;
  std::string reason;  // when not written
  std::int64_t frames = 0;
  int channels = 0;
};

// Frame f into out: the words drv_getdata would deliver for it.
using FrameFunction = void (*)(std::int64_t frame, std::int16_t* out);
// Ends the recording and writes it: the type codes of the recorder's modules in scan
// order, the words a frame has and the function that fills them.
MediumResult StopMedium(const std::vector<int>& scanned, int frameWords, FrameFunction fill);

}  // namespace vozasim
