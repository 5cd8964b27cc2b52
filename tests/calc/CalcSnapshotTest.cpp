// The formula engine fed as the display feeds it: the link feeder publishes and writes
// like the recorder, the display channel list is built from the link, and a formula reads
// the cycle snapshot through its own reader.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "CalcChannelSource.h"
#include "CalcFormula.h"
#include "ChannelSnapshot.h"
#include "KanalInfo.h"
#include "LinkFeeder.h"

namespace {

// A channel source over the display channel list and one reader of the cycle snapshot:
// CheckChan and ReadChan look at what waits without taking it, EndUpdate takes it.
class SnapshotSource : public CCalcChannelSource {
public:
  explicit SnapshotSource(CChannelSnapshot& snapshot)
      : m_list(snapshot.GetList()), m_reader(snapshot) {}
  int GetKanalCount() const override { return m_list.GetSize(); }
  int GetKanalPChan(int index) const override { return m_list[index].GetPChan(); }
  std::string GetKanalMnr(int index) const override { return m_list[index].GetMnr(); }
  double GetChanClkrate(int index) const override {
    return m_list.IsValidIndex(index) ? m_list[index].GetClkRate() : 0.0;
  }
  int CheckChan(int index) override {
    int count = 0;
    m_reader.PeekChan(index, &count);
    return count;
  }
  void ReadChan(int index, float* buffer, int count) override {
    int waiting = 0;
    const float* values = m_reader.PeekChan(index, &waiting);
    if (values != nullptr && count > 0) {
      std::memcpy(buffer, values, sizeof(float) * static_cast<size_t>(std::min(count, waiting)));
    }
    int& most = m_handedOut[index];
    most = std::max(most, count);
  }
  void EndUpdate() override {
    for (const auto& [index, count] : m_handedOut) m_reader.Consume(index, count);
    m_handedOut.clear();
  }

private:
  const CKanalInfoArray& m_list;
  CSnapshotReader m_reader;
  std::map<int, int> m_handedOut;
};

std::vector<float> Values(CCalcFormula& formula) {
  float* out = nullptr;
  const int n = formula.Evaluate(&out);
  return n > 0 ? std::vector<float>(out, out + n) : std::vector<float>();
}

TEST(CalcFormulaOnTheSnapshot, FormulasReadEachValueOnceAndTogether) {
  qztest::LinkFeeder feeder;
  qztest::FeedChannel counter;
  counter.pchan = 3;
  counter.mnr = "M3";
  counter.wave = qztest::FeedWave::Count;  // value n is n
  qztest::FeedChannel offset = counter;
  offset.pchan = 4;
  offset.mnr = "M4";
  offset.offset = 100.0;
  feeder.SetRate(1000.0);
  feeder.SetChannels({counter, offset});
  feeder.Publish(false);
  BuildKanalListe(false);
  ASSERT_EQ(g_KanalListe.GetSize(), 2);

  CChannelSnapshot snapshot;
  SnapshotSource sumSource(snapshot), squareSource(snapshot);
  CCalcFormula sum(&sumSource), square(&squareSource);
  ASSERT_TRUE(sum.Compile({"[<M4>]", "[:3]", "-"})) << sum.GetMessage(true);
  ASSERT_TRUE(square.Compile({"[:3]", "[:3]", "*"})) << square.GetMessage(true);
  EXPECT_DOUBLE_EQ(sumSource.GetChanClkrate(0), 0.001);

  std::vector<float> differences, squares;
  for (int cycle = 0; cycle < 5; ++cycle) {
    feeder.Write(10 + cycle);
    snapshot.Freeze();
    const std::vector<float> d = Values(sum), q = Values(square);
    snapshot.Defrost();
    differences.insert(differences.end(), d.begin(), d.end());
    squares.insert(squares.end(), q.begin(), q.end());
  }
  ASSERT_EQ(differences.size(), 60u);
  ASSERT_EQ(squares.size(), 60u);
  for (int n = 0; n < 60; ++n) {
    EXPECT_EQ(differences[n], 100.0f) << n;
    EXPECT_EQ(squares[n], float(n) * float(n)) << n;
  }
}

}  // namespace
