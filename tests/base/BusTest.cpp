// The message bus within a process (threads) and between processes (the peer child).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <signal.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ChildProcess.h"
#include "Launcher.h"
#include "MessageBus.h"
#include "Paths.h"
#include "Peers.h"
#include "TestWorld.h"

namespace {

using namespace std::chrono_literals;
using peer::PumpUntil;
using qztest::KillChild;
using qztest::StartChild;

// Exercises the bus with real windows on the test's thread, on worker threads and in child
// processes, and checks both what arrives and what the calls return. A Recorder is the test's own
// window; its handle goes to a Peer child, which reports back to it. Handlers of the test's
// windows run on the test's thread, so a test has to pump its queue before it counts arrivals.
// Some tests also look into the runtime folder, where a reachable window has its files for as long
// as it lives.
std::string HexHandle(fw::Hwnd h) {
  char buf[16];
  // Padded to eight digits, because the files of a window begin with its handle in this form.
  std::snprintf(buf, sizeof buf, "%08x", h);
  return buf;
}

// Gives the names in the folder that start with the prefix, in no particular order. A folder that
// cannot be opened gives an empty list, the same as one without a match.
std::vector<std::string> FolderEntries(const std::string& prefix) {
  std::vector<std::string> out;
  std::string folder = fw::RuntimeFolder();
  if (DIR* d = ::opendir(folder.c_str())) {
    while (dirent* e = ::readdir(d))
      if (std::string(e->d_name).rfind(prefix, 0) == 0) out.push_back(e->d_name);
    ::closedir(d);
  }
  return out;
}

long ElapsedMs(std::chrono::steady_clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count());
}

// A reachable window of the test itself that records what it receives.
struct Recorder {
  struct Got {
    std::uint32_t msg;
    fw::WParam w;
    fw::LParam l;
  };
  std::vector<Got> got;
  fw::Hwnd hwnd = 0;
  // When set, decides the handler's result; otherwise it is 0. It runs after the message was
  // stored, so got already holds the message being answered.
  std::function<fw::LResult(std::uint32_t, fw::WParam, fw::LParam)> extra;

  explicit Recorder(const std::string& cls = "QzTestParent", const std::string& title = "parent") {
    std::string reason;
    // The handler keeps a pointer to this object, so a Recorder must stay where it was constructed
    // until its destructor has ended the window.
    hwnd = fw::CreateWindowHandle(
        [this](std::uint32_t m, fw::WParam w, fw::LParam l) -> fw::LResult {
          got.push_back({m, w, l});
          return extra ? extra(m, w, l) : 0;
        },
        {cls, title, true}, &reason);
    EXPECT_NE(hwnd, 0u) << reason;
  }
  ~Recorder() { fw::DestroyWindowHandle(hwnd); }
  int Count(std::uint32_t msg) const {
    int n = 0;
    for (const Got& g : got) n += g.msg == msg;
    return n;
  }
};

// A peer child with its window found on the bus.
struct Peer {
  int pid = -1;
  fw::Hwnd hwnd = 0;
  Peer(const std::string& cls, const std::string& title, fw::Hwnd parent,
       const std::string& mode = "serve") {
    // The parent's handle travels as hex text on the command line, so the Recorder has to exist
    // before the Peer.
    pid = StartChild("buspeer", {cls, title, HexHandle(parent), mode});
    // Holds the test up until the child has its window, so that no message is sent too early.
    // After ten seconds without one hwnd is 0, which the tests assert against.
    hwnd = fw::WaitForWindow(cls, title, 10000);
  }
  // A test that has already ended the child sets pid to -1 first, since the number of a reaped
  // process may be given to another one.
  ~Peer() { KillChild(pid); }
};

