/*
 * Appends a plain-text report to a file when one of the signals in kSignals arrives, then passes
 * the signal on. InstallCrashHandler prepares in normal context what a signal handler must not
 * work out itself: paths, the program name, the UTC offset, a loaded unwinder and the alternate
 * stack. CrashFilter claims gOwner, opens and locks the file, and lets WriteCrashReport print
 * through Line, with modules taken from /proc/self/maps and names from the address maps. Chain
 * then puts the earlier action back and hands the signal to it. The setters may run before or
 * after installation.
 */
#include "CrashHandler.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <csetjmp>
#include <csignal>
#include <cstring>
#include <ctime>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>
#include <unwind.h>

#include "Paths.h"

namespace fw {

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
constexpr std::size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
// Filled at the same index as kSignals; Chain and RemoveCrashHandler rely on that pairing.
struct sigaction gPrevious[kSignalCount];
std::atomic<bool> gInstalled{false};

// The alternate stack of the main thread: a stack overflow there still gets its report.
alignas(64) char gAltStack[256 * 1024];

// A text that a crash may read while it is being set: two copies, the current one
// switched only after the other was written in full.
template <std::size_t N>
struct SafeText {
  char text[2][N] = {};
  std::atomic<int> current{0};
  // A text of N characters or more is refused whole and the current one stays, since the last
  // place is needed for the terminating zero. With current at 0, the new text goes to copy 1 and
  // the final store makes it visible.
  bool Set(const char* s, std::size_t len) {
    if (len >= N) return false;
    int next = 1 - current.load();
    std::memcpy(text[next], s, len);
    text[next][len] = 0;
    current.store(next);
    return true;
  }
  const char* Get() const { return text[current.load()]; }
};

SafeText<PATH_MAX> gReportPath;
SafeText<256> gVersion;
char gProgramName[256];
char gDefaultReportPath[PATH_MAX];
std::atomic<const char*> gDeviceInfo{nullptr};
std::atomic<const char*> gModuleScan{nullptr};
std::atomic<long> gUtcOffset{0};  // local time minus UTC, seconds

// The thread writing a report, 0 when none.
std::atomic<long> gOwner{0};
// True while the unwinder runs. It tells CrashFilter that gWalkJump is filled and that a fault can
// be left by jumping there.
std::atomic<bool> gWalking{false};
sigjmp_buf gWalkJump;

constexpr std::size_t kInfoLimit = 4096;
constexpr int kMaxFrames = 64;

long ThreadId() { return syscall(SYS_gettid); }

// localtime_r may take locks and read time zone data, which a signal handler must not do, so the
// report merely adds the offset stored here. InstallCrashHandler, SetCrashReportFile and
// SetCrashReportVersion refresh it, so a change to daylight saving time shows after the next of
// these calls.
void RefreshUtcOffset() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local)) gUtcOffset.store(local.tm_gmtoff);
}

// ---------------------------------------------------------------------------------
// Output without allocation: one line of at most 1,024 characters at a time.

void WriteAll(int fd, const char* p, std::size_t n) {
  // write may accept only part of the data, so the loop goes on from where it stopped. An
  // interrupted call is repeated; after another error the rest is dropped.
  while (n > 0) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

// Collects text in a stack buffer and writes it when the buffer is full, at End and in the
// destructor. A temporary Line has therefore reached the file by the end of its statement, which
// keeps the earlier lines if a later step of the report faults.
class Line {
public:
  explicit Line(int fd) : fd_(fd) {}
  ~Line() { Flush(); }

  // Null prints nothing. The limit is tested before s[i] is read, so a text without a terminator
  // is not read beyond max.
  Line& S(const char* s, std::size_t max = SIZE_MAX) {
    for (std::size_t i = 0; s && i < max && s[i]; ++i) C(s[i]);
    return *this;
  }
  Line& C(char c) {
    if (n_ == sizeof buf_) Flush();
    buf_[n_++] = c;
    return *this;
  }
  // Decimal, right-aligned in width with pad.
  Line& D(long v, int width = 0, char pad = ' ') {
    char tmp[24];
    int k = 0;
    bool neg = v < 0;
    // Negating in unsigned arithmetic also works for the smallest long, whose positive counterpart
    // does not fit a long. Digits come out backwards with the sign last: -5 with width 4 fills tmp
    // with "5-", two pads go out, then "-5".
    unsigned long u = neg ? 0UL - static_cast<unsigned long>(v) : static_cast<unsigned long>(v);
    do {
      tmp[k++] = static_cast<char>('0' + u % 10);
      u /= 10;
    } while (u);
    if (neg) tmp[k++] = '-';
    for (int i = k; i < width; ++i) C(pad);
    while (k) C(tmp[--k]);
    return *this;
  }
  // Hexadecimal with at least width digits.
  Line& X(std::uint64_t v, int width, bool upper = true) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char tmp[16];
    int k = 0;
    // One digit holds four bits, so 16 places are enough for 64 bits, and the do loop gives zero
    // its one digit. 0x1F with width 4 becomes 001F.
    do {
      tmp[k++] = digits[v & 0xF];
      v >>= 4;
    } while (v);
    for (int i = k; i < width; ++i) C('0');
    while (k) C(tmp[--k]);
    return *this;
  }
  Line& End() {
    S("\r\n");
    Flush();
    return *this;
  }
  void Flush() {
    if (n_ && fd_ >= 0) WriteAll(fd_, buf_, n_);
    n_ = 0;
  }

private:
  int fd_;
  char buf_[1024];
  std::size_t n_ = 0;
};

