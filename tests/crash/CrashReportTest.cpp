// Crash reports of child processes that crash on purpose, and the address map reader on
// good and damaged maps.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <algorithm>
#include <cstdio>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <vector>

#include "ChildProcess.h"
#include "CrashHandler.h"
#include "Paths.h"
#include "TestWorld.h"

namespace crashtest {

// Makes child processes crash on purpose and checks the report each leaves behind, then checks the
// reader that turns code offsets into names. RunCrash starts the "crash" child, which sets up the
// handler and faults inside crashtest; the parent waits for its end, reads the report file and
// picks it apart with Lines, IsHeader and IsFrame. The crash functions have external linkage and
// frames of their own, because the tests look for their names in the call stack. CheckLookups
// writes small maps to disk and compares each answer, and the last test ties both halves together
// by looking up Middle in the program's own map.
volatile int* gNull = nullptr;
// Volatile forces a load at run time, so the compiler cannot fold 10 / gZero away and the division
// really faults.
volatile int gZero = 0;
// Read afresh at each level of Recurse, so the compiler cannot conclude that the recursion has no
// end and drop it.
volatile bool gStopRecursion = false;
char gDeviceInfo[128] = "\n\n\nZAVAVoz4\nZAVaVoz4Api.dll - SN:1.2.3.4\n";
char gModuleScan[128] = " 1  Typ:AMP  Fw:2.54\n";

// noinline and noclone keep Inner a separate frame under its plain name, which the report must
// show first. no_sanitize leaves the faulting code without sanitizer checks, so the fault arrives
// as a signal for the crash handler instead of a sanitizer message.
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
  // With the empty asm and the addition still to do after the call, the call cannot become a tail
  // jump. A tail jump would take Middle's frame off the stack, and the test expects Inner, Middle,
  // Outer in that order.
  asm volatile("");
  return r + 1;
}

__attribute__((noinline, noclone)) int Outer(int how) {
  int r = Middle(how);
  asm volatile("");
  return r + 2;
}

__attribute__((noinline, noclone)) int Recurse(int depth) {
  // Each level uses at least 512 bytes of stack, so an 8 MiB stack is gone after fewer than 16384
  // calls. Reading pad after the recursive call keeps the compiler from turning the recursion into
  // a loop.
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
  rlimit noCore{0, 0};
  setrlimit(RLIMIT_CORE, &noCore);  // the report is what we want, not a core file
  // Each setup step that fails has its own exit code, which tells it apart from death by a signal.
  // The handler, path, version and info must all be in place before the crash below.
  if (!fw::InstallCrashHandler()) return 3;
  if (!fw::SetCrashReportFile(args[0])) return 4;
  fw::SetCrashReportVersion("9.87");
  fw::SetCrashReportInfo(crashtest::gDeviceInfo, crashtest::gModuleScan);
  int how = std::atoi(args[1].c_str());
  // The overflow case goes straight to Recurse, so its call stack holds no Outer frame.
  if (how == 4) return crashtest::Recurse(0);
  return crashtest::Outer(how);
}

// Under AddressSanitizer the child must let our handler take the signals.
void LetChildHandleSignals() {
  std::string opts = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
  // Options that already mention this one stay as they are, which also makes a second call do
  // nothing. Otherwise ours are joined on with a colon: "x=1" becomes
  // "x=1:allow_user_segv_handler=1:...".
  if (opts.find("allow_user_segv_handler") != std::string::npos) return;
  if (!opts.empty()) opts += ":";
  opts += "allow_user_segv_handler=1:handle_abort=0:abort_on_error=0";
  setenv("ASAN_OPTIONS", opts.c_str(), 1);
}

std::string RunCrash(const std::string& report, int how) {
  // Must come before the child starts, since the child takes its ASAN_OPTIONS from the environment
  // at its start.
  LetChildHandleSignals();
  int pid = qztest::StartChild("crash", {report, std::to_string(how)});
  EXPECT_GT(pid, 0);
  // The child writes its report while it is dying, so the file is complete only after this wait.
  int code = qztest::WaitChild(pid, 120000);
  EXPECT_NE(code, 0) << "the child did not crash";  // -1: ended by the signal
  return qztest::ReadFile(report);
}

