/*
 * Delivers window messages between threads through in-memory queues, and between processes of one
 * user through Unix datagram sockets in the runtime folder. A thread's MsgQueue has an epoll set
 * with an eventfd and the sockets of its reachable windows; DispatchPending drains those sockets
 * into the posted and sent queues and runs the window procedures on that thread. The bus mutex
 * guards the window table and the registered numbers, a queue's own mutex guards its items, and
 * neither is held while a procedure runs. A thread waiting in SendMessage still handles messages
 * sent to it, so two threads may send to each other.
 */
#include "MessageBus.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "Log.h"
#include "Paths.h"

// Handles: local windows count up from 1 (top bit clear); reachable windows carry their
// process, 0x80000000 | pid << 9 | index, so any process can tell whose window a handle
// names. The reachable window's datagram socket is "<handle %08x>.<class>.sock" in the
// runtime folder, its class and title are in "<handle %08x>.info" beside it.

namespace fw {

namespace {

constexpr Hwnd kReachableBit = 0x80000000u;
// Nine bits give 512 indexes per process and leave 31 - 9 = 22 bits for the process id. Process
// 1000 with index 3 gives 0x80000000 | 0x7D000 | 3 = 0x8007D003.
constexpr unsigned kIndexBits = 9;
constexpr Hwnd kIndexMask = (1u << kIndexBits) - 1;
constexpr std::uint32_t kMagic = 0x31425A51;  // "QZB1"
constexpr int kPostWaitMs = 500;              // a full peer queue may hold a post this long
constexpr int kPeerCheckMs = 200;             // a waiting send checks its peer this often
// The range holds 16384 names; once it is full, RegisterWindowMessage returns 0 for a new one.
constexpr std::uint32_t kFirstRegistered = 0xC000;
constexpr std::uint32_t kLastRegistered = 0xFFFF;

enum Kind : std::uint32_t { kPost = 1, kSend = 2, kReply = 3 };

// The datagram as it goes between processes, in native layout: both sides need the same struct,
// and ReceivePacket accepts exactly this size. A reply repeats the seq of the packet it answers,
// which is how a waiting thread tells its own reply from a stale one.
struct Packet {
  std::uint32_t magic;
  std::uint32_t kind;
  std::uint32_t hwnd;
  std::uint32_t msg;
  std::uint64_t wParam;
  std::int64_t lParam;
  std::uint64_t seq;
  std::int64_t result;
  std::uint32_t status;  // reply: 1 handled, 0 no such window
  std::uint32_t reserved;
  char reply[64];  // send, and a post that waits: file name of the sender's reply socket
};

struct QueueState;

// One message whose sender waits for the result. With an in-process sender both threads share the
// item, and state settles who decides its fate: starting, failing or giving up a queued item each
// needs a compare-exchange from 0, so a message that was given up is never run.
struct SentItem {
  Hwnd hwnd = 0;
  std::uint32_t msg = 0;
  WParam wParam = 0;
  LParam lParam = 0;
  // In-process sender: 0 queued, 1 running, 2 done, 3 failed, 4 given up by the sender.
  std::atomic<int> state{0};
  // Written before state becomes 2 and read only after 2 was seen, so it needs no lock.
  LResult result = 0;
  std::shared_ptr<QueueState> sender;
  // From another process: where the reply goes.
  bool remote = false;
  std::uint64_t seq = 0;
  std::string replyName;
};

// One queued post. An empty replyName means that nobody waits for it, and RunOnePosted then sends
// no reply.
struct PostItem {
  Hwnd hwnd;
  std::uint32_t msg;
  WParam wParam;
  LParam lParam;
  // From another process that waits until it was handled: its reply socket and sequence.
  std::string replyName = {};
  std::uint64_t seq = 0;
};

// The part of a thread's queue that other threads reach. The MsgQueue, its windows and the items
// it sent share ownership, so a late Wake still finds open descriptors after the thread has ended.
// m guards the two queues, sockets, dead and quitSeen; the descriptors and owner are set once, in
// the MsgQueue constructor.
struct QueueState {
  int epfd = -1;
  int evfd = -1;
  std::thread::id owner;
  std::mutex m;
  std::deque<PostItem> posted;
  std::deque<std::shared_ptr<SentItem>> sent;
  std::vector<int> sockets;  // reachable windows of this thread
  // Set under m when the MsgQueue goes away. PostMessage and SendMessage test it under the same
  // lock, so nothing is queued that no thread would ever take.
  bool dead = false;
  bool quitSeen = false;