// ---------------------------------------------------------------------------------
// Reading text files line by line without allocation.

class LineReader {
public:
  explicit LineReader(int fd) : fd_(fd) {}
  // The next line without its '\n', cut to cap - 1 characters (the rest of a long line
  // is skipped); false at the end of the file.
  bool Next(char* line, std::size_t cap, std::size_t* len) {
    std::size_t n = 0;
    bool any = false;
    for (;;) {
      // The buffer is refilled only when it is used up, so a line may span several reads. A read
      // error counts as the end of the file, and eof_ keeps later calls from reading again.
      if (pos_ == end_) {
        if (eof_) break;
        ssize_t r = ::read(fd_, buf_, sizeof buf_);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) {
          eof_ = true;
          break;
        }
        pos_ = 0;
        end_ = static_cast<std::size_t>(r);
      }
      char c = buf_[pos_++];
      // Set for an empty line too, so that it is not taken for the end of the file. A last line
      // without '\n' is returned as well.
      any = true;
      if (c == '\n') break;
      if (n + 1 < cap) line[n++] = c;
    }
    if (cap) line[n < cap ? n : cap - 1] = 0;
    *len = n;
    return any;
  }

private:
  int fd_;
  char buf_[4096];
  std::size_t pos_ = 0, end_ = 0;
  bool eof_ = false;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Leading hexadecimal number (after blanks, with an optional 0x); false when none or
// longer than 64 bits.
bool ParseHex(const char* s, std::uint64_t* value, const char** rest = nullptr) {
  while (*s == ' ' || *s == '\t') ++s;
  // The prefix is skipped only when a hexadecimal digit follows; otherwise "0x" reads as the
  // number 0, with rest at the 'x'.
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X') && HexDigit(s[2]) >= 0) s += 2;
  std::uint64_t v = 0;
  int digits = 0;
  for (int d; (d = HexDigit(*s)) >= 0; ++s) {
    // Leading zeros count as well. A seventeenth digit would shift the first one out of the value.
    if (++digits > 16) return false;
    v = v << 4 | static_cast<std::uint64_t>(d);
  }
  if (!digits) return false;
  *value = v;
  if (rest) *rest = s;
  return true;
}

void CopyText(char* dst, std::size_t size, const char* src) {
  if (!size) return;
  std::size_t i = 0;
  for (; i + 1 < size && src[i]; ++i) dst[i] = src[i];
  dst[i] = 0;
}

// ---------------------------------------------------------------------------------
// Modules from /proc/self/maps.

struct Mapping {
  std::uint64_t start = 0, end = 0, fileOffset = 0, inode = 0;
  bool readable = false;
  const char* path = "";  // points into the line
};

bool ParseMapping(char* line, Mapping& m) {
  const char* p = line;
  if (!ParseHex(p, &m.start, &p) || *p != '-') return false;
  if (!ParseHex(p + 1, &m.end, &p) || *p != ' ') return false;
  ++p;
  m.readable = p[0] == 'r';
  while (*p && *p != ' ') ++p;  // permissions
  if (!ParseHex(p, &m.fileOffset, &p)) return false;
  while (*p == ' ') ++p;
  while (*p && *p != ' ') ++p;  // device
  while (*p == ' ') ++p;
  m.inode = 0;
  while (*p >= '0' && *p <= '9') m.inode = m.inode * 10 + static_cast<std::uint64_t>(*p++ - '0');
  while (*p == ' ') ++p;
  m.path = p;
  return true;
}

