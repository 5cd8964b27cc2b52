/*
 * Turns a formula given as postfix tokens into a list of steps and runs it on blocks of channel
 * samples. Compile resolves channels, designs filters and tracks the stack depth; Evaluate relies
 * on that result and runs without stack checks of its own. Each step pushes a block, merges the
 * top two into the lower one or changes the top one in place, so the result ends up in block 0.
 * Filters, counters, frequency meters and windows keep their state in member arrays between
 * updates, and a step finds its entry by index. Evaluate yields nothing until a Compile has run to
 * its end without an error.
 */
#include "CalcFormula.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "CalcChannelSource.h"
#include "SplOperator.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Room for a full update plus the values Combine may put in front of it.
constexpr int32_t kBlockCapacity = kCalcBlockValues + kCalcCarryValues;

// Line ends are cut at the back alone. strchr also finds the terminating zero of its list, so
// trailing zero characters go as well.
std::string Trim(const std::string& token) {
  size_t begin = 0;
  while (begin < token.size() && (token[begin] == ' ' || token[begin] == '\t')) ++begin;
  size_t end = token.size();
  while (end > begin && std::strchr(" \t\r\n", token[end - 1]) != nullptr) --end;
  return token.substr(begin, end - begin);
}

// The prefix must be given in lower case, as just the text is lowered before comparing. Anything
// may follow it: "logarithm" matches "log".
bool StartsWithNoCase(const std::string& text, const char* prefix) {
  size_t i = 0;
  for (; prefix[i] != 0; ++i) {
    if (i >= text.size()) return false;
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The leading integer of a text, as atoi reads it (sign, digits); 0 without digits.
// *end, when given, is set behind the digits.
int32_t LeadingInt(const char* p, const char** end = nullptr) {
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t value = 0;
  while (IsDigit(*p)) {
    // Accumulating stops once the value reaches INT32_MAX, which keeps it far inside 64 bits,
    // while the loop still passes the remaining digits so that end lands behind them all.
    // "99999999999" reads as 2147483647, with a minus sign as -2147483647.
    if (value < INT32_MAX) value = value * 10 + (*p - '0');
    ++p;
  }
  if (end != nullptr) *end = p;
  value = std::min<int64_t>(value, INT32_MAX);
  return static_cast<int32_t>(negative ? -value : value);
}

// A number token: optional sign, digits, point, exponent; conversion stops at the first
// other character. False when the number does not fit a double.
bool ParseNumber(const std::string& token, double* value) {
  const char* p = token.c_str();
  const char* end = p + token.size();
  bool negative = false;
  // from_chars takes no leading plus, so the sign is read here. Compile passes tokens with a digit
  // first or right after one sign.
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  double v = 0.0;
  const auto result = std::from_chars(p, end, v, std::chars_format::general);
  if (result.ec != std::errc()) return false;
  *value = negative ? -v : v;
  return true;
}

// The tolerance is one millionth of the larger interval, which absorbs float rounding. Two unknown
// intervals (0 and 0) count as equal, 0 and 0.001 as different.
bool IntervalsDiffer(float a, float b) {
  return std::fabs(a - b) > 1e-6f * std::max(std::fabs(a), std::fabs(b));
}

void ApplyPairs(int32_t op, float* left, const float* right, int32_t n) {
  switch (op) {
    case kCalcAdd:
      for (int32_t i = 0; i < n; ++i) left[i] += right[i];
      break;
    case kCalcSubtract:
      for (int32_t i = 0; i < n; ++i) left[i] -= right[i];
      break;
    case kCalcMultiply:
      for (int32_t i = 0; i < n; ++i) left[i] *= right[i];
      break;
    case kCalcDivide:
      for (int32_t i = 0; i < n; ++i) left[i] /= right[i];
      break;
  }
}

// out[i] = value op right[i]
void ApplyScalarLeft(int32_t op, float value, const float* right, float* out, int32_t n) {
  // Combine passes the left block as out and its first element as value. That works because value
  // is a copy: writing out[0] does not change the operand for the later elements.
  switch (op) {
    case kCalcAdd:
      for (int32_t i = 0; i < n; ++i) out[i] = value + right[i];
      break;
    case kCalcSubtract:
      for (int32_t i = 0; i < n; ++i) out[i] = value - right[i];
      break;
    case kCalcMultiply:
      for (int32_t i = 0; i < n; ++i) out[i] = value * right[i];
      break;
    case kCalcDivide:
      for (int32_t i = 0; i < n; ++i) out[i] = value / right[i];
      break;
  }
}

// left[i] = left[i] op value
void ApplyScalarRight(int32_t op, float* left, float value, int32_t n) {
  switch (op) {
    case kCalcAdd:
      for (int32_t i = 0; i < n; ++i) left[i] += value;
      break;
    case kCalcSubtract:
      for (int32_t i = 0; i < n; ++i) left[i] -= value;
      break;
    case kCalcMultiply:
      for (int32_t i = 0; i < n; ++i) left[i] *= value;
      break;
    case kCalcDivide:
      for (int32_t i = 0; i < n; ++i) left[i] /= value;
      break;
  }
}

// Samples per window of ms milliseconds: (ms / interval, truncated) / 1000, at least 1.
// Without a known interval the window is one sample.
int64_t WindowLength(int32_t ms, float interval) {
  if (!(interval > 0.0f)) return 1;
  // Milliseconds over seconds gives a thousand times the sample count, so the division by 1000
  // comes after truncation: 1000 ms at 0.25 s gives 4000, then 4 samples.
  double q = ms / static_cast<double>(interval);
  if (!(q >= 0.0)) return 1;
  // Capped before the cast, since converting a double beyond the 64-bit range is undefined.
  q = std::min(q, 9.0e15);
  return std::clamp<int64_t>(static_cast<int64_t>(q) / 1000, 1, INT32_MAX);
}

}  // namespace

CCalcFormula::CCalcFormula(CCalcChannelSource* source) : m_pSource(source) {}
CCalcFormula::~CCalcFormula() = default;
// The operators hold plain pointers to the stack blocks. They stay valid across a move, because
// blocks and operators live on the heap and just their owners change.
CCalcFormula::CCalcFormula(CCalcFormula&&) noexcept = default;
CCalcFormula& CCalcFormula::operator=(CCalcFormula&&) noexcept = default;

// Returns false so that Compile can leave with "return Fail(...)". The half-built steps stay
// behind, but m_bError keeps Evaluate away from them until a later Compile reaches its end.
bool CCalcFormula::Fail(Message message, std::string argument) {
  m_nMessage = message;
  m_strMessageArgument = std::move(argument);
  m_bError = true;
  return false;
}

// Two messages have an id; for the others the caller gets 0 and has the text from GetMessage.
int32_t CCalcFormula::GetMessageId() const {
  switch (m_nMessage) {
    case kIllegalLine: return kCalcMessageIllegalLine;
    case kTooManyFilters: return kCalcMessageTooManyFilters;
    default: return 0;
  }
}

std::string CCalcFormula::GetMessage(bool english) const {
  // Texts are in the system's code page.
  const char* format = nullptr;
  switch (m_nMessage) {
    case kNoMessage: return std::string();
    case kIllegalLine:
      format = english ? "illegal calculation line" : "Rechenvorschrift fehlerhaft";
      break;
    case kTooManyFilters:
      format = english ? "To much filters.8 at maximum are allowed."
                       : "Zu viele Filter f\xFCr einen Diagramakanal. Maximal 8 sind erlaubt.";
      break;
    case kPChanNotFound: format = "Kanal :%s nicht gefunden"; break;
    case kMnrNotFound: format = "Messstellennummer %s nicht gefunden"; break;
    case kIndexNotFound:
      format = english ? "Channel [%s] not found" : "Kanal [%s] nicht gefunden";
      break;
    case kTooDeep:
      format = english ? "Calculation line nested too deeply. 10 levels at maximum are allowed."
                       : "Rechenvorschrift zu tief geschachtelt. Maximal 10 Stufen sind erlaubt.";
      break;
    case kBadFilter:
      format = english ? "Filter %s not possible: order 1 to 13, corner frequency from 1 Hz."
                       : "Filter %s nicht m\xF6glich: Ordnung 1 bis 13, Eckfrequenz ab 1 Hz.";
      break;
    case kNoMemory:
      format = english ? "Not enough memory for the calculation line."
                       : "Nicht genug Speicher f\xFCr die Rechenvorschrift.";
      break;
  }
  std::string text;
  // The argument is put in by hand and not scanned again, so a percent sign in a typed token stays
  // plain text and its length does not matter.
  for (const char* p = format; *p != 0; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      text += m_strMessageArgument;
      ++p;
    } else {
      text += *p;
    }
  }
  return text;
}