  ~QueueState() {
    if (evfd >= 0) ::close(evfd);
    if (epfd >= 0) ::close(epfd);
  }
  // Adds one to the eventfd counter, which makes epfd readable. Several wakes before a read merge
  // into one, so the woken thread has to look at its queues and cannot count messages by wakes.
  void Wake() {
    std::uint64_t one = 1;
    if (evfd >= 0) {
      ssize_t r = ::write(evfd, &one, sizeof one);
      (void)r;
    }
  }
  // Has to run before the queues are looked at. An item queued after this read makes the eventfd
  // readable again, while clearing last could swallow the wake of an item not yet seen.
  void ClearWake() {
    std::uint64_t v;
    if (evfd >= 0) {
      ssize_t r = ::read(evfd, &v, sizeof v);
      (void)r;
    }
  }
};

// A window of this process. order is its place in the sequence of creation, by which FindWindow
// prefers the oldest match; sock, folder, sockName and infoName are filled for reachable windows
// only.
struct WindowRec {
  Hwnd hwnd = 0;
  std::uint64_t order = 0;
  WndProc proc;
  std::string className;
  std::string title;
  bool reachable = false;
  std::shared_ptr<QueueState> q;
  int sock = -1;
  std::string folder;
  std::string sockName;
  std::string infoName;
};

struct Bus {
  std::mutex m;
  std::unordered_map<Hwnd, std::shared_ptr<WindowRec>> windows;
  Hwnd nextLocal = 1;
  unsigned nextIndex = 0;
  std::uint64_t order = 0;
  std::map<std::string, std::uint32_t> registered;  // lower-case name -> number
  // Shared by the whole process, so a reply's sequence matches one request only, whichever thread
  // sent it.
  std::atomic<std::uint64_t> seq{0};
  std::atomic<bool> loggedForeign{false};
};

// Never destroyed: thread-local queues end after static objects at exit.
Bus& TheBus() {
  static Bus* bus = new Bus;
  return *bus;
}

void SetReason(std::string* reason, const std::string& text) {
  if (reason) *reason = text;
}

// Gives eight lower-case digits, the only form ParseSocketName accepts: 0x8007D003 becomes
// "8007d003".
std::string Hex8(Hwnd h) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08x", h);
  return buf;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

bool SameText(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (Lower(a[i]) != Lower(b[i])) return false;
  return true;
}

std::string LowerText(std::string s) {
  for (char& c : s) c = Lower(c);
  return s;
}

// The class as it may stand in a file name.
std::string SanitizeClass(const std::string& cls) {
  // "My App.1" becomes "My_App_1", and the text is cut at 40 bytes. Different classes can end up
  // with the same text, so FindWindow uses it only as a first filter and takes the real class from
  // the info file.
  std::string out;
  for (char c : cls) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
              c == '_' || c == '-';
    out += ok ? c : '_';
    if (out.size() >= 40) break;
  }
  return out.empty() ? "_" : out;
}

// Undoes the handle layout: 0x8007D003 without the top bit is 0x7D003, and shifting that right by
// 9 gives 1000.
pid_t PidOf(Hwnd h) { return static_cast<pid_t>((h & ~kReachableBit) >> kIndexBits); }

bool ProcessAlive(pid_t pid) {
  if (pid <= 0) return false;
  // Signal 0 delivers nothing and only checks that the process exists; EPERM means it exists under
  // another user. A process id that was given out again also counts as alive, which is why
  // RemoteAlive and FindWindow test the socket as well.
  return ::kill(pid, 0) == 0 || errno == EPERM;
}

bool IsOwnReachable(Hwnd h) { return (h & kReachableBit) && PidOf(h) == ::getpid(); }

// An address for name in folder. Long folders go through /proc/self/fd, since a socket
// path holds only about 100 bytes.
struct Address {
  sockaddr_un sa{};
  socklen_t len = 0;
  int dirfd = -1;
  ~Address() {
    if (dirfd >= 0) ::close(dirfd);
  }
  bool Set(const std::string& folder, const std::string& name) {
    sa.sun_family = AF_UNIX;
    std::string path = folder + "/" + name;
    if (path.size() >= sizeof sa.sun_path) {
      // The short path names the folder by descriptor: with dirfd 7 it is
      // "/proc/self/fd/7/<name>". It resolves only while dirfd is open, so the Address must
      // outlive the connect or bind that uses it.
      dirfd = ::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
      if (dirfd < 0) return false;
      path = "/proc/self/fd/" + std::to_string(dirfd) + "/" + name;
      if (path.size() >= sizeof sa.sun_path) {
        errno = ENAMETOOLONG;
        return false;
      }
    }
    std::memcpy(sa.sun_path, path.c_str(), path.size() + 1);
    // The length counts the closing NUL: the family takes 2 bytes on Linux, so a path of 30 bytes
    // gives 2 + 30 + 1 = 33.
    len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return true;
  }
};

// Sends one datagram to name in folder; false with errno set on failure.
bool SendDatagram(const std::string& folder, const std::string& name, const Packet& p, int waitMs) {
  Address a;
  if (!a.Set(folder, name)) return false;
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = false;
  int err = 0;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&a.sa), a.len) == 0) {
    // The send blocks while the receiver's queue is full, and this limits the wait: 500 ms becomes
    // {0, 500000}. The kernel takes a zero timeval as no limit, so waitMs should be at least 1.
    timeval tv{waitMs / 1000, (waitMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
    ssize_t n;
    do n = ::send(fd, &p, sizeof p, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    ok = n == static_cast<ssize_t>(sizeof p);
    // A datagram goes out whole or not at all; a short count is reported as EMSGSIZE so that errno
    // is never 0 on failure.
    if (!ok) err = n < 0 ? errno : EMSGSIZE;
  } else {
    err = errno;
  }
  ::close(fd);
  // close may change errno, and callers hand errno to DeadPeerError, so the saved value is put
  // back last.
  errno = err;
  return ok;
}

// Nobody is bound there: the owner closed the socket, the name is gone, or it is no socket. A send
// that timed out on a full queue gives EAGAIN, which is not listed, so a slow but living peer
// keeps its files.
bool DeadPeerError(int err) { return err == ECONNREFUSED || err == ENOENT || err == ENOTSOCK; }

// Receives one datagram. Returns false when nothing is waiting. valid tells whether it is
// a well-formed packet from a process of our own user.
bool ReceivePacket(int fd, Packet& p, bool& valid) {
  iovec iov{&p, sizeof p};
  // Room for the credentials and up to 16 descriptors, aligned as the CMSG macros require.
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred)) + CMSG_SPACE(16 * sizeof(int))];
  msghdr mh{};
  mh.msg_iov = &iov;
  mh.msg_iovlen = 1;
  mh.msg_control = control;
  mh.msg_controllen = sizeof control;
  ssize_t n;
  do n = ::recvmsg(fd, &mh, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
  while (n < 0 && errno == EINTR);
  if (n < 0) return false;
  bool ours = false;
  for (cmsghdr* c = CMSG_FIRSTHDR(&mh); c; c = CMSG_NXTHDR(&mh, c)) {
    if (c->cmsg_level != SOL_SOCKET) continue;
    if (c->cmsg_type == SCM_CREDENTIALS && c->cmsg_len >= CMSG_LEN(sizeof(ucred))) {
      ucred cred;
      std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
      // The kernel attaches these credentials because MakeReceiver switched on SO_PASSCRED;
      // without that option ours would stay false for every datagram.
      ours = cred.uid == ::geteuid();
    } else if (c->cmsg_type == SCM_RIGHTS) {
      // Nobody passes descriptors on the bus; do not keep what a stranger sent.
      std::size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
      for (std::size_t i = 0; i < count; ++i) {
        int passed;
        std::memcpy(&passed, CMSG_DATA(c) + i * sizeof(int), sizeof passed);
        ::close(passed);
      }
    }
  }
  // A refused datagram still makes the function return true: it was taken off the socket, and
  // callers loop until false says that nothing more waits.
  valid = ours && n == static_cast<ssize_t>(sizeof p) && p.magic == kMagic &&
          !(mh.msg_flags & MSG_TRUNC);
  // exchange lets only the first such datagram of the process write a line, so a flood of them
  // cannot fill the log.
  if (!ours && !TheBus().loggedForeign.exchange(true))
    LogLine("message bus: dropped a datagram from another user");
  return true;
}

int MakeReceiver(const std::string& folder, const std::string& name, std::string* reason) {
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    SetReason(reason, std::string("cannot create a socket: ") + std::strerror(errno));
    return -1;
  }
  // Switched on before bind, so that no datagram can arrive before credentials are asked for.
  int on = 1;
  if (::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0) {
    SetReason(reason, std::string("cannot ask for sender credentials: ") + std::strerror(errno));
    ::close(fd);
    return -1;
  }
  Address a;
  // A file of that name belongs to a dead process that had our process id: ours to remove.
  ::unlink(JoinPath(folder, name).c_str());
  // bind refuses a name that already exists, so the unlink above has to come first.
  if (!a.Set(folder, name) || ::bind(fd, reinterpret_cast<const sockaddr*>(&a.sa), a.len) != 0) {
    SetReason(reason, "cannot bind " + JoinPath(folder, name) + ": " + std::strerror(errno));
    ::close(fd);
    return -1;
  }
  return fd;
}