TEST(MessageBus, HandlesLocalAndReachable) {
  auto proc = [](std::uint32_t, fw::WParam, fw::LParam) -> fw::LResult { return 0; };
  std::string reason;
  fw::Hwnd plain = fw::CreateWindowHandle(proc, {"", "", false}, &reason);
  ASSERT_NE(plain, 0u) << reason;
  // Bit 31 marks a reachable handle, and its process id starts at bit 9. Process 1000 gives
  // 0x80000000 + 1000 * 512 = 0x8007D000, plus a small number in the low nine bits that tells its
  // windows apart; dropping bit 31 and shifting right by 9 gives 1000 again.
  EXPECT_EQ(plain & 0x80000000u, 0u);
  fw::Hwnd top = fw::CreateWindowHandle(proc, {"Qz Test/Class", "T", true}, &reason);
  ASSERT_NE(top, 0u) << reason;
  // A reachable handle names its process.
  EXPECT_EQ(static_cast<pid_t>((top & 0x7FFFFFFFu) >> 9), ::getpid());
  EXPECT_TRUE(fw::IsWindow(plain) && fw::IsLocalWindow(plain));
  EXPECT_TRUE(fw::IsWindow(top) && fw::IsLocalWindow(top));
  // Its socket is named by handle and (file-name safe) class.
  std::vector<std::string> files = FolderEntries(HexHandle(top));
  // One is the socket, the other the .info entry with class and title.
  EXPECT_EQ(files.size(), 2u);
  EXPECT_NE(std::find(files.begin(), files.end(), HexHandle(top) + ".Qz_Test_Class.sock"),
            files.end());
  // The search takes the class as it was given, with its slash, not the file-name form with
  // underscores.
  EXPECT_EQ(fw::FindWindow("qz test/class"), top) << "class names match without regard to case";

  fw::DestroyWindowHandle(plain);
  fw::DestroyWindowHandle(top);
  EXPECT_FALSE(fw::IsWindow(plain));
  EXPECT_FALSE(fw::IsWindow(top));
  // Both files have to go with the window, or other processes would go on finding it.
  EXPECT_TRUE(FolderEntries(HexHandle(top)).empty());
  EXPECT_FALSE(fw::PostMessage(plain, fw::WM_USER, 0, 0));
  EXPECT_FALSE(fw::SendMessage(top, fw::WM_USER, 0, 0, nullptr, 100));
  EXPECT_FALSE(fw::IsWindow(0));
  EXPECT_FALSE(fw::PostMessage(0, fw::WM_USER, 0, 0));
}

// Child role: registers the names after the first argument in the order given and writes their
// numbers, one per line, to the file named by the first.
QZ_CHILD_ROLE(register) {
  std::string out;
  for (std::size_t i = 1; i < args.size(); ++i)
    out += std::to_string(fw::RegisterWindowMessage(args[i])) + "\n";
  return qztest::WriteFile(args[0], out) ? 0 : 2;
}

TEST(MessageBus, RegisteredMessagesAgreeAcrossProcesses) {
  std::uint32_t skorva = fw::RegisterWindowMessage("Skorva");
  std::uint32_t other = fw::RegisterWindowMessage("Another");
  // Registered messages lie in 0xC000 to 0xFFFF, as on Windows, apart from the numbers counted up
  // from WM_USER.
  EXPECT_GE(skorva, 0xC000u);
  EXPECT_LE(skorva, 0xFFFFu);
  EXPECT_NE(skorva, other);
  EXPECT_EQ(fw::RegisterWindowMessage("Skorva"), skorva);
  EXPECT_EQ(fw::RegisterWindowMessage("SKORVA"), skorva);
  // An empty name is refused, and 0 says so.
  EXPECT_EQ(fw::RegisterWindowMessage(""), 0u);

  // The child asks in another order and adds a name of its own.
  std::string out = qztest::MakeTempDir("reg") + "/numbers";
  // Numbers dealt out by each process in its own order of asking would differ here. "Third" is
  // first registered by the child and looked up by the test afterwards, so agreement is checked in
  // both directions.
  int pid = StartChild("register", {out, "Third", "Another", "Skorva"});
  ASSERT_EQ(qztest::WaitChild(pid), 0);
  unsigned third = 0, another = 0, sk = 0;
  ASSERT_EQ(std::sscanf(qztest::ReadFile(out).c_str(), "%u %u %u", &third, &another, &sk), 3);
  EXPECT_EQ(another, other);
  EXPECT_EQ(sk, skorva);
  EXPECT_EQ(fw::RegisterWindowMessage("Third"), third);
  EXPECT_NE(third, skorva);
  EXPECT_NE(third, other);
}

