// CCardDT: the analog/digital boards of the DT family, card type 2, acquired through the
// plug-in "DT.DLL" (the board maker's "Dt Open Layer" underneath), which lists the
// installed boards and tells each board's analog and digital inputs. Analog inputs deliver
// 32-bit values (two words of the frame, the 32-bit voltage conversion, the header says
// "typ:int32"); every digital input is a channel of its own of two words, the board's
// digital port in the first, stored as that word with the input's bit in the header.
// Besides the acquisition the card hands the analog and digital outputs, the digital
// inputs and the option value of outside programs to the plug-in while it is bound.
//
// Profile: the board settings of CDtBoardCard, and "DigChan" (digital inputs, 0) and
// "LZB" (the LZB/Indusi mode: the document offers the ready and the calibration mode).
// The table: the analog block ("Channels" rows), and the digital block ("DigChan" rows)
// when the board has digital inputs; 256 records, analog rows first.
#pragma once

#include <string>

#include "CardType.h"
#include "DtBoardCard.h"

class CCardDT : public CDtBoardCard {
public:
  static constexpr int kCardType = CardType::Dt;
  static constexpr const char* kPluginName = "DT.DLL";
  static constexpr const char* kSingleValuePlugin = "dt.DLL";
  static constexpr int kNoDigitalChannel = 1024;
  static constexpr int kIdleSleepMs = 20;

  CCardDT();
  ~CCardDT() override;

  // ---- Overridden operations, in slot order
  bool SetupHardware() override;
  void DrawChannelRow(int module, fw::Dc* dc, int row) override;
  bool Start() override;
  bool PrepareChannels(int& count, std::string& message, bool start) override;
  void Serialize(TextArchive& ar) override;
  void PublishChannels() override;
  bool LoadDriver() override;
  void SetOption(int value) override;
  int ReadDigitalIn(int channel) override;
  void WriteDigitalOut(int channel, int value) override;
  void WriteAnalogOut(int channel, double volts) override;
  bool ReadPresentValue(int channel, std::string& volts, std::string& physical,
                        std::string& channelText, std::string& unitText) override;
  bool LoadSingleValueDriver() override;
  void CommitCell(int row, int column) override;

  // The mode drv_init gets: 0, or in the LZB mode 2 with the calibration mode on, else 1.
  int InitMode() const;
  // The bits of the switched-on digital inputs at the last preparation.
  int GetDigitalMask() const { return m_nDigitalMask; }

  int DigChan = 0;
  bool LZB = false;

  DRV_DIGITALOUT m_pDrvDigitalOut = nullptr;
  DRV_DIGITALIN m_pDrvDigitalIn = nullptr;
  DRV_OPTION m_pDrvOption = nullptr;
  DRV_GETONEVALUE_DT m_pDrvGetOneValueDt = nullptr;

protected:
  std::span<const CellField> SecondBlockFields() const override;
  void FillSecondBlockRow(CChanDef& d, int channel) override;
  int BoardExtra() const override { return LZB ? 1 : 0; }
  void SetBoardExtra(int value) override { LZB = value != 0; }

private:
  bool IsDigitalRow(int row) const { return row >= m_nFirstDigitalChannel; }

  int m_nDigitalMask = 0;
};
