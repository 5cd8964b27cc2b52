// CCardMGC: the MGC amplifier systems, card type 7, reached through the plug-in "MGC.DLL".
// The plug-in carries the samples and passes short ASCII commands to the amplifiers and
// their answers back. The amplifier channels are not typed in: the configuration read
// (the document's command 32811, F8) queries the amplifiers and fills the table. Besides
// up to 128 amplifier channels the card records up to 256 CAN signals from the plug-in's
// CAN log, decoded and time-matched by CCanSignalCard.
//
// Profile section "DTBoard" (read by the constructor, written back by the destructor):
// "MGCio" (0 parallel port, 1 network), "MGCIip1" to "MGCIip4" (the system's address),
// "MaxClkrate" ("1e-6"), "CANmode" (0 none, 1 Vector, 2 Kvaser); "Differential" is written
// back only.
//
// The 384 records: 0 to 127 the amplifier channels (only the configuration read fills
// them, and a configuration never stores them), 128 to 383 the CAN signals. Block 0 shows
// the amplifier channels found by the last read (8 empty rows before the first), block 1
// ("Canbus") the 256 CAN signals.
//
// The protocol: a command is a mnemonic, "?" for a query, decimal arguments separated by
// commas and a line feed; an answer whose first character is "?" is a refusal. The card
// sends commands only while the connection is open: during a configuration read, and
// from a start to its stop. Everything runs on the window thread; the acquisition thread
// only reads samples and the CAN log.
//
// Files: CardMGC.cpp (settings, table, drops, settings text, header), CardMGCProtocol.cpp
// (plug-in, commands, configuration read, preparation, start and stop, CAN words).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "CanSignalCard.h"
#include "CardType.h"
#include "MgcClockServices.h"

class CCardMGC : public CCanSignalCard, public CMgcClockServices {
public:
  static constexpr int kCardType = CardType::Mgc;
  static constexpr const char* kPluginName = "MGC.DLL";
  static constexpr const char* kProfileSection = "DTBoard";
  static constexpr int kAmplifierRecords = 128;
  static constexpr int kFirstCanRecord = kAmplifierRecords;
  static constexpr int kRecords = kAmplifierRecords + kCanSignals;
  static constexpr int kAmplifierRowsBeforeRead = 8;
  // The answer capacities of the configuration read.
  static constexpr int kAnswerBytes = 512;
  static constexpr int kSubChannelListBytes = 128;
  static constexpr int kConfirmBytes = 8;

  // What the configuration read found of one amplifier channel besides its record.
  struct AmplifierChannel {
    int subChannel = 0;  // 0 for a single-channel amplifier
    std::string type, sensor, supply;
    std::string nominal1, nominal2;  // whole header lines ("$MGCNennwert1:...\r\n")
    std::string serial;
    double zero = 0.0, range = 0.0;
    std::string filterCharacteristic, filterFrequency, highPass;
    double tare = 0.0, zeroShift = 0.0, referenceZero = 0.0;
  };

  CCardMGC();
  ~CCardMGC() override;

  // ---- Overridden operations, in slot order
  bool SetupHardware() override;
  void EditCurrentCell() override;
  void WriteHeader() override;
  void DrawChannelRow(int module, fw::Dc* dc, int row) override;
  int GetChannelCount() override { return kRecords; }
  bool Stop() override;
  bool Start() override;
  bool PrepareChannels(int& count, std::string& message, bool start) override;
  void InsertChannelText(const std::string& text, int firstRow) override;
  void TableClick(unsigned keys, fw::Point point, fw::Wnd* view) override;
  void Serialize(TextArchive& ar) override;
  void PublishChannels() override;
  void ReadBusData() override;
  bool LoadDriver() override;
  void GetExtraChannelHeader(std::string& text, int channel) override;
  void CommitCell(int row, int column) override;
  void SetFourPointInput(bool) override {}
  void AddBusValuesToFrame(std::int64_t frameNumber, std::int16_t* frameEnd) override;

  // ---- CMgcClockServices
  // The amplifiers' rate code: 1 Hz 6300 ... 9600 Hz 6320, 19200 Hz 6345; -1 otherwise.
  int GetRateCode(int hz) const override;
  void ReadConfiguration() override;

  // ---- The protocol (the connection must be open)
  // Sends a command and reads its confirmation (8 bytes); a refusal throws the program's
  // CMGCException with the command as its text.
  void SendCommand(const std::string& command);
  void SendCommandNoAnswer(const std::string& command);
  // The answer to the last command, at most capacity - 1 characters; empty when none was
  // read. answered tells whether one was; full whether it filled the capacity.
  std::string ReadAnswer(int capacity, bool* answered = nullptr, bool* full = nullptr);
  // "%d.%d.%d.%d" of the four octets, each held to 0..255.
  std::string FormatIpAddress() const;
  // The supply and sensor texts of a "SAD?" answer, and the filter frequency text of a code.
  void SetSupplyAndSensorText(const std::string& answer, int channel);
  void SetFilterFrequencyText(int code, int channel);

  // The program's one exception object (its text is the last refused command).
  static CMGCException& Exception();

  // ---- State
  int GetAmplifierChannelCount() const { return m_nAmplifierChannels; }
  const AmplifierChannel& Amplifier(int channel) const {
    return m_Amplifiers[static_cast<std::size_t>(channel)];
  }
  // The record lists of the last preparation: amplifier channels at the first and at the
  // second rate.
  const std::vector<std::int32_t>& FirstRateList() const { return m_FirstRate; }
  const std::vector<std::int32_t>& SecondRateList() const { return m_SecondRate; }
  bool IsConnectionOpen() const { return m_bConnected; }

  // ---- Settings
  int MGCio = 0;
  int MGCIip[4] = {0, 0, 0, 0};
  double MaxClkrate = 1e-6;

  DRV_INIT_MGC m_pDrvInit = nullptr;
  DRV_OPENMGC m_pDrvOpenMGC = nullptr;
  DRV_CLOSEMGC m_pDrvCloseMGC = nullptr;
  DRV_WRITEMGC m_pDrvWriteMGC = nullptr;
  DRV_READMGC m_pDrvReadMGC = nullptr;

private:
  void BuildTable();
  void WriteProfile();
  void OpenConnection();
  void CloseConnection();
  // The configuration read on an open connection; throws as ReadConfiguration.
  void QueryAmplifiers();
  // A query whose answer must come (the read depends on it): throws when none came or
  // it did not fit.
  std::string Query(const std::string& command, int capacity);
  [[noreturn]] void ThrowText(const std::string& text);
  // The amplifier set-up of a start; throws on a refusal.
  void SendAmplifierSetup();
  // The cleanup of a start that failed after the connection opened: the CAN log stopped,
  // the text shown, the connection closed.
  void FailStart(const std::string& text);
  void SwitchOn(int channel);
  // Makes a row's measuring-point number one no other row has.
  void MakeMnrUnique(int row);
  // Block 0 shows amplifier channels 0 to rows - 1.
  void BuildBlockRows(int rows);

  std::array<AmplifierChannel, kAmplifierRecords> m_Amplifiers{};
  int m_nAmplifierChannels = 0;
  std::vector<std::int32_t> m_FirstRate, m_SecondRate;
  bool m_bConnected = false;
  bool m_bCanLog = false;  // the measurement reads the CAN log
};
