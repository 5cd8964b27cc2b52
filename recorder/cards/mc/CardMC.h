// CCardMC: the Multichoice measurement boards, card types 8 and 9, reached through the
// plug-in "MC.DLL". A board has analog inputs and, by the board, counters, incremental
// inputs and up to three 16-bit digital ports; the card adds a VTC or VTIC serial device
// on COM1 (polled by the card's own thread through CVtcDevice), the GPS receiver of CCard
// and up to 256 CAN signals decoded from the plug-in's CAN log (CCanSignalCard).
//
// Profile section "MCBoard" (read by the constructor, written back by the destructor):
// "Board", "Channels" (16; a stored 0 reads 1), "ChannelsCT" (0), "ChannelsIC" (0),
// "ChannelsDig" (1), "Differential", "CANmode", "VTCTyp" (0 none, 1 VTC, 2 VTIC),
// "MaxClkrate" ("1e-6"), "dspfreq" (40000000), "Range" (0..3), "LZB" (0/1).
//
// The 512 records are laid out in regions, each behind the previous one: analog inputs,
// counters, incremental inputs, digital ports 0 to 2 (16 bits each; port 0 of the 12-channel
// USB basic board 8), VTC values (20), GPS values (8, while GPS is on), CAN signals (256);
// a region that does not fit the records is cut at their end. With LZB only the analog
// inputs are there. Each region present is one table block, in this order.
//
// Files: CardMC.cpp (settings, layout, table, drops, settings text), CardMCAcq.cpp
// (preparation, plug-in, start and stop, outputs, bus words, header).
#pragma once

#include <array>
#include <atomic>
#include <string>
#include <thread>

#include "CanSignalCard.h"
#include "CardType.h"
#include "SerialPort.h"
#include "VtcDevice.h"

class CCardMC : public CCanSignalCard {
public:
  static constexpr int kCardType = CardType::Multichoice;
  static constexpr int kCardType2 = CardType::Multichoice2;
  static constexpr const char* kPluginName = "MC.DLL";
  static constexpr const char* kProfileSection = "MCBoard";
  static constexpr int kRecords = 512;
  static constexpr int kVtcRecords = CVtcDevice::kMaxChannels;
  static constexpr int kGpsRecords = 8;
  static constexpr int kPorts = 3;
  static constexpr const char* kCounterModes = "0 - 1.67772216sec\r0-10MHz\rUPM\r";
  static constexpr const char* kCounterModes12 = "0 - 1.67772216sec\r0-10MHz\rUPM\rPulsbreite\r";
  static constexpr const char* kInterpolations = "1\r2\r4\r";
  static constexpr const char* kZeroPulses = "None\rStart\rSignal\r";
  // The light USB boards, whose digital ports have 8 bits.
  static constexpr const char* kLightUsbBoards[] = {
      "light/USB 2003-G0A-1024-9-0227", "light/USB 2003-G0A-1024-9-0238",
      "light/USB 2003-G0A-1024-9-0254", "light/USB 2003-G0A-1024-9-0281"};

  enum Region : int { kAnalog, kCounter, kIncremental, kDigital, kVtc, kGps, kCan, kNone };

  // Where the regions lie: first record and count of each (count 0: not there).
  struct Layout {
    int first[kNone] = {};
    int count[kNone] = {};
    int portFirst[kPorts] = {};
    int portBits[kPorts] = {};
    int ports = 0;
    int total = 0;
  };

  CCardMC();
  ~CCardMC() override;

  // ---- Overridden operations, in slot order
  bool SetupHardware() override;
  void EditCurrentCell() override;
  void WriteHeader() override;
  void DrawChannelRow(int module, fw::Dc* dc, int row) override;
  bool StartLog() override;
  bool Stop() override;
  bool Start() override;
  bool PrepareChannels(int& count, std::string& message, bool start) override;
  void InsertChannelText(const std::string& text, int firstRow) override;
  void TableClick(unsigned keys, fw::Point point, fw::Wnd* view) override;
  void Serialize(TextArchive& ar) override;
  void CursorRight() override;
  void CursorLeft() override;
  std::string GetStatusText() override;
  void ToggleGPS() override;
  void PublishChannels() override;
  void ExportCanDatabase(int firstRow) override;
  void ReadBusData() override;
  bool LoadDriver() override;
  void SetOption(int value) override;
  int ReadDigitalIn(int channel) override;
  void WriteDigitalOut(int channel, int value) override;
  void WriteAnalogOut(int channel, double volts) override;
  void CommitCell(int row, int column) override;
  void SetFourPointInput(bool on) override;
  void GetDiskRecordTime(double& seconds) override;
  void AddBusValuesToFrame(std::int64_t frameNumber, std::int16_t* frameEnd) override;
  // Pastes end at the block of the first row, as drops do.
  void PasteChannels(int firstRow) override;

