// CCardTBX27: the TBX27 card, card type 3: 32 analog inputs addressed by an I/O base
// address and a timer interrupt, driven by the kernel driver "TBX27.SYS" and the plug-in
// "TBX27.DLL". Its table, editing, settings text, preparation and start are the
// demonstration device's (CPluginCard) without the rate check; its hardware set-up is the
// DSP card's (the kernel driver's machine settings through its board dialog); it reads
// single values through drv_getonevalue.
#pragma once

#include "CardType.h"
#include "PluginCard.h"

class CCardTBX27 : public CPluginCard {
public:
  static constexpr int kCardType = CardType::Tbx27;
  static constexpr int kRows = 32;
  static constexpr const char* kPluginName = "TBX27.DLL";
  static constexpr const char* kDriverFile = "TBX27.SYS";
  static constexpr const char* kDriverKey = "SOFTWARE\\NuMega\\DriverAgent\\Devices\\TBX27";
  static constexpr const char* kInterruptKey =
      "SOFTWARE\\NuMega\\DriverAgent\\Devices\\TBX27\\Interrupts\\TimerTick";
  static constexpr const char* kIoKey =
      "SOFTWARE\\NuMega\\DriverAgent\\Devices\\TBX27\\IoRanges\\Control";
  // The card's poll: the plug-in delivers in steps of its timer.
  static constexpr int kIdleSleepMs = 100;

  CCardTBX27();
  ~CCardTBX27() override;

  // ---- Overridden operations, in slot order
  bool SetupHardware() override;
  void EditCurrentCell() override;
  void DrawChannelRow(int module, fw::Dc* dc, int row) override;
  bool Start() override;
  bool PrepareChannels(int& count, std::string& message, bool start) override;
  void TableClick(unsigned keys, fw::Point point, fw::Wnd* view) override;
  void Serialize(TextArchive& ar) override;
  bool LoadSingleValueDriver() override;
  void CommitCell(int row, int column) override;

  // drv_init (channels, ChanInfo table, sample interval, 0).
  DRV_INIT_PLAIN m_pDrvInit = nullptr;
};
