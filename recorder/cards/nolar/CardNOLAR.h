// CCardNOLAR: the NOLAR device, card type 4: 32 inputs acquired through the plug-in
// "NOLAR.DLL", each mapped from its raw signed 16-bit value straight to its physical
// range (raw -32,768 is "von", raw 32,767 "bis"). No voltage range, no sub-clock, no
// hardware set-up, no profile. The channels are published before the start checks, so
// the link shows them even when a check fails.
#pragma once

#include "CardType.h"
#include "PluginCard.h"

class CCardNOLAR : public CPluginCard {
public:
  static constexpr int kCardType = CardType::Nolar;
  static constexpr int kRows = 32;
  static constexpr const char* kPluginName = "NOLAR.DLL";

  CCardNOLAR();
  ~CCardNOLAR() override;

  // ---- Overridden operations, in slot order
  void EditCurrentCell() override;
  void DrawChannelRow(int module, fw::Dc* dc, int row) override;
  bool Start() override;
  bool PrepareChannels(int& count, std::string& message, bool start) override;
  void TableClick(unsigned keys, fw::Point point, fw::Wnd* view) override;
  void Serialize(TextArchive& ar) override;

  // drv_init (channels, ChanInfo table, sample interval, 0).
  DRV_INIT_PLAIN m_pDrvInit = nullptr;
};
