// The analysis program's automation object "Zarvesk.Document": the four methods the
// recorder calls when it hands a finished data file over.
#pragma once

#include <string>

#include "DispatchDriver.h"

class CZarveskDocument : public fw::DispatchDriver {
public:
  static constexpr const char* kProgId = "Zarvesk.Document";
  CZarveskDocument();
  // Dispatch id 3: the first call of every hand-over.
  bool Attach();
  // 37: the analysis document to load.
  bool LoadDocument(const std::string& document);
  // 38: the data file to load (mode 0).
  bool LoadDataFile(std::int32_t mode, const std::string& file);
  // 36: 1 plays the video of the data file.
  void PlayVideo(std::int16_t play);
};

// The text shown for an automation exception: its source and " - " (when it names one),
// then its description, or "unknown error" without one.
std::string DispatchExceptionText(const fw::DispatchException& e);
