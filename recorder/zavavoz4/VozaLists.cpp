/*
 * Builds the selectable settings of the amplifier channels as texts, and for ranges a table of
 * peak values beside the text. Each list is a function-local static, built at its first call and
 * handed out by reference for the rest of the program. An item's position is its code, so
 * inserting or reordering items changes the meaning of codes already in use.
 */
#include "VozaLists.h"

#include <initializer_list>

namespace vozalists {

namespace {

// The last item gets its carriage return too, so a further item can simply be appended, as
// Mic6Ranges does.
std::string Join(std::initializer_list<const char*> items) {
  std::string text;
  for (const char* item : items) {
    text += item;
    text += '\r';
  }
  return text;
}

// Items and peaks must have the same length and order, since a code indexes both; nothing here
// checks it.
RangeList Ranges(std::initializer_list<const char*> items, std::vector<double> peaks) {
  return RangeList{Join(items), std::move(peaks)};
}

}  // namespace

// Peaks are in volts. The three figures of an item are one level: 1 V peak is 0.707 V rms, which
// is -3 dBV. That item has code 6, and peaks[6] is 1.
const RangeList& DicRanges() {
  static const RangeList list =
      Ranges({"-43dBV,7.07mVrms,10mVpeak", "-37dBV,14.1mVrms,20mVpeak", "-29dBV,35.4mVrms,50mVpeak",
              "-23dBV,70.7mVrms,100mVpeak", "-17dBV,141mVrms,200mVpeak", "-9dBV,354mVrms,500mVpeak",
              "-3dBV,707mVrms,1Vpeak", "3dBV,1.41Vrms,2Vpeak", "11dBV,3.54Vrms,5Vpeak",
              "17dBV,7.07Vrms,10Vpeak"},
             {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10});
  return list;
}

const RangeList& Mic6Ranges() {
  static const RangeList list = [] {
    // Works on a copy, so the DIC list keeps its ten items. Codes 0 to 9 mean the same in both
    // lists, and the added range is code 10.
    RangeList l = DicRanges();
    l.items += "20dBV,10Vrms,14.14Vpeak\r";
    l.peaks.push_back(14.14);
    return l;
  }();
  return list;
}

// Starts at 50 mV, so its codes are not those of the DIC list: 1 V peak is code 4 here and code 6
// there.
const RangeList& Gim282Ranges() {
  static const RangeList list =
      Ranges({"-29dBV,35.4mVrms,50mVpeak", "-23dBV,70.7mVrms,100mVpeak",
              "-17dBV,141mVrms,200mVpeak", "-9dBV,354mVrms,500mVpeak", "-3dBV,707mVrms,1Vpeak",
              "3dBV,1.41Vrms,2Vpeak", "11dBV,3.54Vrms,5Vpeak", "17dBV,7.07Vrms,10Vpeak",
              "23dBV,14.142Vrms,20Vpeak", "32dbV,35.35Vrms,50Vpeak"},
             {0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50});
  return list;
}

// These peaks are in picocoulombs, not volts: code 3 gives 20.
const RangeList& Chg6Ranges() {
  static const RangeList list = Ranges(
      {"2 pCpeak", "5 pCpeak", "10 pCpeak", "20 pCpeak", "50 pCpeak", "100 pCpeak", "200 pCpeak",
       "500 pCpeak", "1000 pCpeak", "2000 pCpeak", "5000 pCpeak", "10000 pCpeak"},
      {2, 5, 10, 20, 50, 100, 200, 500, 1000, 2000, 5000, 10000});
  return list;
}

// Peaks are in volts although the items change unit: "5mV" is 0.005.
const RangeList& Sgu9Ranges() {
  static const RangeList list = Ranges(
      {"1mV", "2mV", "5mV", "10mV", "20mV", "50mV", "100mV", "200mV", "500mV", "1V", "2V", "5V"},
      {0.001, 0.002, 0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5});
  return list;
}

const RangeList& AnhRanges() {
  static const RangeList list = Ranges({"1V", "2V"}, {1, 2});
  return list;
}

const RangeList& Out6Ranges() {
  static const RangeList list = Ranges({"0.5V", "1V", "2V", "5V"}, {0.5, 1, 2, 5});
  return list;
}

// Defines one accessor per list; the items arrive as variadic arguments because their number
// differs.
#define QZ_VOZA_LIST(name, ...)                          \
  const std::string& name() {                            \
    static const std::string list = Join({__VA_ARGS__}); \
    return list;                                         \
  }

// Codes hold only within their own list: 500 Hz is code 2 in Filters but 1 in Chg6Filters, and
// "AC" is 1 in Couplings but 0 in AnhCouplings.
QZ_VOZA_LIST(Filters, "No Filter", "HP 22Hz", "LP1 500Hz", "LP2 1kHz", "LP3 4kHz")
QZ_VOZA_LIST(Chg6Filters, "No Filter", "LP0 500Hz", "LP1 1kHz", "LP2 2kHz", "LP3 5kHz")
QZ_VOZA_LIST(Mic6Filters, "No Filter", "HP 22Hz")
QZ_VOZA_LIST(Couplings, "DC", "AC", "ICP")
QZ_VOZA_LIST(AcCouplings, "AC", "ICP")
QZ_VOZA_LIST(AnhCouplings, "AC", "DC")
QZ_VOZA_LIST(Gim282Couplings, "DC", "AC 0.2Hz", "AC 2Hz", "ICP")
QZ_VOZA_LIST(InputModes, "Analog", "RPM")
QZ_VOZA_LIST(Gim282InputModes, "Analog", "RPM", "Analog+RPM")
QZ_VOZA_LIST(InputTypes, "Single", "Symmetrical")
QZ_VOZA_LIST(BridgeTypes, "Full", "Half")
QZ_VOZA_LIST(SensorSupply, "Passiv", "Activ")
QZ_VOZA_LIST(AnhTerminations, "75", "100k")
QZ_VOZA_LIST(Mic6Power, "+28V", "+-60V")
QZ_VOZA_LIST(Mic6Polarisation, "0V", "200V")
QZ_VOZA_LIST(Dividers, "1:1", "1:2", "1:4", "1:8", "1:16", "1:32", "1:64", "1:128", "1:256")
QZ_VOZA_LIST(FlexRayDataTypes, "A_ASCIISTRING", "A_BITFIELD", "A_BOOLEAN", "A_BYTEFIELD",
             "A_FLOAT32", "A_FLOAT64", "A_INT16", "A_INT32", "A_INT64", "A_INT8", "A_UINT16",
             "A_UINT32", "A_UINT64", "A_UINT8", "A_UNICODE2STRING")
QZ_VOZA_LIST(ByteOrders, "Little Endian", "Big Endian")

#undef QZ_VOZA_LIST

}  // namespace vozalists
