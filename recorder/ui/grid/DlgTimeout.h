// The notice after a data-loss time-out (template 205, "Timeout"), red with white text:
// the data measured so far is saved, the recorder must be ended. The card classes whose
// device can stop delivering (ZAVaVoz 4, FlexRay) show it through CCard::QuitAfterDataLoss
// after their measurement was closed; the program ends when it closes.
#pragma once

#include "Dialog.h"

class CDlgTimeout : public fw::Dialog {
public:
  static constexpr fw::ColorRef kRed = fw::RGB(255, 0, 0);

  explicit CDlgTimeout(fw::Wnd* parent = nullptr);

  bool OnInitDialog() override;
  bool OnCtlColor(fw::CtlColor& color) override;
};
