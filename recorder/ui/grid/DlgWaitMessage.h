// The modeless wait window (template 180, "Kamerainitialisierung", "Bitte warten" /
// "Please wait") that the recorder shows while a device, its modules or the video
// recorder are being initialised: created on the heap without an owner, destroyed by the
// opener when the work is done. It never takes input and waits for nobody.
#pragma once

#include <memory>
#include <string>

#include "Dialog.h"

class CDlgWaitMessage : public fw::Dialog {
public:
  explicit CDlgWaitMessage(std::string title = {});
  // The caption to show instead of the template's; empty keeps it.
  std::string m_strTitle;

  bool OnInitDialog() override;

  // Creates and shows one (nullptr when the template is missing: the work goes on without).
  static std::unique_ptr<CDlgWaitMessage> Show(const std::string& title = {});
};
