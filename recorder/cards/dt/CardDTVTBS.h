// CCardDTVTBS: a DT board together with a VTBS device, card type 10: the plug-in
// "DTVTBS.DLL" acquires the board and merges up to 20 values of a VTC or VTIC serial
// device on COM1 into its frames. The card's poll thread (PollVtbsDevice) reads the
// device (CVtcDevice: set-up request once, then a short request after every reply) and
// hands the values to the plug-in with drv_vtbsdata; a device that stops answering keeps
// its last values, and the status text says so.
//
// Profile: the board settings of CDtBoardCard ("Channels" counts the board's analog
// inputs plus 20) and "VTCTyp" (0 VTC device, any other value VTIC). The table: the analog
// block (Channels - 20 rows, none when Channels is below 20) and the 20 VTBS rows right
// after it (address, type, factor, offset, and the range the type gives); 256 records.
#pragma once

#include <atomic>
#include <string>
#include <thread>

#include "CardType.h"
#include "DtBoardCard.h"
#include "SerialPort.h"
#include "VtcDevice.h"

class CCardDTVTBS : public CDtBoardCard {
public:
  static constexpr int kCardType = CardType::DtVtbs;
  static constexpr const char* kPluginName = "DTVTBS.DLL";
  static constexpr int kVtbsRows = CVtcDevice::kMaxChannels;
  static constexpr int kNoDigitalChannel = 1024;
  static constexpr int kIdleSleepMs = 30;

  CCardDTVTBS();
  ~CCardDTVTBS() override;

  // ---- Overridden operations, in slot order
  bool SetupHardware() override;
  void DrawChannelRow(int module, fw::Dc* dc, int row) override;
  bool Stop() override;
  bool Start() override;
  bool PrepareChannels(int& count, std::string& message, bool start) override;
  void Serialize(TextArchive& ar) override;
  std::string GetStatusText() override;
  void PublishChannels() override;
  bool LoadDriver() override;
  void CommitCell(int row, int column) override;

  // The poll thread's function.
  static void PollVtbsDevice(CCardDTVTBS* card);

  // The analog rows (Channels - 20, at least 0) and the first VTBS row after them.
  int AnalogRows() const { return m_nAnalogRows; }
  int FirstVtbsRow() const { return m_nAnalogRows; }
  CVtcDevice::Dialect Dialect() const { return VTCTyp == 0 ? CVtcDevice::kVtc : CVtcDevice::kVtic; }
  // The range texts of a VTBS row by its type, factor and offset ("%g"); false for a type
  // text that is none of the twelve (the texts are then left as they are).
  static bool VtbsRange(const CChanDef& d, std::string& low, std::string& high);
  const CVtcDevice& Device() const { return m_Vtc; }
  bool IsPolling() const { return m_PollThread.joinable(); }

  int VTCTyp = 0;

  DRV_VTBSDATA m_pDrvVtbsData = nullptr;  // bound by LoadDriver

protected:
  std::span<const CellField> SecondBlockFields() const override;
  void FillSecondBlockRow(CChanDef& d, int channel) override;
  int BoardExtra() const override { return VTCTyp; }
  void SetBoardExtra(int value) override { VTCTyp = value; }

private:
  bool IsVtbsRow(int row) const { return row >= m_nAnalogRows && row < m_nAnalogRows + kVtbsRows; }
  // The VTBS row's acquisition channel: gain, offset and its device channel.
  bool AddVtbsChannel(int row, std::string& message);
  // Opens the port and starts the poll thread (the poll ends with the running flag).
  void StartPoll();
  void EndPoll();

  int m_nAnalogRows = 0;
  CVtcDevice m_Vtc;
  CSerialPort m_VtcPort;
  std::thread m_PollThread;
  // What the poll thread hands the values to: drv_vtbsdata while the measurement runs, read
  // once per poll; the stop clears it before the plug-in goes.
  std::atomic<DRV_VTBSDATA> m_pVtbsTarget{nullptr};
};