// Stores class, NUL and title in a temporary file and renames it over the info file, so that a
// reader in another process sees the old content or the new one, never a half-written file.
bool WriteInfo(const std::string& folder, const std::string& infoName, const std::string& cls,
               const std::string& title) {
  std::string tmp = JoinPath(folder, infoName + ".tmp");
  int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return false;
  std::string body = cls;
  body += '\0';
  body += title;
  bool ok = ::write(fd, body.data(), body.size()) == static_cast<ssize_t>(body.size());
  ::close(fd);
  if (ok) ok = ::rename(tmp.c_str(), JoinPath(folder, infoName).c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

bool ReadInfo(const std::string& folder, const std::string& infoName, std::string& cls,
              std::string& title) {
  int fd = ::open(JoinPath(folder, infoName).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  std::string body;
  char buf[4096];
  ssize_t n;
  // Stops reading once 65536 bytes are held, so an oversized file cannot take up unbounded memory.
  while ((n = ::read(fd, buf, sizeof buf)) > 0 && body.size() < 65536)
    body.append(buf, static_cast<std::size_t>(n));
  ::close(fd);
  // The first NUL ends the class and the title is all that follows; a body without a NUL is
  // refused.
  std::size_t nul = body.find('\0');
  if (nul == std::string::npos) return false;
  cls = body.substr(0, nul);
  title = body.substr(nul + 1);
  return true;
}

// A reachable window of another process as its folder entry shows it.
struct Entry {
  Hwnd hwnd;
  std::string sockName;
  std::string classPart;
};

// Fills e only when the whole name fits the pattern and the handle has its top bit set.
// "8007d003.Demo.sock" gives hwnd 0x8007D003 and classPart "Demo"; upper-case digits are refused.
bool ParseSocketName(const std::string& name, Entry& e) {
  if (name.size() < 8 + 1 + 1 + 5 || name.compare(name.size() - 5, 5, ".sock") != 0 ||
      name[8] != '.')
    return false;
  Hwnd h = 0;
  for (int i = 0; i < 8; ++i) {
    char c = name[static_cast<std::size_t>(i)];
    int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
    if (v < 0) return false;
    h = (h << 4) | static_cast<Hwnd>(v);
  }
  if (!(h & kReachableBit)) return false;
  e.hwnd = h;
  e.sockName = name;
  e.classPart = name.substr(9, name.size() - 9 - 5);
  return true;
}

void RemoveEntry(const std::string& folder, const Entry& e) {
  ::unlink(JoinPath(folder, e.sockName).c_str());
  ::unlink(JoinPath(folder, Hex8(e.hwnd) + ".info").c_str());
}

// Files of processes that are gone: info files without owner and reply sockets.
void SweepLeftovers(const std::string& folder, const std::vector<std::string>& names) {
  for (const std::string& n : names) {
    // Eight digits and ".info" make 13 characters, and the handle in them names the process. Reply
    // names begin with the decimal process id instead, as in "1000-1001-0.reply", where strtol
    // stops at the first '-'.
    bool info = n.size() == 13 && n.compare(8, 5, ".info") == 0;
    bool reply = n.size() > 6 && n.compare(n.size() - 6, 6, ".reply") == 0;
    if (!info && !reply) continue;
    pid_t pid = 0;
    if (info) {
      Hwnd h = static_cast<Hwnd>(std::strtoul(n.substr(0, 8).c_str(), nullptr, 16));
      if (!(h & kReachableBit)) continue;
      pid = PidOf(h);
    } else {
      pid = static_cast<pid_t>(std::strtol(n.c_str(), nullptr, 10));
    }
    if (pid > 0 && pid != ::getpid() && !ProcessAlive(pid)) ::unlink(JoinPath(folder, n).c_str());
  }
}

// Reachable windows of other processes, by handle. Leftovers of dead processes are swept.
std::vector<Entry> ListRemote(const std::string& folder, bool sweep) {
  std::vector<Entry> out;
  std::vector<std::string> names;
  DIR* d = ::opendir(folder.c_str());
  if (!d) return out;
  while (dirent* de = ::readdir(d)) names.emplace_back(de->d_name);
  ::closedir(d);
  pid_t self = ::getpid();
  // The folder was read to its end before anything is removed, since readdir makes no promise
  // about files that vanish during a scan.
  for (const std::string& n : names) {
    Entry e;
    // Windows of this process are left out because callers find those in the window table.
    if (!ParseSocketName(n, e) || PidOf(e.hwnd) == self) continue;
    if (!ProcessAlive(PidOf(e.hwnd))) {
      RemoveEntry(folder, e);
      continue;
    }
    out.push_back(e);
  }
  if (sweep) SweepLeftovers(folder, names);
  // Ordering by handle makes FindWindow and Broadcast independent of the order in which the folder
  // lists its files.
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.hwnd < b.hwnd; });
  return out;
}

// Sends a packet to a reachable window of another process; removes the entry when nobody
// is listening any more.
bool SendToRemote(Hwnd h, const Packet& p, int waitMs, std::string* folderOut = nullptr) {
  std::string folder = RuntimeFolder();
  if (folder.empty()) return false;
  if (folderOut) *folderOut = folder;
  for (const Entry& e : ListRemote(folder, false)) {
    if (e.hwnd != h) continue;
    // After a failure the loop goes on, since another file may carry the same handle with a
    // different class part.
    if (SendDatagram(folder, e.sockName, p, waitMs)) return true;
    if (DeadPeerError(errno)) RemoveEntry(folder, e);
  }
  return false;
}

// True when someone listens on the entry's socket; a dead one is removed.
bool Listening(const std::string& folder, const Entry& e) {
  Address a;
  if (!a.Set(folder, e.sockName)) return false;
  int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return true;  // cannot tell; the process lives
  // On a datagram socket connect only checks that a socket is bound at the address; the peer
  // receives nothing.
  int r = ::connect(fd, reinterpret_cast<const sockaddr*>(&a.sa), a.len);
  int err = errno;
  ::close(fd);
  if (r == 0) return true;
  if (DeadPeerError(err)) RemoveEntry(folder, e);
  return false;
}

bool RemoteAlive(Hwnd h) {
  // The cheap checks on the handle and the process come first; only then is the folder read and
  // the socket tried.
  if (!(h & kReachableBit) || !ProcessAlive(PidOf(h))) return false;
  std::string folder = RuntimeFolder();
  if (folder.empty()) return false;
  for (const Entry& e : ListRemote(folder, false))
    if (e.hwnd == h && Listening(folder, e)) return true;
  return false;
}

Packet MakePacket(Kind kind, Hwnd h, std::uint32_t msg, WParam w, LParam l) {
  Packet p;
  // Zeroes seq, status, result and reply too. DrainSockets reads an empty reply in a post as
  // nobody waiting.
  std::memset(&p, 0, sizeof p);
  p.magic = kMagic;
  p.kind = kind;
  p.hwnd = h;
  p.msg = msg;
  p.wParam = w;
  p.lParam = l;
  return p;
}

// The name arrives in a packet and is joined to the runtime folder, so a '/' or a leading dot must
// not get through. Names made by ReplySocket::Ensure, such as "1000-1001-0.reply", pass.
bool ValidReplyName(const std::string& n) {
  if (n.empty() || n.size() > 60 || n.compare(0, 1, ".") == 0) return false;
  if (n.size() < 7 || n.compare(n.size() - 6, 6, ".reply") != 0) return false;
  for (char c : n)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || c == '-' || c == '.')) return false;
  return true;
}