// Makes the first depth blocks ready and frees the deeper ones, so a shallow formula gives back
// the memory of a deeper one before it. Kept blocks are marked empty; their old values are not
// cleared, as count tells how many are valid.
bool CCalcFormula::EnsureBlocks(int depth) {
  for (int i = 0; i < kCalcStackBlocks; ++i) {
    if (i >= depth) {
      m_pStack[i].reset();
      continue;
    }
    if (!m_pStack[i]) {
      // The block enters its slot after its values are allocated. A failure thus leaves the slot
      // null, and the next Compile tries again.
      auto block = std::make_unique<CalcBlock>();
      block->values.reset(new (std::nothrow) float[kBlockCapacity]);
      if (!block->values) return false;
      m_pStack[i] = std::move(block);
    }
    m_pStack[i]->count = 0;
    m_pStack[i]->interval = 0.0f;
    m_pStack[i]->constant = false;
  }
  return true;
}

// Makes one step per token while playing the stack through without values. True does not mean
// ready to run: an empty formula, or a channel token while the channel list is empty, also returns
// true but leaves m_bPending set, so Evaluate gives 0 values.
bool CCalcFormula::Compile(const std::vector<std::string>& tokens) {
  m_bPending = true;
  m_bActive = false;
  // Just the edge counts are cleared. The previous sample stays, so a signal that is already high
  // is not counted as a new edge after compiling again.
  for (CntState& c : m_Cnt) c.edges = 0.0f;
  m_nMessage = kNoMessage;
  m_strMessageArgument.clear();
  const int32_t n = static_cast<int32_t>(std::min<size_t>(tokens.size(), INT32_MAX));
  m_nSteps = n;
  if (n == 0) return true;

  // Clearing before resizing gives fresh steps, so no held-back values or operators of the
  // previous formula survive.
  m_Steps.clear();
  m_Steps.resize(static_cast<size_t>(n));
  // What the compile knows of each stack level: the interval its values will come at, so
  // that filters are designed for their own operand, and whether it holds numbers only.
  struct Level {
    float interval;
    bool constant;
  };
  std::vector<Level> levels;
  int depth = 0;
  int maxDepth = 0;
  int32_t filters = 0;
  int32_t freqs = 0, cnts = 0, stds = 0, rmss = 0, means = 0;
  const int listCount = m_pSource != nullptr ? m_pSource->GetKanalCount() : 0;

  for (int32_t i = 0; i < n; ++i) {
    const std::string t = Trim(tokens[static_cast<size_t>(i)]);
    CalcStep& step = m_Steps[static_cast<size_t>(i)];
    // The interval of the operand this token will work on, read before the token changes the
    // stack. It is 0 for a number or an empty stack.
    const float top = levels.empty() ? 0.0f : levels.back().interval;
    int effect = 0;

    if (!t.empty() && t[0] == '[') {
      // The channel list is not there yet: compiled again once it is.
      if (listCount <= 0) return true;
      step.op = kCalcOperand;
      int index = -1;
      if (t.size() > 1 && t[1] == ':') {
        // For "[:3]" this is the number 3. The search ends at the first match, so with duplicates
        // the lowest list index wins.
        const int32_t pchan = LeadingInt(t.c_str() + 2);
        for (int k = 0; k < listCount && index < 0; ++k) {
          if (m_pSource->GetKanalPChan(k) == pchan) index = k;
        }
        if (index < 0) return Fail(kPChanNotFound, std::to_string(pchan));
      } else if (t.size() > 1 && t[1] == '<') {
        const size_t close = t.find('>', 2);
        // "[<M 7>]" has its closing bracket at position 5, which gives three characters from
        // position 2: "M 7". Without a closing bracket the rest of the token is the name.
        const std::string mnr =
            t.substr(2, close == std::string::npos ? std::string::npos : close - 2);
        for (int k = 0; k < listCount && index < 0; ++k) {
          if (m_pSource->GetKanalMnr(k) == mnr) index = k;
        }
        if (index < 0) return Fail(kMnrNotFound, mnr);
      } else {
        index = LeadingInt(t.c_str() + 1);
        // An index outside the list would read a channel that is not there.
        if (index < 0 || index >= listCount) return Fail(kIndexNotFound, std::to_string(index));
      }
      step.argument = index;
      // A clock value that is still unknown is no obstacle here: Evaluate designs a filter again
      // as soon as the interval of its block differs.
      levels.push_back({static_cast<float>(m_pSource->GetChanClkrate(index)), false});
      effect = 1;
    } else if (t == "+" || t == "-") {
      // The sign alone is the operator, while "+5" goes on to the number test below. That test
      // wants a digit right after the sign, so "-.5" ends as an illegal line.
      step.op = t == "+" ? kCalcAdd : kCalcSubtract;
      effect = -1;
    } else if ((t.size() > 1 && (t[0] == '+' || t[0] == '-') && IsDigit(t[1])) ||
               (!t.empty() && IsDigit(t[0]))) {
      step.op = kCalcNumber;
      if (!ParseNumber(t, &step.value)) return Fail(kIllegalLine);
      // A number has no rate of its own. Interval 0 and the constant mark let it take over the
      // interval of whatever it is combined with.
      levels.push_back({0.0f, true});
      effect = 1;
    } else if (!t.empty() && (t[0] == '*' || t[0] == '/')) {
      step.op = t[0] == '*' ? kCalcMultiply : kCalcDivide;
      effect = -1;
    } else if (StartsWithNoCase(t, "ln")) {
      step.op = kCalcLn;
    } else if (StartsWithNoCase(t, "log")) {
      step.op = kCalcLog;
    } else if (StartsWithNoCase(t, "chs")) {
      step.op = kCalcChs;
    } else if (StartsWithNoCase(t, "freq")) {
      step.op = kCalcFreq;
      // States are numbered by order of appearance within their kind, so after a new compile the
      // second freq continues with the state of the previous second freq.
      step.state = freqs++;
    } else if (StartsWithNoCase(t, "cnt")) {
      step.op = kCalcCnt;
      step.state = cnts++;
    } else if (StartsWithNoCase(t, "std(")) {
      step.op = kCalcStd;
      step.argument = LeadingInt(t.c_str() + 4);
      step.state = stds++;
    } else if (StartsWithNoCase(t, "spl(")) {
      step.op = kCalcSpl;
      static const char kFrequencyLetters[] = "LABC";
      static const char kTimeLetters[] = "SFI";
      // The letters sit at fixed positions: in "spl(A,F)" they are characters 4 and 6, which needs
      // at least seven characters.
      if (t.size() < 7) return Fail(kIllegalLine);
      const char* f =
          std::strchr(kFrequencyLetters, std::toupper(static_cast<unsigned char>(t[4])));
      const char* w = std::strchr(kTimeLetters, std::toupper(static_cast<unsigned char>(t[6])));
      // The zero tests are needed because strchr finds the terminating zero of a letter list too
      // and would return a position behind the last letter.
      if (t[4] == 0 || t[6] == 0 || f == nullptr || w == nullptr) return Fail(kIllegalLine);
      // The position in the letter list is the code: "spl(C,I)" gives 3 and 2.
      auto spl = std::make_unique<CSplOperator>(static_cast<int32_t>(f - kFrequencyLetters),
                                                static_cast<int32_t>(w - kTimeLetters));
      spl->DesignWeighting(top);
      // Later tokens see the averaging time as the interval, so a filter behind spl is designed
      // for the rate of the levels and not for that of the samples.
      if (!levels.empty()) levels.back().interval = static_cast<float>(spl->GetAveragingTime());
      step.pOperator = std::move(spl);
    } else if (StartsWithNoCase(t, "integer")) {
      step.op = kCalcInteger;
    } else if (StartsWithNoCase(t, "fract")) {
      step.op = kCalcFract;
    } else if (StartsWithNoCase(t, "abs")) {
      step.op = kCalcAbs;
    } else if (StartsWithNoCase(t, "rms(")) {
      step.op = kCalcRms;
      step.argument = LeadingInt(t.c_str() + 4);
      step.state = rmss++;
    } else if (StartsWithNoCase(t, "mean(")) {
      step.op = kCalcMean;
      step.argument = LeadingInt(t.c_str() + 5);
      step.state = means++;
    } else if (StartsWithNoCase(t, "lp(") || StartsWithNoCase(t, "hp(")) {
      const bool highPass = std::tolower(static_cast<unsigned char>(t[0])) == 'h';
      step.op = highPass ? kCalcHighPass : kCalcLowPass;
      if (filters == kCalcMaxFilters) return Fail(kTooManyFilters);
      const char* separator = nullptr;
      const int32_t corner = LeadingInt(t.c_str() + 3, &separator);
      // "lp(1000,2)" gives corner 1000, stops at the comma and reads order 2 behind it. Without a
      // separator the order is 0, which the next test refuses.
      const int32_t order = *separator != 0 ? LeadingInt(separator + 1) : 0;
      if (corner < 1 || order < 1 || order > kCalcMaxFilterOrder) return Fail(kBadFilter, t);
      // This writes the filter slot at once and clears its history, so each compile starts the
      // filters from rest.
      Design(highPass, static_cast<float>(corner), top, order, filters);
      step.filter = filters++;
    } else {
      return Fail(kIllegalLine);
    }

    if (effect < 0) {
      if (levels.size() < 2) return Fail(kIllegalLine);
      const Level right = levels.back();
      levels.pop_back();
      Level& left = levels.back();
      // The same rule as in Combine: the left interval holds unless the left side is constant. The
      // two must agree, or filters would be designed for one rate and designed again at the first
      // update.
      if (left.constant) left.interval = right.interval;
      left.constant = left.constant && right.constant;
    }
    depth += effect;
    maxDepth = std::max(maxDepth, depth);
    // Catches a function without an operand, such as "abs" as the first token, which leaves the
    // depth at 0.
    if (depth < 1) return Fail(kIllegalLine);
    if (depth > kCalcStackBlocks) return Fail(kTooDeep);
  }
  // Operands left over, as in "[:1] [:2]", are refused, since Evaluate returns block 0 alone.
  if (depth != 1) return Fail(kIllegalLine);

  if (!EnsureBlocks(maxDepth)) return Fail(kNoMemory);
  CalcBlock* stack[kCalcStackBlocks];
  for (int i = 0; i < kCalcStackBlocks; ++i) stack[i] = m_pStack[i].get();
  bool anyOp = false;
  for (CalcStep& step : m_Steps) {
    // Must follow EnsureBlocks, which may free or create blocks. Operators get the whole stack and
    // are told their level when they run.
    if (step.pOperator) std::copy(stack, stack + kCalcStackBlocks, step.pOperator->m_pStack);
    anyOp = anyOp || step.op != 0;
  }
  // A new compile restarts counting and windows; frequencies and the last window results
  // carry over.
  m_Freq.resize(static_cast<size_t>(freqs));
  m_Cnt.resize(static_cast<size_t>(cnts));
  for (std::vector<WindowState>* windows : {&m_Std, &m_Rms, &m_Mean}) {
    const int32_t count = windows == &m_Std ? stds : windows == &m_Rms ? rmss : means;
    windows->resize(static_cast<size_t>(count));
    for (WindowState& w : *windows) w.sum = w.sumSquares = w.count = 0.0;
  }
  m_bActive = anyOp;
  m_bError = false;
  m_bPending = false;
  return true;
}

