// CCanSignalCard: the CAN signals of the cards whose plug-in logs CAN messages beside its
// samples (the Multichoice card CCardMC, the MGC card): the "Canbus" table block of up to
// 256 signals, its drawing, cell editors and cursor, the signals' acquisition channels and
// decoding (CCanSignalDecoder), the CAN log read on the acquisition thread, the "CAN:"
// texts of the signal database dropped onto the block, and the header lines of a signal.
// A card class derives from it, builds the block where its layout puts it and calls these
// pieces from its own overrides; nothing here overrides a CCard operation.
//
// The block's columns: 0 Kanal, 1 Ein, 2 M.Nr., 3 Name, 4 Einheit, 5 Pol., 6 and 7 the
// signal's computed range (grey), 8 and 9 the range of the user ("CANVon", "CANBis"),
// 10 CAN Id, 11 data bytes, 12 start bit, 13 length in bits, 14 format, 15 factor,
// 16 offset, 17 the divider cell.
//
// Threads: ReadCanLog and CanFrameWords run on the acquisition thread; the rest on the
// window thread.
#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "CanSignalDecoder.h"
#include "PluginCard.h"

class CCanSignalCard : public CPluginCard {
public:
  static constexpr int kCanSignals = CCanSignalDecoder::kMaxSignals;
  static constexpr int kCanDividerColumn = 17;
  // The signal formats as the format cells offer them.
  static constexpr const char* kCanFormatList =
      "Unsigned Intel\rSigned Intel\rUnsigned Motorola\rSigned Motorola\r";

  // "CANmode": 0 none, 1 Vector, 2 Kvaser, 3 Eberspächer CAN hardware (time stamps in
  // milliseconds).
  int CANmode = 0;
  // The CAN viewer is offered while the card's CAN hardware is chosen.
  int GetCANMode() const override { return CANmode; }

  // The computed range of a signal from its length, factor and offset ("%g"): signed
  // formats o - 2^(n-1) f .. o + 2^(n-1) f, every other o .. o + 2^n f.
  static void CanSignalRange(const CChanDef& d, std::string& low, std::string& high);
  // A whole decimal number of a cell (" 12 "); false for any other text.
  static bool WholeNumber(const std::string& text, int& out);
  // A signal's identifier text: hexadecimal after "0x", else decimal; false for a text that
  // is no such number.
  static bool ParseCanId(const std::string& text, std::uint32_t& id);

  const CCanSignalDecoder& CanDecoder() const { return m_Can; }

protected:
  CCanSignalCard();
  ~CCanSignalCard() override;

  // ---- The plug-in

  // Bound by the card's LoadDriver beside its other entry points.
  DRV_SELECTCANHARDWARE m_pDrvSelectCanHardware = nullptr;
  // The end of a LoadDriver: without every required entry point bound (bound false) the
  // error naming the plug-in and false; else the optional drv_sendcan bound and the CAN
  // hardware of CANmode chosen.
  bool FinishCanDriverBinding(bool bound, const char* pluginName);

  // ---- The settings text

  // Loading the card's settings: "Kanal:<r>" (decimal digits only, blanks around) with r
  // below records loads that record, "StdEinst:" the base block; every other line goes to
  // otherLine.
  void LoadRecordSettings(TextArchive& ar, int records,
                          const std::function<void(const std::string& line)>& otherLine = {});

  // ---- The table block

  // Block module: caption "Canbus", the CAN columns (the CAN Id column idWidth pixels
  // wide), rows for the records from firstRecord; every record's voltage range "-1" and "1".
  void BuildCanBlock(int module, int firstRecord, int rows, unsigned idWidth);
  void DrawCanRow(int module, fw::Dc* dc, int row);
  static std::span<const CellField> CanCellFields();
  // The cursor in the CAN block: right from column 5 to 8 (the computed range has no
  // editor), at most 16; left from 8 to 5, at least 2.
  static int CanColumnRight(int column);
  static int CanColumnLeft(int column);

  // ---- The signals' channels

  // Before a preparation lays the signals out.
  void ClearCanSignals() { m_Can.Clear(); }
  // The acquisition channel of a switched-on signal row: its plug-in record (kind 4 and the
  // CAN fields), gain and offset, one word (conversion 0, unsigned for formats 0 and 2) or
  // two for more than 16 bits (conversion 3), the bus words, the decoding. False with the
  // reason naming the channel for an identifier, start bit, length or format that cannot
  // be decoded, or when the tables are full. headerChannel as AddAcquisitionChannel.
  bool AddCanChannel(int row, std::string& message, bool headerChannel = true);
  int CanWordCount() const { return m_Can.GetWordCount(); }
  bool HasCanSignals() const { return m_Can.GetSignalCount() > 0; }
  // The "typ:" line of a signal's header block ("" for a signed signal of one word, which
  // the file's int16 describes).
  static std::string CanTypeLine(const AcqChannel& c);

  // ---- The CAN log

  // drv_setBitrate with the application's bit rates and drv_startlog; true when the log
  // runs. Rings empty, the origin to be taken (fixedOrigin: 0 for good).
  bool StartCanLog(bool fixedOrigin);
  void StopCanLog();
  // One drv_getlog (at most QZ_DRV_LOG_BUFFER_FRAMES messages) into the rings.
  void ReadCanLog();
  // The signals' words of a frame at time t (the log's units, relative to the origin).
  void CanFrameWords(std::int64_t t, std::int16_t* out) { m_Can.FrameWords(t, out); }
  // What the status bar says of a running log: "" while messages come.
  std::string CanLogStatusText() const;

  // ---- Texts dropped onto the block

  // "CAN:" signals of the signal database from row on, up to lastRow (the end of the
  // block). Each "CAN:" word opens the next signal: "Typ:" names it (or "Bezeichnung:",
  // trimmed, when the application takes the comment as the name) while the row had no
  // name when the drop began; "Einheit:" sets an empty unit; "CanID:", "CANDatenBytes:",
  // "CANStartBit:", "CANWortLaenge:", "CAN11Bit:", "CANFormat:", "CANFaktor:",
  // "CANOffset:" set their fields. A signal is completed (ComputeCANRange: its number and
  // range) when the next opens and at the end. afterSignal runs for each completed row.
  void ImportCanSignals(const std::vector<std::string>& words, int row, int lastRow,
                        const std::function<void(int row)>& afterSignal = {});
  // The words of a dropped text: separated by blanks, tabs and line ends.
  static std::vector<std::string> SplitDropWords(const std::string& text);

private:
  CCanSignalDecoder m_Can;
  std::unique_ptr<CCANFrame[]> m_CanLog;  // one drv_getlog's messages
  long long m_nCanLogStartMs = 0;
};