// The shared pointer keeps the record alive after the lock is gone, so a window may be destroyed
// inside its own procedure without its record vanishing under the call.
std::shared_ptr<WindowRec> Lookup(Hwnd h) {
  Bus& bus = TheBus();
  std::lock_guard<std::mutex> lock(bus.m);
  auto it = bus.windows.find(h);
  return it == bus.windows.end() ? nullptr : it->second;
}

// Runs the procedure on the calling thread; no lock may be held here, since the procedure may
// post, send or destroy windows. An exception is logged and ends as result 0, so it does not leave
// the dispatch loop, and the sender still sees the message as handled.
LResult CallProc(const std::shared_ptr<WindowRec>& rec, std::uint32_t msg, WParam w, LParam l) {
  if (!rec->proc) return 0;
  try {
    return rec->proc(msg, w, l);
  } catch (const std::exception& e) {
    LogLine("message 0x%04x to window %08x: %s", msg, rec->hwnd, e.what());
  } catch (...) {
    LogLine("message 0x%04x to window %08x: unknown exception", msg, rec->hwnd);
  }
  return 0;
}

// Answers a sender in another process. handled false means the window was not found on this
// thread, and the waiting SendMessage then returns false.
void Reply(const std::shared_ptr<SentItem>& item, bool handled, LResult result) {
  std::string folder = RuntimeFolder();
  if (folder.empty() || !ValidReplyName(item->replyName)) return;
  Packet p = MakePacket(kReply, item->hwnd, item->msg, 0, 0);
  p.seq = item->seq;
  p.status = handled ? 1 : 0;
  p.result = result;
  SendDatagram(folder, item->replyName, p, kPostWaitMs);
}

// Tells the sender of a post that waits that it was handled (or had no window here).
void ReplyToPost(const PostItem& item, bool handled) {
  std::string folder = RuntimeFolder();
  if (folder.empty() || !ValidReplyName(item.replyName)) return;
  Packet p = MakePacket(kReply, item.hwnd, item.msg, 0, 0);
  p.seq = item.seq;
  p.status = handled ? 1 : 0;
  SendDatagram(folder, item.replyName, p, kPostWaitMs);
}

// Moves datagrams waiting on the thread's sockets into its queues.
void DrainSockets(QueueState& q) {
  std::vector<int> socks;
  {
    std::lock_guard<std::mutex> lock(q.m);
    // The list is copied so that q.m is not held while receiving. DestroyWindowHandle lets only
    // the owning thread close these sockets, so they stay open during the loop when that thread
    // drains.
    socks = q.sockets;
  }
  for (int fd : socks) {
    Packet p;
    bool valid = false;
    while (ReceivePacket(fd, p, valid)) {
      if (!valid) continue;
      std::lock_guard<std::mutex> lock(q.m);
      if (p.kind == kPost) {
        PostItem item{p.hwnd, p.msg, p.wParam, p.lParam};
        if (p.reply[0]) {
          // The 64 bytes need not contain a NUL, so the length is bounded by the field.
          item.replyName.assign(p.reply, strnlen(p.reply, sizeof p.reply));
          item.seq = p.seq;
        }
        q.posted.push_back(std::move(item));
      } else if (p.kind == kSend) {
        auto item = std::make_shared<SentItem>();
        item->hwnd = p.hwnd;
        item->msg = p.msg;
        item->wParam = p.wParam;
        item->lParam = p.lParam;
        item->remote = true;
        item->seq = p.seq;
        item->replyName.assign(p.reply, strnlen(p.reply, sizeof p.reply));
        q.sent.push_back(std::move(item));
      }
    }
  }
}

// Handles one sent message waiting for this thread; false when none waits.
bool RunOneSent(const std::shared_ptr<QueueState>& q) {
  std::shared_ptr<SentItem> item;
  {
    std::lock_guard<std::mutex> lock(q->m);
    if (q->sent.empty()) return false;
    item = std::move(q->sent.front());
    q->sent.pop_front();
  }
  std::shared_ptr<WindowRec> rec = Lookup(item->hwnd);
  // Between queuing and now the window may have been destroyed, or its handle taken by a window of
  // another thread; a procedure must run only on the thread that owns it.
  bool ours = rec && rec->q == q;
  if (item->remote) {
    LResult r = ours ? CallProc(rec, item->msg, item->wParam, item->lParam) : 0;
    Reply(item, ours, r);
    return true;
  }
  int expected = 0;
  if (!item->state.compare_exchange_strong(expected, 1)) return true;  // the sender gave up
  if (ours) item->result = CallProc(rec, item->msg, item->wParam, item->lParam);
  // The result is in place before state changes, and the wake comes after both: the sender reads
  // state again whenever it wakes. State 3 makes its SendMessage return false.
  item->state.store(ours ? 2 : 3);
  if (item->sender) item->sender->Wake();
  return true;
}

// Handles one posted message; false when none waits.
bool RunOnePosted(const std::shared_ptr<QueueState>& q) {
  PostItem item;
  {
    std::lock_guard<std::mutex> lock(q->m);
    if (q->posted.empty()) return false;
    item = q->posted.front();
    q->posted.pop_front();
    // Quit goes through the same queue, so posts made before it are handled first. The test looks
    // at msg alone, so a WM_FW_QUIT posted to a window also ends the loop of that window's thread.
    if (item.msg == WM_FW_QUIT) q->quitSeen = true;
  }
  std::shared_ptr<WindowRec> rec = item.hwnd ? Lookup(item.hwnd) : nullptr;
  const bool ours = rec && rec->q == q;
  if (ours) CallProc(rec, item.msg, item.wParam, item.lParam);
  // Sent only after the procedure returned, so a waiting broadcaster does not go on before the
  // message was handled.
  if (!item.replyName.empty()) ReplyToPost(item, ours);
  return true;
}

// Clearing the eventfd and draining the sockets leaves nothing readable in epfd, although items
// may still be queued: posts that arrived during a send, or messages beyond the dispatch budget.
// Without this wake a caller polling NotifyFd would sleep over them.
void RewakeIfPending(QueueState& q) {
  bool pending;
  {
    std::lock_guard<std::mutex> lock(q.m);
    pending = !q.posted.empty() || !q.sent.empty();
  }
  if (pending) q.Wake();
}

