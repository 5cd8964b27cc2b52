// Collects the median real time of each benchmark so that the programs can print their
// figures as ratios of two measurements taken in the same run.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>

class MedianCollector : public benchmark::ConsoleReporter {
public:
  void ReportRuns(const std::vector<Run>& reports) override {
    for (const Run& run : reports) {
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        m_median[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(reports);
  }
  // Median time per iteration in the benchmark's time unit; 0 when it did not run.
  double Median(const std::string& name) const {
    auto it = m_median.find(name);
    return it == m_median.end() ? 0.0 : it->second;
  }

private:
  std::map<std::string, double> m_median;
};
