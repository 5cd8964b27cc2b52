// Crash reports of child processes that crash on purpose, and the address map reader on
// good and damaged maps.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcess.h"
#include "CrashHandler.h"
#include "Paths.h"
#include "TestWorld.h"

namespace crashtest {

volatile int* gNull = nullptr;
volatile int gZero = 0;
volatile bool gStopRecursion = false;
char gDeviceInfo[128] = "\n\n\nZAVAVoz4\nZAVaVoz4Api.dll - SN:1.2.3.4\n";
char gModuleScan[128] = " 1  Typ:AMP  Fw:2.54\n";

__attribute__((noinline, noclone, no_sanitize("address", "undefined"))) int Inner(int how) {
  switch (how) {
    case 0: *gNull = 1; break;
    case 1: return 10 / gZero;
    case 2: std::abort();
    case 3: __builtin_trap();
    default: break;
  }
  return how;
}

__attribute__((noinline, noclone)) int Middle(int how) {
  int r = Inner(how);
  asm volatile("");
  return r + 1;
}

__attribute__((noinline, noclone)) int Outer(int how) {
  int r = Middle(how);
  asm volatile("");
  return r + 2;
}

__attribute__((noinline, noclone)) int Recurse(int depth) {
  volatile char pad[512];
  pad[depth % 512] = 1;
  int r = gStopRecursion ? 0 : Recurse(depth + 1);
  return r + pad[0];
}

}  // namespace crashtest

namespace {

// crash <report path> <how>: 0 null write, 1 division by zero, 2 abort, 3 trap,
// 4 stack overflow.
QZ_CHILD_ROLE(crash) {
  if (args.size() < 2) return 2;
  if (!fw::InstallCrashHandler()) return 3;
  if (!fw::SetCrashReportFile(args[0])) return 4;
  fw::SetCrashReportVersion("9.87");
  fw::SetCrashReportInfo(crashtest::gDeviceInfo, crashtest::gModuleScan);
  int how = std::atoi(args[1].c_str());
  if (how == 4) return crashtest::Recurse(0);
  return crashtest::Outer(how);
}

std::string RunCrash(const std::string& report, int how) {
  int pid = qztest::StartChild("crash", {report, std::to_string(how)});
  EXPECT_GT(pid, 0);
  int code = qztest::WaitChild(pid, 120000);
  EXPECT_NE(code, 0) << "the child did not crash";  // -1: ended by the signal
  return qztest::ReadFile(report);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t nl = text.find('\n', pos);
    if (nl == std::string::npos) nl = text.size();
    lines.push_back(text.substr(pos, nl - pos));
    pos = nl + 1;
  }
  return lines;
}

const std::regex kHeader(
    R"(=============crash_report 9\.87=============([ 0-9]\d)\.(\d\d)\.(\d{4}) ([ 0-9]\d):(\d\d):(\d\d)============\r)");
const std::regex kFrame(R"([0-9A-F]{16}  [0-9A-F]{16}  [0-9A-F]{4}:[0-9A-F]{8,} \S* .* \+ Offset:[0-9a-f]+\r)");

std::size_t CountHeaders(const std::string& report) {
  std::size_t n = 0;
  for (const auto& line : Lines(report))
    if (std::regex_match(line, kHeader)) ++n;
  return n;
}

TEST(CrashReport, AccessViolationGivesAReadableReportWithANamedCallStack) {
  std::string report = qztest::MakeTempDir("crash") + "/Test.Klg";
  std::time_t before = std::time(nullptr);
  std::string text = RunCrash(report, 0);
  ASSERT_FALSE(text.empty());
  std::vector<std::string> lines = Lines(text);

  std::smatch m;
  ASSERT_TRUE(std::regex_match(lines[0], m, kHeader)) << lines[0];
  std::tm t{};
  t.tm_mday = std::stoi(m[1]);
  t.tm_mon = std::stoi(m[2]) - 1;
  t.tm_year = std::stoi(m[3]) - 1900;
  t.tm_hour = std::stoi(m[4]);
  t.tm_min = std::stoi(m[5]);
  t.tm_sec = std::stoi(m[6]);
  t.tm_isdst = -1;
  EXPECT_LE(std::abs(std::difftime(std::mktime(&t), before)), 120.0) << "local time in " << lines[0];

  EXPECT_NE(text.find(std::string(crashtest::gDeviceInfo) + crashtest::gModuleScan), std::string::npos);
  EXPECT_NE(text.find("Exception code: 0000000B SIGSEGV ACCESS_VIOLATION\r\n"), std::string::npos) << text;

  std::regex fault(R"(Fault address:  ([0-9A-F]{16}) ([0-9A-F]{2}):([0-9A-F]{8,}) (.*)\r)");
  auto faultLine = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return std::regex_match(l, m, fault);
  });
  ASSERT_NE(faultLine, lines.end()) << text;
  std::string faultPc = m[1];
  EXPECT_NE(m[2], "00");
  EXPECT_EQ(m[4], fw::ProgramPath());

  for (const char* reg : {"RAX:", "RBX:", "RCX:", "RDX:", "RSI:", "RDI:", "R8:", "R15:", "CS:RIP:", "SS:RSP:",
                          "DS:", "Flags:"})
    EXPECT_NE(text.find(std::string("\r\n") + reg), std::string::npos) << reg;
  EXPECT_NE(text.find("CS:RIP:0033:" + faultPc + "\r\n"), std::string::npos) << text;

  auto stack = std::find(lines.begin(), lines.end(), "Call stack:\r");
  ASSERT_NE(stack, lines.end()) << text;
  ASSERT_EQ(*(stack + 1), "Address   Frame     Logical addr  Module\r");
  std::vector<std::string> frames(stack + 2, lines.end());
  while (!frames.empty() && !std::regex_match(frames.back(), kFrame)) frames.pop_back();
  ASSERT_GE(frames.size(), 3u) << text;
  for (const auto& f : frames) EXPECT_TRUE(std::regex_match(f, kFrame)) << f;
  // The first frame is the faulting instruction; its callers follow in order.
  EXPECT_EQ(frames[0].substr(0, 16), faultPc);
  EXPECT_NE(frames[0].find(" crashtest::Inner(int) + Offset:"), std::string::npos) << frames[0];
  EXPECT_NE(frames[1].find(" crashtest::Middle(int) + Offset:"), std::string::npos) << frames[1];
  EXPECT_NE(frames[2].find(" crashtest::Outer(int) + Offset:"), std::string::npos) << frames[2];
}

