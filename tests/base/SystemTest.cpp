// Paths, the code page, the clock and thread settings.
#include <gtest/gtest.h>

#include <atomic>
#include <sched.h>
#include <thread>
#include <unistd.h>

#include "Clock.h"
#include "CodePage.h"
#include "Paths.h"

namespace {

// Checks the system helpers in fw against fixed expectations: stored Windows paths become native
// ones, folders follow the environment, Windows-1252 text converts to UTF-8 and back, and clocks,
// priorities and affinity behave as callers expect. Paths and text are mostly tables of input and
// result. The folder and affinity tests change state of the whole process, so they save what they
// found before they touch it, and their steps depend on that order.
TEST(Paths, NativePathMapsStoredWindowsPaths) {
  const std::string home = fw::HomeFolder();
  struct Case {
    const char* stored;
    std::string native;
  };
  // Drive C is the home folder itself, and another letter becomes a folder in it, in upper case:
  // "d:/gemischt\pfad" ends up under home/D. Without a drive letter only the backslashes are
  // turned, which is why "1:" stays in front.
  const Case cases[] = {
      {"C:\\Messdaten\\lauf1.kdt", home + "/Messdaten/lauf1.kdt"},
      {"c:\\", home},
      {"C:", home},
      {"c:datei.tvr", home + "/datei.tvr"},
      {"D:\\Daten\\x.skv", home + "/D/Daten/x.skv"},
      {"d:/gemischt\\pfad", home + "/D/gemischt/pfad"},
      {"Sub\\datei.txt", "Sub/datei.txt"},
      {"/already/native/file", "/already/native/file"},
      {"relative/native", "relative/native"},
      {"", ""},
      {"1:\\not a drive", "1:/not a drive"},
  };
  for (const Case& c : cases) EXPECT_EQ(fw::NativePath(c.stored), c.native) << c.stored;
}

TEST(Paths, FoldersOfTheSuite) {
  // Exactly one slash stands at the joint, however many the parts bring along, and an empty part
  // adds none.
  EXPECT_EQ(fw::JoinPath("/a/", "/b"), "/a/b");
  EXPECT_EQ(fw::JoinPath("/a", "b"), "/a/b");
  EXPECT_EQ(fw::JoinPath("/", "b"), "/b");
  EXPECT_EQ(fw::JoinPath("", "b"), "b");
  EXPECT_EQ(fw::JoinPath("a", ""), "a");

  std::string exe = fw::ProgramPath();
  // Ties the test to its program name: renaming the executable base_system breaks this line and
  // the next.
  EXPECT_EQ(exe.substr(exe.rfind('/') + 1), "base_system");
  EXPECT_EQ(fw::ProgramFolder() + "/base_system", exe);
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr) << "runs in the test world (ctest)";
  EXPECT_EQ(fw::HomeFolder(), home);
  const char* data = std::getenv("XDG_DATA_HOME");
  // Copied because the pointer from getenv may go stale once the variable is changed. Below, data
  // only tells whether the variable was set at all, so that unset and empty are restored
  // differently.
  std::string savedData = data ? data : "";
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(fw::UserDataFolder(), std::string(home) + "/.local/share/QZ");
  ::setenv("XDG_DATA_HOME", "/elsewhere", 1);
  EXPECT_EQ(fw::UserDataFolder(), "/elsewhere/QZ");
  if (data)
    ::setenv("XDG_DATA_HOME", savedData.c_str(), 1);
  else
    ::unsetenv("XDG_DATA_HOME");

  const char* inst = std::getenv("QZ_INSTANCE");
  std::string savedInst = inst ? inst : "";
  ::setenv("QZ_INSTANCE", "a b/c", 1);
  // The blank and the slash both become underscores; a slash left in would split the names this
  // suffix is added to.
  EXPECT_EQ(fw::InstanceSuffix(), "-a_b_c");
  ::unsetenv("QZ_INSTANCE");
  EXPECT_EQ(fw::InstanceSuffix(), "");
  ::setenv("QZ_INSTANCE", savedInst.c_str(), 1);
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  std::string saved = run ? run : "";
  ::unsetenv("XDG_RUNTIME_DIR");
  std::string reason;
  // Built only after QZ_INSTANCE was set again above, so the suffix here is the one RuntimeFolder
  // sees. The user id keeps users apart in the shared /tmp.
  std::string fallback = "/tmp/qz-" + std::to_string(::geteuid()) + fw::InstanceSuffix();
  EXPECT_EQ(fw::RuntimeFolder(&reason), fallback) << reason;
  ::rmdir(fallback.c_str());
  ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

TEST(CodePage, AllBytesRoundTrip) {
  std::string all;
  // Starts at 0, unlike a C string could: the NUL must survive as well, so the conversion has to
  // go by length.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string utf8 = fw::Cp1252ToUtf8(all);
  EXPECT_EQ(fw::Utf8ToCp1252(utf8), all);
  struct Case {
    const char* cp;
    const char* utf8;
  };
  const Case cases[] = {
      {"\x80", "\xe2\x82\xac"},  // euro
      {"\x81", "\xc2\x81"},      // undefined: the C1 control of the same value
      {"\x8d\x8f\x90\x9d", "\xc2\x8d\xc2\x8f\xc2\x90\xc2\x9d"},
      {"\x9f", "\xc5\xb8"},  // Y with diaeresis
      {"\xe4\xf6\xfc\xdf", "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f"},
      {"\x96", "\xe2\x80\x93"},  // en dash
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fw::Cp1252ToUtf8(c.cp), c.utf8);
    EXPECT_EQ(fw::Utf8ToCp1252(c.utf8), c.cp);
  }
}

