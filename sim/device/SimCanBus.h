// The simulated CAN bus that every CAN stand-in of sim/ shares: the CAN interface plug-ins
// (CANVector.so, CANKVASER.so, later the CAN logs of MC.so and MGC.so), the present-value
// plug-in CAN.so and the module server sim/d3uziz. It is one scenario file, named by the
// environment variable QZSIM_CANBUS_SCENARIO, so that what the module server writes into a
// module (a new identifier, a rate) is what the plug-ins and the next scan see.
//
// The file is Windows-1252 text (the system's code page: port names reach the recorder
// byte for byte), one item a line, '#' starting a comment:
//
//   port NAME                    a port of the computer's CAN interfaces, in order; the
//                                name is the rest of the line ("Vector:VN1630A Kanal 1")
//   module PORT KEY=VALUE ...    a measurement module on port PORT (1 = the first port
//                                line) with the words the module server reports: S/N,
//                                Type (server type code), IDBase, DevNr, IDStep, Format,
//                                Rate, Channels, Resolution, SensSupply, InfoMsg,
//                                Channel0 .. Channel15 ("0,100,1")
//   signal S/N CHANNEL SHAPE AMPLITUDE PERIOD [OFFSET [PHASE]]
//                                the signal of a module channel in the module's unit
//                                (SimSignal.h shapes; period and phase in milliseconds)
//   message PORT ID LENGTH PERIOD [BYTE ...]
//                                a free message: identifier (decimal or 0x; above 0x7FF
//                                or with bit 31 an extended one), data length, period in
//                                milliseconds, data bytes in hexadecimal
//   field ID START LENGTH FORMAT SHAPE AMPLITUDE PERIOD [OFFSET [PHASE]]
//                                a signal in the free messages of identifier ID, in raw
//                                digits: start bit and length as the CAN card gives them
//                                (SimCanTraffic.h), FORMAT the card's format code (0 to 3,
//                                10 to 13), period and phase in milliseconds
//   trigger PORT BITRATE ID      the CAN trigger module on port PORT, heard at BITRATE
//                                bit/s, with its user identifier ID (at most one)
//
// Values hold neither blanks nor '=' (the server's texts are words separated by blanks).
// Save writes the file whole under a temporary name and renames it, so a reader never
// sees half of it; it writes the items in the order above, without the comments.
//
// Standard library only, like the rest of the device library.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "SimSignal.h"

namespace qzsim {

struct CanBusModule {
  int port = 0;  // index into CanBusScenario::ports
  // The server's words without their '=', in the order the scenario gave them.
  std::vector<std::pair<std::string, std::string>> settings;
  // Signals of the channels the scenario names (period and phase in milliseconds).
  std::map<int, Signal> channelSignals;

  bool Has(const std::string& key) const;
  // The value of a word, "" when the module has none.
  std::string Get(const std::string& key) const;
  // The value as a whole number, fallback when missing or no number.
  long long Int(const std::string& key, long long fallback = 0) const;
  // Sets a word (appended when the module has none yet).
  void Set(const std::string& key, const std::string& value);
  std::string Serial() const { return Get("S/N"); }
};

struct CanBusMessage {
  int port = 0;
  std::uint32_t id = 0;
  int length = 0;
  int periodMs = 0;
  std::uint8_t data[8] = {};
};

// A signal written into the free messages of one identifier.
struct CanBusField {
  std::uint32_t id = 0;
  int startBit = 0;
  int length = 16;
  int format = 1;  // the CAN card's format code
  Signal signal;   // raw digits; period and phase in milliseconds
};

// The CAN trigger module of video recordings (one at most).
struct CanBusTrigger {
  bool present = false;
  int port = 0;  // index into CanBusScenario::ports
  int bitrate = 0;
  int id = 0;  // the user identifier it reports
};

class CanBusScenario {
public:
  static constexpr const char* kEnvironment = "QZSIM_CANBUS_SCENARIO";
  // The file the environment names, "" when none.
  static std::string PathFromEnvironment();

  // Reads a scenario; false with the reason ("file:line: why"), the scenario then empty.
  bool Load(const std::string& path, std::string& reason);
  bool Parse(const std::string& text, std::string& reason, const std::string& origin = {});
  // The scenario as its file holds it.
  std::string Text() const;
  // Writes the file whole under a temporary name beside it, then renames it.
  bool Save(const std::string& path, std::string& reason) const;

  // The port names that begin with prefix ("Vector:"), in order.
  std::vector<std::string> PortsWithPrefix(const std::string& prefix) const;
  // The modules of a port, in order.
  std::vector<CanBusModule*> ModulesOnPort(int port);
  CanBusModule* FindModule(const std::string& serial);

  std::vector<std::string> ports;
  std::vector<CanBusModule> modules;
  std::vector<CanBusMessage> messages;
  std::vector<CanBusField> fields;
  CanBusTrigger trigger;
};

}  // namespace qzsim
