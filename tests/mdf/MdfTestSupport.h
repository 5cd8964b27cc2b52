// Helpers of the MDF tests: reading a whole file back in the patterns the data-file
// reader uses, and comparing with the model.
#pragma once

#include "Mdf4Model.h"
#include "Mdf4Reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace mdftest {

// Every channel, step by step, all channels per step (the data-conversion command's way).
inline std::vector<std::vector<double>> ReadInterleaved(CMdf4Reader& r, int step) {
  std::vector<std::vector<double>> out(size_t(r.GetChannelCount()));
  std::vector<double> buf(static_cast<size_t>(step));
  for (int64_t pos = 0;; pos += step) {
    bool any = false;
    for (int c = 0; c < r.GetChannelCount(); ++c) {
      if (!r.SeekSample(pos, c)) return out;
      const int n = r.ReadSamples(buf.data(), step);
      out[size_t(c)].insert(out[size_t(c)].end(), buf.begin(), buf.begin() + n);
      any = any || n > 0;
    }
    if (!any) return out;
  }
}

// One channel after the other, each from its first record in steps.
inline std::vector<std::vector<double>> ReadChannelWise(CMdf4Reader& r, int step) {
  std::vector<std::vector<double>> out(size_t(r.GetChannelCount()));
  std::vector<double> buf(static_cast<size_t>(step));
  for (int c = 0; c < r.GetChannelCount(); ++c) {
    r.SelectChannel(c);
    for (int n; (n = r.ReadSamples(buf.data(), step)) > 0;)
      out[size_t(c)].insert(out[size_t(c)].end(), buf.begin(), buf.begin() + n);
  }
  return out;
}

// Compares channels [first, first + defs.size()) of what was read with the model.
inline ::testing::AssertionResult MatchesModel(const std::vector<std::vector<double>>& got,
                                               const std::vector<Mdf4Channel>& defs,
                                               int64_t records, size_t first = 0) {
  for (size_t c = 0; c < defs.size(); ++c) {
    const std::vector<double>& v = got.at(first + c);
    if (int64_t(v.size()) != records)
      return ::testing::AssertionFailure() << "channel " << defs[c].name << ": " << v.size()
                                           << " values, " << records << " expected";
    for (int64_t r = 0; r < records; ++r) {
      const double want = ExpectedValue(defs[c], int(c), r);
      const double have = v[size_t(r)];
      if (!(have == want || (std::isnan(have) && std::isnan(want))))
        return ::testing::AssertionFailure() << "channel " << defs[c].name << " record " << r
                                             << ": " << have << ", " << want << " expected";
    }
  }
  return ::testing::AssertionSuccess();
}

}  // namespace mdftest