TEST(CrashReport, TwoCrashesAppendTwoReportsEachWithItsHeader) {
  std::string report = qztest::MakeTempDir("crash") + "/Twice.Klg";
  std::string first = RunCrash(report, 0);
  std::string both = RunCrash(report, 0);
  ASSERT_GT(both.size(), first.size());
  EXPECT_EQ(both.substr(0, first.size()), first);  // appended, the first one untouched
  EXPECT_EQ(CountHeaders(first), 1u);
  EXPECT_EQ(CountHeaders(both), 2u);
  EXPECT_TRUE(std::regex_match(Lines(both.substr(first.size()))[0], kHeader));
}

TEST(CrashReport, SignalsAndTheirNames) {
  struct Case {
    int how;
    const char* exception;
  };
  const Case cases[] = {
      {1, "Exception code: 00000008 SIGFPE INT_DIVIDE_BY_ZERO\r\n"},
      {2, "Exception code: 00000006 SIGABRT Aborted\r\n"},
      {3, "Exception code: 00000004 SIGILL ILLEGAL_INSTRUCTION\r\n"},
      {4, "Exception code: 0000000B SIGSEGV STACK_OVERFLOW\r\n"},
  };
  std::string dir = qztest::MakeTempDir("crash");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.how);
    std::string report = dir + "/" + std::to_string(c.how) + ".Klg";
    std::string text = RunCrash(report, c.how);
    EXPECT_EQ(CountHeaders(text), 1u);
    EXPECT_NE(text.find(c.exception), std::string::npos) << text;
    EXPECT_NE(text.find("Address   Frame     Logical addr  Module\r\n"), std::string::npos);
    const char* named = c.how == 4 ? " crashtest::Recurse(int) + Offset:" : " crashtest::Outer(int) + Offset:";
    EXPECT_NE(text.find(named), std::string::npos) << text;
  }
}

TEST(CrashReport, AReportFileThatCannotBeOpenedStillLetsTheProgramEnd) {
  std::string report = qztest::MakeTempDir("crash") + "/missing/Test.Klg";
  EXPECT_EQ(RunCrash(report, 0), "");
}

TEST(CrashReport, ReportPathRules) {
  ASSERT_TRUE(fw::InstallCrashHandler());
  EXPECT_EQ(fw::GetCrashReportFile(), fw::ProgramPath() + ".KLG");  // no extension: appended
  EXPECT_TRUE(fw::SetCrashReportFile("Tolvar.Klg"));
  EXPECT_EQ(fw::GetCrashReportFile(), fw::ProgramFolder() + "/Tolvar.Klg");
  EXPECT_TRUE(fw::SetCrashReportFile("/tmp/x/Other.Klg"));
  EXPECT_EQ(fw::GetCrashReportFile(), "/tmp/x/Other.Klg");
  EXPECT_FALSE(fw::SetCrashReportFile("/" + std::string(5000, 'a')));
  EXPECT_EQ(fw::GetCrashReportFile(), "/tmp/x/Other.Klg");
  EXPECT_TRUE(fw::SetCrashReportFile(""));
  EXPECT_EQ(fw::GetCrashReportFile(), fw::ProgramPath() + ".KLG");
  fw::RemoveCrashHandler();
}

// ---------------------------------------------------------------------------------------
// The address map.

