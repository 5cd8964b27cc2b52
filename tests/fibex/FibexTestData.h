// The hand-written FIBEX descriptions of the tests (tests/fibex/data).
#pragma once

#include <string>

#include "TestWorld.h"

namespace fibextest {

inline std::string Fixture(const char* name) {
  return qztest::ReadFile(std::string(FIBEX_TEST_DATA) + "/" + name);
}

}  // namespace fibextest
