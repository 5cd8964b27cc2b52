// CPluginCard: what the card classes of measurement cards reached through a plug-in share.
//
// The demonstration device is the plainest of these cards and the pattern of the others
// (DSP card, DT boards, NOLAR, TBX27): its standard click handling, standard cell editing,
// card settings text, 16-bit voltage conversion, channel preparation and start sequence
// are referred to by those cards by name and differ only in details. They live here, once,
// as services a card class calls from its own overrides; this class overrides nothing, so
// every card class still decides for itself which of CCard's operations it replaces.
//
// Everything runs on the window thread; nothing here is touched by the acquisition thread.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>

#include "Card.h"
#include "Color.h"

class CGridTable;

class CPluginCard : public CCard {
public:
  // The 16-bit voltage conversion: raw signed 16-bit words over the voltage range
  // rangeLow..rangeHigh (raw -32,768 is rangeLow) to the straight line through
  // (vonUe, von) and (bisUe, bis):
  //   step = (hi - lo) / 65,536; zero = lo + 32,768 step; k = (bis - von) / (bisUe - vonUe);
  //   gain = k step; offset = von - k vonUe + k zero.
  // False (gain and offset untouched) when bisUe equals vonUe or the result is no number:
  // such a row has no straight line to convert by.
  static bool Convert16BitVoltage(double rangeLow, double rangeHigh, double vonUe, double bisUe,
                                  double von, double bis, double& gain, double& offset);
  // The same from a row's texts (read as users type numbers: '.' or ',', prefix letters).
  static bool Convert16BitVoltage(double rangeLow, double rangeHigh, const CChanDef& record,
                                  double& gain, double& offset);
  // The 32-bit voltage conversion: the same over signed 32-bit values with
  //   step = (hi - lo) / 4,294,967,295; zero = lo + 2,147,483,648 step,
  // so that raw -2^31 is rangeLow and raw 2^31 - 1 is rangeHigh.
  static bool Convert32BitVoltage(double rangeLow, double rangeHigh, const CChanDef& record,
                                  double& gain, double& offset);

  // How a channel is named in messages: its row number, then measuring point and name when
  // it has them ("3 (12 Pressure)").
  static std::string ChannelLabel(const CChanDef& record, int row);

  // A column of a table block: its title and width.
  struct Column {
    const char* title;
    unsigned width;
  };
  // The 13 columns of the analog table ("Kanal" ... "Messtakt").
  static std::span<const Column> AnalogColumns();

  // A column of a block, the record field it edits and the editor's cell type (choices for
  // the choice types, '\r'-terminated).
  struct CellField {
    int column;
    std::string CChanDef::*field;
    int type;
    const char* choices;
  };

protected:
  CPluginCard() = default;
  ~CPluginCard() override;

  // ---- Records and blocks --------------------------------------------------------------

  // The card's records, owned here: every record's nIndex is its row and, with
  // voltageRange, its voltage range the card's default range ("%.12g"). Call after the
  // default range is set.
  void CreateRecords(int count, bool voltageRange = true);
  // Block module: its caption (caption row shown), columns, rows and the channels of its
  // rows (firstChannel, firstChannel + 1, ...).
  void BuildBlock(int module, const std::string& caption, std::span<const Column> columns,
                  int firstChannel, int rows);
  // First thing of every card class's destructor: a measurement that is (wrongly) still
  // running is ended before the records it reads go, and an open editor goes without
  // handing its text back.
  void EndForDestruction();

  // ---- Drawing a row ---------------------------------------------------------------------

  // The cells of one row of a block, as the card classes draw them: texts on the row's
  // cells (left or right, black unless told), fills that keep the column's grid line,
  // and the selected row inverted. Restores the context's text colour and mode.
  class RowPainter {
  public:
    RowPainter(CPluginCard& card, int module, fw::Dc* dc, int row);
    ~RowPainter();
    RowPainter(const RowPainter&) = delete;
    RowPainter& operator=(const RowPainter&) = delete;
    // A block, a context and a record for the row.
    bool Valid() const { return record_ != nullptr; }
    int Channel() const { return channel_; }
    const CChanDef& Record() const { return *record_; }
    void Fill(int column, fw::ColorRef color);
    void Text(int column, const std::string& text, bool right, fw::ColorRef color = 0);
    // Column 0 the row's number on grey, column 1 the switch: green when on, with the
    // row's acquisition position, else grey.
    void NumberAndSwitch();
    // A selected row: cell 0 and every cell from 2 on (up to lastColumn when it is not
    // -1) inverted (the switch keeps its colour).
    void InvertIfSelected(int lastColumn = -1);

  private:
    CPluginCard& card_;
    const CGridTable* block_ = nullptr;
    fw::Dc* dc_ = nullptr;
    int row_ = 0;
    int channel_ = -1;
    const CChanDef* record_ = nullptr;
    fw::ColorRef oldColor_ = 0;
    int oldMode_ = 0;
  };
  // A row of the analog table (AnalogColumns): number, switch, texts, voltage and
  // physical ranges, the measuring range on grey, the divider cell; inverted when selected.
  void DrawAnalogRow(int module, fw::Dc* dc, int row);

  // ---- The standard click handling ---------------------------------------------------

