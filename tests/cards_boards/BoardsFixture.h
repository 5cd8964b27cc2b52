// What the board families' tests share: a card of a type from the factory with a data
// folder and a clock, a measurement run to its end, and what the data file and the link
// hold afterwards.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Card.h"
#include "QtTestSupport.h"

namespace boards {

// A card of the type (RegisterPluginCards first), storing into a fresh folder at 1 ms.
std::unique_ptr<CCard> MakeCard(int cardType, const std::string& dir);

// Switches a row on with a name and its ranges (empty texts are left as they are).
void SetRow(CCard& card, int row, const std::string& name, const std::string& von = {},
            const std::string& bis = {}, const std::string& vonUe = {},
            const std::string& bisUe = {});

// Prepares and starts the card, waits until the measurement ended by itself and stops
// it. False (and the reason in message) when a step failed; failure holds the
// acquisition failure's text.
bool Measure(CCard& card, std::string& message, std::string* failure = nullptr,
             int timeoutMs = 60000);

// The values of a data-file channel (all frames); empty when the file cannot be read.
std::vector<double> FileValues(const std::string& path, int channel);
// The values the link holds of an acquisition channel for an outside client (from the
// start of the measurement).
std::vector<float> LinkValues(int channel);

// The volts of a raw word over a device range (raw -32,768 is low).
inline double Volts(int raw, double low, double high) {
  return low + (raw + 32768.0) * (high - low) / 65536.0;
}
// The physical value of volts on the line through (vonUe, von) and (bisUe, bis).
inline double OnLine(double volts, double vonUe, double bisUe, double von, double bis) {
  return von + (volts - vonUe) * (bis - von) / (bisUe - vonUe);
}

// The value of a header line of the channel block with the row (its "pchan:" line), or
// "<none>" when the block or the line is not there.
std::string ChannelLine(const std::string& header, int row, const std::string& key);

// Sets the stand-in's options (QZSIM_<NAME>_OPTIONS) for as long as it lives.
class StandInOptions {
public:
  StandInOptions(const std::string& plugin, const std::string& options);
  ~StandInOptions();

private:
  std::string name_;
};

}  // namespace boards
