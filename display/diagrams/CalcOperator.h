// The stack blocks of a calculated channel and the operator objects that work on them.
#pragma once

#include <cstdint>
#include <memory>

constexpr int kCalcStackBlocks = 10;
// Values one operand reads per update, at most.
constexpr int32_t kCalcBlockValues = 1000000;
// Values held back for an operand's partner that delivered fewer, at most; the block has
// room for them in front of a full read.
constexpr int32_t kCalcCarryValues = 100000;

// One level of the evaluation stack, allocated once per compile and reused every update.
struct CalcBlock {
  int32_t count = 0;
  std::unique_ptr<float[]> values;  // kCalcBlockValues + kCalcCarryValues
  float interval = 0.0f;            // seconds; 0 when no channel filled the block
  bool constant = false;            // made of numbers only: broadcast, never carried
};

// Operator object of a step (the sound-pressure level). The compile gives it a copy of
// the formula's stack-block pointers.
class CCalcOperator {
public:
  virtual void Reset() {}
  virtual void Process(int stackIndex) { (void)stackIndex; }
  virtual ~CCalcOperator() = default;

  CalcBlock* m_pStack[kCalcStackBlocks] = {};
};
