// CCardDSP32: the DSP card run with the DSP program "tvdspz32.dsp", card type 5: besides
// the DSP card's 32 analog inputs, 5 16-bit counters and 16 digital inputs it has 5
// 32-bit counters measuring a period, a frequency or revolutions per minute (rows: 0-31
// analog, 32-36 16-bit counters, 37-41 32-bit counters, 42-57 digital). Everything else
// (profile, driver settings, counter records, the plug-in's integer, single-value
// reading, drawing and editing) is the DSP card's.
//
// A 32-bit count arrives as two words, low word first, each half offset binary (as the
// 16-bit counters are): the frequency kinds read both halves + 0x8000, and so does the
// period, which is linear (seconds = count x g0, g0 = the plug-in's integer x 20 ns).
#pragma once

#include "CardDSP.h"

class CCardDSP32 : public CCardDSP {
public:
  static constexpr int kCardType = CardType::Dsp32;
  static constexpr int kFirstCounter32 = 37;

  CCardDSP32();

  // ---- Overridden operations, in slot order (the rest as the DSP card)
  void WriteHeader() override;
  bool Start() override;
  bool PrepareChannels(int& count, std::string& message, bool start) override;
  bool SetupHardware() override;
  bool LoadDriver() override;

  // Seconds per count: the plug-in's integer x 20 ns.
  double CountUnit() const { return m_nPluginInteger * 2e-8; }

protected:
  void FillSwitchedOn(CChanDef& d, int module, int channel) override;
  // The plug-in has set its integer by now: the counters' gains follow it.
  void AfterPluginInit() override;

private:
  // Kind, gain, offset and unit of a 32-bit counter channel by its mode; false for a mode
  // not in the list.
  bool SetCounter32(int channel, CChanDef& d);
};
