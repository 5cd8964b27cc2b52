// The formula engine of a calculated channel: a postfix token list, one token per entry,
// compiled into steps and run once per display update over the values that arrived.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "CalcOperator.h"

class CCalcChannelSource;

// Op codes; also the codes the formula keypad sends to the formula edit box.
enum CalcOp : int32_t {
  kCalcOperand = 1,
  kCalcAdd = 2,
  kCalcSubtract = 3,
  kCalcMultiply = 4,
  kCalcDivide = 5,
  kCalcNumber = 6,
  kCalcLn = 7,
  kCalcChs = 8,
  kCalcFreq = 9,
  kCalcCnt = 10,
  kCalcStd = 11,
  kCalcLog = 12,
  kCalcSpl = 13,
  kCalcInteger = 14,
  kCalcFract = 15,
  kCalcRms = 16,
  kCalcLowPass = 17,
  kCalcHighPass = 18,
  kCalcAbs = 19,
  kCalcMean = 20,
};

constexpr int32_t kCalcMaxFilters = 8;
constexpr int32_t kCalcMaxFilterOrder = 13;  // six second-order sections

// Display string ids of the compile messages; the others are not in the string tables.
constexpr int32_t kCalcMessageIllegalLine = 3137;
constexpr int32_t kCalcMessageTooManyFilters = 3173;

struct CalcStep {
  int32_t op = 0;
  int32_t argument = 0;  // list index of an operand; window length in ms
  double value = 0.0;    // constant of a number
  int32_t filter = 0;    // filter index of lp and hp
  std::unique_ptr<CCalcOperator> pOperator;
  int32_t state = 0;  // running state of freq, cnt, std, rms, mean (index per kind)
  // Binary steps: values of one side that found no partner yet, combined next update.
  std::vector<float> carry;
  bool carryRight = false;
};

// One Butterworth low- or high-pass: order 1, or up to six second-order sections.
struct ButterworthState {
  int32_t order = 0;
  double gain[6] = {};
  double b1[6] = {};
  double b2[6] = {};
  double history[7][2] = {};  // per cascade stage: value one back, value two back
  double lpPrevIn = 0.0, lpPrevOut = 0.0, lpFeedback = 0.0, lpForward = 0.0, lpLast = 0.0;
  double hpCoeff = 0.0, hpPrevIn = 0.0, hpPrevOut = 0.0;
  // What the coefficients were made for; a block at another interval redesigns them.
  bool highPass = false;
  float corner = 0.0f;
  float interval = 0.0f;
  enum Mode : int32_t { kFilter, kPass, kZero } mode = kPass;
};

class CCalcFormula {
public:
  explicit CCalcFormula(CCalcChannelSource* source = nullptr);
  virtual ~CCalcFormula();
  CCalcFormula(CCalcFormula&&) noexcept;
  CCalcFormula& operator=(CCalcFormula&&) noexcept;
  CCalcFormula(const CCalcFormula&) = delete;
  CCalcFormula& operator=(const CCalcFormula&) = delete;

  // The channel list and link the operands come from; without one the channel list is
  // empty.
  void SetSource(CCalcChannelSource* source) { m_pSource = source; }

  // True on success, and also with an empty token list or an empty channel list (the
  // formula then stays pending and delivers nothing until it is compiled again). False
  // with the message in GetMessage.
  bool Compile(const std::vector<std::string>& tokens);
  // Runs the steps over this update's values; the count of result values with *out set
  // to them (valid until the next Evaluate or Compile), or 0 with *out untouched.
  int32_t Evaluate(float** out);

  // Design one filter for a corner frequency in Hz and a sample interval in seconds and
  // clear its history. False for a filter index outside 0..7 or an order outside 1..13.
  // A filter that cannot be placed at that interval (no interval, corner at or above the
  // Nyquist frequency) passes the values unchanged; a high-pass above the Nyquist
  // frequency passes nothing.
  bool DesignLowPass(float corner, float interval, int32_t order, int32_t filter);
  bool DesignHighPass(float corner, float interval, int32_t order, int32_t filter);
  void RunLowPass(float* values, int32_t count, int32_t filter);
  void RunHighPass(float* values, int32_t count, int32_t filter);

  bool IsActive() const { return m_bActive; }
  bool IsPending() const { return m_bPending; }
  bool HasError() const { return m_bError; }
  int32_t GetStepCount() const { return m_nSteps; }
  // The last compile's message: the display string id (3137, 3173) or 0 for the texts
  // that are not in the string tables; the text in English or German. "" after success.
  int32_t GetMessageId() const;
  std::string GetMessage(bool english) const;

private:
  enum Message {
    kNoMessage,
    kIllegalLine,
    kTooManyFilters,
    kPChanNotFound,
    kMnrNotFound,
    kIndexNotFound,
    kTooDeep,
    kBadFilter,
    kNoMemory
  };
  struct FreqState {
    double previous = 0.0;
    int32_t counter = 0;
    float frequency = 0.0f;
    bool armed = false;  // an edge has been seen; the next one closes a period
  };
  struct CntState {
    double previous = 0.0;
    float edges = 0.0f;
  };
  struct WindowState {
    double sum = 0.0, sumSquares = 0.0, count = 0.0;
    double last = 0.0;
  };

  bool Fail(Message message, std::string argument = std::string());
  bool Design(bool highPass, float corner, float interval, int32_t order, int32_t filter);
  void Run(float* values, int32_t count, int32_t filter);
  void Combine(CalcStep& step, CalcBlock& left, CalcBlock& right);
  void RunFreq(CalcStep& step, CalcBlock& block);
  void RunCnt(CalcStep& step, CalcBlock& block);
  void RunWindow(CalcStep& step, CalcBlock& block);
  bool EnsureBlocks(int depth);

  CCalcChannelSource* m_pSource = nullptr;
  std::vector<CalcStep> m_Steps;
  int32_t m_nSteps = 0;
  std::unique_ptr<CalcBlock> m_pStack[kCalcStackBlocks];
  bool m_bError = false;
  bool m_bPending = false;
  bool m_bActive = false;
  std::vector<FreqState> m_Freq;
  std::vector<CntState> m_Cnt;
  std::vector<WindowState> m_Std, m_Rms, m_Mean;
  ButterworthState m_Filter[kCalcMaxFilters];
  Message m_nMessage = kNoMessage;
  std::string m_strMessageArgument;
};
