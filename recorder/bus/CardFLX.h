// CCardFLX: the card of card type 15 ("FlexRay"), an interface with two FlexRay channels
// (A and B) and three CAN buses reached through the plug-in "FLX.DLL". The user defines
// bus signals in one table block per bus (and eight GPS channels in a sixth block); during
// a measurement the plug-in delivers bus frames, the card cuts every signal out of them
// into its value ring, and every sample frame of the acquisition thread gets each
// signal's newest value, so that bus signals are recorded like sampled channels.
//
// Files: CardFLX.cpp (construction, plug-in binding, settings text, bit-rate dialogs,
// data-loss stop), CardFLXTable.cpp (blocks, numbering, drawing, clicks, editing,
// switching, deleting, GPS), CardFLXImport.cpp ("FIBEX:" and "CAN:" drops),
// CardFLXMeasure.cpp (preparation, publication, start, stop, bus data), CardFLXHeader.cpp
// (the data-file header). The signals' descriptors and rings are FlexRayBusData.h's.
//
// The plug-in is loaded from the program folder at the first start and kept until the
// card goes. ReadBusData and AddBusValuesToFrame run on the acquisition thread; all else
// on the window thread.
#pragma once

#include <memory>
#include <string>

#include "Card.h"
#include "CardType.h"
#include "FlexRayBusData.h"
#include "FlexRayCardServices.h"

class CCardFLX : public CCard, public CFlexRayCardServices {
public:
  static constexpr int kCardType = CardType::FlexRay;
  static constexpr const char* kPlugin = "FLX.DLL";
  static constexpr int kRecords = 2048;
  static constexpr int kBusBlocks = 5;  // FlexRay A, FlexRay B, CAN 1, CAN 2, CAN 3
  static constexpr int kGpsBlock = 5;
  static constexpr int kGpsChannels = 8;
  // The bus channels all blocks hold together: the GPS channels must still fit.
  static constexpr int kMaxBusChannels = kRecords - kGpsChannels;
  // A drop ends when it reaches this row of its block.
  static constexpr int kMaxDropRow = 126;
  static constexpr int kNoGps = 1000000;
  // Longest sample interval (s): the frames are built from bus values at least 10 times a
  // second.
  static constexpr double kMaxInterval = 0.1;
  static constexpr double kMinInterval = 0.00001;

  // Choice lists of the FlexRay blocks' Format and Byte order columns ('\r' after each).
  static const char* const FlexRayCodedTypeList;
  static const char* const ByteOrderList;

  CCardFLX();
  ~CCardFLX() override;

  // ---- Overridden operations, in slot order
  bool SetupHardware() override { return true; }
  void EditCurrentCell() override;
  void WriteHeader() override;
  void DrawChannelRow(int module, fw::Dc* dc, int row) override;
  void StopLog() override {}
  bool StartLog() override { return false; }
  bool Start() override;
  bool PrepareChannels(int& count, std::string& message, bool start) override;
  void InsertChannelText(const std::string& text, int channel) override;
  void DropChannels(const std::string& text, fw::Point point) override;
  void TableClick(unsigned keys, fw::Point point, fw::Wnd* view) override;
  void Serialize(TextArchive& ar) override;
  void CursorRight() override {}
  void CursorLeft() override;
  double GetFirstSampleTime() override;
  bool CanBeVideoClock(int) override { return false; }
  void SetVideoClockChannel(int channel) override;
  void StopOnDataLoss() override;
  void ToggleGPS() override;
  int ScrollPosOfChannel(const fw::Rect& rect, int channel) override;
  void ShowChannel(int, int) override {}
  void ClearChannels() override;
  bool ModuleProperties(int) override { return false; }
  void PublishChannels() override;
  void ExportCanDatabase(int firstRow) override;
  void ClearChannel(int channel) override;
  void ReadBusData() override;
  bool LoadDriver() override;
  void DrawRowMarker(fw::Dc* dc, int channel) override;
  bool ProgramModules(bool calibrate) override;
  void PasteChannels(int row) override { CCard::PasteChannels(row); }
  bool ReadPresentValue(int, std::string&, std::string&, std::string&, std::string&) override {
    return false;
  }
  bool LoadSingleValueDriver() override { return true; }
  void ComputeMeasuringRange(int) override {}
  void CommitCell(int channel, int column) override;
  void AddBusValuesToFrame(std::int64_t frameNumber, std::int16_t* frameEnd) override;

  // ---- CFlexRayCardServices
  bool EditFlexRayBitrate() override;
  bool EditCANBitrate(int bus) override;

  // ---- The table (CardFLXTable.cpp)
  // The blocks from the table entries' row counts: channel numbers, row maps, the GPS
  // block and its first channel.
  void RebuildChannelTable();
  void SwitchChannel(int channel, bool on);
  // The block of a channel's row grows by one row there; false (nothing changed) when no
  // record is left for it.
  bool InsertChannelRow(int channel);
  // The count records from first on go; the records behind move up, the freed ones at the
  // end are reset.
  void RemoveBlockChannels(int first, int count);
  // The user range of a channel from its factor, offset and word length ("%g").
  void ComputeRangeFromScaling(int channel);
  // The block that holds a channel (-1 none) and whether it is a CAN or FlexRay block.
  int BlockOfChannel(int channel);
  static bool IsFlexRayBlock(int block) { return block == 0 || block == 1; }
  static bool IsCanBlock(int block) { return block >= 2 && block <= 4; }

  // ---- The bus data (CardFLXMeasure.cpp)
  CFlexRayBusData& GetBusData() { return *m_pBus; }
  // The frame words of the GPS values (the last ones of every frame).
  int GetGpsWordCount() const { return m_nGpsWords; }

  // Table entries: the first channel and the row count of each bus block ("Table:").
  struct TableEntry {
    int first = 0;
    int rows = 1;
  };
  TableEntry m_Table[kBusBlocks];
  int m_nCANSignals = 0;
  int m_nGpsChannels = 0;
  int m_nFirstGpsChannel = kNoGps;
  int m_nCANRings = 0;
  int m_nFlexRaySignals = 0;
  int m_nFlexRayRings = 0;
  // Bit rates as the settings keep them ("FlxBR:", "CAN1BR:", ...).
  std::string FlxBR = "10";
  std::string CAN1BR = "500";
  std::string CAN2BR = "500";
  std::string CAN3BR = "100";

private:
  // The bus block's records of a channel into its descriptor; false with an error-list line.
  bool PrepareBusChannel(int channel, int block, int e, int wordPos);
  void PrepareGpsChannel(int channel, int e, int& gpsWords);
  void AddError(int channel, const std::string& text);
  void RepaintTable();
  void TellTable(std::uint32_t message);

  std::unique_ptr<CChanDef[]> m_pRecords;
  std::unique_ptr<CFlexRayBusData> m_pBus;
  DRV_INIT_FLX m_pDrvInit = nullptr;
  DRV_GETFLEXRAY m_pDrvGetFlexRay = nullptr;
  DRV_GETCAN m_pDrvGetCan = nullptr;
  int m_nFrameWords = 0;
  int m_nGpsWords = 0;
};
