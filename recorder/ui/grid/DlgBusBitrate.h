// The bit-rate dialogs of the FlexRay card's buses, opened from the captions of its table
// blocks: CDlgCANBus (template 355, "CAN Bus", kbit/s) and CDlgFlexRayBus (template 356,
// "FlexRay Bus"). Each edits one bit-rate text in an editable combo: the entry equal to
// the text is selected, any other text stays shown as it is; OK takes the combo's text.
#pragma once

#include <string>

#include "Dialog.h"

class CDlgCANBus : public fw::Dialog {
public:
  explicit CDlgCANBus(fw::Wnd* parent = nullptr);
  std::string m_strBitrate;
  // The low-speed bus: its rates ("125" down to "10") are offered instead of "1000" to "100".
  bool m_bLowSpeed = false;

  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;
};

class CDlgFlexRayBus : public fw::Dialog {
public:
  explicit CDlgFlexRayBus(fw::Wnd* parent = nullptr);
  std::string m_strBitrate;

  bool OnInitDialog() override;
  void DoDataExchange(fw::DataExchange* dx) override;
};