// Splits at line feeds and keeps the carriage return, which the format checks rely on. A last
// piece without a line feed still counts as a line, but a final line feed adds no empty one:
// "a\r\nb" gives "a\r" and "b". Empty text gives no lines, so test for that before taking
// lines[0].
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

bool IsHex(const std::string& s, std::size_t pos, std::size_t n, bool upper = true) {
  // Refuses a range that runs past the end, so callers may probe beyond the string; HexRun stops
  // at the end of the text because of this.
  if (pos + n > s.size()) return false;
  for (std::size_t i = pos; i < pos + n; ++i) {
    char c = s[i];
    bool ok = (c >= '0' && c <= '9') || (upper ? (c >= 'A' && c <= 'F') : (c >= 'a' && c <= 'f'));
    if (!ok) return false;
  }
  return true;
}

std::size_t HexRun(const std::string& s, std::size_t pos, bool upper = true) {
  std::size_t n = 0;
  while (IsHex(s, pos + n, 1, upper)) ++n;
  return n;
}

// "=============crash_report 9.87=============dd.mm.yyyy hh:mm:ss============\r" with the
// day and the hour padded by a blank.
bool IsHeader(const std::string& line, std::tm* t = nullptr) {
  const std::string prefix = "=============crash_report 9.87=============";
  if (line.compare(0, prefix.size(), prefix) != 0) return false;
  std::string rest = line.substr(prefix.size());
  // 19 characters of date and time, then twelve equals signs and the carriage return. The size
  // check also makes the fixed positions below valid.
  if (rest.size() != 19 + 13 || rest.compare(19, 13, "============\r") != 0) return false;
  if (rest[2] != '.' || rest[5] != '.' || rest[10] != ' ' || rest[13] != ':' || rest[16] != ':')
    return false;
  int d, mo, y, h, mi, sec;
  // %2d skips leading blanks, so a padded day " 5" reads as 5.
  if (std::sscanf(rest.c_str(), "%2d.%2d.%4d %2d:%2d:%2d", &d, &mo, &y, &h, &mi, &sec) != 6)
    return false;
  if (t) {
    *t = std::tm{};
    t->tm_mday = d;
    t->tm_mon = mo - 1;
    t->tm_year = y - 1900;
    t->tm_hour = h;
    t->tm_min = mi;
    t->tm_sec = sec;
    // Lets mktime find out whether summer time applies; a fixed 0 could shift the result by an
    // hour and break the 120 second comparison.
    t->tm_isdst = -1;
  }
  return true;
}

// "<pc 16>  <frame 16>  <segment 4>:<offset 8+> <module> <name> + Offset:<hex>\r"
bool IsFrame(const std::string& f) {
  // The order of these checks matters: each IsHex proves the string long enough for the compare
  // after it, which would throw if it began past the end.
  if (!IsHex(f, 0, 16) || f.compare(16, 2, "  ") != 0 || !IsHex(f, 18, 16) ||
      f.compare(34, 2, "  ") != 0 || !IsHex(f, 36, 4) || f.size() < 41 || f[40] != ':')
    return false;
  std::size_t n = HexRun(f, 41);
  if (n < 8 || f.size() <= 41 + n || f[41 + n] != ' ') return false;
  std::size_t tail = f.rfind(" + Offset:");
  if (tail == std::string::npos || tail < 41 + n) return false;
  // The marker is 10 characters long. Its digits are lower case, unlike the addresses before it,
  // and only the carriage return may follow them.
  std::size_t digits = HexRun(f, tail + 10, false);
  return digits > 0 && tail + 10 + digits + 1 == f.size() && f.back() == '\r';
}

std::size_t CountHeaders(const std::string& report) {
  std::size_t n = 0;
  for (const auto& line : Lines(report))
    if (IsHeader(line)) ++n;
  return n;
}