struct ModuleInfo {
  char path[PATH_MAX];
  int segment = 0;           // from 1; 0 when the address lies in no module
  std::uint64_t offset = 0;  // address minus the module's load bias (what nm shows)
};

// Load bias of a module whose file offset 0 is mapped readable at start.
std::uint64_t LoadBias(std::uint64_t start, std::uint64_t firstEnd) {
  // The ELF header is read from the module's own memory. The size test has to come first, as the
  // comparison could otherwise run past the end of a short mapping.
  const auto* eh = reinterpret_cast<const ElfW(Ehdr)*>(start);
  if (firstEnd - start < sizeof(ElfW(Ehdr)) || std::memcmp(eh->e_ident, ELFMAG, SELFMAG) != 0)
    return start;
  // A program linked for fixed addresses runs at just those, so nothing is to be subtracted.
  if (eh->e_type == ET_EXEC) return 0;
  std::uint64_t phEnd = eh->e_phoff + static_cast<std::uint64_t>(eh->e_phnum) * sizeof(ElfW(Phdr));
  // The program headers must lie inside the first mapping, the one range known to be readable
  // here. Otherwise start serves as the bias.
  if (eh->e_phentsize != sizeof(ElfW(Phdr)) || phEnd > firstEnd - start) return start;
  const auto* ph = reinterpret_cast<const ElfW(Phdr)*>(start + eh->e_phoff);
  // The segment with file offset 0 is the one mapped at start, so its link address gives the bias:
  // start 0x7F0000001000 and p_vaddr 0x1000 give 0x7F0000000000.
  for (int i = 0; i < eh->e_phnum; ++i)
    if (ph[i].p_type == PT_LOAD && ph[i].p_offset == 0) return start - ph[i].p_vaddr;
  return start;
}

// Reads the maps twice: first to find the file that covers addr, then to number that file's
// mappings from 1 and get the load bias from the one at file offset 0. One pass would not do,
// because earlier mappings of the file have gone by before addr is reached. When segment stays 0,
// path may still hold a name such as [stack].
void FindModule(std::uint64_t addr, ModuleInfo& info) {
  info.path[0] = 0;
  info.segment = 0;
  info.offset = 0;
  char line[PATH_MAX + 128];
  std::size_t len;
  std::uint64_t inode = 0;
  bool found = false;
  {
    int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    LineReader reader(fd);
    Mapping m;
    while (reader.Next(line, sizeof line, &len)) {
      if (!ParseMapping(line, m) || addr < m.start || addr >= m.end) continue;
      CopyText(info.path, sizeof info.path, m.path);
      inode = m.inode;
      found = true;
      break;
    }
    ::close(fd);
  }
  if (!found || info.path[0] != '/' || inode == 0) return;  // anonymous, [stack], [vdso]
  int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  LineReader reader(fd);
  Mapping m;
  int index = 0, segment = 0;
  std::uint64_t bias = 0;
  bool haveBias = false;
  while (reader.Next(line, sizeof line, &len)) {
    // Both inode and path are compared, as inode numbers repeat across file systems.
    if (!ParseMapping(line, m) || m.inode != inode || std::strcmp(m.path, info.path) != 0) continue;
    ++index;
    if (!haveBias && m.fileOffset == 0) {
      bias = m.readable ? LoadBias(m.start, m.end) : m.start;
      haveBias = true;
    }
    if (addr >= m.start && addr < m.end) segment = index;
  }
  ::close(fd);
  if (!segment || !haveBias) return;
  info.segment = segment;
  // With bias 0x7F0000000000, address 0x7F0000001234 gives offset 0x1234.
  info.offset = addr - bias;
}

// "<folder>/<name>.trp" for a module "<folder>/<name>" or "<folder>/<name>.so[.N...]".
void MapPathOf(const char* module, char* out, std::size_t size) {
  std::size_t n = std::strlen(module);
  const char* slash = std::strrchr(module, '/');
  const char* base = slash ? slash + 1 : module;
  // ".so" counts only at the end of the name or before a dot: libx.so.1 becomes libx.trp, while
  // x.sort becomes x.sort.trp. The search starts behind the last slash, so a folder name cannot
  // match.
  for (const char* p = base; (p = std::strstr(p, ".so")) != nullptr; p += 3) {
    if (p[3] == 0 || p[3] == '.') {
      n = static_cast<std::size_t>(p - module);
      break;
    }
  }
  // Five is ".trp" with its terminating zero. A path that does not fit comes back empty, and
  // WriteFrame then looks up no name.
  if (n + 5 > size) {
    out[0] = 0;
    return;
  }
  std::memcpy(out, module, n);
  std::memcpy(out + n, ".trp", 5);
}

