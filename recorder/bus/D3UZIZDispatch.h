// CD3UZIZDispatch: the wrapper of the CAN module server "D3UZIZ.D3UZIZ", which finds the
// CAN measurement modules of the computer's CAN interfaces and reads and writes their
// configuration. Each method is an automation call by its dispatch id (1 to 8); a failed
// call raises fw::DispatchException. Texts are Windows-1252.
#pragma once

#include <string>

#include "DispatchDriver.h"

class CD3UZIZDispatch : public fw::DispatchDriver {
public:
  static constexpr const char* kProgId = "D3UZIZ.D3UZIZ";

  CD3UZIZDispatch();

  std::string GetFirstDevice();                                                  // 1
  std::string GetNextDevice();                                                   // 2: "" at the end
  void OpenDevice(const std::string& device, int bitrate);                       // 3
  void CloseDevice();                                                            // 4
  std::string GetFirstModule(short serverType);                                  // 5: "" when none
  std::string GetNextModule();                                                   // 6: "" at the end
  std::string GetConfiguration(const std::string& module);                       // 7
  void SetConfiguration(const std::string& module, const std::string& setting);  // 8
};