// Handles what was sent to this thread's windows while it waits for its own send.
void HandleIncomingSends(const std::shared_ptr<QueueState>& q) {
  q->ClearWake();
  DrainSockets(*q);
  // Posts that were drained along with the sends stay queued, so they are not handled in the
  // middle of the caller's own send; SendMessage ends with RewakeIfPending on their account.
  while (RunOneSent(q)) {}
}

int RemainingMs(std::chrono::steady_clock::time_point deadline) {
  // Fractions are dropped: 0.9 ms left gives 0, which callers take as expired.
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - std::chrono::steady_clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Reply socket of the calling thread for sends to other processes.
struct ReplySocket {
  int fd = -1;
  std::string folder;
  std::string name;
  ~ReplySocket() {
    if (fd >= 0) {
      ::close(fd);
      ::unlink(JoinPath(folder, name).c_str());
    }
  }
  // Opens the socket at the first need and keeps it until the thread ends; after a failure the
  // next call tries again. The counter keeps names apart even when the system reuses a thread id.
  bool Ensure() {
    if (fd >= 0) return true;
    folder = RuntimeFolder();
    if (folder.empty()) return false;
    static std::atomic<unsigned> counter{0};
    name = std::to_string(::getpid()) + "-" + std::to_string(::gettid()) + "-" +
           std::to_string(counter++) + ".reply";
    fd = MakeReceiver(folder, name, nullptr);
    return fd >= 0;
  }
};

// Callers take the record out of the window table first, so that no new lookup finds it. The
// socket then leaves the queue's list and the epoll set before it is closed, because its number
// may soon belong to another file. Last, messages queued for the window are removed and waiting
// senders are told of the failure.
void DestroyRec(const std::shared_ptr<WindowRec>& rec) {
  if (rec->reachable) {
    {
      std::lock_guard<std::mutex> lock(rec->q->m);
      auto& s = rec->q->sockets;
      s.erase(std::remove(s.begin(), s.end(), rec->sock), s.end());
    }
    if (rec->q->epfd >= 0) ::epoll_ctl(rec->q->epfd, EPOLL_CTL_DEL, rec->sock, nullptr);
    ::unlink(JoinPath(rec->folder, rec->sockName).c_str());
    ::unlink(JoinPath(rec->folder, rec->infoName).c_str());
    ::close(rec->sock);
    rec->sock = -1;
  }
  // Collected under the lock but answered after it, since Reply may block for up to kPostWaitMs.
  std::vector<std::shared_ptr<SentItem>> failed;
  {
    std::lock_guard<std::mutex> lock(rec->q->m);
    auto& posted = rec->q->posted;
    posted.erase(std::remove_if(posted.begin(), posted.end(),
                                [&](const PostItem& p) { return p.hwnd == rec->hwnd; }),
                 posted.end());
    auto& sent = rec->q->sent;
    for (auto it = sent.begin(); it != sent.end();) {
      if ((*it)->hwnd == rec->hwnd) {
        failed.push_back(*it);
        it = sent.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& item : failed) {
    if (item->remote) {
      Reply(item, false, 0);
    } else {
      int expected = 0;
      // The exchange fails when the sender has already given up (state 4); then nobody is left to
      // wake.
      if (item->state.compare_exchange_strong(expected, 3) && item->sender) item->sender->Wake();
    }
  }
}

}  // namespace

struct MsgQueue::Impl {
  std::shared_ptr<QueueState> s;
};

// Lets the free functions of this file reach the QueueState behind a MsgQueue.
struct MsgQueueAccess {
  static std::shared_ptr<QueueState> State(MsgQueue& q) { return q.impl_->s; }
};

namespace {

// Made by the first Current() call of a thread and destroyed when the thread ends, which also
// destroys the windows it still owns.
thread_local std::unique_ptr<MsgQueue> tQueue;
thread_local ReplySocket tReply;

std::shared_ptr<QueueState> CurrentState() { return MsgQueueAccess::State(MsgQueue::Current()); }

}  // namespace

MsgQueue& MsgQueue::Current() {
  if (!tQueue) tQueue.reset(new MsgQueue);
  return *tQueue;
}

// When a descriptor cannot be made the object still exists, but CreateWindowHandle refuses to make
// windows on this thread.
MsgQueue::MsgQueue() : impl_(new Impl) {
  auto s = std::make_shared<QueueState>();
  s->owner = std::this_thread::get_id();
  s->evfd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  s->epfd = ::epoll_create1(EPOLL_CLOEXEC);
  if (s->evfd < 0 || s->epfd < 0) {
    LogLine("message queue: %s", std::strerror(errno));
  } else {
    // The eventfd joins the same epoll set as the window sockets, so the one descriptor from
    // NotifyFd becomes readable for messages from threads and from processes alike.
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = s->evfd;
    ::epoll_ctl(s->epfd, EPOLL_CTL_ADD, s->evfd, &ev);
  }
  impl_->s = std::move(s);
}

// Windows leave the table first, so new lookups fail. A thread that looked one up earlier may
// still queue a message until dead is set; whatever was sent in that gap is swapped out and
// answered as failed below.
MsgQueue::~MsgQueue() {
  std::shared_ptr<QueueState> q = impl_->s;
  std::vector<std::shared_ptr<WindowRec>> mine;
  {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> lock(bus.m);
    for (auto it = bus.windows.begin(); it != bus.windows.end();) {
      if (it->second->q == q) {
        mine.push_back(it->second);
        it = bus.windows.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& rec : mine) DestroyRec(rec);
  std::deque<std::shared_ptr<SentItem>> sent;
  {
    std::lock_guard<std::mutex> lock(q->m);
    q->dead = true;
    sent.swap(q->sent);
    q->posted.clear();
  }
  for (auto& item : sent) {
    if (item->remote) {
      Reply(item, false, 0);
    } else {
      int expected = 0;
      if (item->state.compare_exchange_strong(expected, 3) && item->sender) item->sender->Wake();
    }
  }
  delete impl_;
}

int MsgQueue::NotifyFd() const { return impl_->s->epfd; }

int MsgQueue::DispatchPending() {
  std::shared_ptr<QueueState> q = impl_->s;
  q->ClearWake();
  DrainSockets(*q);
  // Handles no more messages than were waiting at the start, so a procedure that keeps posting to
  // itself cannot hold the caller here. With two posts and one sent message the budget is 3, and a
  // post made by one of their procedures is left for the next call.
  std::size_t budget;
  {
    std::lock_guard<std::mutex> lock(q->m);
    budget = q->posted.size() + q->sent.size();
  }
  int handled = 0;
  while (static_cast<std::size_t>(handled) < budget) {
    // Sent messages go before posted ones, because a thread is waiting for each of them.
    if (RunOneSent(q) || RunOnePosted(q))
      ++handled;
    else
      break;
  }
  RewakeIfPending(*q);
  return handled;
}

bool MsgQueue::WaitAndDispatch(int timeoutMs) {
  std::shared_ptr<QueueState> q = impl_->s;
  bool pending;
  {
    std::lock_guard<std::mutex> lock(q->m);
    pending = !q->posted.empty() || !q->sent.empty();
  }
  // Queued messages need no wait, and their wake may already have been cleared. A time-out or a
  // signal simply falls through to the dispatch, so a return of true means go on, not that
  // something was handled.
  if (!pending && q->epfd >= 0) {
    epoll_event ev[4];
    int r = ::epoll_wait(q->epfd, ev, 4, timeoutMs < 0 ? -1 : timeoutMs);
    (void)r;
  }
  DispatchPending();
  std::lock_guard<std::mutex> lock(q->m);
  bool quit = q->quitSeen;
  // One quit ends one loop; clearing the flag lets the thread run another loop later.
  q->quitSeen = false;
  return !quit;
}

void MsgQueue::Quit() {
  std::shared_ptr<QueueState> q = impl_->s;
  {
    std::lock_guard<std::mutex> lock(q->m);
    q->posted.push_back({0, WM_FW_QUIT, 0, 0});
  }
  q->Wake();
}

// The window belongs to the calling thread, and its procedure runs only there. A local window
// needs just a table entry; a reachable one then gets its socket, its info file and a place in the
// epoll set, in that order. Every failure returns 0, with the reason when asked for.
Hwnd CreateWindowHandle(WndProc proc, const WindowInfo& info, std::string* reason) {
  std::shared_ptr<QueueState> q = CurrentState();
  if (q->evfd < 0 || q->epfd < 0) {
    SetReason(reason, "this thread has no message queue");
    return 0;
  }
  auto rec = std::make_shared<WindowRec>();
  rec->proc = std::move(proc);
  rec->className = info.className;
  rec->title = info.title;
  rec->reachable = info.reachable;
  rec->q = q;
  Bus& bus = TheBus();

  if (!info.reachable) {
    std::lock_guard<std::mutex> lock(bus.m);
    Hwnd h = bus.nextLocal;
    // Skips 0, the reachable range and handles still in use. After 0x7FFFFFFF the count wraps to 0
    // and goes on at 1.
    while (h == 0 || (h & kReachableBit) || bus.windows.count(h)) {
      h = (h + 1) & ~kReachableBit;
    }
    bus.nextLocal = (h + 1) & ~kReachableBit;
    rec->hwnd = h;
    rec->order = bus.order++;
    bus.windows[h] = rec;
    return h;
  }

  std::string why;
  std::string folder = RuntimeFolder(&why);
  if (folder.empty()) {
    SetReason(reason, why);
    return 0;
  }
  pid_t pid = ::getpid();
  // The limit is 1 << 22 = 4194304; a larger id would run into the top bit and PidOf could not
  // recover it.
  if (static_cast<std::uint32_t>(pid) >= (1u << (31 - kIndexBits))) {
    SetReason(reason, "process id " + std::to_string(pid) + " too large for a window handle");
    return 0;
  }
  Hwnd h = 0;
  {
    std::lock_guard<std::mutex> lock(bus.m);
    // Tries all 512 indexes, starting after the one given out last: 511 is followed by 512 & 511 =
    // 0. A freed handle is therefore not reused at once, when others may still hold it.
    for (unsigned i = 0; i <= kIndexMask; ++i) {
      unsigned idx = (bus.nextIndex + i) & kIndexMask;
      Hwnd cand = kReachableBit | (static_cast<Hwnd>(pid) << kIndexBits) | idx;
      if (cand != 0 && !bus.windows.count(cand)) {
        h = cand;
        bus.nextIndex = idx + 1;
        break;
      }
    }
    if (h == 0) {
      SetReason(reason, "too many reachable windows in this process");
      return 0;
    }
    rec->hwnd = h;
    rec->order = bus.order++;
    bus.windows[h] = rec;  // reserves the index
  }
  // Gives back only the table entry; a socket that was already opened has to be closed and
  // unlinked before the call.
  auto undo = [&](const std::string& text) {
    SetReason(reason, text);
    std::lock_guard<std::mutex> lock(bus.m);
    bus.windows.erase(h);
    return Hwnd{0};
  };
  rec->folder = folder;
  rec->sockName = Hex8(h) + "." + SanitizeClass(info.className) + ".sock";
  rec->infoName = Hex8(h) + ".info";
  // A dead namesake of ours (same process id) may have left entries under this handle.
  if (DIR* d = ::opendir(folder.c_str())) {
    std::vector<std::string> stale;
    while (dirent* de = ::readdir(d)) {
      Entry e;
      if (ParseSocketName(de->d_name, e) && e.hwnd == h) stale.push_back(e.sockName);
    }
    ::closedir(d);
    for (const std::string& n : stale) ::unlink(JoinPath(folder, n).c_str());
  }
  std::string sockWhy;
  rec->sock = MakeReceiver(folder, rec->sockName, &sockWhy);
  if (rec->sock < 0) return undo(sockWhy);
  // FindWindow in other processes skips an entry whose info file it cannot read, so the window
  // needs this file as well as its socket.
  if (!WriteInfo(folder, rec->infoName, info.className, info.title)) {
    std::string text =
        "cannot write " + JoinPath(folder, rec->infoName) + ": " + std::strerror(errno);
    ::close(rec->sock);
    ::unlink(JoinPath(folder, rec->sockName).c_str());
    return undo(text);
  }
  epoll_event ev{};
  ev.events = EPOLLIN;
  ev.data.fd = rec->sock;
  ::epoll_ctl(q->epfd, EPOLL_CTL_ADD, rec->sock, &ev);
  std::lock_guard<std::mutex> lock(q->m);
  // The epoll set only wakes the thread; DrainSockets reads just the sockets in this list, so both
  // entries are needed.
  q->sockets.push_back(rec->sock);
  return h;
}

void DestroyWindowHandle(Hwnd hwnd) {
  std::shared_ptr<WindowRec> rec = Lookup(hwnd);
  if (!rec) return;
  // The owner may be reading the socket or running the procedure at this moment, so another thread
  // must not close anything under it.
  if (rec->q->owner != std::this_thread::get_id()) {
    LogLine("window %08x: destroyed by a thread that does not own it; ignored", hwnd);
    return;
  }
  {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> lock(bus.m);
    bus.windows.erase(hwnd);
  }
  DestroyRec(rec);
}

// The title in memory changes under the bus lock, where FindWindow reads it; the file is written
// after the lock is released. If that write fails, other processes go on seeing the old title.
void SetWindowTitle(Hwnd hwnd, const std::string& title) {
  std::shared_ptr<WindowRec> rec;
  {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> lock(bus.m);
    auto it = bus.windows.find(hwnd);
    if (it == bus.windows.end()) return;
    rec = it->second;
    rec->title = title;
  }
  if (rec->reachable) WriteInfo(rec->folder, rec->infoName, rec->className, title);
}

bool IsLocalWindow(Hwnd hwnd) { return hwnd != 0 && Lookup(hwnd) != nullptr; }

bool IsWindow(Hwnd hwnd) {
  if (hwnd == 0) return false;
  if (Lookup(hwnd)) return true;
  // The table knows all windows of this process, so a handle with our process id that is not in it
  // names a destroyed window; only foreign handles are worth a look in the folder.
  if (!(hwnd & kReachableBit) || IsOwnReachable(hwnd)) return false;
  return RemoteAlive(hwnd);
}

// True means the message was queued or handed to the other process's socket, not that it was
// handled.
bool PostMessage(Hwnd hwnd, std::uint32_t msg, WParam wParam, LParam lParam) {
  if (hwnd == 0) return false;
  if (std::shared_ptr<WindowRec> rec = Lookup(hwnd)) {
    {
      std::lock_guard<std::mutex> lock(rec->q->m);
      if (rec->q->dead) return false;
      rec->q->posted.push_back({hwnd, msg, wParam, lParam});
    }
    rec->q->Wake();
    return true;
  }
  if (!(hwnd & kReachableBit) || IsOwnReachable(hwnd)) return false;
  return SendToRemote(hwnd, MakePacket(kPost, hwnd, msg, wParam, lParam), kPostWaitMs);
}

// A window of the calling thread is called directly, whatever the timeout; one of another thread
// gets a shared SentItem; one of another process gets a packet and answers on this thread's reply
// socket. A negative timeoutMs sets no limit on the wait for the result. *result is written only
// when the call returns true.
bool SendMessage(Hwnd hwnd, std::uint32_t msg, WParam wParam, LParam lParam, LResult* result,
                 int timeoutMs) {
  if (hwnd == 0) return false;
  auto start = std::chrono::steady_clock::now();
  auto deadline = start + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
  std::shared_ptr<QueueState> self = CurrentState();

  if (std::shared_ptr<WindowRec> rec = Lookup(hwnd)) {
    if (rec->q == self) {
      LResult r = CallProc(rec, msg, wParam, lParam);
      if (result) *result = r;
      return true;
    }
    auto item = std::make_shared<SentItem>();
    item->hwnd = hwnd;
    item->msg = msg;
    item->wParam = wParam;
    item->lParam = lParam;
    item->sender = self;
    {
      std::lock_guard<std::mutex> lock(rec->q->m);
      if (rec->q->dead) return false;
      rec->q->sent.push_back(item);
    }
    rec->q->Wake();
    bool ok = false;
    for (;;) {
      // The receiver may itself be sending to this thread and unable to finish until it is
      // answered, so incoming sends are served on each round. The wake is cleared before state is
      // read: a receiver that finishes after the read wakes the epoll_wait below at once.
      HandleIncomingSends(self);
      int st = item->state.load();
      if (st == 2) {
        if (result) *result = item->result;
        ok = true;
        break;
      }
      if (st == 3) break;
      int wait = -1;
      if (timeoutMs >= 0 && st == 0) {
        wait = RemainingMs(deadline);
        if (wait == 0) {
          int expected = 0;
          // Once the handler runs it may use what lParam points to: then we wait it out.
          if (item->state.compare_exchange_strong(expected, 4)) break;
          // The exchange failed, so the item left state 0 just now; its next wake ends the wait,
          // with no time limit any more.
          wait = -1;
        }
      }
      if (self->epfd >= 0) {
        epoll_event ev[4];
        ::epoll_wait(self->epfd, ev, 4, wait);
      }
    }
    RewakeIfPending(*self);
    return ok;
  }

  if (!(hwnd & kReachableBit) || IsOwnReachable(hwnd)) return false;
  if (!tReply.Ensure()) return false;
  // Stale replies of sends that timed out earlier.
  {
    Packet old;
    bool valid;
    while (ReceivePacket(tReply.fd, old, valid)) {}
  }
  Packet p = MakePacket(kSend, hwnd, msg, wParam, lParam);
  p.seq = ++TheBus().seq;
  std::memcpy(p.reply, tReply.name.c_str(), std::min(tReply.name.size() + 1, sizeof p.reply));
  // The wait for room in the peer's queue lies between 1 and 500 ms: a timeout of 50 gives 50,
  // 2000 gives 500, and 0 gives 1, because zero would switch the socket's limit off.
  if (!SendToRemote(hwnd, p,
                    timeoutMs < 0 ? kPostWaitMs : std::max(1, std::min(timeoutMs, kPostWaitMs))))
    return false;
  bool ok = false;
  auto lastCheck = start;
  for (;;) {
    Packet r;
    bool valid = false;
    bool got = false;
    while (ReceivePacket(tReply.fd, r, valid)) {
      // Replies to other requests are dropped here by their sequence.
      if (valid && r.kind == kReply && r.seq == p.seq) {
        got = true;
        break;
      }
    }
    if (got) {
      ok = r.status == 1;
      if (ok && result) *result = r.result;
      break;
    }
    HandleIncomingSends(self);
    auto now = std::chrono::steady_clock::now();
    // A process that ends sends no reply, so every 200 ms its existence is checked; this also ends
    // a wait without a timeout.
    if (now - lastCheck >= std::chrono::milliseconds(kPeerCheckMs)) {
      lastCheck = now;
      if (!ProcessAlive(PidOf(hwnd))) break;
    }
    int wait = kPeerCheckMs;
    if (timeoutMs >= 0) {
      int left = RemainingMs(deadline);
      // Here the wait ends even if the other process is already running the handler. Its late
      // reply stays in the socket until the next send or waiting broadcast discards it.
      if (left == 0) break;
      wait = std::min(wait, left);
    }
    // Waits on the reply socket and on this thread's own queue together, so that incoming sends
    // are served while the reply is due.
    pollfd fds[2] = {{tReply.fd, POLLIN, 0}, {self->epfd, POLLIN, 0}};
    ::poll(fds, self->epfd >= 0 ? 2 : 1, wait);
  }
  RewakeIfPending(*self);
  return ok;
}

// The number is the name's position in a file in the runtime folder, so processes that share the
// folder get the same number for the same name, without regard to ASCII case. Returns 0 for an
// empty name, one with a NUL, or a registry that cannot be used or is full.
std::uint32_t RegisterWindowMessage(const std::string& name) {
  if (name.empty() || name.find('\0') != std::string::npos) return 0;
  std::string key = LowerText(name);
  Bus& bus = TheBus();
  {
    std::lock_guard<std::mutex> lock(bus.m);
    auto it = bus.registered.find(key);
    if (it != bus.registered.end()) return it->second;
  }
  std::string folder = RuntimeFolder();
  if (folder.empty()) return 0;
  std::string path = JoinPath(folder, "messages");
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    LogLine("message registry %s: %s", path.c_str(), std::strerror(errno));
    return 0;
  }
  int r;
  // Search and append belong under one lock; otherwise two processes could append different names
  // and both take the same number.
  do r = ::flock(fd, LOCK_EX);
  while (r != 0 && errno == EINTR);
  // The registry: names separated by NUL, number = 0xC000 + position.
  std::string body;
  char buf[8192];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0) body.append(buf, static_cast<std::size_t>(n));
  std::uint32_t number = 0;
  std::uint32_t index = 0;
  std::size_t pos = 0;
  while (pos < body.size()) {
    std::size_t end = body.find('\0', pos);
    // A last record without its NUL still counts as one position. The NUL put before a new name
    // below closes it, so index and file stay in step.
    if (end == std::string::npos) end = body.size();
    if (SameText(body.substr(pos, end - pos), name)) {
      // The third name has index 2 and gets 0xC002.
      number = kFirstRegistered + index;
      break;
    }
    ++index;
    pos = end + 1;
  }
  if (number == 0 && kFirstRegistered + index <= kLastRegistered) {
    std::string rec;
    if (!body.empty() && body.back() != '\0') rec += '\0';  // a torn record ends here
    rec += name;
    rec += '\0';
    if (::lseek(fd, 0, SEEK_END) >= 0 &&
        ::write(fd, rec.data(), rec.size()) == static_cast<ssize_t>(rec.size()))
      number = kFirstRegistered + index;
    else
      LogLine("message registry %s: %s", path.c_str(), std::strerror(errno));
  }
  ::flock(fd, LOCK_UN);
  ::close(fd);
  if (number != 0) {
    std::lock_guard<std::mutex> lock(bus.m);
    // A cached number stays right because names are only appended and never move. Failures are not
    // cached, so the next call tries again.
    bus.registered[key] = number;
  }
  return number;
}

namespace {

// Waits for the replies of the posts (sequence, window) until each came, its process
// ended or the deadline passed; nothing sent to this thread is handled meanwhile.
void WaitForPostReplies(std::vector<std::pair<std::uint64_t, Hwnd>> waiting,
                        std::chrono::steady_clock::time_point deadline) {
  auto lastCheck = std::chrono::steady_clock::now();
  while (!waiting.empty()) {
    Packet r;
    bool valid = false;
    while (ReceivePacket(tReply.fd, r, valid))
      if (valid && r.kind == kReply)
        waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                     [&](const auto& w) { return w.first == r.seq; }),
                      waiting.end());
    if (waiting.empty()) break;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastCheck >= std::chrono::milliseconds(kPeerCheckMs)) {
      lastCheck = now;
      // Windows whose process has ended are dropped from the list, as no reply will come from
      // them.
      waiting.erase(std::remove_if(waiting.begin(), waiting.end(),
                                   [](const auto& w) { return !ProcessAlive(PidOf(w.second)); }),
                    waiting.end());
    }
    const int left = RemainingMs(deadline);
    if (left == 0) break;
    pollfd fd = {tReply.fd, POLLIN, 0};
    ::poll(&fd, 1, std::min(left, kPeerCheckMs));
  }
}

