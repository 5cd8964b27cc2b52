/*
 * Tests the formula engine from token list to result values, including refused formulas and what
 * is remembered between updates. Formulas are in postfix order: operands are stacked and an
 * operator takes them from the top. Compile resolves channels against the ArraySource, Feed sets
 * an update and Evaluate delivers the values. An ArraySource keeps its update until it is fed
 * again, so evaluating twice without a new Feed reads the same values twice. Unpaired operands,
 * windows and edge counts live in the formula, which is why tests of carrying keep one formula
 * over several updates.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "ArraySource.h"
#include "CalcFormula.h"

namespace {

using Tokens = std::vector<std::string>;
using Values = std::vector<float>;

// Copies the results, because out points to memory this caller does not own and Once destroys its
// formula on return. An evaluation without values becomes an empty vector, so callers that use
// back() must expect at least one value.
Values Evaluated(CCalcFormula& formula) {
  float* out = nullptr;
  const int n = formula.Evaluate(&out);
  return n > 0 ? Values(out, out + n) : Values();
}

// Channel list: index 0 = [:3] "M3", index 1 = [:4] "M4", both 1 ms; index 2 = [:7]
// without a measuring-point number, 10 ms; index 3 = [:9] with no known interval.
class CalcFormulaTest : public ::testing::Test {
protected:
  // The order of these calls fixes the list index that Feed and SetInterval take; it is not the
  // channel number written in a token. Channel [:7] is fed as index 2. Each test gets a new
  // fixture, so a changed interval does not reach the next one.
  void SetUp() override {
    source.Add(3, "M3", 0.001);
    source.Add(4, "M4", 0.001);
    source.Add(7, "", 0.01);
    source.Add(9, "M9", 0.0);
  }
  // Compiles, feeds channels 3 and 4 and evaluates once.
  Values Once(const Tokens& tokens, const Values& ch3, const Values& ch4 = {}) {
    CCalcFormula formula(&source);
    EXPECT_TRUE(formula.Compile(tokens)) << formula.GetMessage(true);
    source.Feed(0, ch3);
    source.Feed(1, ch4);
    return Evaluated(formula);
  }
  ArraySource source;
};

// The size check must end the function, or the loop could read past expected. An ASSERT leaves
// only this helper; the calling test carries on.
void ExpectValues(const Values& got, const Values& expected, const std::string& what) {
  ASSERT_EQ(got.size(), expected.size()) << what;
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_NEAR(got[i], expected[i], 1e-5) << what << " [" << i << "]";
}

// A channel can be named by number [:3], by measuring point [<M4>] or by list index [1]. Order
// matters for minus and divide: "2 [:3] -" means 2 - x, so {1, 5} gives {1, -3}.
TEST_F(CalcFormulaTest, EachOperationOnSmallArrays) {
  // Some rows pin down less obvious rules. A number may have trailing letters, so 2.5x reads as
  // 2.5. integer cuts toward zero, so -2.7 becomes -2, and fract keeps the sign. cnt writes the
  // count reached at the end of the block into every value: {0, 3, 0, 3, 1} has two rising edges
  // and gives five twos.
  struct Case {
    Tokens tokens;
    Values ch3, ch4, expected;
  } cases[] = {
      {{"[:3]"}, {1, 2}, {}, {1, 2}},
      {{"[<M4>]"}, {}, {7, 8}, {7, 8}},
      {{"[1]"}, {}, {5}, {5}},
      {{"[:3]", "[:4]", "+"}, {1, 2}, {10, 20}, {11, 22}},
      {{"[:3]", "[:4]", "-"}, {1, 2}, {10, 20}, {-9, -18}},
      {{"[:3]", "[:4]", "*"}, {1, 2}, {10, 20}, {10, 40}},
      {{"[:3]", "[:4]", "/"}, {1, 2}, {4, 8}, {0.25f, 0.25f}},
      {{"[:3]", "2", "/"}, {2, 4, -6}, {}, {1, 2, -3}},
      {{"2", "[:3]", "-"}, {1, 5}, {}, {1, -3}},
      {{"[:3]", "[:3]", "*"}, {3, -2}, {}, {9, 4}},
      {{"-5"}, {}, {}, {-5}},
      {{"+5"}, {}, {}, {5}},
      {{"1.5e3"}, {}, {}, {1500}},
      {{"2.5x"}, {}, {}, {2.5f}},
      {{"[:3]", "ln"}, {1, float(M_E)}, {}, {0, 1}},
      {{"[:3]", "log"}, {1, 1000}, {}, {0, 3}},
      {{"[:3]", "chs"}, {1, -2}, {}, {-1, 2}},
      {{"[:3]", "abs"}, {-1.5f, 2}, {}, {1.5f, 2}},
      {{"[:3]", "integer"}, {2.7f, -2.7f}, {}, {2, -2}},
      {{"[:3]", "fract"}, {2.75f, -2.75f}, {}, {0.75f, -0.75f}},
      {{"[:3]", "cnt"}, {0, 3, 0, 3, 1}, {}, {2, 2, 2, 2, 2}},
      {{"  [:3]", " CHS\r"}, {4}, {}, {-4}},  // blanks, case and a line end do not matter
      {{"[:3]", "5", "-", "2", "*"}, {6}, {}, {2}},
  };
  for (const Case& c : cases) {
    std::string what;
    for (const std::string& t : c.tokens) what += t + " ";
    ExpectValues(Once(c.tokens, c.ch3, c.ch4), c.expected, what);
  }
}

TEST_F(CalcFormulaTest, SingleValueOfASlowerChannelAppliesToEveryValue) {
  CCalcFormula formula(&source);
  ASSERT_TRUE(formula.Compile({"[:3]", "[:7]", "+"}));
  source.Feed(0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9});
  // At 10 ms against 1 ms, one value of the slow channel covers ten of the fast one. It is
  // repeated, not held back for nine partners.
  source.Feed(2, {100});
  ExpectValues(Evaluated(formula), {100, 101, 102, 103, 104, 105, 106, 107, 108, 109}, "broadcast");
}

TEST_F(CalcFormulaTest, OperandsOutOfStepAreCombinedInOrderAcrossUpdates) {
  // Two channels of one rate whose snapshots hold different counts: nothing is dropped and
  // value i of one always meets value i of the other.
  CCalcFormula formula(&source);
  ASSERT_TRUE(formula.Compile({"[:3]", "[:4]", "+"}));
  auto ramp = [](int from, int to) {
    Values v;
    for (int i = from; i < to; ++i) v.push_back(float(i));
    return v;
  };
  // The updates deliver 5, 10, 3, 0 and 2 sums. The first leaves five values of [:3] waiting; the
  // second uses them with five new ones and leaves five of [:4], which the later updates use up.
  const std::vector<std::pair<Values, Values>> updates = {
      {ramp(0, 10), ramp(100, 105)},   // ten against five
      {ramp(10, 15), ramp(105, 120)},  // the other side ahead
      {ramp(15, 18), {}},              // one side silent
      {{}, {}},
      {ramp(18, 20), {}},
  };
  Values all;
  for (const auto& u : updates) {
    source.Feed(0, u.first);
    source.Feed(1, u.second);
    const Values got = Evaluated(formula);
    all.insert(all.end(), got.begin(), got.end());
  }
  Values expected;
  // Value i of the first ramp is i and of the second 100 + i, so a correct pair sums to 2 * i +
  // 100. Any lost or shifted value breaks the sequence from there on.
  for (int i = 0; i < 20; ++i) expected.push_back(float(2 * i + 100));
  ExpectValues(all, expected, "carried");
}

TEST_F(CalcFormulaTest, PartnerFarBehindNeitherOverrunsNorGrowsWithoutBound) {
  CCalcFormula formula(&source);
  ASSERT_TRUE(formula.Compile({"[:3]", "[:4]", "+"}));
  // A whole block is the largest amount used here for one update, so a second unpaired block puts
  // the store of waiting values under pressure.
  const Values full(kCalcBlockValues, 1.0f);
  source.Feed(0, full);
  source.Feed(1, {});
  EXPECT_TRUE(Evaluated(formula).empty());
  EXPECT_TRUE(Evaluated(formula).empty());  // the same full read again, still no partner
  source.Feed(1, full);
  const Values got = Evaluated(formula);
  // By now [:3] has been read three times and [:4] once, but the result must still be exactly one
  // block.
  EXPECT_EQ(got.size(), size_t(kCalcBlockValues));
  EXPECT_EQ(got.back(), 2.0f);
}

TEST_F(CalcFormulaTest, RefusedFormulas) {
  // Id 3137 stands for a line that cannot be calculated: too few operands, values left over, an
  // unknown operation or a number that overflows. Id 0 goes with messages naming the channel or
  // filter at fault. A null text means that the wording is not checked, though the German message
  // must still not be empty.
  struct Case {
    Tokens tokens;
    int id;
    const char* german;
    const char* english;
  } cases[] = {
      {{"+"}, 3137, "Rechenvorschrift fehlerhaft", "illegal calculation line"},
      {{"[:3]", "[:4]"}, 3137, nullptr, nullptr},
      {{"[:3]", "[:4]", "+", "+"}, 3137, nullptr, nullptr},
      {{"[:3]", "sqrt"}, 3137, nullptr, nullptr},
      {{"[:3]", "+x"}, 3137, nullptr, nullptr},
      {{"[:3]", "SPL(X,F)"}, 3137, nullptr, nullptr},
      {{"[:3]", "SPL(A,Q)"}, 3137, nullptr, nullptr},
      {{"[:3]", "SPL(A"}, 3137, nullptr, nullptr},
      {{"1e999"}, 3137, nullptr, nullptr},
      {{""}, 3137, nullptr, nullptr},
      {{"[:99]"}, 0, "Kanal :99 nicht gefunden", "Kanal :99 nicht gefunden"},
      {{"[<X1>]"}, 0, "Messstellennummer X1 nicht gefunden", "Messstellennummer X1 nicht gefunden"},
      {{"[<m3>]"}, 0, "Messstellennummer m3 nicht gefunden", nullptr},  // case counts
      {{"[4]"}, 0, "Kanal [4] nicht gefunden", "Channel [4] not found"},
      {{"[-1]"}, 0, "Kanal [-1] nicht gefunden", nullptr},
      {{"[:3]", "lp(10,0)"},
       0,
       nullptr,
       "Filter lp(10,0) not possible: order 1 to 13, corner frequency from 1 Hz."},
      {{"[:3]", "lp(10,14)"}, 0, nullptr, nullptr},
      {{"[:3]", "hp(0,2)"}, 0, nullptr, nullptr},
      {{"[:3]", "lp(10)"}, 0, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    CCalcFormula formula(&source);
    std::string what;
    for (const std::string& t : c.tokens) what += t + " ";
    EXPECT_FALSE(formula.Compile(c.tokens)) << what;
    EXPECT_TRUE(formula.HasError()) << what;
    EXPECT_FALSE(formula.IsActive()) << what;
    EXPECT_EQ(formula.GetMessageId(), c.id) << what;
    EXPECT_FALSE(formula.GetMessage(false).empty()) << what;
    if (c.german) {
      EXPECT_EQ(formula.GetMessage(false), c.german) << what;
    }
    if (c.english) {
      EXPECT_EQ(formula.GetMessage(true), c.english) << what;
    }
    source.Feed(0, {1});
    // A refused formula delivers nothing even with a new value waiting, and Evaluate accepts a
    // null pointer when only the count matters.
    EXPECT_EQ(formula.Evaluate(nullptr), 0) << what;
  }
}

TEST_F(CalcFormulaTest, NinthFilterAndTooDeepNestingAreRefused) {
  Tokens filters = {"[:3]"};
  // Low-pass and high-pass alternate because the limit of eight counts both kinds together.
  for (int i = 0; i < 8; ++i) filters.push_back(i % 2 ? "hp(1,2)" : "lp(100,2)");
  CCalcFormula formula(&source);
  EXPECT_TRUE(formula.Compile(filters));
  filters.push_back("lp(100,2)");
  // The same object compiled successfully just before; that success must not cover the refusal.
  EXPECT_FALSE(formula.Compile(filters));
  EXPECT_EQ(formula.GetMessageId(), 3173);
  EXPECT_EQ(formula.GetMessage(true), "To much filters.8 at maximum are allowed.");
  // The umlaut is a single byte, not UTF-8. The hex escape ends before the r only because r is not
  // a hex digit.
  EXPECT_EQ(formula.GetMessage(false),
            "Zu viele Filter f\xFCr einen Diagramakanal. Maximal 8 sind erlaubt.");

  // Ten levels fit the stack, eleven do not.
  for (int levels : {10, 11}) {
    // All operands come first, so the stack depth equals their number before the first plus. Ten
    // times [:3] turns {1, 2} into {10, 20}.
    Tokens nested(levels, "[:3]");
    for (int i = 1; i < levels; ++i) nested.push_back("+");
    CCalcFormula deep(&source);
    EXPECT_EQ(deep.Compile(nested), levels == 10) << levels;
    if (levels == 10) {
      source.Feed(0, {1, 2});
      ExpectValues(Evaluated(deep), {10, 20}, "ten levels");
    } else {
      EXPECT_EQ(deep.GetMessage(true),
                "Calculation line nested too deeply. 10 levels at maximum are allowed.");
    }
  }
}

TEST_F(CalcFormulaTest, PendingUntilTheChannelListExists) {
  ArraySource empty;
  CCalcFormula formula(&empty);
  EXPECT_TRUE(formula.Compile({"[:3]", "2", "*"}));
  // Pending is neither error nor success: Compile returns true, but the formula is not active and
  // delivers nothing.
  EXPECT_TRUE(formula.IsPending());
  EXPECT_FALSE(formula.IsActive());
  EXPECT_EQ(formula.Evaluate(nullptr), 0);

  CCalcFormula nothing;  // no source at all reads as an empty list
  EXPECT_TRUE(nothing.Compile({"[:3]"}));
  EXPECT_TRUE(nothing.IsPending());

  EXPECT_TRUE(formula.Compile({}));  // an empty formula delivers nothing either
  EXPECT_TRUE(formula.IsPending());

  empty.Add(3, "", 0.001);
  // A pending formula is compiled again here once the channel exists; the test does not rely on it
  // becoming active by itself.
  ASSERT_TRUE(formula.Compile({"[:3]", "2", "*"}));
  EXPECT_TRUE(formula.IsActive());
  empty.Feed(0, {4});
  ExpectValues(Evaluated(formula), {8}, "after the list came");
}

TEST_F(CalcFormulaTest, OperandWithoutNewValuesDeliversNothing) {
  CCalcFormula formula(&source);
  ASSERT_TRUE(formula.Compile({"[:3]", "2", "*"}));
  // The fixture's address serves only as a recognisable marker and is never read through. An
  // evaluation without values must leave the caller's pointer alone.
  float* out = reinterpret_cast<float*>(this);
  EXPECT_EQ(formula.Evaluate(&out), 0);
  EXPECT_EQ(out, reinterpret_cast<float*>(this));  // untouched
  CCalcFormula constant(&source);
  ASSERT_TRUE(constant.Compile({"5"}));
  // A formula without channels does not wait for input; it delivers one value per evaluation.
  ExpectValues(Evaluated(constant), {5}, "constant");
}

TEST_F(CalcFormulaTest, WindowLengthsFollowTheChannelInterval) {
  // 100 ms at 1/1024 s: 102,400 truncated, divided by 1000, is 102 samples.
  source.SetInterval(0, 1.0 / 1024);
  CCalcFormula formula(&source);
  ASSERT_TRUE(formula.Compile({"[:3]", "mean(100)"}));
  Values ramp;
  // With 101 values the window is one short of full. The value 102 completes it, and the mean of 1
  // to 102 is 103 / 2 = 51.5.
  for (int i = 1; i <= 101; ++i) ramp.push_back(float(i));
  source.Feed(0, ramp);
  EXPECT_EQ(Evaluated(formula).back(), 0.0f);  // no window complete yet
  source.Feed(0, {102});
  ExpectValues(Evaluated(formula), {51.5f}, "mean of 1..102");

  // At 0.001 s the single-precision interval makes it 99 samples.
  source.SetInterval(0, 0.001);
  // The single-precision 0.001 is slightly too large, so the rate falls just under 1000. The
  // product with 100 ms truncates to 99,999, and dividing by 1000 gives 99.
  ASSERT_TRUE(formula.Compile({"[:3]", "mean(100)"}));
  source.Feed(0, Values(98, 2.0f));
  EXPECT_EQ(Evaluated(formula).back(), 51.5f);  // the last result carries over a compile
  source.Feed(0, {2});
  ExpectValues(Evaluated(formula), {2}, "99 samples");
}

TEST_F(CalcFormulaTest, WindowEdgeCasesGiveFiniteResults) {
  // std(10) covers nine samples at 0.001 s, by the same truncation as in the test above. It
  // divides by n - 1: for 1 to 9 the squared deviations sum to 60, and the root of 60 / 8 is
  // 2.7386. In the constant row, rounding could push the variance just below zero, whose root
  // would be NaN. The last row gives 2 - 3 = -1 only if mean and rms keep separate windows.
  struct Case {
    Tokens tokens;
    Values ch3;
    float expected;
  } cases[] = {
      {{"[:3]", "rms(0)"}, {3, -4}, 4},            // one sample: the magnitude
      {{"[:3]", "std(0)"}, {3, -4}, 0},            // one sample has no spread
      {{"[:3]", "std(10)"}, Values(90, 0.1f), 0},  // constant: 0, never NaN
      {{"[:3]", "std(10)"}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 2.7386128f},
      {{"[:3]", "mean(10)", "[:4]", "rms(10)", "-"}, Values(9, 2.0f), -1},  // windows apart
  };
  for (const Case& c : cases) {
    // [:4] always gets as many threes as [:3] has values, so no row is held up by a missing
    // partner.
    const Values got = Once(c.tokens, c.ch3, Values(c.ch3.size(), 3.0f));
    ASSERT_FALSE(got.empty());
    EXPECT_TRUE(std::isfinite(got.back())) << c.tokens[1];
    EXPECT_NEAR(got.back(), c.expected, 1e-5) << c.tokens[1];
  }

  // A channel without a known interval: windows of one sample, frequencies on 1 ms.
  for (const char* op : {"rms(100)", "std(100)", "mean(100)", "freq", "SPL(A,F)", "lp(10,2)"}) {
    CCalcFormula formula(&source);
    ASSERT_TRUE(formula.Compile({"[<M9>]", op})) << op;
    source.Feed(3, {1, 5, 1, 5, 0.5f});
    const Values got = Evaluated(formula);
    ASSERT_EQ(got.size(), 5u) << op;
    for (float v : got) EXPECT_TRUE(std::isfinite(v)) << op;
  }
}

TEST_F(CalcFormulaTest, FrequencyOfRisingEdgesUsesTheChannelInterval) {
  // Each period is low in its first half and high in its second, which gives one rising edge per
  // period, at its middle.
  auto square = [](int period, int periods) {
    Values v;
    for (int i = 0; i < period * periods; ++i) v.push_back(i % period < period / 2 ? 0.0f : 5.0f);
    return v;
  };
  // 20 samples per period at 1 ms is 50 Hz, at 0.1 ms 500 Hz.
  for (double interval : {0.001, 0.0001}) {
    source.SetInterval(0, interval);
    CCalcFormula formula(&source);
    ASSERT_TRUE(formula.Compile({"[:3]", "freq"}));
    source.Feed(0, square(20, 1));
    EXPECT_EQ(Evaluated(formula).back(), 0.0f);  // one edge is no period yet
    source.Feed(0, square(20, 10));
    // Edges are 20 samples apart, so the frequency is 1 / (20 * interval) = 0.05 / interval. The
    // tolerance scales the same way and stays at 2 percent for both rates.
    EXPECT_NEAR(Evaluated(formula).back(), 0.05 / interval, 1e-3 / interval) << interval;
  }
  // No edge for four seconds reads 0 Hz.
  source.SetInterval(0, 0.001);
  CCalcFormula formula(&source);
  ASSERT_TRUE(formula.Compile({"[:3]", "freq"}));
  source.Feed(0, square(20, 5));
  EXPECT_GT(Evaluated(formula).back(), 0.0f);
  // The last edge falls ten samples before the end of the square wave. These 3900 zeros bring the
  // gap to about 3.91 s, still inside the limit; the next 200 take it to about 4.11 s and the
  // reading drops to 0.
  source.Feed(0, Values(3900, 0.0f));
  EXPECT_GT(Evaluated(formula).back(), 0.0f);
  source.Feed(0, Values(200, 0.0f));
  EXPECT_EQ(Evaluated(formula).back(), 0.0f);
}

TEST_F(CalcFormulaTest, CompileRestartsTheEdgeCount) {
  CCalcFormula formula(&source);
  ASSERT_TRUE(formula.Compile({"[:3]", "cnt"}));
  source.Feed(0, {0, 3, 0, 3});
  EXPECT_EQ(Evaluated(formula).back(), 2.0f);
  source.Feed(0, {0, 3});
  // The count runs on over updates: two edges before and one now.
  EXPECT_EQ(Evaluated(formula).back(), 3.0f);
  ASSERT_TRUE(formula.Compile({"[:3]", "cnt"}));
  source.Feed(0, {0, 0});
  // Compile clears the count, unlike the window result, which survives a compile in the window
  // length test. Without an edge in the new input, any other value would be left over from before.
  EXPECT_EQ(Evaluated(formula).back(), 0.0f);
}

TEST_F(CalcFormulaTest, MovedFormulaKeepsWorking) {
  CCalcFormula formula(&source);
  ASSERT_TRUE(formula.Compile({"[:3]", "SPL(A,F)"}));
  std::vector<CCalcFormula> records;
  records.push_back(std::move(formula));
  // A vector that has to grow moves its elements to new storage. Any pointer a formula kept into
  // its own old place would then be stale, and the evaluation below would go wrong.
  records.emplace_back(&source);  // may move the first one again
  source.Feed(0, Values(1000, 0.5f));
  EXPECT_EQ(records[0].Evaluate(nullptr), 1000);
}

}  // namespace