TEST(MessageBus, PostsAndSendsFromWorkerThreads) {
  const std::thread::id uiThread = std::this_thread::get_id();
  // Needs no lock, because the handler runs only on the thread that created the window;
  // wrongThread checks just that.
  std::map<int, std::vector<fw::WParam>> perSender;
  std::atomic<bool> wrongThread{false};
  std::string reason;
  fw::Hwnd h = fw::CreateWindowHandle(
      [&](std::uint32_t msg, fw::WParam w, fw::LParam l) -> fw::LResult {
        if (std::this_thread::get_id() != uiThread) wrongThread = true;
        // lParam carries the sender's number and wParam its running count, so the order can be
        // checked for each sender by itself.
        if (msg == fw::WM_USER + 1) perSender[static_cast<int>(l)].push_back(w);
        if (msg == fw::WM_USER + 2) return static_cast<fw::LResult>(w) * 10 + l;
        return 0;
      },
      {"", "", false}, &reason);
  ASSERT_NE(h, 0u) << reason;

  constexpr int kThreads = 4, kPosts = 500, kSends = 50;
  std::atomic<int> sendsOk{0}, resultsOk{0}, done{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < kPosts; ++i) fw::PostMessage(h, fw::WM_USER + 1, i, t);
      for (int i = 0; i < kSends; ++i) {
        fw::LResult r = -1;
        if (fw::SendMessage(h, fw::WM_USER + 2, i, t, &r)) ++sendsOk;
        // Thread 2 sending 7 must get 7 * 10 + 2 = 72; a result handed to the wrong sender would
        // show here.
        if (r == i * 10 + t) ++resultsOk;
      }
      ++done;
    });
  }
  // The workers' sends wait for the handler, which runs only while this thread pumps. Joining them
  // first would leave both sides waiting for each other.
  EXPECT_TRUE(PumpUntil([&] { return done == kThreads; }));
  for (auto& w : workers) w.join();
  // No worker can add anything now, so after this the counts are final.
  fw::MsgQueue::Current().DispatchPending();
  EXPECT_FALSE(wrongThread);
  EXPECT_EQ(sendsOk, kThreads * kSends);
  EXPECT_EQ(resultsOk, kThreads * kSends);
  // Order is promised within one sender only; the posts of different threads may mix in any way.
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(perSender[t].size(), static_cast<std::size_t>(kPosts)) << "thread " << t;
    for (int i = 0; i < kPosts; ++i)
      EXPECT_EQ(perSender[t][static_cast<std::size_t>(i)], static_cast<fw::WParam>(i));
  }
  // A send to our own thread is a plain call.
  fw::LResult r = 0;
  EXPECT_TRUE(fw::SendMessage(h, fw::WM_USER + 2, 4, 2, &r));
  EXPECT_EQ(r, 42);
  fw::DestroyWindowHandle(h);
}

