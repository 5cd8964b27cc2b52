/*
 * Writes numbers and texts under a registry-style key and reads them back, with the store's file
 * removed first so that the opening reads find nothing. The reads before the writes must therefore
 * fail, and those after them must return what was set.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "MachineRegistry.h"
#include "Paths.h"

TEST(MachineRegistry, ValuesSurviveAndMissingOnesSaySo) {
  // The test's world outlives a run: start without the values of the last one.
  ::unlink((fw::ConfigFolder() + "/Machine.ini").c_str());
  const std::string key = "SYSTEM\\CurrentControlSet\\Services\\QZDSP";
  // Planted values: a failed read must leave the caller's variable untouched.
  int v = 42;
  std::string s = "kept";
  EXPECT_FALSE(RegGetMachineDword(key, "Vector", v));
  EXPECT_EQ(v, 42);
  EXPECT_FALSE(RegGetMachineString(key, "MiniDriver", s));
  EXPECT_EQ(s, "kept");

  ASSERT_TRUE(RegSetMachineDword(key, "Vector", 11));
  ASSERT_TRUE(RegSetMachineDword(key, "RawBase", -768));
  ASSERT_TRUE(RegSetMachineString(key, "MiniDriver", "/opt/qz/QZDSP.SYS"));
  ASSERT_TRUE(RegSetMachineString(key, "Long", std::string(600, 'x')));
  EXPECT_TRUE(RegGetMachineDword(key, "Vector", v));
  EXPECT_EQ(v, 11);
  EXPECT_TRUE(RegGetMachineDword(key, "RawBase", v));
  EXPECT_EQ(v, -768);
  EXPECT_TRUE(RegGetMachineString(key, "MiniDriver", s));
  EXPECT_EQ(s, "/opt/qz/QZDSP.SYS");
  EXPECT_TRUE(RegGetMachineString(key, "Long", s));
  // Of the 600 characters stored, a read hands back 511.
  EXPECT_EQ(s.size(), 511u);
  EXPECT_FALSE(RegGetMachineDword(key, "MiniDriver", v));  // a text is no number
  EXPECT_FALSE(RegGetMachineDword("SOFTWARE\\Other", "Vector", v));
}