// Merges right into left, whose block then holds the result. A constant applies to every value of
// the other side; two channels are paired value by value, with a surplus carried to the next
// update.
void CCalcFormula::Combine(CalcStep& step, CalcBlock& left, CalcBlock& right) {
  float* l = left.values.get();
  const float* r = right.values.get();
  const float interval = left.constant ? right.interval : left.interval;
  const bool constant = left.constant && right.constant;

  if (left.constant || right.constant) {
    step.carry.clear();
    if (left.count == right.count) {
      ApplyPairs(step.op, l, r, left.count);
    } else if (left.count == 1) {
      ApplyScalarLeft(step.op, l[0], r, l, right.count);
      // If the other side brought no values, the count becomes 0: a number combined with an empty
      // channel gives nothing, not one value.
      left.count = right.count;
    } else if (right.count == 1) {
      ApplyScalarRight(step.op, l, r[0], left.count);
    }
  } else {
    // Values held back last update go in front of this update's values of their side.
    if (!step.carry.empty()) {
      CalcBlock& side = step.carryRight ? right : left;
      // When not all held values fit, the newest ones are taken, as they adjoin this update's
      // values. The shift needs memmove because source and target overlap.
      const int32_t room = kBlockCapacity - side.count;
      const int32_t held = std::min(static_cast<int32_t>(step.carry.size()), room);
      float* v = side.values.get();
      std::memmove(v + held, v, sizeof(float) * static_cast<size_t>(side.count));
      std::memcpy(v, step.carry.data() + step.carry.size() - static_cast<size_t>(held),
                  sizeof(float) * static_cast<size_t>(held));
      side.count += held;
      step.carry.clear();
    }
    const int32_t nl = left.count, nr = right.count;
    if (nl == nr) {
      ApplyPairs(step.op, l, r, nl);
    } else if (std::min(nl, nr) == 1 && IntervalsDiffer(left.interval, right.interval)) {
      // A slower channel's one new value applies to every value of the faster one.
      if (nl == 1) {
        ApplyScalarLeft(step.op, l[0], r, l, nr);
        left.count = nr;
      } else {
        ApplyScalarRight(step.op, l, r[0], nl);
      }
    } else {
      // Operands of one rate that are out of step in this snapshot: combine what pairs up,
      // hold the rest of the longer side for the next update.
      const int32_t m = std::min(nl, nr);
      ApplyPairs(step.op, l, r, m);
      const CalcBlock& longer = nl > nr ? left : right;
      // With 5 left and 3 right values, three pairs are formed and two left values wait. If the
      // next update brings 3 and 5, both sides have 5 again. With one side empty, m is 0 and the
      // other side waits; a surplus beyond kCalcCarryValues loses its oldest values.
      const int32_t keep = std::min(longer.count - m, kCalcCarryValues);
      const float* end = longer.values.get() + longer.count;
      step.carry.assign(end - keep, end);
      step.carryRight = nr > nl;
      // Must come after the surplus is copied, as longer may be this very block and its count
      // locates the end.
      left.count = m;
    }
  }
  left.interval = interval;
  left.constant = constant;
}