TEST(CrashReport, AccessViolationGivesAReadableReportWithANamedCallStack) {
  std::string report = qztest::MakeTempDir("crash") + "/Test.Klg";
  // Taken before the child starts; the header's local time may differ from it by two minutes,
  // which leaves room for a slow child.
  std::time_t before = std::time(nullptr);
  std::string text = RunCrash(report, 0);
  ASSERT_FALSE(text.empty());
  std::vector<std::string> lines = Lines(text);

  std::tm t{};
  ASSERT_TRUE(IsHeader(lines[0], &t)) << lines[0];
  EXPECT_LE(std::abs(std::difftime(std::mktime(&t), before)), 120.0)
      << "local time in " << lines[0];

  EXPECT_NE(text.find(std::string(crashtest::gDeviceInfo) + crashtest::gModuleScan),
            std::string::npos);
  EXPECT_NE(text.find("Exception code: 0000000B SIGSEGV ACCESS_VIOLATION\r\n"), std::string::npos)
      << text;

  const std::string faultPrefix = "Fault address:  ";
  auto faultLine = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.compare(0, faultPrefix.size(), faultPrefix) == 0;
  });
  ASSERT_NE(faultLine, lines.end()) << text;
  // "<pc 16> <segment 2>:<offset 8+> <module>\r"
  std::string fault = faultLine->substr(faultPrefix.size());
  ASSERT_TRUE(IsHex(fault, 0, 16) && fault[16] == ' ' && IsHex(fault, 17, 2) && fault[19] == ':')
      << fault;
  std::size_t offsetDigits = HexRun(fault, 20);
  ASSERT_GE(offsetDigits, 8u) << fault;
  std::string faultPc = fault.substr(0, 16);
  EXPECT_NE(fault.substr(17, 2), "00");
  EXPECT_EQ(fault.substr(20 + offsetDigits), " " + fw::ProgramPath() + "\r");

  for (const char* reg : {"RAX:", "RBX:", "RCX:", "RDX:", "RSI:", "RDI:", "R8:", "R15:", "CS:RIP:",
                          "SS:RSP:", "DS:", "Flags:"})
    EXPECT_NE(text.find(std::string("\r\n") + reg), std::string::npos) << reg;
  EXPECT_NE(text.find("CS:RIP:0033:" + faultPc + "\r\n"), std::string::npos) << text;

  auto stack = std::find(lines.begin(), lines.end(), "Call stack:\r");
  ASSERT_NE(stack, lines.end()) << text;
  ASSERT_EQ(*(stack + 1), "Address   Frame     Logical addr  Module\r");
  // Lines after the stack that are not frames are dropped from the end only. A malformed line
  // between two frames stays in and fails the check below.
  std::vector<std::string> frames(stack + 2, lines.end());
  while (!frames.empty() && !IsFrame(frames.back())) frames.pop_back();
  ASSERT_GE(frames.size(), 3u) << text;
  for (const auto& f : frames) EXPECT_TRUE(IsFrame(f)) << f;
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
  // The second report begins exactly where the first ended, with its header as the very first
  // line.
  EXPECT_TRUE(IsHeader(Lines(both.substr(first.size()))[0]));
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
    // One file for each case, because reports are appended and the header count must stay 1.
    std::string report = dir + "/" + std::to_string(c.how) + ".Klg";
    std::string text = RunCrash(report, c.how);
    EXPECT_EQ(CountHeaders(text), 1u);
    EXPECT_NE(text.find(c.exception), std::string::npos) << text;
    EXPECT_NE(text.find("Address   Frame     Logical addr  Module\r\n"), std::string::npos);
    const char* named =
        c.how == 4 ? " crashtest::Recurse(int) + Offset:" : " crashtest::Outer(int) + Offset:";
    EXPECT_NE(text.find(named), std::string::npos) << text;
  }
}

TEST(CrashReport, AReportFileThatCannotBeOpenedStillLetsTheProgramEnd) {
  // The folder "missing" is never created, so the report cannot be opened. The child must still
  // end, with a nonzero code, and leave no text.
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
  // An overlong path is refused and the path set before stays in force.
  EXPECT_FALSE(fw::SetCrashReportFile("/" + std::string(5000, 'a')));
  EXPECT_EQ(fw::GetCrashReportFile(), "/tmp/x/Other.Klg");
  EXPECT_TRUE(fw::SetCrashReportFile(""));
  EXPECT_EQ(fw::GetCrashReportFile(), fw::ProgramPath() + ".KLG");
  // This test installs the handler in the test process itself, so it has to be removed again for
  // the tests that follow.
  fw::RemoveCrashHandler();
}

// ---------------------------------------------------------------------------------------
// The address map.

struct Lookup {
  std::uint64_t offset;
  bool found;
  std::string name;
  // Distance from the number on the matching line to the offset asked for; 0 when nothing is
  // found.
  std::uint64_t displacement;
};

