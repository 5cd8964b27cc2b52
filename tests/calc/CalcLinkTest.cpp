// The formula engine on the real link: the recorder's side publishes channels and writes
// samples, the display's side freezes client 0 each update and the formula reads through
// a channel source over the link, as the display's own will.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CalcChannelSource.h"
#include "CalcFormula.h"
#include "KXDLL.h"

namespace {

class LinkSource : public CCalcChannelSource {
public:
  int GetKanalCount() const override { return KX_GetNrOfChan(); }
  int GetKanalPChan(int index) const override { return KX_GetChanPChan(index); }
  std::string GetKanalMnr(int index) const override {
    const char* mnr = KX_GetChanMstnr(index);
    return mnr != nullptr ? mnr : "";
  }
  double GetChanClkrate(int index) const override { return KX_GetChanClkrate(index); }
  int CheckChan(int index) override { return KX_CheckChan(KXCLIENT_DISPLAY, index); }
  void ReadChan(int index, float* buffer, int count) override {
    KX_ReadChan(KXCLIENT_DISPLAY, index, buffer, count);
  }
};

std::vector<float> Update(CCalcFormula& formula) {
  KX_FreezeBuffers(KXCLIENT_DISPLAY);
  float* out = nullptr;
  const int n = formula.Evaluate(&out);
  KX_DefrostBuffers();
  return n > 0 ? std::vector<float>(out, out + n) : std::vector<float>();
}

TEST(CalcFormulaOnTheLink, ChannelsByNumberAndMeasuringPoint) {
  KX_SetNrOfChan(3);
  KX_SetChanDef(0, 3, "M3", "left", "V", "", 0.001, -10, 10, -10, 10, 0);
  KX_SetChanDef(1, 4, "M4", "right", "V", "", 0.001, -10, 10, -10, 10, 0);
  KX_SetChanDef(2, 5, "", "slow", "V", "", 0.1, -10, 10, -10, 10, 0);
  LinkSource link;
  CCalcFormula sum(&link), square(&link), scaled(&link);
  ASSERT_TRUE(sum.Compile({"[<M3>]", "[:4]", "+"})) << sum.GetMessage(true);
  ASSERT_TRUE(square.Compile({"[0]", "[0]", "*"}));
  ASSERT_TRUE(scaled.Compile({"[:4]", "[:5]", "*"}));

  const float a[] = {1, 2, 3, 4}, b[] = {10, 20, 30, 40}, factor = 2;
  KX_WriteChanFloat(0, a, 4);
  KX_WriteChanFloat(1, b, 2);  // the second channel is behind in this snapshot
  KX_WriteChanFloat(2, &factor, 1);

  // The three formulas read the same snapshot; each sees every new value once.
  KX_FreezeBuffers(KXCLIENT_DISPLAY);
  float* out = nullptr;
  ASSERT_EQ(sum.Evaluate(&out), 2);
  EXPECT_EQ(std::vector<float>(out, out + 2), (std::vector<float>{11, 22}));
  ASSERT_EQ(square.Evaluate(&out), 4);
  EXPECT_EQ(std::vector<float>(out, out + 4), (std::vector<float>{1, 4, 9, 16}));
  ASSERT_EQ(scaled.Evaluate(&out), 2);
  EXPECT_EQ(std::vector<float>(out, out + 2), (std::vector<float>{20, 40}));
  KX_DefrostBuffers();

  KX_WriteChanFloat(1, b + 2, 2);
  EXPECT_EQ(Update(sum), (std::vector<float>{33, 44}));  // carried, not dropped
  EXPECT_TRUE(Update(sum).empty());
}

}  // namespace
