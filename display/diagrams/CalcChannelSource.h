// What a calculated channel needs of the display: its channel list, to resolve operands
// when the formula is compiled, and the link (client 0), to read each update's values.
// The display implements it over its channel list and the link; tests over arrays.
#pragma once

#include <string>

class CCalcChannelSource {
public:
  virtual ~CCalcChannelSource() = default;

  // The display channel list. Formulas name channels by list index everywhere; the
  // source maps an index to the link channel behind it.
  virtual int GetKanalCount() const = 0;
  virtual int GetKanalPChan(int index) const = 0;
  virtual std::string GetKanalMnr(int index) const = 0;  // may be empty

  // The reads below may name an index the list no longer holds (the list changed and the
  // formula is not compiled again yet): 0 values and interval 0 then.
  // The sample interval of a link channel in seconds (its clock value); 0 when unknown.
  virtual double GetChanClkrate(int index) const = 0;
  // Values of the channel that arrived for this update (within the frozen snapshot).
  // Within one update every call for a channel gives the same values, as the link's
  // frozen reads do: "[:3] [:3] *" reads channel 3 twice.
  virtual int CheckChan(int index) = 0;
  // Copies the first count of those values; count is at most what CheckChan gave.
  virtual void ReadChan(int index, float* buffer, int count) = 0;
  // The end of each Evaluate that read its operands: a source over per-reader positions
  // (the display's cycle snapshot) takes here what it handed out, so that every operand
  // of a channel saw the same values and the next update brings new ones.
  virtual void EndUpdate() {}
};