// ---------------------------------------------------------------------------------
// Signal names, and the name of the fault in the terms the reports always used.

const char* SignalName(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    case SIGSYS: return "SIGSYS";
    default: return "SIGNAL";
  }
}

const char* FaultName(int sig, const siginfo_t* info, std::uint64_t sp) {
  int code = info ? info->si_code : 0;
  switch (sig) {
    case SIGSEGV: {
      // A fault next to the stack pointer is the guard page below the stack.
      auto a = info ? reinterpret_cast<std::uint64_t>(info->si_addr) : 0;
      // The distance is taken in either direction: sp 0x7FFC00001000 and fault address
      // 0x7FFC00000FF8 are 8 bytes apart, hence a stack overflow. A fault at address zero is
      // reported as an access violation.
      if (a && sp && (a > sp ? a - sp : sp - a) < 65536) return "STACK_OVERFLOW";
      return "ACCESS_VIOLATION";
    }
    case SIGBUS: return code == BUS_ADRALN ? "DATATYPE_MISALIGNMENT" : "IN_PAGE_ERROR";
    case SIGFPE:
      switch (code) {
        case FPE_INTDIV: return "INT_DIVIDE_BY_ZERO";
        case FPE_INTOVF: return "INT_OVERFLOW";
        case FPE_FLTDIV: return "FLT_DIVIDE_BY_ZERO";
        case FPE_FLTOVF: return "FLT_OVERFLOW";
        case FPE_FLTUND: return "FLT_UNDERFLOW";
        case FPE_FLTRES: return "FLT_INEXACT_RESULT";
        case FPE_FLTINV: return "FLT_INVALID_OPERATION";
        case FPE_FLTSUB: return "ARRAY_BOUNDS_EXCEEDED";
        default: return "Floating-point exception";
      }
    case SIGILL:
      return (code == ILL_PRVOPC || code == ILL_PRVREG) ? "PRIV_INSTRUCTION"
                                                        : "ILLEGAL_INSTRUCTION";
    case SIGTRAP: return code == TRAP_TRACE ? "SINGLE_STEP" : "BREAKPOINT";
    case SIGABRT: return "Aborted";
    case SIGSYS: return "Bad system call";
    default: return "";
  }
}

// ---------------------------------------------------------------------------------
// Registers.

struct Context {
  std::uint64_t pc = 0, sp = 0, fp = 0;
};

// A null uc, or a processor without a branch here, leaves all three values at zero.
Context ContextOf(const ucontext_t* uc) {
  Context c;
  if (!uc) return c;
#if defined(__x86_64__)
  c.pc = static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RIP]);
  c.sp = static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RSP]);
  c.fp = static_cast<std::uint64_t>(uc->uc_mcontext.gregs[REG_RBP]);
#elif defined(__aarch64__)
  c.pc = uc->uc_mcontext.pc;
  c.sp = uc->uc_mcontext.sp;
  c.fp = uc->uc_mcontext.regs[29];
#endif
  return c;
}

