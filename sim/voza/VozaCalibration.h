// What VOZA.so measures while a channel is calibrated or zeroed: the input ranges the
// recorder keeps per channel (by the module's position in the configuration, as the card
// names them), the present value (a signal in volts, scaled to the current range and
// clipped at its end) and the auto zero of strain-gauge channels.
//
// Knobs (one a line in the scenario, VozaPlugin.cpp):
//   range VOLTS              the range drv_GetRange answers until drv_SetRange (default 10)
//   present dc VOLTS         every amplifier word measures VOLTS over the current range
//   present SHAPE AMPLITUDE PERIOD [OFFSET]
//                            a SimSignal.h shape in volts, PERIOD in frames
//   auto-zero RESULT [BUSY]  drv_AutoZeroGetState answers 0 (busy) BUSY times (default 3)
//                            after drv_AutoZero, then RESULT: done (1), failed (-1) or stuck
//                            (0 for ever); default done
//   medium-list-full         drv_EnumerateCH10FilesFromSMM fills its whole text with names
//                            and writes no terminating zero
// The medium's recordings are the ".ch10" files of the medium folder (SimRecording.h).
// The current range is the one of the channel drv_GetRange or drv_SetRange named last.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vozasim {

bool CalibrationKnob(const std::string& key, const std::vector<std::string>& args, bool& known,
                     std::string& reason);
void ResetCalibration();

double GetRange(int module, int channel);
void SetRange(int module, int channel, double volts);

// A present value is set: the amplifier words measure it.
bool PresentOn();
// The raw count of frame f: the present value over the current range, 16 or 32 bits.
std::int16_t PresentRaw16(std::int64_t frame);
std::int32_t PresentRaw32(std::int64_t frame);
// The volts of frame f (what a test expects).
double PresentVolts(std::int64_t frame);

// The recordings of the medium into text (QZ_VOZA_CH10_LIST_BYTES), separated by tabs;
// their number. Whether a name is one of them.
int ListMediumRecordings(char* text);
bool IsMediumRecording(const std::string& name);

void StartAutoZero(int scanIndex, int channel);
int AutoZeroState(int scanIndex, int channel);

}  // namespace vozasim