TEST(MessageBus, SendsBetweenThreadsNeitherDeadlockNorOutwaitTheirTimeOut) {
  // The worker owns a window whose handler sends back to ours while we wait for it.
  std::string reason;
  fw::Hwnd mine = fw::CreateWindowHandle(
      [](std::uint32_t, fw::WParam w, fw::LParam) -> fw::LResult {
        return static_cast<fw::LResult>(w) + 1;
      },
      {"", "", false}, &reason);
  ASSERT_NE(mine, 0u);
  std::atomic<fw::Hwnd> theirs{0};
  std::atomic<bool> stop{false}, pumping{true}, paused{false};
  std::thread worker([&] {
    fw::Hwnd h = fw::CreateWindowHandle(
        [&](std::uint32_t, fw::WParam w, fw::LParam) -> fw::LResult {
          fw::LResult r = 0;
          // The test's thread is itself blocked in its send to this window, so this call succeeds
          // only if a waiting sender still handles messages that come in.
          fw::SendMessage(mine, 0, w, 0, &r);
          return r * 2;
        },
        {"", "", false});
    theirs = h;
    while (!stop) {
      if (pumping)
        fw::MsgQueue::Current().WaitAndDispatch(10);
      else {
        paused = true;
        std::this_thread::sleep_for(5ms);
      }
    }
    fw::DestroyWindowHandle(h);
  });
  ASSERT_TRUE(qztest::WaitUntil([&] { return theirs != 0; }));
  fw::LResult r = 0;
  EXPECT_TRUE(fw::SendMessage(theirs, 0, 20, 0, &r, 5000));
  // 20 goes to the worker, which sends it back to our window, gets 21 and doubles it to 42.
  EXPECT_EQ(r, 42);

  // A thread that does not look at its queue: the send gives up after its time-out.
  pumping = false;
  // Clearing pumping is not enough: the worker may still be inside WaitAndDispatch and answer.
  // Only paused shows that it has left its queue alone.
  ASSERT_TRUE(qztest::WaitUntil([&] { return paused.load(); }));
  auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(fw::SendMessage(theirs, 0, 1, 0, &r, 200));
  long ms = ElapsedMs(start);
  // The lower bound leaves 10 ms for timer rounding, the upper one leaves room for a busy machine.
  EXPECT_GE(ms, 190);
  EXPECT_LT(ms, 3000);
  stop = true;
  worker.join();
  // The worker's thread has ended: its window went with it.
  EXPECT_FALSE(fw::IsWindow(theirs));
  EXPECT_FALSE(fw::SendMessage(theirs, 0, 1, 0, &r, 200));
  fw::DestroyWindowHandle(mine);
}

TEST(MessageBus, QuitEndsTheLoop) {
  std::atomic<bool> ended{false};
  std::atomic<fw::MsgQueue*> q{nullptr};
  std::thread t([&] {
    q = &fw::MsgQueue::Current();
    // With -1 the wait has no limit, so only a quit from the other thread can end this loop.
    while (fw::MsgQueue::Current().WaitAndDispatch(-1)) {}
    ended = true;
  });
  ASSERT_TRUE(qztest::WaitUntil([&] { return q != nullptr; }));
  q.load()->Quit();
  t.join();
  EXPECT_TRUE(ended);
}