// Posts to every reachable window; with waitMs > 0 those of other processes reply once
// they handled it, and the call waits for that up to waitMs.
int Broadcast(std::uint32_t msg, WParam wParam, LParam lParam, int waitMs) {
  int reached = 0;
  std::vector<Hwnd> own;
  {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> lock(bus.m);
    // Handles are gathered under the lock and posted to after it, because PostMessage takes the
    // same mutex in Lookup.
    for (auto& [h, rec] : bus.windows)
      if (rec->reachable) own.push_back(h);
  }
  std::sort(own.begin(), own.end());
  for (Hwnd h : own)
    if (PostMessage(h, msg, wParam, lParam)) ++reached;
  std::string folder = RuntimeFolder();
  if (folder.empty()) return reached;
  // Set before the posts go out, so time spent delivering them counts towards waitMs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  const bool wait = waitMs > 0 && tReply.Ensure();
  std::vector<std::pair<std::uint64_t, Hwnd>> waiting;
  if (wait) {
    // Stale replies of earlier calls that stopped waiting.
    Packet old;
    bool valid;
    while (ReceivePacket(tReply.fd, old, valid)) {}
  }
  for (const Entry& e : ListRemote(folder, true)) {
    Packet p = MakePacket(kPost, e.hwnd, msg, wParam, lParam);
    if (wait) {
      p.seq = ++TheBus().seq;
      std::memcpy(p.reply, tReply.name.c_str(), std::min(tReply.name.size() + 1, sizeof p.reply));
    }
    // Counts what the peer's socket accepted; a reply that never comes does not lower the number.
    // Only these posts are waited for, not those to windows of this process.
    if (SendDatagram(folder, e.sockName, p, kPostWaitMs)) {
      ++reached;
      if (wait) waiting.emplace_back(p.seq, e.hwnd);
    } else if (DeadPeerError(errno)) {
      RemoveEntry(folder, e);
    }
  }
  if (wait) WaitForPostReplies(std::move(waiting), deadline);
  return reached;
}

}  // namespace