TEST(CodePage, WhatTheCodePageCannotHoldBecomesTheReplacement) {
  struct Case {
    std::string utf8;
    std::string cp;
  };
  // A well-formed character the code page lacks gives one replacement, even when it is four bytes
  // long. Malformed input gives one for each bad byte: the overlong pair gives two and the
  // surrogate three. The last case passes its length, as the literal would otherwise end at the
  // NUL.
  const Case cases[] = {
      {"\xe2\x86\x92", "?"},      // arrow: not in the code page
      {"\xc2\x80", "?"},          // U+0080 is not 0x80 (that is the euro)
      {"\xf0\x9f\x98\x80", "?"},  // beyond the basic plane
      {"a\xff"
       "b",
       "a?b"},                  // not UTF-8 at all
      {"\xc3", "?"},            // cut short
      {"\xc0\xaf", "??"},       // overlong
      {"\xed\xa0\x80", "???"},  // surrogate
      {std::string("x\0y", 3), std::string("x\0y", 3)},
  };
  for (const Case& c : cases) EXPECT_EQ(fw::Utf8ToCp1252(c.utf8), c.cp);
  // The second argument chooses the replacement character.
  EXPECT_EQ(fw::Utf8ToCp1252("\xe2\x86\x92", '#'), "#");
}

TEST(Clock, MonotonicWithItsFrequency) {
  EXPECT_EQ(fw::QueryPerformanceFrequency(), 1000000000);
  std::int64_t a = fw::QueryPerformanceCounter();
  std::uint32_t t0 = fw::GetTickCount();
  fw::Sleep(20);
  std::int64_t b = fw::QueryPerformanceCounter();
  std::uint32_t t1 = fw::GetTickCount();
  // At 1000000000 ticks a second, 20 ms are 20 * 1000000 ticks.
  EXPECT_GE(b - a, 20 * 1000000);
  // One millisecond less than the sleep is allowed for rounding. The unsigned difference also
  // holds across the 32-bit wrap: from 4294967290 to 14 it is 20.
  EXPECT_GE(t1 - t0, 19u);
  std::int64_t last = fw::QueryPerformanceCounter();
  for (int i = 0; i < 10000; ++i) {
    std::int64_t now = fw::QueryPerformanceCounter();
    // Two quick readings may be equal, but never run backwards.
    ASSERT_GE(now, last);
    last = now;
  }
}

TEST(Clock, PriorityAndAffinityAreAppliedOrIgnored) {
  using P = fw::ThreadPriority;
  // Lowering is always allowed; raising may not be (then false and one log line).
  EXPECT_TRUE(fw::SetCurrentThreadPriority(P::BelowNormal));
  for (P p : {P::Idle, P::Lowest, P::Normal, P::AboveNormal, P::Highest, P::TimeCritical})
    fw::SetCurrentThreadPriority(p);
  fw::SetCurrentThreadPriority(P::Normal);

  std::atomic<bool> stop{false};
  std::thread t([&] {
    while (!stop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  EXPECT_TRUE(fw::SetThreadPriority(t, P::Lowest));
  stop = true;
  t.join();
  // After join the object no longer stands for a thread, so the call must report false instead of
  // using its handle.
  EXPECT_FALSE(fw::SetThreadPriority(t, P::Lowest)) << "no thread any more";

  cpu_set_t before;
  ASSERT_EQ(::sched_getaffinity(0, sizeof before, &before), 0);
  // Looks for a processor this process may use, as number 0 may be excluded. The limit of 64 is
  // the width of the mask.
  int first = 0;
  while (first < 64 && !CPU_ISSET(first, &before)) ++first;
  ASSERT_LT(first, 64);
  // The 1 is 64 bits wide so that the shift also works for high numbers; processor 3 gives the
  // mask 8.
  EXPECT_TRUE(fw::SetProcessAffinityMask(std::uint64_t{1} << first));
  cpu_set_t now;
  ASSERT_EQ(::sched_getaffinity(0, sizeof now, &now), 0);
  EXPECT_EQ(CPU_COUNT(&now), 1);
  // A mask of 0 would leave no processor to run on and is refused.
  EXPECT_FALSE(fw::SetProcessAffinityMask(0));
  ::sched_setaffinity(0, sizeof before, &before);
}

}  // namespace
