// A channel list and a link snapshot made of arrays: what the display hands a formula,
// with the values of one update set by the test.
#pragma once

#include <string>
#include <vector>

#include "CalcChannelSource.h"

class ArraySource : public CCalcChannelSource {
public:
  struct Channel {
    int pchan;
    std::string mnr;
    double interval;
    std::vector<float> update;  // what arrived for this update
  };

  // Returns the channel's list index.
  int Add(int pchan, const std::string& mnr, double interval) {
    m_channels.push_back({pchan, mnr, interval, {}});
    return static_cast<int>(m_channels.size()) - 1;
  }
  void Feed(int index, std::vector<float> values) { m_channels[index].update = std::move(values); }
  // Clears every channel's update, as the display does when it releases a snapshot.
  void NextUpdate() {
    for (Channel& c : m_channels) c.update.clear();
  }
  void SetInterval(int index, double interval) { m_channels[index].interval = interval; }

  int GetKanalCount() const override { return static_cast<int>(m_channels.size()); }
  int GetKanalPChan(int index) const override { return m_channels[index].pchan; }
  std::string GetKanalMnr(int index) const override { return m_channels[index].mnr; }
  double GetChanClkrate(int index) const override {
    return index >= 0 && index < GetKanalCount() ? m_channels[index].interval : 0.0;
  }
  int CheckChan(int index) override {
    return index >= 0 && index < GetKanalCount() ? static_cast<int>(m_channels[index].update.size())
                                                 : 0;
  }
  void ReadChan(int index, float* buffer, int count) override {
    const std::vector<float>& v = m_channels[index].update;
    for (int i = 0; i < count && i < static_cast<int>(v.size()); ++i) buffer[i] = v[i];
  }

private:
  std::vector<Channel> m_channels;
};
