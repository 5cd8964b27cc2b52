// The setting lists of the ZAVaVoz 4 amplifier channels. Each list is one text in which
// every item is followed by a carriage return (the form the cell editor offers); an
// item's code is its position from 0 (CCard::FindTextLine), the number the recorder
// receives. The range lists also give each item's peak value.
#pragma once

#include <string>
#include <vector>

namespace vozalists {

struct RangeList {
  std::string items;
  std::vector<double> peaks;
};

const RangeList& DicRanges();     // "-43dBV,7.07mVrms,10mVpeak" ... "17dBV,7.07Vrms,10Vpeak"
const RangeList& Mic6Ranges();    // the DIC ranges and "20dBV,10Vrms,14.14Vpeak"
const RangeList& Gim282Ranges();  // "-29dBV,35.4mVrms,50mVpeak" ... "32dbV,35.35Vrms,50Vpeak"
const RangeList& Chg6Ranges();    // "2 pCpeak" ... "10000 pCpeak"
const RangeList& Sgu9Ranges();    // "1mV" ... "5V"
const RangeList& AnhRanges();     // "1V", "2V"
const RangeList& Out6Ranges();    // "0.5V" ... "5V"

const std::string& Filters();           // "No Filter", "HP 22Hz", "LP1 500Hz", ...
const std::string& Chg6Filters();       // "No Filter", "LP0 500Hz", ...
const std::string& Mic6Filters();       // "No Filter", "HP 22Hz"
const std::string& Couplings();         // "DC", "AC", "ICP"
const std::string& AcCouplings();       // "AC", "ICP"
const std::string& AnhCouplings();      // "AC", "DC"
const std::string& Gim282Couplings();   // "DC", "AC 0.2Hz", "AC 2Hz", "ICP"
const std::string& InputModes();        // "Analog", "RPM"
const std::string& Gim282InputModes();  // "Analog", "RPM", "Analog+RPM"
const std::string& InputTypes();        // "Single", "Symmetrical"
const std::string& BridgeTypes();       // "Full", "Half"
const std::string& SensorSupply();      // "Passiv", "Activ"
const std::string& AnhTerminations();   // "75", "100k"
const std::string& Mic6Power();         // "+28V", "+-60V"
const std::string& Mic6Polarisation();  // "0V", "200V"
const std::string& Dividers();          // "1:1" ... "1:256"
const std::string& FlexRayDataTypes();  // "A_ASCIISTRING" ... "A_UNICODE2STRING"
const std::string& ByteOrders();        // "Little Endian", "Big Endian"

}  // namespace vozalists