TEST(MessageBus, PostAndSendBetweenProcesses) {
  Recorder me;
  // The peer's kAskBack handler needs this result before it can answer, so this must run while the
  // test is still inside its own SendMessage.
  me.extra = [](std::uint32_t m, fw::WParam w, fw::LParam) -> fw::LResult {
    return m == peer::kAsked ? static_cast<fw::LResult>(w) * 3 : 0;
  };
  Peer p("QzTestPeer", "peer one", me.hwnd);
  ASSERT_NE(p.hwnd, 0u);
  EXPECT_TRUE(fw::IsWindow(p.hwnd));
  // A window of another process exists for IsWindow but is not local.
  EXPECT_FALSE(fw::IsLocalWindow(p.hwnd));

  for (fw::WParam i = 0; i < 20; ++i) ASSERT_TRUE(fw::PostMessage(p.hwnd, peer::kEcho, i, 0));
  ASSERT_TRUE(PumpUntil([&] { return me.Count(peer::kEchoed) == 20; }));
  fw::WParam expect = 0;
  for (auto& g : me.got)
    if (g.msg == peer::kEchoed) {
      // Expected values run from 0 to 19, so a lost, doubled or swapped echo shows at its place.
      EXPECT_EQ(g.w, expect++) << "posts arrive in order";
      EXPECT_EQ(g.l, p.pid);
    }

  fw::LResult r = 0;
  EXPECT_TRUE(fw::SendMessage(p.hwnd, peer::kDouble, 21, 0, &r, 5000));
  EXPECT_EQ(r, 42);
  // The peer's handler sends back to us while we wait for it.
  EXPECT_TRUE(fw::SendMessage(p.hwnd, peer::kAskBack, 5, 0, &r, 5000));
  EXPECT_EQ(r, 16);

  ASSERT_TRUE(fw::PostMessage(p.hwnd, peer::kQuit, 0, 0));
  // Exit code 0 shows that the peer ended by itself on the quit message.
  EXPECT_EQ(qztest::WaitChild(p.pid), 0);
  p.pid = -1;
  EXPECT_FALSE(fw::IsWindow(p.hwnd));
  EXPECT_FALSE(fw::PostMessage(p.hwnd, peer::kEcho, 0, 0));
}

TEST(MessageBus, SendToAPeerThatDoesNotAnswer) {
  Recorder me;
  Peer p("QzTestHang", "hang", me.hwnd, "hang");
  ASSERT_NE(p.hwnd, 0u);
  fw::LResult r = 0;
  auto start = std::chrono::steady_clock::now();
  // The peer's window exists but its queue is never served, so delivery works and only the answer
  // is missing; the call has to report that as a failure.
  EXPECT_FALSE(fw::SendMessage(p.hwnd, peer::kDouble, 1, 0, &r, 300));
  long ms = ElapsedMs(start);
  EXPECT_GE(ms, 290);
  EXPECT_LT(ms, 5000);

  // Waiting for ever ends when the peer dies.
  std::thread killer([&] {
    // The delay lets the send below begin its endless wait before the peer dies.
    std::this_thread::sleep_for(300ms);
    KillChild(p.pid);
  });
  start = std::chrono::steady_clock::now();
  EXPECT_FALSE(fw::SendMessage(p.hwnd, peer::kDouble, 1, 0, &r, -1));
  EXPECT_LT(ElapsedMs(start), 5000);
  // The killer thread reads p.pid, so it must have ended before the line below changes it.
  killer.join();
  p.pid = -1;
}

TEST(MessageBus, BroadcastReachesEveryProcessAndFindWindowSeesThem) {
  Recorder me("QzTestParent", "parent");
  // Registered under the same name as in the peers, so all processes agree on the number.
  const std::uint32_t broadcast = fw::RegisterWindowMessage(peer::kBroadcastName);
  Peer a("QzTestPeer", "alpha", me.hwnd);
  Peer b("QzTestPeer", "beta", me.hwnd);
  ASSERT_NE(a.hwnd, 0u);
  ASSERT_NE(b.hwnd, 0u);
  EXPECT_NE(a.hwnd, b.hwnd);

  EXPECT_EQ(fw::FindWindow("QzTestPeer", "beta"), b.hwnd);
  EXPECT_EQ(fw::FindWindow("", "alpha"), a.hwnd);
  EXPECT_EQ(fw::FindWindow("QzTestParent"), me.hwnd) << "local windows first";
  EXPECT_EQ(fw::FindWindow("QzTestPeer", "gamma"), 0u);
  EXPECT_EQ(fw::FindWindow("NoSuchClass"), 0u);
  fw::Hwnd any = fw::FindWindow("QzTestPeer");
  EXPECT_TRUE(any == a.hwnd || any == b.hwnd);
  // A changed title is found from other processes.
  ASSERT_TRUE(fw::PostMessage(b.hwnd, peer::kRetitle, 0, 0));
  EXPECT_EQ(fw::WaitForWindow("QzTestPeer", "retitled", 10000), b.hwnd);

  int reached = fw::BroadcastMessage(broadcast, 0, 0);
  // Two peers and the test's own window.
  EXPECT_EQ(reached, 3);
  // The call returns before the peers have answered, so their reports have to be waited for.
  ASSERT_TRUE(PumpUntil([&] { return me.Count(peer::kHeard) == 2 && me.Count(broadcast) == 1; }));
  std::vector<fw::WParam> heard;
  for (auto& g : me.got)
    if (g.msg == peer::kHeard) heard.push_back(g.w);
  // The peers report their own handles in whichever order they get to run, so both lists are
  // sorted.
  std::sort(heard.begin(), heard.end());
  std::vector<fw::WParam> want{std::min(a.hwnd, b.hwnd), std::max(a.hwnd, b.hwnd)};
  EXPECT_EQ(heard, want);

  // A killed peer's entries are removed the next time somebody looks.
  KillChild(a.pid);
  a.pid = -1;
  EXPECT_FALSE(fw::IsWindow(a.hwnd));
  EXPECT_EQ(fw::FindWindow("", "alpha"), 0u);
  // Only beta and the test's own window are left.
  EXPECT_EQ(fw::BroadcastMessage(broadcast, 1, 0), 2);
  EXPECT_TRUE(FolderEntries(HexHandle(a.hwnd)).empty());
}