// Measures the time between rising edges through 3.0 and fills the block with the latest
// frequency. With edges at samples 20 and 30 the counter stands at 9, so the period is 10 samples:
// at 1 ms apart, 100 Hz. The first edge just arms the meter, since no period is known yet.
void CCalcFormula::RunFreq(CalcStep& step, CalcBlock& block) {
  FreqState& f = m_Freq[static_cast<size_t>(step.state)];
  // Without a known interval the samples are taken as 1 ms apart.
  const double dt = block.interval > 0.0f ? block.interval : 0.001;
  const double timeout = 4.0 / dt;  // no rising edge for four seconds reads 0 Hz
  float* v = block.values.get();
  for (int32_t i = 0; i < block.count; ++i) {
    const double x = v[i];
    if (x > 3.0 && f.previous <= 3.0) {
      // The period runs from one edge sample to the next.
      if (f.armed) f.frequency = static_cast<float>(1.0 / ((f.counter + 1.0) * dt));
      f.armed = true;
      f.counter = 0;
    } else if (f.counter < INT32_MAX) {
      ++f.counter;
    }
    if (f.counter > timeout) f.frequency = 0.0f;
    f.previous = x;
  }
  std::fill(v, v + block.count, f.frequency);
}

// Counts rising edges through 2.0 across updates; the whole block gets the count reached at its
// end. From rest, 0 5 5 1 4 has two edges and becomes 2 2 2 2 2.
void CCalcFormula::RunCnt(CalcStep& step, CalcBlock& block) {
  CntState& c = m_Cnt[static_cast<size_t>(step.state)];
  float* v = block.values.get();
  for (int32_t i = 0; i < block.count; ++i) {
    if (v[i] > 2.0f && c.previous <= 2.0) c.edges += 1.0f;
    c.previous = v[i];
  }
  std::fill(v, v + block.count, c.edges);
}