void WriteRegisters(int fd, const ucontext_t* uc) {
  Line(fd).S("\r\nRegisters:").End();
  if (!uc) return;
#if defined(__x86_64__)
  const greg_t* g = uc->uc_mcontext.gregs;
  auto r = [&](int i) { return static_cast<std::uint64_t>(g[i]); };
  const struct {
    const char* name;
    int index;
  } regs[] = {{"RAX", REG_RAX}, {"RBX", REG_RBX}, {"RCX", REG_RCX}, {"RDX", REG_RDX},
              {"RSI", REG_RSI}, {"RDI", REG_RDI}, {"R8", REG_R8},   {"R9", REG_R9},
              {"R10", REG_R10}, {"R11", REG_R11}, {"R12", REG_R12}, {"R13", REG_R13},
              {"R14", REG_R14}, {"R15", REG_R15}};
  for (const auto& reg : regs) Line(fd).S(reg.name).C(':').X(r(reg.index), 16).End();
  // CS, GS and FS share this one slot, 16 bits each from the bottom up; the top 16 bits hold SS
  // when the kernel stored it.
  std::uint64_t csgsfs = r(REG_CSGSFS);
  // The saved context has no DS and ES, so the handler's current values are printed. SS starts the
  // same way and is replaced when the context holds it.
  unsigned short ds = 0, es = 0, ss = 0;
  asm volatile("mov %%ds, %0" : "=r"(ds));
  asm volatile("mov %%es, %0" : "=r"(es));
  asm volatile("mov %%ss, %0" : "=r"(ss));
  constexpr unsigned long kSigcontextSs = 0x2;  // the kernel saved SS in the padding
  if (uc->uc_flags & kSigcontextSs) ss = static_cast<unsigned short>(csgsfs >> 48);
  Line(fd).S("CS:RIP:").X(csgsfs & 0xFFFF, 4).C(':').X(r(REG_RIP), 16).End();
  Line(fd).S("SS:RSP:").X(ss, 4).C(':').X(r(REG_RSP), 16).S("  RBP:").X(r(REG_RBP), 16).End();
  Line(fd)
      .S("DS:")
      .X(ds, 4)
      .S("  ES:")
      .X(es, 4)
      .S("  FS:")
      .X((csgsfs >> 32) & 0xFFFF, 4)
      .S("  GS:")
      .X((csgsfs >> 16) & 0xFFFF, 4)
      .End();
  Line(fd).S("Flags:").X(r(REG_EFL), 16).End();
#elif defined(__aarch64__)
  for (int i = 0; i < 29; ++i) Line(fd).C('X').D(i).C(':').X(uc->uc_mcontext.regs[i], 16).End();
  Line(fd).S("FP:").X(uc->uc_mcontext.regs[29], 16).End();
  Line(fd).S("LR:").X(uc->uc_mcontext.regs[30], 16).End();
  Line(fd).S("SP:").X(uc->uc_mcontext.sp, 16).End();
  Line(fd).S("PC:").X(uc->uc_mcontext.pc, 16).End();
  Line(fd).S("Flags:").X(uc->uc_mcontext.pstate, 16).End();
#else
  Line(fd).S("(not available on this processor)").End();
#endif
}

// ---------------------------------------------------------------------------------
// Call stack by the unwinder (the code is built without frame pointers).

struct Walk {
  std::uint64_t pc[kMaxFrames];
  std::uint64_t cfa[kMaxFrames];
  bool exact[kMaxFrames];  // the pc is the faulting instruction, not a return address
  int n = 0;
};

// Called by the unwinder for one frame after another, innermost first. n is raised only after the
// three fields are filled, so a fault in between leaves no half-written entry in the count. A zero
// address or a full table ends the walk.
_Unwind_Reason_Code CollectFrame(_Unwind_Context* ctx, void* arg) {
  auto* w = static_cast<Walk*>(arg);
  if (w->n >= kMaxFrames) return _URC_END_OF_STACK;
  int before = 0;
  std::uint64_t ip = _Unwind_GetIPInfo(ctx, &before);
  if (!ip) return _URC_END_OF_STACK;
  w->pc[w->n] = ip;
  w->cfa[w->n] = _Unwind_GetCFA(ctx);
  w->exact[w->n] = before != 0;
  ++w->n;
  return _URC_NO_REASON;
}

// Calls the same unwinder functions as CollectFrame, so that these too are bound before a crash;
// the count itself serves no other purpose.
_Unwind_Reason_Code CountFrame(_Unwind_Context* ctx, void* arg) {
  int before = 0;
  (void)_Unwind_GetIPInfo(ctx, &before);
  (void)_Unwind_GetCFA(ctx);
  ++*static_cast<int*>(arg);
  return _URC_NO_REASON;
}

// pc is printed as it came, but module and name are looked up at lookupPc, since a call can be the
// last instruction of its function. A return address at offset 0x1050 is looked up as 0x104F; a
// name at 0x1000 gives displacement 0x4F, and the 1 added back makes it 0x50.
void WriteFrame(int fd, std::uint64_t pc, std::uint64_t frame, bool exact) {
  static ModuleInfo module;  // one report at a time
  static char mapPath[PATH_MAX];
  char name[256];
  // A return address lies behind the call: look up the call itself.
  std::uint64_t lookupPc = exact || pc == 0 ? pc : pc - 1;
  FindModule(lookupPc, module);
  std::uint64_t offset = module.segment ? module.offset + (pc - lookupPc) : 0;
  std::uint64_t displacement = 0;
  name[0] = 0;
  if (module.segment) {
    MapPathOf(module.path, mapPath, sizeof mapPath);
    std::uint64_t lookupOffset = offset - (pc - lookupPc);
    if (mapPath[0] && LookupAddressMap(mapPath, lookupOffset, name, sizeof name, &displacement))
      displacement += pc - lookupPc;
  }
  Line(fd)
      .X(pc, 16)
      .S("  ")
      .X(frame, 16)
      .S("  ")
      .X(static_cast<std::uint64_t>(module.segment), 4)
      .C(':')
      .X(offset, 8)
      .C(' ')
      .S(module.path)
      .C(' ')
      .S(name)
      .S(" + Offset:")
      .X(displacement, 1, false)
      .End();
}