// Waiting for the other processes: each peer has handled the broadcast in its turn (after
// what was posted to it before) when the call returns; one that never looks at its queue
// holds it up only until the time-out, and the caller's own window gets it posted.
TEST(MessageBus, BroadcastAndWaitReturnsOnceThePeersHandledIt) {
  Recorder me("QzTestParent", "parent");
  const std::uint32_t broadcast = fw::RegisterWindowMessage(peer::kBroadcastName);
  Peer a("QzTestPeer", "alpha", me.hwnd);
  Peer b("QzTestPeer", "beta", me.hwnd);
  ASSERT_NE(a.hwnd, 0u);
  ASSERT_NE(b.hwnd, 0u);
  // Posted ahead of the broadcast, so that alpha must deal with it first.
  ASSERT_TRUE(fw::PostMessage(a.hwnd, peer::kEcho, 5, 0));
  EXPECT_EQ(fw::BroadcastMessageAndWait(broadcast, 7, 0, 30000), 3);
  // Their answers came before their replies: they are waiting here already.
  fw::MsgQueue::Current().DispatchPending();
  // DispatchPending takes only what is already queued. The counts therefore hold only if the peers
  // had reported before the call returned.
  EXPECT_EQ(me.Count(peer::kEchoed), 1);
  EXPECT_EQ(me.Count(peer::kHeard), 2);
  EXPECT_EQ(me.Count(broadcast), 1);

  Peer hang("QzTestHang", "hang", me.hwnd, "hang");
  ASSERT_NE(hang.hwnd, 0u);
  const auto start = std::chrono::steady_clock::now();
  // The hanging peer counts as reached too: the result says how many windows got the message, not
  // how many handled it.
  EXPECT_EQ(fw::BroadcastMessageAndWait(broadcast, 8, 0, 1000), 4);
  const long ms = ElapsedMs(start);
  // Two peers answer quickly, but the silent one uses up the whole time-out.
  EXPECT_GE(ms, 900);
  EXPECT_LT(ms, 20000);
}