// Collects samples over as many updates as a window needs and starts afresh after each full one.
// The block is filled with the last finished result, so between two window ends the output stands
// still.
void CCalcFormula::RunWindow(CalcStep& step, CalcBlock& block) {
  std::vector<WindowState>& states = step.op == kCalcStd   ? m_Std
                                     : step.op == kCalcRms ? m_Rms
                                                           : m_Mean;
  WindowState& w = states[static_cast<size_t>(step.state)];
  const double n = static_cast<double>(WindowLength(step.argument, block.interval));
  float* v = block.values.get();
  for (int32_t i = 0; i < block.count; ++i) {
    const double x = v[i];
    w.sum += x;
    w.sumSquares += x * x;
    w.count += 1.0;
    if (w.count >= n) {
      // For the window 1 2 3 4 the sum is 10 and the sum of squares 30: std gives sqrt((30 - 25) /
      // 3), about 1.29, rms sqrt(7.5), about 2.74, and mean 2.5.
      if (step.op == kCalcStd) {
        // One sample has no spread; rounding may take a tiny spread below 0.
        double variance = n > 1.0 ? (w.sumSquares - w.sum * w.sum / n) / (n - 1.0) : 0.0;
        w.last = std::sqrt(variance > 0.0 ? variance : 0.0);
      } else if (step.op == kCalcRms) {
        w.last = std::sqrt(w.sumSquares / n);
      } else {
        w.last = w.sum / n;
      }
      w.sum = w.sumSquares = w.count = 0.0;
    }
  }
  std::fill(v, v + block.count, static_cast<float>(w.last));
}