  // ---- Own operations
  void BuildModules();
  void ReadAmplifierList();
  void CheckLightUsbBoard();
  // The mode of a counter's "ZMode" text in the list that applies, -1 when not in it.
  int GetCounterModeIndex(const std::string& mode) const;
  void SwitchChannel(int channel, bool on);
  void InsertGpsRecords(int first, int count);
  void RemoveGpsRecords(int first, int count);

  Layout ComputeLayout() const;
  Region RegionOfRow(int row) const;
  const Layout& GetLayout() const { return m_Layout; }
  // The block of a region (-1 when not there), and of a digital port.
  int ModuleOfRegion(Region region, int port = 0) const;
  // The digital port of a row of the digital region and its bit, false for other rows.
  bool DigitalPortOfRow(int row, int& port, int& bit) const;
  std::string AnalogCaption() const;
  // The last row of the block that shows row (-1 for a row of no block).
  int LastRowOfBlock(int row) const;
  // The value range of a VTC row by its type, factor and offset ("%g").
  static bool VtcRange(const CChanDef& d, std::string& low, std::string& high);
  bool IsUsbBasic() const { return m_bUsbBasic; }
  bool IsUsb12() const { return m_bUsb12; }
  bool IsLightUsb() const { return m_bLightUsb; }
  bool HasAmplifierList() const { return m_bAmplifierList; }
  const CVtcDevice& Device() const { return m_Vtc; }
  bool IsPolling() const { return m_PollThread.joinable(); }
  // The CAN time divider the last start gave the plug-in.
  int GetCanDivider() const { return m_nCanDivider; }

  // The poll thread's function.
  static void PollVtcDevice(CCardMC* card);

  // ---- Settings
  std::string Board;
  int Channels = 16;
  int ChannelsCT = 0;
  int ChannelsIC = 0;
  int ChannelsDig = 1;
  int VTCTyp = 0;
  double MaxClkrate = 1e-6;
  int dspfreq = 40000000;
  bool LZB = false;

  DRV_INIT_MC m_pDrvInit = nullptr;
  DRV_GETBOARDS m_pDrvGetBoards = nullptr;
  DRV_GETNROFCHAN_MC m_pDrvGetNrOfChan = nullptr;
  DRV_DIGITALOUT m_pDrvDigitalOut = nullptr;
  DRV_DIGITALIN m_pDrvDigitalIn = nullptr;
  DRV_OPTION m_pDrvOption = nullptr;

private:
  void ComputeFlags();
  void WriteProfile();
  // The acquisition layout of the switched-on records (no checks, no conversions when
  // plain): false with the reason.
  bool LayOutChannels(std::string& message, bool plain);
  bool AddAnalogChannel(int row, std::string& message);
  bool AddCounterChannel(int row, std::string& message);
  bool AddIncrementalChannel(int row, std::string& message);
  bool AddDigitalChannel(int row, std::string& message);
  bool AddVtcChannel(int row, std::string& message);
  bool AddGpsChannel(int row, std::string& message);
  void AppendHeaderChannel(int row, int acqChannel);
  void StartPoll();
  void EndPoll();
  // What the status bar says of the GPS receiver: "" while its sentences come.
  std::string GpsStatusText();

  Layout m_Layout;
  bool m_bUsbBasic = false;
  bool m_bUsb12 = false;
  bool m_bLightUsb = false;
  bool m_bAmplifierList = false;
  int m_nModule[kNone] = {-1, -1, -1, -1, -1, -1, -1};
  int m_nPortModule[kPorts] = {-1, -1, -1};
  // The acquisition channel of each digital port while laying out (-1 not yet).
  int m_nPortChannel[kPorts] = {-1, -1, -1};
  McIncParams m_IncParams[kMaxAcqChannels] = {};
  int m_nExtraChannels = 0;
  int m_nGpsWords = 0;
  int m_nCanDivider = 1;
  bool m_bCanLog = false;  // the measurement reads the CAN log

  CVtcDevice m_Vtc;
  CSerialPort m_VtcPort;
  std::thread m_PollThread;
  std::array<std::atomic<std::int16_t>, kVtcRecords> m_VtcValues{};
  std::atomic<long long> m_nVtcStartMs{0};
  // What the status text saw of the GPS receiver: its sentences and when they last grew.
  long long m_nGpsSentencesSeen = 0;
  long long m_nGpsChangeMs = 0;
};
