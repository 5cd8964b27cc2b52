// The six analog outputs of VOZA.so's "OUT6" module and what they played.
//
// drv_init hands over the output block; its mode decides what the outputs give:
//   1 (play a file of the PC)  each output has a buffer of kOutputUnits units of
//                              kOutputValuesPerUnit values; from drv_run on it drains at the
//                              sample interval; drv_GetOutBufferFree hands out its free
//                              units, drv_WriteOutBuffer commits them and records them
//   2 (loop inputs)            output k plays the 16-bit count of the amplifier record whose
//                              module scan index and place the block's entry k names (an
//                              entry with scan index -1, or one no record of drv_init
//                              matches, plays nothing); recorded at drv_stop, one value for
//                              every frame the measurement handed out
//   other modes                the outputs play nothing; no buffer has room
// The record: while a measurement runs, output k's values in the order they are played,
// as 16-bit little-endian counts, in the file "VOZA-output<k>.raw" (k from 0) of the
// folder of the call log ($QZSIM_VOZA_LOG, else $QZSIM_LOG_DIR); drv_run empties the six.
// Callers hold the plug-in's lock (VozaPlugin.cpp's Call).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "SimLogLine.h"
#include "VozaApi.h"

namespace vozasim {

inline constexpr int kOutputs = 6;
inline constexpr int kOutputValuesPerUnit = 1024;
inline constexpr int kOutputUnits = 256;

// The record file of output k ("" without a log folder); inline, so that a test finds it.
inline std::string OutputRecordPath(int output) {
  std::string folder;
  const std::string log = qzsim::EnvText("QZSIM_VOZA_LOG");
  if (!log.empty()) {
    const std::size_t slash = log.rfind('/');
    folder = slash == std::string::npos ? "." : log.substr(0, slash);
  } else {
    folder = qzsim::EnvText("QZSIM_LOG_DIR");
  }
  if (folder.empty() || output < 0 || output >= kOutputs) return {};
  return folder + "/VOZA-output" + std::to_string(output) + ".raw";
}

// drv_init: the block and the records it programmed.
void ProgramOutputs(const VozaOutputBlock& block, int records, const ChanInfo* table,
                    const VozaAmplifierRecord* amplifiers);
// drv_run: the buffers empty and drain from now at the interval (seconds).
void StartOutputs(double interval);
// drv_stop: no more room; in mode 2 each routed output records source(row, frame) for the
// frames handed out.
void StopOutputs(std::int64_t frames,
                 const std::function<std::int16_t(int row, std::int64_t frame)>& source);

// drv_GetOutBufferFree: the free units of output k and where to write them; 0 without
// room, -1 for an output the module does not have.
int OutBufferFree(int output, std::int16_t** buffer, int* valuesPerUnit);
// drv_WriteOutBuffer: 0, or -1 when more units are committed than were free.
int WriteOutBuffer(int output, int units);

}  // namespace vozasim