// Runs the steps once for one update and returns the number of result values. The pointer given
// out leads into block 0, so the values must be used before the next Evaluate or Compile.
int32_t CCalcFormula::Evaluate(float** out) {
  if (m_bPending || m_bError || m_nSteps == 0 || m_Steps.empty()) return 0;
  int sp = -1;
  for (CalcStep& step : m_Steps) {
    switch (step.op) {
      case kCalcOperand: {
        CalcBlock& b = *m_pStack[++sp];
        int32_t n = m_pSource != nullptr ? m_pSource->CheckChan(step.argument) : 0;
        // Limits the read to what a block holds. Operands of the same channel get the same limit
        // and so still pair up.
        n = std::clamp(n, 0, kCalcBlockValues);
        if (n > 0) m_pSource->ReadChan(step.argument, b.values.get(), n);
        b.count = n;
        b.interval = m_pSource != nullptr
                         ? static_cast<float>(m_pSource->GetChanClkrate(step.argument))
                         : 0.0f;
        b.constant = false;
        break;
      }
      case kCalcNumber: {
        CalcBlock& b = *m_pStack[++sp];
        b.count = 1;
        b.values[0] = static_cast<float>(step.value);
        b.interval = 0.0f;
        b.constant = true;
        break;
      }
      case kCalcAdd:
      case kCalcSubtract:
      case kCalcMultiply:
      case kCalcDivide:
        Combine(step, *m_pStack[sp - 1], *m_pStack[sp]);
        --sp;
        break;
      case kCalcLn:
      case kCalcLog:
      case kCalcChs:
      case kCalcAbs:
      case kCalcInteger:
      case kCalcFract: {
        CalcBlock& b = *m_pStack[sp];
        float* v = b.values.get();
        const int32_t n = b.count;
        switch (step.op) {
          case kCalcLn:
            for (int32_t i = 0; i < n; ++i)
              v[i] = static_cast<float>(std::log(static_cast<double>(v[i])));
            break;
          case kCalcLog:
            for (int32_t i = 0; i < n; ++i)
              v[i] = static_cast<float>(std::log10(static_cast<double>(v[i])));
            break;
          case kCalcChs:
            for (int32_t i = 0; i < n; ++i) v[i] = -v[i];
            break;
          case kCalcAbs:
            for (int32_t i = 0; i < n; ++i) v[i] = std::fabs(v[i]);
            break;
          case kCalcInteger:
            // Truncation goes toward zero: -2.7 gives -2 here and about -0.7 in fract, so the two
            // parts add up to the value again.
            for (int32_t i = 0; i < n; ++i) v[i] = std::trunc(v[i]);
            break;
          case kCalcFract:
            for (int32_t i = 0; i < n; ++i) v[i] = v[i] - std::trunc(v[i]);
            break;
        }
        break;
      }
      case kCalcFreq: RunFreq(step, *m_pStack[sp]); break;
      case kCalcCnt: RunCnt(step, *m_pStack[sp]); break;
      case kCalcStd:
      case kCalcRms:
      case kCalcMean: RunWindow(step, *m_pStack[sp]); break;
      case kCalcLowPass:
      case kCalcHighPass: {
        CalcBlock& b = *m_pStack[sp];
        ButterworthState& f = m_Filter[step.filter];
        // Follows a changed sample interval, at the price of a cleared filter history. Design
        // clears the state these arguments come from, which works because they are passed by
        // value.
        if (b.interval != f.interval)
          Design(f.highPass, f.corner, b.interval, f.order, step.filter);
        Run(b.values.get(), b.count, step.filter);
        break;
      }
      case kCalcSpl:
        if (step.pOperator) step.pOperator->Process(sp);
        break;
    }
  }
  // Called after the last operand was read and before the test for an empty result, so an update
  // without output is finished too.
  if (m_pSource != nullptr) m_pSource->EndUpdate();
  const CalcBlock& result = *m_pStack[0];
  if (result.count <= 0) return 0;
  if (out != nullptr) *out = result.values.get();
  return result.count;
}

