// CCardDemo: the demonstration device, card type 6. It acquires through the plug-in
// "DEMO.DLL", which replays the file "demo.bin" of the program folder, and is the plainest
// card class: one table block of 32 analog inputs. Its table handling, settings text,
// channel preparation and start sequence are the shared pieces of CPluginCard, which the
// other plug-in card classes follow.
//
// Profile (section "DTBoard", read by the constructor, written back by the destructor):
// "Differential" (integer, default 0; kept, not used) and "MaxClkrate" (the shortest time
// the device needs per channel, seconds; text, default "1e-6", written "%g").
#pragma once

#include <string>

#include "CardType.h"
#include "PluginCard.h"

class CCardDemo : public CPluginCard {
public:
  static constexpr int kCardType = CardType::Demo;
  static constexpr int kRows = 32;
  static constexpr int kColumns = 13;
  static constexpr const char* kPluginName = "DEMO.DLL";
  static constexpr const char* kReplayFileName = "demo.bin";
  static constexpr const char* kProfileSection = "DTBoard";
  static constexpr const char* kCaption = "Analogeing\xE4nge  !!! DEMO !!!";

  CCardDemo();
  ~CCardDemo() override;

  // ---- Overridden operations, in slot order
  bool SetupHardware() override;
  void EditCurrentCell() override;
  void DrawChannelRow(int module, fw::Dc* dc, int row) override;
  bool Start() override;
  bool PrepareChannels(int& count, std::string& message, bool start) override;
  void TableClick(unsigned keys, fw::Point point, fw::Wnd* view) override;
  void Serialize(TextArchive& ar) override;
  bool LoadDriver() override;
  void CommitCell(int row, int column) override;
  void SetFourPointInput(bool on) override;

  // The path handed to drv_init: the program folder followed by "demo.bin".
  static std::string ReplayFilePath();

  double MaxClkrate = 1e-6;

  // drv_init of "DEMO.DLL" (channels, ChanInfo table, sample interval, replay file path).
  DRV_INIT_DEMO m_pDrvInit = nullptr;
};