void WriteCallStack(int fd, const Context& ctx) {
  Line(fd).S("\r\nCall stack:").End();
  Line(fd).S("Address   Frame     Logical addr  Module").End();
  // Static, so that the frames collected before a fault keep their values after the jump back. A
  // local variable changed since sigsetjmp could lose them.
  static Walk walk;
  walk.n = 0;
  // The 1 saves the signal mask, which siglongjmp then restores. gWalking is set only once the
  // jump target is filled, and CrashFilter clears it before jumping, so the branch below need not.
  if (sigsetjmp(gWalkJump, 1) == 0) {
    gWalking.store(true);
    _Unwind_Backtrace(CollectFrame, &walk);
    gWalking.store(false);
  } else {
    Line(fd).S("(call stack cut short by a fault while it was read)").End();
  }
  // The first frames are the handler's own and the signal trampoline: begin at the
  // faulting instruction.
  int first = 0;
  for (int i = 0; i < walk.n; ++i)
    if (walk.pc[i] == ctx.pc) {
      first = i;
      break;
    }
  // When the walk did not reach the faulting instruction, its frames are not printed; the
  // registers supply a single line instead.
  if (walk.n == 0 || walk.pc[first] != ctx.pc) {
    WriteFrame(fd, ctx.pc, ctx.fp, true);
    return;
  }
  for (int i = first; i < walk.n; ++i)
    WriteFrame(fd, walk.pc[i], walk.cfa[i], walk.exact[i] || i == first);
}

// ---------------------------------------------------------------------------------

void CivilFromDays(long z, int* y, int* m, int* d) {
  // Moves day 0 from 1970-01-01 to 0000-03-01, so that a leap day is the last day of its year, and
  // works in eras of 400 years or 146,097 days. For z = 0: era 4, day 135080 of the era, year 369,
  // day 306 of that year, month index 10, which comes to 1 January 1970.
  z += 719468;
  long era = (z >= 0 ? z : z - 146096) / 146097;
  long doe = z - era * 146097;
  long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  long mp = (5 * doy + 2) / 153;
  *d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  *m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  *y = static_cast<int>(yoe + era * 400 + (*m <= 2 ? 1 : 0));
}

void WriteCrashReport(int fd, int sig, const siginfo_t* info, const ucontext_t* uc) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  long local = static_cast<long>(now.tv_sec) + gUtcOffset.load();
  // Rounds down for times before 1970 too: local -1 gives day -1 and 86399 seconds, which is
  // 23:59:59 on the day before.
  long days = local >= 0 ? local / 86400 : (local - 86399) / 86400;
  long secs = local - days * 86400;
  int year, month, day;
  CivilFromDays(days, &year, &month, &day);

  Line(fd)
      .S("=============")
      .S(gProgramName)
      .C(' ')
      .S(gVersion.Get())
      .S("=============")
      .D(day, 2)
      .C('.')
      .D(month, 2, '0')
      .C('.')
      .D(year, 2, '0')
      .C(' ')
      .D(secs / 3600, 2)
      .C(':')
      .D(secs / 60 % 60, 2, '0')
      .C(':')
      .D(secs % 60, 2, '0')
      .S("============")
      .End();
  {
    // The block ends this Line's life, so both texts are written before the next line begins. No
    // line end is added, so the texts must bring their own.
    Line info(fd);
    info.S(gDeviceInfo.load(), kInfoLimit);
    info.S(gModuleScan.load(), kInfoLimit);
  }

  Context ctx = ContextOf(uc);
  Line(fd)
      .S("Exception code: ")
      .X(static_cast<std::uint64_t>(sig), 8)
      .C(' ')
      .S(SignalName(sig))
      .C(' ')
      .S(FaultName(sig, info, ctx.sp))
      .End();

  // Static because its PATH_MAX buffer would otherwise take space on the alternate stack.
  static ModuleInfo module;
  FindModule(ctx.pc, module);
  Line(fd)
      .S("Fault address:  ")
      .X(ctx.pc, 16)
      .C(' ')
      .X(static_cast<std::uint64_t>(module.segment), 2)
      .C(':')
      .X(module.offset, 8)
      .C(' ')
      .S(module.path)
      .End();

  WriteRegisters(fd, uc);
  WriteCallStack(fd, ctx);
  Line(fd).End();
}