struct Lookup {
  std::uint64_t offset;
  bool found;
  std::string name;
  std::uint64_t displacement;
};

void CheckLookups(const std::string& map, const std::vector<Lookup>& lookups) {
  std::string path = qztest::MakeTempDir("map") + "/m.trp";
  ASSERT_TRUE(qztest::WriteFile(path, map));
  for (const Lookup& l : lookups) {
    SCOPED_TRACE(l.offset);
    char name[256] = "stale";
    std::uint64_t displacement = 77;
    EXPECT_EQ(fw::LookupAddressMap(path.c_str(), l.offset, name, sizeof name, &displacement), l.found);
    EXPECT_EQ(std::string(name), l.name);
    EXPECT_EQ(displacement, l.displacement);
  }
}

TEST(AddressMap, LastLineNotAboveTheOffsetWithALaterGreaterLine) {
  CheckLookups("00001000 alpha\r\n00002000 beta\r\n00003000 gamma\r\n",
               {
                   {0x0FFF, false, "", 0},  // below the first line
                   {0x1000, true, "alpha", 0},
                   {0x1234, true, "alpha", 0x234},
                   {0x2FFF, true, "beta", 0xFFF},
                   {0x3000, false, "", 0},  // the last line has no greater one after it
                   {0x9000, false, "", 0},  // beyond the last line
               });
}

TEST(AddressMap, DamagedLinesDoNoHarm) {
  std::string map = std::string("garbage without a number\r\n") + "\r\n" + "0001\r\n" + "zz\n" +
                    "0000200 short\r\n" +  // seven digits: the name still begins at the tenth character
                    "00001000 alpha\n" +    // a line feed alone
                    "00001800 " + std::string(1000, 'x') + "\r\n" + std::string("\x00\xff\x01 binary\r\n", 12) +
                    "ffffffffffffffffffff too long a number\r\n" + "00004000 last without a line end";
  CheckLookups(map, {
                        {0x0000, false, "", 0},
                        {0x0001, true, "", 0},  // a line too short for a name
                        {0x01FF, true, "", 0x1FE},
                        {0x0FFF, true, "hort", 0xDFF},
                        {0x1100, true, "alpha", 0x100},
                        {0x1900, true, std::string(246, 'x'), 0x100},  // cut at the line limit
                        {0x3FFF, true, std::string(246, 'x'), 0x27FF},
                        {0x4000, false, "", 0},
                        {0x5000, false, "", 0},
                    });
  // Empty and binary-only maps.
  CheckLookups("", {{0x10, false, "", 0}});
  CheckLookups(std::string(3000, '\xff'), {{0x10, false, "", 0}});
}

TEST(AddressMap, MissingMapAndSmallNameBuffer) {
  char name[4] = "abc";
  std::uint64_t displacement = 5;
  EXPECT_FALSE(fw::LookupAddressMap("/nonexistent/x.trp", 0x10, name, sizeof name, &displacement));
  EXPECT_STREQ(name, "");
  EXPECT_EQ(displacement, 0u);
  EXPECT_FALSE(fw::LookupAddressMap(nullptr, 0x10, name, sizeof name, &displacement));

  std::string path = qztest::MakeTempDir("map") + "/m.trp";
  ASSERT_TRUE(qztest::WriteFile(path, "00000010 alphabet\r\n00000020 x\r\n"));
  EXPECT_TRUE(fw::LookupAddressMap(path.c_str(), 0x18, name, sizeof name, &displacement));
  EXPECT_STREQ(name, "alp");
  EXPECT_EQ(displacement, 8u);
  EXPECT_TRUE(fw::LookupAddressMap(path.c_str(), 0x18, nullptr, 0, nullptr));
}

TEST(AddressMap, TheProgramsOwnMapNamesItsFunctions) {
  std::string path = fw::ProgramFolder() + "/crash_report.trp";
  std::string map = qztest::ReadFile(path);
  ASSERT_FALSE(map.empty()) << path;
  std::regex line(R"([0-9a-f]{8} .+\r)");
  std::uint64_t previous = 0;
  std::size_t count = 0;
  for (const auto& l : Lines(map)) {
    ASSERT_TRUE(std::regex_match(l, line)) << l;
    ASSERT_LE(l.size(), 255u);
    std::uint64_t v = std::stoull(l.substr(0, 8), nullptr, 16);
    ASSERT_GE(v, previous) << l;
    previous = v;
    ++count;
  }
  EXPECT_GT(count, 100u);

  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&crashtest::Middle), &info), 0);
  auto offset = reinterpret_cast<std::uintptr_t>(&crashtest::Middle) - reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  char name[256];
  std::uint64_t displacement = 1;
  ASSERT_TRUE(fw::LookupAddressMap(path.c_str(), offset + 3, name, sizeof name, &displacement));
  EXPECT_STREQ(name, "crashtest::Middle(int)");
  EXPECT_EQ(displacement, 3u);
}

}  // namespace