// Fills one filter slot and resets its history. False means the slot number or order is out of
// range and the slot is unchanged; true includes the modes that pass or blank the signal.
bool CCalcFormula::Design(bool highPass, float corner, float interval, int32_t order,
                          int32_t filter) {
  if (filter < 0 || filter >= kCalcMaxFilters || order < 1 || order > kCalcMaxFilterOrder) {
    return false;
  }
  ButterworthState& s = m_Filter[filter];
  s = ButterworthState();
  s.order = order;
  s.highPass = highPass;
  s.corner = corner;
  s.interval = interval;
  // The corner as a fraction of the sample rate: 100 Hz at 0.001 s gives 0.1, and 0.5 is the
  // Nyquist limit. Without a usable interval the slot passes values through but keeps corner and
  // order, from which Evaluate designs it later.
  const double fdt = static_cast<double>(corner) * interval;
  if (!(interval > 0.0f) || !(corner > 0.0f) || !std::isfinite(fdt)) {
    s.mode = ButterworthState::kPass;
    return true;
  }
  // At or above the Nyquist frequency the tangent wraps round: a low-pass there keeps
  // everything, a high-pass nothing.
  if (fdt >= 0.5) {
    s.mode = highPass ? ButterworthState::kZero : ButterworthState::kPass;
    return true;
  }
  s.mode = ButterworthState::kFilter;
  const double angle = kPi * fdt;
  const double t = std::sin(angle) / std::cos(angle);
  if (order == 1) {
    if (highPass) {
      s.hpCoeff = 1.0 / (2.0 * kPi * fdt + 1.0);
    } else {
      // At a quarter of the sample rate t and k are about 1, so forward is 0.5 and feedback 0: the
      // output is the mean of the current and the previous input. For any k a steady input comes
      // out unchanged.
      const double k = 1.0 / t;
      s.lpForward = 1.0 / (1.0 + k);
      s.lpFeedback = (1.0 - k) / (1.0 + k);
    }
    return true;
  }
  // Each section is of second order, so order 4 gives two of them; the halving truncates, and 5
  // gives two as well.
  const int32_t m = order / 2;
  for (int32_t i = 0; i < m; ++i) {
    // The angle lies between a quarter and half a turn, so c is negative and the divisor below
    // stays above 1. A single section has c = cos(135 degrees), about -0.707.
    const double c = std::cos(kPi * (2 * m + 1 + 2 * i) / (4.0 * m));
    const double g = 1.0 / (1.0 + t * t - 2.0 * t * c);
    s.b1[i] = 2.0 * (t * t - 1.0) * g;
    s.b2[i] = (1.0 + 2.0 * t * c + t * t) * g;
    // These gains give each section a gain of 1 where it should pass: a low-pass at 0 Hz, a
    // high-pass at half the sample rate.
    s.gain[i] = highPass ? g : g * t * t;
  }
  return true;
}