int BroadcastMessage(std::uint32_t msg, WParam wParam, LParam lParam) {
  return Broadcast(msg, wParam, lParam, 0);
}

// A timeoutMs of 0 or less does not wait at all and acts like BroadcastMessage.
int BroadcastMessageAndWait(std::uint32_t msg, WParam wParam, LParam lParam, int timeoutMs) {
  return Broadcast(msg, wParam, lParam, timeoutMs);
}

// An empty class or title matches anything, and only reachable windows are considered. Windows of
// this process win, the oldest first; among those of other processes the lowest handle wins.
Hwnd FindWindow(const std::string& className, const std::string& title) {
  auto matches = [&](const std::string& cls, const std::string& t) {
    return (className.empty() || SameText(cls, className)) && (title.empty() || SameText(t, title));
  };
  {
    Bus& bus = TheBus();
    std::lock_guard<std::mutex> lock(bus.m);
    const WindowRec* best = nullptr;
    for (auto& [h, rec] : bus.windows)
      if (rec->reachable && matches(rec->className, rec->title) &&
          (!best || rec->order < best->order))
        best = rec.get();
    if (best) return best->hwnd;
  }
  std::string folder = RuntimeFolder();
  if (folder.empty()) return 0;
  std::string wanted = LowerText(SanitizeClass(className));
  for (const Entry& e : ListRemote(folder, true)) {
    if (!className.empty() && LowerText(e.classPart) != wanted) continue;
    std::string cls, t;
    if (!ReadInfo(folder, Hex8(e.hwnd) + ".info", cls, t)) continue;
    // ListRemote has only shown that the process lives; Listening shows that the window's socket
    // is still bound, and it comes last because it costs a connect.
    if (matches(cls, t) && Listening(folder, e)) return e.hwnd;
  }
  return 0;
}

}  // namespace fw