// A stale entry whose process is gone and whose socket nobody listens on.
TEST(MessageBus, LeftoversOfDeadProcessesAreRemoved) {
  int pid = StartChild("exitcode", {"0"});
  ASSERT_EQ(qztest::WaitChild(pid), 0);
  // Built like a real handle, from the id of a process that has just ended; for process 1000 it is
  // 0x8007D003.
  fw::Hwnd ghost = 0x80000000u | (static_cast<fw::Hwnd>(pid) << 9) | 3;
  std::string folder = fw::RuntimeFolder();
  std::string sock = folder + "/" + HexHandle(ghost) + ".Ghost.sock";
  ASSERT_TRUE(qztest::WriteFile(sock, ""));
  // Class and title are separated by a zero byte, so the length is given: 5 + 1 + 1 = 7. Without
  // it the string would stop after "Ghost".
  ASSERT_TRUE(
      qztest::WriteFile(folder + "/" + HexHandle(ghost) + ".info", std::string("Ghost\0g", 7)));
  EXPECT_FALSE(fw::IsWindow(ghost));
  EXPECT_EQ(fw::FindWindow("Ghost"), 0u);
  EXPECT_TRUE(FolderEntries(HexHandle(ghost)).empty());
}

// Child role: sends one packet twice through the same socket, the second time as another user.
// Each failing step has its own exit code, so the test can tell where it stopped.
QZ_CHILD_ROLE(foreign) {
  // args: socket path relative to the runtime folder, hex bytes of the packet.
  std::string folder = fw::RuntimeFolder();
  int dir = ::open(folder.c_str(), O_PATH | O_DIRECTORY);
  sockaddr_un sa{};
  sa.sun_family = AF_UNIX;
  // The detour over the folder's descriptor keeps the path short, since sun_path holds only about
  // a hundred characters.
  std::snprintf(sa.sun_path, sizeof sa.sun_path, "/proc/self/fd/%d/%s", dir, args.at(0).c_str());
  int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
  // Connected before the change of user, because the folder's mode would shut the other user out
  // afterwards.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) return 2;
  std::string bytes;
  for (std::size_t i = 0; i + 1 < args.at(1).size(); i += 2)
    bytes += static_cast<char>(std::strtoul(args[1].substr(i, 2).c_str(), nullptr, 16));
  auto sendWith = [&](std::uint64_t w) {
    std::memcpy(&bytes[16], &w, sizeof w);  // wParam
    return ::send(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
  };
  if (!sendWith(1)) return 3;  // as ourselves: accepted
  // The check relies on the sender's user being taken at each send and not at the connect.
  if (::setuid(65534) != 0) return 4;
  if (!sendWith(2)) return 5;  // as another user, through the socket opened before: dropped
  return 0;
}

TEST(MessageBus, DatagramsOfAnotherUserAreDropped) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to send as another user; the runtime folder's mode keeps "
                    "other users out before the credential check";
  Recorder me("QzTestUid", "uid");
  // The layout of a posted message as the bus sends it.
  struct {
    // Four 32-bit fields fill 16 bytes, so w starts at offset 16 without padding, which is where
    // the child writes its value.
    std::uint32_t magic = 0x31425A51, kind = 1, hwnd, msg = fw::WM_USER + 77;
    std::uint64_t w = 0;
    std::int64_t l = 0;
    std::uint64_t seq = 0;
    std::int64_t result = 0;
    std::uint32_t status = 0, reserved = 0;
    char reply[64] = {};
  } packet;
  packet.hwnd = me.hwnd;
  std::string hex;
  const unsigned char* raw = reinterpret_cast<const unsigned char*>(&packet);
  // Sent as hex text, since a command-line argument cannot hold the packet's zero bytes.
  for (std::size_t i = 0; i < sizeof packet; ++i) {
    char b[3];
    std::snprintf(b, sizeof b, "%02x", raw[i]);
    hex += b;
  }
  std::vector<std::string> names = FolderEntries(HexHandle(me.hwnd) + ".");
  std::string sock;
  for (auto& n : names)
    if (n.size() > 5 && n.compare(n.size() - 5, 5, ".sock") == 0) sock = n;
  ASSERT_FALSE(sock.empty());
  int pid = StartChild("foreign", {sock, hex});
  ASSERT_EQ(qztest::WaitChild(pid), 0);
  ASSERT_TRUE(PumpUntil([&] { return me.Count(fw::WM_USER + 77) >= 1; }));
  // Up to 200 ms more for the second datagram. Counting at once would pass even if that one were
  // accepted a little later.
  for (int i = 0; i < 20; ++i) fw::MsgQueue::Current().WaitAndDispatch(10);
  ASSERT_EQ(me.Count(fw::WM_USER + 77), 1);
  EXPECT_EQ(me.got.back().w, 1u) << "only the datagram of our own user arrives";
}