// Hands the signal on as if we had never been there: to the previous handler, or to
// the default action, which ends the process.
void Chain(int sig, siginfo_t* info, void* uc) {
  // Finds the slot of gPrevious that belongs to sig. A previous setting of SIG_IGN is not a
  // function and so ends in the default action below.
  std::size_t i = 0;
  while (i < kSignalCount && kSignals[i] != sig) ++i;
  if (i == kSignalCount) return;
  struct sigaction prev = gPrevious[i];
  bool isFunction = (prev.sa_flags & SA_SIGINFO)
                        ? prev.sa_sigaction != nullptr
                        : (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN);
  if (isFunction) {
    sigaction(sig, &prev, nullptr);
    if (prev.sa_flags & SA_SIGINFO)
      prev.sa_sigaction(sig, info, uc);
    else
      prev.sa_handler(sig);
    return;  // a returning fault comes back to the previous handler alone
  }
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  // Returning alone would be enough only for a fault that repeats; a signal sent by abort or kill
  // would be lost. CrashFilter is installed with SA_NODEFER, so the signal is not held back until
  // it returns.
  raise(sig);
}

void CrashFilter(int sig, siginfo_t* info, void* uc) {
  int savedErrno = errno;
  long self = ThreadId();
  long expected = 0;
  // Lets one thread in at a time. On failure expected holds the owner's id, which tells a fault
  // inside this thread's own report from a crash in another thread.
  if (!gOwner.compare_exchange_strong(expected, self)) {
    if (expected == self) {
      // A fault inside the report: leave the stack walk, or give up.
      if (gWalking.exchange(false)) siglongjmp(gWalkJump, 1);
      struct sigaction dfl {};
      dfl.sa_handler = SIG_DFL;
      sigaction(sig, &dfl, nullptr);
      raise(sig);
      return;
    }
    // Another thread writes its report; it ends the process when it is done.
    timespec pause{0, 10 * 1000 * 1000};
    // Up to 500 pauses of 10 ms, about five seconds, give the owner time to finish before this
    // thread's Chain can end the process.
    for (int i = 0; i < 500 && gOwner.load() != 0; ++i) nanosleep(&pause, nullptr);
  } else {
    const char* path = gReportPath.Get();
    // O_APPEND keeps the earlier reports. With O_DSYNC a write returns after its data has been
    // passed to the storage, which matters because the process is about to end.
    int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_DSYNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
      // Other processes append whole reports, not lines between ours.
      struct flock lock {};
      lock.l_type = F_WRLCK;
      lock.l_whence = SEEK_SET;
      timespec pause{0, 10 * 1000 * 1000};
      // Zero start and length cover the whole file. The lock is tried for about one second without
      // blocking; after that the report is written without it.
      for (int i = 0;
           i < 100 && fcntl(fd, F_SETLK, &lock) < 0 && (errno == EACCES || errno == EAGAIN); ++i)
        nanosleep(&pause, nullptr);
      WriteCrashReport(fd, sig, info, static_cast<const ucontext_t*>(uc));
      ::close(fd);  // the lock goes with it
    }
    // Released before Chain, which may never return, so that waiting threads can go on.
    gOwner.store(0);
  }
  Chain(sig, info, uc);
  errno = savedErrno;
}

void SetDefaultPath() { gReportPath.Set(gDefaultReportPath, std::strlen(gDefaultReportPath)); }

}  // namespace