bool CCalcFormula::DesignLowPass(float corner, float interval, int32_t order, int32_t filter) {
  return Design(false, corner, interval, order, filter);
}

bool CCalcFormula::DesignHighPass(float corner, float interval, int32_t order, int32_t filter) {
  return Design(true, corner, interval, order, filter);
}

void CCalcFormula::RunLowPass(float* values, int32_t count, int32_t filter) {
  // A slot designed as the other kind is skipped and the values stay as they are.
  if (filter >= 0 && filter < kCalcMaxFilters && !m_Filter[filter].highPass)
    Run(values, count, filter);
}

void CCalcFormula::RunHighPass(float* values, int32_t count, int32_t filter) {
  if (filter >= 0 && filter < kCalcMaxFilters && m_Filter[filter].highPass)
    Run(values, count, filter);
}

// Filters in place. The past values live in the slot as doubles, so a signal cut into blocks comes
// out as if filtered in one piece, and rounding to float does not feed back.
void CCalcFormula::Run(float* values, int32_t count, int32_t filter) {
  if (values == nullptr || count <= 0 || filter < 0 || filter >= kCalcMaxFilters) return;
  ButterworthState& s = m_Filter[filter];
  if (s.mode == ButterworthState::kPass || s.order < 1) return;
  if (s.mode == ButterworthState::kZero) {
    std::fill(values, values + count, 0.0f);
    return;
  }
  if (s.order == 1) {
    if (s.highPass) {
      for (int32_t n = 0; n < count; ++n) {
        const double x = values[n];
        // Just changes of the input add to the output, so a steady input fades toward 0.
        const double y = s.hpCoeff * (s.hpPrevOut + x - s.hpPrevIn);
        s.hpPrevIn = x;
        s.hpPrevOut = y;
        values[n] = static_cast<float>(y);
      }
    } else {
      for (int32_t n = 0; n < count; ++n) {
        const double x = values[n];
        const double y = (x + s.lpPrevIn) * s.lpForward - s.lpFeedback * s.lpPrevOut;
        s.lpPrevIn = x;
        s.lpPrevOut = y;
        s.lpLast = y;
        values[n] = static_cast<float>(y);
      }
    }
    return;
  }
  // Sections in cascade, sample by sample: stage i holds the past inputs of section i,
  // which are the past outputs of section i - 1.
  const int32_t m = s.order / 2;
  // The middle term separates the kinds: with +2 the input side cancels at half the sample rate
  // (low-pass), with -2 at 0 Hz (high-pass).
  const double sign = s.highPass ? -2.0 : 2.0;
  for (int32_t n = 0; n < count; ++n) {
    double x = values[n];
    for (int32_t i = 0; i < m; ++i) {
      double* in = s.history[i];
      const double* past = s.history[i + 1];
      // past must still hold this section's outputs for the two previous samples. It does, as
      // history[i + 1] is shifted in the next round, or after the loop for the last section.
      const double y =
          s.gain[i] * (x + sign * in[0] + in[1]) - s.b1[i] * past[0] - s.b2[i] * past[1];
      in[1] = in[0];
      in[0] = x;
      x = y;
    }
    // The last section's outputs are no other section's input, so they are shifted here.
    s.history[m][1] = s.history[m][0];
    s.history[m][0] = x;
    values[n] = static_cast<float>(x);
  }
}