  // What a row gets that is switched on with an empty name.
  using SwitchOnFill = std::function<void(CChanDef& record, int module, int channel)>;
  // The standard filling: Name from string 4077 with the channel number, Unit "Volt",
  // Von "-10.0", Bis "10.0".
  static void FillSwitchedOnRow(CChanDef& record, int channel);
  // The view becomes the table view and an open edit is committed; then by the hit column:
  // 0 toggles the row's selection, 1 its switch (filling an unnamed row, marking the
  // document modified and telling the control form), subClockColumn its sub-clock flag;
  // any other column is edited (EditCurrentCell). Points outside every block do nothing.
  // subClockColumn -1: no column toggles the sub-clock.
  void StandardTableClick(unsigned keys, fw::Point point, fw::Wnd* view, int subClockColumn = 12,
                          const SwitchOnFill& fill = {});

  // ---- The standard cell editing -----------------------------------------------------

  // Columns 2 to 9 of the analog table: Mnr, Name, Unit, Pol as text; VonUe, BisUe, Von,
  // Bis as numbers.
  static std::span<const CellField> AnalogCellFields();
  // A new editor becomes the card's editor; it is opened over the current cell (moved by
  // the block's scroll offset) when the cell lies in the given block and fields has its
  // column. Otherwise it stays closed.
  void StandardEditCurrentCell(std::span<const CellField> fields, int module = 0);
  // Repaints the table view, when there is one.
  void RepaintTable();

  // ---- The card settings text --------------------------------------------------------

  // Storing: the "StdEinst:" block, then every row as "Kanal:<r>" and its record, then row
  // 0's record once more (without a "Kanal:" line). Loading: "Kanal:<r>" with r a row of
  // the table loads that record, "StdEinst:" the base block, every other line is skipped.
  void SerializeCardSettings(TextArchive& ar);

  // ---- The channel preparation -------------------------------------------------------

  // Channel count, words, bus words, kinds (and the rest of each channel's conversion)
  // cleared, the header channel list emptied.
  void ResetAcquisition();
  // A new acquisition channel for a row: its ChanInfo record (source row, plug-in kind, the
  // rest cleared), the divider (Teiler when the row's SubClk is set, else 1), its words in
  // the frame, and (with headerChannel) the row appended to the header channel list. The
  // channel number, or -1 when the tables are full.
  int AddAcquisitionChannel(int row, int pluginKind, int words, bool headerChannel = true);
  // An analog input of one word with the 16-bit voltage conversion over the card's range.
  // False with a message naming the channel when the row cannot be converted (equal
  // voltage limits) or the tables are full.
  bool AddVoltageChannel16(int row, std::string& message);
  // An analog input of two words (a 32-bit value, conversion kind 3) with the 32-bit
  // voltage conversion; false as above.
  bool AddVoltageChannel32(int row, std::string& message);
  // The publication: KX_SetNrOfChan, KX_SetXUnit (ClkEinheit with an external clock, else
  // empty), and per acquisition channel ComputeMeasuringRange of its row and KX_SetChanDef
  // with the row's texts, divider x sample interval, physical and measuring ranges and the
  // channel's digital mask (0 without digitalMask). fixedRange gives a channel's measuring
  // range itself when it returns true.
  void PublishAcquisitionChannels(
      const std::function<int(int channel)>& digitalMask = {},
      const std::function<bool(int channel, double& low, double& high)>& fixedRange = {});
  // The analog table's preparation up to its broadcasts: reset, a voltage channel for
  // every switched-on row below rows, no channel (false, the row count, string 3139), the
  // base checks, the publication.
  bool PrepareVoltageRows(int rows, int& count, std::string& message, bool start);
  // The rate check: false with string 4075 when the sample interval per acquisition
  // channel is below maxClkrate (the device's shortest time per channel).
  bool CheckChannelRate(double maxClkrate, std::string& message) const;
  // The text of a preparation without channels (string 3139).
  static std::string NoChannelsText();
  // The text of a preparation with more channels than the tables hold.
  static std::string TooManyChannelsText();
  // Broadcasts the codes in order, lParam 0 each.
  static void BroadcastCodes(std::initializer_list<int> codes);

  // ---- The start sequence ------------------------------------------------------------

  // Not while running; LoadDriver; the base start; init (the family's drv_init; false
  // abandons the start); NOTIFY_STATE (4 with a start trigger waiting, else 1); running;
  // the acquisition thread at the highest priority with the card; sound recording;
  // drv_run. False leaves the card not running, no data file open and the plug-in
  // released (a failed load has shown its box). bind replaces LoadDriver for the families
  // whose start binds the plug-in itself.
  // afterThread runs once the acquisition thread runs, before the sound recording and
  // drv_run (the families with a thread of their own start it there).
  bool StartSequence(const std::function<bool()>& init, const std::function<bool()>& bind = {},
                     const std::function<void()>& afterThread = {});
  // Loads the plug-in (a failure shows the system's reason, and with cantLoadNotice string
  // 3097 after it).
  bool LoadDriverLibrary(const char* windowsName, bool cantLoadNotice);
  // The start of the families with the plain drv_init (channels, table, interval, 0):
  // the plug-in loaded with string 3097 on failure, drv_init, drv_run, drv_stop,
  // drv_getdata bound into init and the base's entries, the start sequence.
  bool StartPlainPlugin(const char* windowsName, DRV_INIT_PLAIN& init);

  std::unique_ptr<CChanDef[]> m_pRecords;

private:
  bool AddVoltageChannel(int row, bool wide, std::string& message);
};