void CheckLookups(const std::string& map, const std::vector<Lookup>& lookups) {
  std::string path = qztest::MakeTempDir("map") + "/m.trp";
  ASSERT_TRUE(qztest::WriteFile(path, map));
  for (const Lookup& l : lookups) {
    SCOPED_TRACE(l.offset);
    // The stale name and the 77 show that a failed lookup clears both outputs instead of leaving
    // them alone.
    char name[256] = "stale";
    std::uint64_t displacement = 77;
    EXPECT_EQ(fw::LookupAddressMap(path.c_str(), l.offset, name, sizeof name, &displacement),
              l.found);
    EXPECT_EQ(std::string(name), l.name);
    EXPECT_EQ(displacement, l.displacement);
  }
}

TEST(AddressMap, LastLineNotAboveTheOffsetWithALaterGreaterLine) {
  // A line covers the offsets from its own number up to the next line's, so the last line only
  // marks the end. 0x1234 falls to alpha at 0x1000, 0x234 in.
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
  // The binary line is built with an explicit length of 12, because it starts with a zero byte
  // that would otherwise end the string at once.
  std::string map =
      std::string("garbage without a number\r\n") + "\r\n" + "0001\r\n" + "zz\n" +
      "0000200 short\r\n" +  // seven digits: the name still begins at the tenth character
      "00001000 alpha\n" +   // a line feed alone
      "00001800 " + std::string(1000, 'x') + "\r\n" + std::string("\x00\xff\x01 binary\r\n", 12) +
      "ffffffffffffffffffff too long a number\r\n" + "00004000 last without a line end";
  // "0000200 short" has its tenth character at the h, hence "hort", and 0x0FFF - 0x200 = 0xDFF.
  // The long line is cut at 255 characters: 9 for number and blank leave 246 for the name.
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
  // 3000 bytes without a line feed exceed the line limit many times over; the reader must still
  // come to an end.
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
  // Four bytes hold three characters and the terminator, so "alphabet" is cut to "alp" and the
  // lookup still succeeds.
  EXPECT_STREQ(name, "alp");
  EXPECT_EQ(displacement, 8u);
  // Both outputs may be left out when only the found result matters.
  EXPECT_TRUE(fw::LookupAddressMap(path.c_str(), 0x18, nullptr, 0, nullptr));
}

TEST(AddressMap, TheProgramsOwnMapNamesItsFunctions) {
  std::string path = fw::ProgramFolder() + "/crash_report.trp";
  std::string map = qztest::ReadFile(path);
  ASSERT_FALSE(map.empty()) << path;
  std::uint64_t previous = 0;
  std::size_t count = 0;
  for (const auto& l : Lines(map)) {
    // "<offset 8> <name>\r"
    ASSERT_TRUE(IsHex(l, 0, 8, false) && l.size() > 10 && l[8] == ' ' && l[9] != '\r' &&
                l.back() == '\r')
        << l;
    // The same 255 character limit at which the reader cuts lines, so no name in the map gets
    // shortened.
    ASSERT_LE(l.size(), 255u);
    std::uint64_t v = std::stoull(l.substr(0, 8), nullptr, 16);
    // The lookup depends on ascending numbers; equal ones are allowed, as several names may share
    // an address.
    ASSERT_GE(v, previous) << l;
    previous = v;
    ++count;
  }
  EXPECT_GT(count, 100u);

  Dl_info info{};
  ASSERT_NE(dladdr(reinterpret_cast<void*>(&crashtest::Middle), &info), 0);
  // Subtracting the load base gives an offset that does not depend on where the loader put the
  // program, which is what the map lists.
  auto offset = reinterpret_cast<std::uintptr_t>(&crashtest::Middle) -
                reinterpret_cast<std::uintptr_t>(info.dli_fbase);
  char name[256];
  std::uint64_t displacement = 1;
  // Three bytes past the start stands for an address inside the function, as a crash would give,
  // so the displacement must be 3.
  ASSERT_TRUE(fw::LookupAddressMap(path.c_str(), offset + 3, name, sizeof name, &displacement));
  EXPECT_STREQ(name, "crashtest::Middle(int)");
  EXPECT_EQ(displacement, 3u);
}

}  // namespace