bool InstallCrashHandler() {
  if (gInstalled.load()) return true;
  std::string program = ProgramPath();
  std::size_t slash = program.rfind('/');
  std::string name = slash == std::string::npos ? program : program.substr(slash + 1);
  // The header shows the program's name without an extension.
  std::string shown = name;
  std::size_t dot = shown.rfind('.');
  // A leading dot does not start an extension: "tool.bin" is shown as "tool", while ".tool" stays
  // whole.
  if (dot != std::string::npos && dot > 0) shown.erase(dot);
  CopyText(gProgramName, sizeof gProgramName, shown.c_str());

  std::string report = program;
  std::size_t ext = name.rfind('.');
  // Only an extension of three or more characters is replaced, from behind its dot: tool.bin gives
  // tool.KLG, but tool.so gives tool.so.KLG.
  if (ext != std::string::npos && name.size() - ext - 1 > 2)
    report.replace(report.size() - (name.size() - ext - 1), std::string::npos, "KLG");
  else
    report += ".KLG";
  // Cutting the path to fit would name some other file, so the default becomes a target that
  // discards the text.
  if (report.size() >= sizeof gDefaultReportPath) report = "/dev/null";
  CopyText(gDefaultReportPath, sizeof gDefaultReportPath, report.c_str());
  // A path or version set before installation is kept; the defaults fill only what is still empty.
  if (gReportPath.Get()[0] == 0) SetDefaultPath();
  if (gVersion.Get()[0] == 0) gVersion.Set("Unknown", 7);
  RefreshUtcOffset();

  // Bind the unwinder now, so that the first walk in a handler loads nothing.
  int frames = 0;
  _Unwind_Backtrace(CountFrame, &frames);

  stack_t ss{};
  ss.ss_sp = gAltStack;
  ss.ss_size = sizeof gAltStack;
  ss.ss_flags = 0;
  // An alternate stack belongs to the calling thread alone. Another thread without its own runs
  // the handler on its normal stack, despite SA_ONSTACK.
  sigaltstack(&ss, nullptr);

  struct sigaction action {};
  action.sa_sigaction = CrashFilter;
  // SA_NODEFER keeps the signal unblocked while its handler runs. CrashFilter needs this to
  // receive a fault in its own stack walk; with the signal blocked, the kernel would end the
  // process instead.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  // The handlers go in last, when everything they read has been set. If one cannot be installed,
  // those already in place are taken out again in reverse order.
  for (std::size_t i = 0; i < kSignalCount; ++i)
    if (sigaction(kSignals[i], &action, &gPrevious[i]) != 0) {
      while (i-- > 0) sigaction(kSignals[i], &gPrevious[i], nullptr);
      return false;
    }
  gInstalled.store(true);
  return true;
}

void RemoveCrashHandler() {
  // The exchange makes a second call, or one without an installed handler, do nothing.
  if (!gInstalled.exchange(false)) return;
  for (std::size_t i = 0; i < kSignalCount; ++i) sigaction(kSignals[i], &gPrevious[i], nullptr);
}

bool SetCrashReportFile(const std::string& name) {
  RefreshUtcOffset();
  if (name.empty()) {
    // Before InstallCrashHandler has run there is no default yet, and the report path stays as it
    // is.
    if (gDefaultReportPath[0]) SetDefaultPath();
    return true;
  }
  std::string path = name[0] == '/' ? name : JoinPath(ProgramFolder(), name);
  return gReportPath.Set(path.c_str(), path.size());
}

std::string GetCrashReportFile() { return gReportPath.Get(); }

void SetCrashReportVersion(const std::string& version) {
  RefreshUtcOffset();
  // 200 characters and the zero fit gVersion's 256, so Set cannot refuse the text.
  std::string v = version.substr(0, 200);
  gVersion.Set(v.c_str(), v.size());
}

void SetCrashReportInfo(const char* deviceInfo, const char* moduleScan) {
  gDeviceInfo.store(deviceInfo);
  gModuleScan.store(moduleScan);
}

bool LookupAddressMap(const char* mapPath, std::uint64_t offset, char* name, std::size_t nameSize,
                      std::uint64_t* displacement) {
  if (name && nameSize) name[0] = 0;
  if (displacement) *displacement = 0;
  if (!mapPath) return false;
  int fd = ::open(mapPath, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  LineReader reader(fd);
  char line[256];
  char candidate[256];
  std::size_t len;
  std::uint64_t candidateNumber = 0;
  bool haveCandidate = false, confirmed = false;
  // The file is read to its end, because a later line can still replace the candidate and withdraw
  // its confirmation. With lines at 0x1000, 0x1040 and 0x1100, offset 0x1050 takes the second line
  // with displacement 0x10, while 0x1100 takes the third, finds no greater number after it and
  // returns false.
  while (reader.Next(line, sizeof line, &len)) {
    std::uint64_t number;
    if (!ParseHex(line, &number)) continue;
    if (number <= offset) {
      haveCandidate = true;
      confirmed = false;
      candidateNumber = number;
      // The name from the tenth character, without the line end.
      std::size_t n = std::strlen(line);
      if (n > 0 && line[n - 1] == '\r') line[--n] = 0;
      CopyText(candidate, sizeof candidate, n > 9 ? line + 9 : "");
    } else if (haveCandidate) {
      confirmed = true;
    }
  }
  ::close(fd);
  if (!haveCandidate || !confirmed) return false;
  if (name) CopyText(name, nameSize, candidate);
  if (displacement) *displacement = offset - candidateNumber;
  return true;
}

}  // namespace fw
