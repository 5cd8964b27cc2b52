// CCardDSP: the DSP measurement card, card type 1: 32 analog inputs, 5 counters and 16
// digital inputs, acquired through the plug-in "QZDSP.DLL", which gets the DSP program
// "tvdsp.dsp" of the program folder at every start. The 16 digital inputs travel as the
// bits of one digital word; counters measure periods in four ranges or revolutions per
// minute and their settings go to the plug-in as records. The table, editing, settings
// text and the 16-bit voltage conversion are the shared plug-in card pieces.
//
// CCardDSP32 (CardDSP32.h) is the same card run with the DSP program of 32-bit counters;
// it shares everything here but its layout, its preparation and its data header.
//
// Profile: section "QZBoard", "UEin" (1: input range -5..5 V, else -10..10 V; read by the
// constructor, written back by the destructor). The kernel driver's machine settings
// (driver path, interrupt, base address) are read and written only by SetupHardware.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "CardType.h"
#include "PluginCard.h"

class CCardDSP : public CPluginCard {
public:
  static constexpr int kCardType = CardType::Dsp;
  static constexpr const char* kPluginName = "QZDSP.DLL";
  static constexpr const char* kProfileSection = "QZBoard";
  static constexpr const char* kDriverFile = "QZDSP.SYS";
  static constexpr const char* kDriverKey = "SOFTWARE\\NuMega\\DriverAgent\\Devices\\QZDSP";
  static constexpr const char* kInterruptKey =
      "SOFTWARE\\NuMega\\DriverAgent\\Devices\\QZDSP\\Interrupts\\FifoHalbVoll";
  static constexpr const char* kIoKey =
      "SOFTWARE\\NuMega\\DriverAgent\\Devices\\QZDSP\\IoRanges\\Control";
  static constexpr int kAnalogRows = 32;
  static constexpr int kFirstCounter = 32;
  static constexpr int kCounters = 5;
  // The counter modes: four period ranges and revolutions per minute.
  static constexpr const char* kCounterModes =
      "0 - 13.107sec\r0 - 1.3107sec\r0 - 0.13107sec\r0 - 0.013107sec\rUPM\r";
  // The modes of the 32-bit counters (CCardDSP32): period over the full 32-bit range at
  // 20 ns a count, frequency, revolutions per minute.
  static constexpr const char* kCounterModes32 = "0 - 85.89934590sec\r0-50MHz\rUPM\r";

  CCardDSP();
  ~CCardDSP() override;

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

  // Position of a text in a '\r'-terminated list from 1 (0: not in the list).
  static int ModeNumber(const char* list, const std::string& mode);
  // The DSP program file handed to drv_init: the program folder and the program's name.
  std::string ProgramFilePath() const;
  int ProgramCode() const { return m_Layout.program; }
  int FirstDigitalRow() const { return m_Layout.digitalRow; }
  int RowCount() const { return m_Layout.digitalRow + kDigitalInputs; }

  int UEin = 0;
  // One record per 16-bit counter row, handed to the plug-in by address.
  CounterSettings m_CounterSettings[kCounters] = {};
  // The plug-in may set it in drv_init (the unit of the 32-bit counts, x 20 ns).
  std::int32_t m_nPluginInteger = 1;
  DRV_INIT_DSP m_pDrvInit = nullptr;

protected:
  static constexpr int kDigitalInputs = 16;
  struct Layout {
    int program;              // 80 or 86
    const char* programFile;  // "tvdsp.dsp", "tvdspz32.dsp"
    int counter32Row;         // first 32-bit counter row, -1 none
    int digitalRow;           // first digital row
  };
  explicit CCardDSP(const Layout& layout);

  // The blocks of the layout (captions and titles differ between the programs).
  void BuildBlocks();
  // Loads "QZDSP.DLL" and binds drv_init, drv_run, drv_stop, drv_getdata.
  bool BindStart();
  // drv_init of the program with the acquisition channels (0 for single-value reading).
  void InitPlugin(int channels);
  // After drv_init of a start, before the acquisition thread starts.
  virtual void AfterPluginInit() {}
  // The 16-bit counter of a row: its settings record, gain and offset over its mode's
  // range, its unit. False with a message for a mode not in the list.
  bool AddCounter16(int row, std::string& message);
  // The digital word after the other channels when any digital row is on; the map that
  // points every digital header channel at it.
  bool AddDigitalWord(std::string& message);
  // The rest of a preparation after the analog and counter rows: the digital word, no
  // channel (false, the row count, string 3139), the base checks, the publication (with
  // the counters' own measuring ranges through fixedRange), the broadcasts.
  bool CompletePreparation(int& count, std::string& message, bool start,
                           const std::function<bool(int, double&, double&)>& fixedRange = {});
  // The message of a counter whose mode is not in its list.
  static std::string UnknownModeText(const CChanDef& d, int row);
  // The set-up of the kernel driver's settings through the board dialog; true when
  // something changed (the reboot hint was shown).
  bool SetupDriver();
  // The record's fill when a row of a block is switched on with an empty name.
  virtual void FillSwitchedOn(CChanDef& d, int module, int channel);
  // The counters of a block: 16 (block 1), 32 (block 2 of the 32-bit program), else 0.
  int CounterBlockOf(int module) const;
  // A counter in one of its period modes (its range columns are drawn grey).
  bool IsPeriodMode(int module, const CChanDef& d) const;

  const Layout m_Layout;
  int m_nDigitalWordChannel = -1;  // acquisition channel of the digital word
};
