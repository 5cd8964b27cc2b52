// CKanalCalcSource: what a calculated channel reads, over the display channel list and the
// cycle snapshot. It owns a reader of its own, hands out each update's values without
// copying them twice, and takes them once the formula's update ended, so that every
// operand naming one channel sees the same values.
#pragma once

#include <map>

#include "CalcChannelSource.h"
#include "ChannelSnapshot.h"

class CKanalCalcSource : public CCalcChannelSource {
public:
  explicit CKanalCalcSource(CChannelSnapshot& snapshot = GetCycleSnapshot());

  int GetKanalCount() const override;
  int GetKanalPChan(int index) const override;
  std::string GetKanalMnr(int index) const override;
  double GetChanClkrate(int index) const override;
  int CheckChan(int index) override;
  void ReadChan(int index, float* buffer, int count) override;
  void EndUpdate() override;

private:
  const CKanalInfoArray& m_list;
  CSnapshotReader m_reader;
  std::map<int, int> m_handedOut;
};