TEST(MessageBus, RuntimeFolderMustBeOursAlone) {
  const char* env = std::getenv("XDG_RUNTIME_DIR");
  // Copied, because the pointer from getenv may no longer be valid after setenv.
  std::string saved = env ? env : "";
  std::string base = qztest::MakeTempDir("rt");
  ::setenv("XDG_RUNTIME_DIR", base.c_str(), 1);
  std::string folder = base + "/qz" + fw::InstanceSuffix();
  std::string reason;

  EXPECT_EQ(fw::RuntimeFolder(&reason), folder) << reason;
  struct stat st;
  ASSERT_EQ(::stat(folder.c_str(), &st), 0);
  // The mask drops the file type and leaves the permission bits.
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  ::chmod(folder.c_str(), 0755);
  // Our own folder with a wrong mode is refused and not repaired; the empty name and the reason
  // carry the refusal to the callers below.
  EXPECT_EQ(fw::RuntimeFolder(&reason), "");
  EXPECT_NE(reason.find("open to other users"), std::string::npos) << reason;
  auto proc = [](std::uint32_t, fw::WParam, fw::LParam) -> fw::LResult { return 0; };
  reason.clear();
  EXPECT_EQ(fw::CreateWindowHandle(proc, {"X", "", true}, &reason), 0u);
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(fw::RegisterWindowMessage("refused"), 0u);
  ::chmod(folder.c_str(), 0700);

  // Only root can give a folder to another user.
  if (::geteuid() == 0) {
    // Another user's folder, open to all, is passed over for one of our own, which every
    // later look finds again, also when the other one is gone.
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    EXPECT_EQ(fw::RuntimeFolder(&reason), folder + "~1") << reason;
    ASSERT_EQ(::stat((folder + "~1").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, ::geteuid());
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    const fw::Hwnd hwnd = fw::CreateWindowHandle(proc, {"X", "", true}, &reason);
    EXPECT_NE(hwnd, 0u) << reason;
    fw::DestroyWindowHandle(hwnd);
    ::rmdir(folder.c_str());
    EXPECT_EQ(fw::RuntimeFolder(&reason), folder + "~1") << reason;
    EXPECT_NE(::access(folder.c_str(), F_OK), 0) << "ours stays where it is";
    ::chmod((folder + "~1").c_str(), 0755);
    EXPECT_EQ(fw::RuntimeFolder(&reason), "");
    EXPECT_NE(reason.find("open to other users"), std::string::npos) << reason;
    // Has to be gone before the next steps, since a usable "~1" folder would be found again and
    // the refusals below would not appear.
    std::filesystem::remove_all(folder + "~1");
  }
  ::rmdir(folder.c_str());
  ASSERT_TRUE(qztest::WriteFile(folder, "not a folder"));
  EXPECT_EQ(fw::RuntimeFolder(&reason), "");
  EXPECT_NE(reason.find("not a folder"), std::string::npos) << reason;
  ::unlink(folder.c_str());
  // The link leads to a folder of our own, so only its being a link can be the ground for refusal.
  ASSERT_EQ(::symlink(base.c_str(), folder.c_str()), 0);
  EXPECT_EQ(fw::RuntimeFolder(&reason), "") << "a link is not taken for the folder";

  ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
  // With the old setting back, the usual folder must work again for the tests that follow.
  EXPECT_NE(fw::RuntimeFolder(), "");
}

}  // namespace
