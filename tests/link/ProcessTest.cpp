// The link between real processes: this executable re-runs itself in child roles
// ("--child <role> ..."); every child loads the library and attaches before main, with
// the test's own QZ_INSTANCE, so parent and children share one mapping.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "ChildProcess.h"
#include "Clock.h"
#include "KXDLL.h"
#include "MessageBus.h"
#include "Paths.h"
#include "TestWorld.h"

using kxtest::ChildProcess;
using kxtest::RunResult;

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// ---- child roles ----

// Reads what the parent published, as the given client, then publishes a layout of its own.
int ReaderRole(int client) {
  const auto k = static_cast<KXCLIENT>(client);
  std::printf("count %d xunit %s state %s\n", KX_GetNrOfChan(), KX_GetXUnit(), KX_GetState());
  for (int i = 0; i < KX_GetNrOfChan(); ++i)
    std::printf("chan %d %s %s %s\n", i, KX_GetChanMstnr(i), KX_GetChanName(i), KX_GetChanUnit(i));
  KX_FreezeBuffers(k);
  const int n = KX_CheckChan(k, 2);
  std::vector<float> v(static_cast<std::size_t>(n));
  KX_ReadChan(k, 2, v.data(), n);
  std::printf("values");
  for (float f : v) std::printf(" %g", static_cast<double>(f));
  std::printf("\n");

  KX_SetNrOfChan(2);
  KX_SetChanDef(0, 1, "A1", "Kanal A", "V", "bipolar", 0.01, -10, 10, -10, 10, 0);
  KX_SetChanDef(1, 2, "B1", "Kanal B", "bar", "unipolar", 0.02, 0, 100, 0, 100, 0);
  const float b[4] = {4.0f, 3.0f, 2.0f, 1.0f};
  KX_WriteChanFloat(1, b, 4);
  return 0;
}

// The recorder's main window, client 4: answers 0xB83 after a while, so that the sender
// can tell it waited; leaves on the stop command. A data path "die" kills it mid-handling.
int RecorderRole() {
  bool quit = false;
  std::string reason;
  fw::WindowInfo info;
  info.className = "TolvarWnd";
  info.title = "Tolvar";
  info.reachable = true;
  const fw::Hwnd hwnd = fw::CreateWindowHandle(
      [&](std::uint32_t msg, fw::WParam w, fw::LParam l) -> fw::LResult {
        if (msg != 0xB83) return 0;
        const std::string text = KX_ReadCommand();
        if (w == 2 && text == "die") ::_exit(3);
        fw::Sleep(300);
        const std::string state =
            "handled " + std::to_string(w) + " " + std::to_string(l) + " " + text;
        KX_SetState(state.c_str());
        if (w == 4) quit = true;
        return 1;
      },
      info, &reason);
  if (!hwnd) {
    std::printf("no window: %s\n", reason.c_str());
    return 2;
  }
  KX_Register(KXCLIENT_RECORDER, hwnd);
  std::printf("ready %u\n", hwnd);
  std::fflush(stdout);
  while (!quit) fw::MsgQueue::Current().WaitAndDispatch(1000);
  fw::DestroyWindowHandle(hwnd);
  return 0;
}

// The acquisition thread's part: a counter into channel 0 in blocks of varying size, held
// back while the display is more than half a ring behind (the display keeps up in real use).
int WriterRole(std::uint32_t total) {
  std::vector<std::uint32_t> block(1000);
  std::uint32_t next = 0;
  std::uint32_t seed = 12345;
  while (next < total) {
    seed = seed * 1103515245u + 12345u;
    std::uint32_t count = 1 + (seed >> 16) % 1000;
    if (count > total - next) count = total - next;
    while (KX_CheckChanEx(KXCLIENT_DISPLAY, 0) > 3000) std::this_thread::yield();
    for (std::uint32_t i = 0; i < count; ++i) block[i] = next + i;
    if (count == 1)
      KX_WriteChanOneFloatValue(0, block.data());
    else
      KX_WriteChan(0, block.data(), static_cast<int>(count));
    next += count;
  }
  std::printf("done %u\n", next);
  return 0;
}

// A reader of channel 0 as client 1 that follows a counter the parent writes: prints
// "got <values> lost <values> wrong <values>" whenever one of them changes, and ends when
// got and lost make up total.
int FollowerRole(std::int64_t total) {
  std::vector<std::uint32_t> buf;
  std::int64_t got = 0, lost = 0, wrong = 0;
  while (got + lost < total) {
    KX_FreezeBuffers(KXCLIENT_OUTSIDE1);
    const std::int64_t skipped = KX_GetLostValues(KXCLIENT_OUTSIDE1, 0);
    const int n = KX_CheckChan(KXCLIENT_OUTSIDE1, 0);
    if (n == 0 && skipped == 0) {
      fw::Sleep(1);
      continue;
    }
    lost += skipped;
    if (buf.size() < static_cast<std::size_t>(n)) buf.resize(static_cast<std::size_t>(n));
    KX_ReadChan(KXCLIENT_OUTSIDE1, 0, buf.data(), n);
    for (int i = 0; i < n; ++i)
      if (buf[static_cast<std::size_t>(i)] != static_cast<std::uint32_t>(got + lost + i)) ++wrong;
    got += n;
    std::printf("got %lld lost %lld wrong %lld\n", static_cast<long long>(got),
                static_cast<long long>(lost), static_cast<long long>(wrong));
    std::fflush(stdout);
  }
  return 0;
}

int RunChildRole(int argc, char** argv) {
  const std::string role = argv[2];
  if (role == "hello") {
    std::printf("main reached\n");
    return 0;
  }
  if (role == "hold") {
    // Stays attached with a state text of its own until killed.
    KX_SetState(argc > 3 ? argv[3] : "");
    std::printf("holding\n");
    std::fflush(stdout);
    for (;;) fw::Sleep(1000);
  }
  if (role == "state") {
    std::printf("state %s\n", KX_GetState());
    return 0;
  }
  if (role == "read" && argc > 3) return ReaderRole(std::atoi(argv[3]));
  if (role == "recorder") return RecorderRole();
  if (role == "follow" && argc > 3) return FollowerRole(std::atoll(argv[3]));
  if (role == "writer" && argc > 3)
    return WriterRole(static_cast<std::uint32_t>(std::atol(argv[3])));
  std::fprintf(stderr, "unknown child role %s\n", role.c_str());
  return 2;
}

}  // namespace

TEST(LinkProcesses, ASecondProcessSharesWhatTheFirstPublished) {
  KX_SetNrOfChan(3);
  KX_SetXUnit("s");
  KX_SetState("vom ersten");
  KX_SetChanDef(0, 10, "M1", "Kraft", "kN", "bipolar", 0.001, -1, 1, -5, 5, 0);
  KX_SetChanDef(1, 11, "M2", "Weg", "mm", "bipolar", 0.001, -1, 1, -5, 5, 0);
  KX_SetChanDef(2, 12, "M3", "Druck", "bar", "unipolar", 0.001, 0, 1, 0, 5, 0);
  const float values[5] = {0.5f, 1.5f, 2.5f, 3.5f, 4.5f};
  KX_WriteChanFloat(2, values, 5);

  RunResult r = kxtest::Run(kxtest::Self(), {"--child", "read", "1"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "count 3 xunit s state vom ersten\n"
            "chan 0 M1 Kraft kN\n"
            "chan 1 M2 Weg mm\n"
            "chan 2 M3 Druck bar\n"
            "values 0.5 1.5 2.5 3.5 4.5\n");

  // The child's layout outlives the child: this process still has the mapping.
  ASSERT_EQ(KX_GetNrOfChan(), 2);
  EXPECT_STREQ(KX_GetChanName(1), "Kanal B");
  EXPECT_STREQ(KX_GetChanUnit(1), "bar");
  EXPECT_EQ(KX_GetChanClkrate(1), 0.02);
  KX_FreezeBuffers(KXCLIENT_DISPLAY);
  ASSERT_EQ(KX_CheckChan(KXCLIENT_DISPLAY, 1), 4);
  float back[4];
  KX_ReadChan(KXCLIENT_DISPLAY, 1, back, 4);
  EXPECT_EQ(back[0], 4.0f);
  EXPECT_EQ(back[3], 1.0f);
  EXPECT_STREQ(KX_GetState(), "vom ersten");
}

TEST(LinkProcesses, ReaderFollowsAWriterProcessAcrossManyWraps) {
  KX_SetNrOfChan(2048);  // 7,622 values per ring: the writer laps the ring hundreds of times
  const std::uint32_t total = 2000000;
  ChildProcess writer;
  std::string reason;
  ASSERT_TRUE(
      writer.Start(kxtest::Self(), {"--child", "writer", std::to_string(total)}, {}, &reason))
      << reason;
  std::vector<std::uint32_t> buf(7622);
  std::uint32_t expected = 0;
  std::uint32_t wrong = 0;
  const auto start = Clock::now();
  while (expected < total && MsSince(start) < 120000) {
    KX_FreezeBuffers(KXCLIENT_DISPLAY);
    const int n = KX_CheckChan(KXCLIENT_DISPLAY, 0);
    if (n == 0) {
      std::this_thread::yield();
      continue;
    }
    KX_ReadChan(KXCLIENT_DISPLAY, 0, buf.data(), n);
    KX_DefrostBuffers();
    for (int i = 0; i < n; ++i)
      if (buf[static_cast<std::size_t>(i)] != expected++) ++wrong;
  }
  EXPECT_EQ(expected, total);
  EXPECT_EQ(wrong, 0u) << "values behind the frozen write position must be complete";
  EXPECT_EQ(writer.Wait(30000), 0) << writer.Err();
  EXPECT_EQ(writer.Out(), "done " + std::to_string(total) + "\n");
}

// A reader stopped (SIGSTOP) while the writer runs more than a ring ahead is told, once it
// goes on, exactly how many values it lost, and the values after the gap are the newest
// the ring held.
TEST(LinkProcesses, AReaderStoppedLongerThanTheRingIsToldTheExactCountLost) {
  KX_SetNrOfChan(2048);
  const std::int32_t cap = 7622;
  const std::int64_t before = 1000, during = 3LL * cap + 500, after = 200;
  ChildProcess follower;
  std::string reason;
  ASSERT_TRUE(follower.Start(
      kxtest::Self(), {"--child", "follow", std::to_string(before + during + after)}, {}, &reason))
      << reason;
  std::uint32_t next = 0;
  auto write = [&](std::int64_t count) {
    std::vector<std::uint32_t> block(1000);
    for (; count > 0; count -= 1000) {
      const int now = static_cast<int>(std::min<std::int64_t>(count, 1000));
      for (int i = 0; i < now; ++i) block[static_cast<std::size_t>(i)] = next++;
      KX_WriteChan(0, block.data(), now);
    }
  };
  auto waitFor = [&](const std::string& want) {
    std::string line;
    while (follower.ReadLine(line, 30000))
      if (line == want) return true;
    ADD_FAILURE() << "no line \"" << want << "\"; last: " << line;
    return false;
  };
  auto state = [&] {
    const std::string stat = qztest::ReadFile("/proc/" + std::to_string(follower.Pid()) + "/stat");
    const std::size_t paren = stat.rfind(')');
    return paren == std::string::npos || paren + 2 >= stat.size() ? '?' : stat[paren + 2];
  };

  write(before);
  ASSERT_TRUE(waitFor("got 1000 lost 0 wrong 0"));
  ASSERT_EQ(::kill(follower.Pid(), SIGSTOP), 0);
  const auto t = Clock::now();
  while (state() != 'T' && MsSince(t) < 30000) fw::Sleep(1);
  ASSERT_EQ(state(), 'T');
  write(during);
  ASSERT_EQ(::kill(follower.Pid(), SIGCONT), 0);
  const std::int64_t lost = during - (cap - 1);
  ASSERT_TRUE(waitFor("got " + std::to_string(before + cap - 1) + " lost " + std::to_string(lost) +
                      " wrong 0"));
  write(after);
  ASSERT_TRUE(waitFor("got " + std::to_string(before + cap - 1 + after) + " lost " +
                      std::to_string(lost) + " wrong 0"));
  EXPECT_EQ(follower.Wait(30000), 0) << follower.Err();
}

// The shared memory objects of an instance: "/dllmemfilemap.<uid>-<instance>" and the blob.
std::vector<std::string> LinkObjects(const std::string& instance, int candidate = 0) {
  std::vector<std::string> paths;
  for (const char* name : {"dllmemfilemap", "dllmemfilemapblob"})
    paths.push_back("/dev/shm/" + std::string(name) + "." + std::to_string(::geteuid()) + "-" +
                    instance + (candidate ? "~" + std::to_string(candidate) : ""));
  return paths;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The link's mappings and the runtime folder (without XDG_RUNTIME_DIR: under /tmp) planted
// first by another user, open to everyone: the programs of this user start all the same,
// all meet under the same names of their own, and the planted objects are left alone.
TEST(LinkProcesses, NamesPlantedByAnotherUserNeitherBlockNorAreUsed) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant as the user nobody";
  const std::string instance = "t_link_planted_" + std::to_string(::getpid());
  const std::string folder = "/tmp/qz-" + std::to_string(::geteuid()) + "-" + instance;
  const std::vector<std::string> objects = LinkObjects(instance);
  const pid_t planter = ::fork();
  if (planter == 0) {
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(9);
    ::umask(0);
    if (::mkdir(folder.c_str(), 0777) != 0) ::_exit(1);
    for (const std::string& path : objects) {
      const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
      if (fd < 0 || ::ftruncate(fd, 67110192) != 0 || ::write(fd, "\x7f\xff\xff\xff", 4) != 4)
        ::_exit(2);
      ::close(fd);
    }
    ::_exit(0);
  }
  int status = -1;
  ASSERT_EQ(::waitpid(planter, &status, 0), planter);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::vector<std::string> env = {"QZ_INSTANCE=" + instance, "XDG_RUNTIME_DIR="};

  ChildProcess holder;
  std::string reason, line;
  ASSERT_TRUE(holder.Start(kxtest::Self(), {"--child", "hold", "ours"}, env, &reason)) << reason;
  ASSERT_TRUE(holder.ReadLine(line, 30000)) << holder.Err();
  EXPECT_EQ(line, "holding");
  RunResult r = kxtest::Run(kxtest::Self(), {"--child", "state"}, env);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "state ours\n") << "both found the same mapping";
  for (const std::string& path : LinkObjects(instance, 1)) EXPECT_TRUE(Exists(path)) << path;
  holder.Kill();
  holder.Wait(10000);
  EXPECT_NE(holder.Err().find("belongs to user nobody"), std::string::npos) << holder.Err();

  struct stat st;
  ASSERT_EQ(::stat((folder + "~1").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, ::geteuid());
  for (const std::string& path : objects) {
    ASSERT_EQ(::stat(path.c_str(), &st), 0) << path;
    EXPECT_EQ(st.st_uid, 65534u);
    char head[4] = {};
    const int fd = ::open(path.c_str(), O_RDONLY);
    EXPECT_EQ(::read(fd, head, 4), 4);
    ::close(fd);
    EXPECT_EQ(std::memcmp(head, "\x7f\xff\xff\xff", 4), 0) << "the planted bytes are untouched";
    ::unlink(path.c_str());
  }
  for (const std::string& path : LinkObjects(instance, 1)) ::unlink(path.c_str());
  std::filesystem::remove_all(folder);
  std::filesystem::remove_all(folder + "~1");
}

// The mappings of killed programs of another instance are gone once any program of the
// suite starts; those of a program still running stay.
TEST(LinkProcesses, TheNextStartRemovesTheMappingsOfKilledInstances) {
  const std::string base = "t_link_stale_" + std::to_string(::getpid());
  ChildProcess alive;
  std::string reason, line;
  ASSERT_TRUE(
      alive.Start(kxtest::Self(), {"--child", "hold", "y"}, {"QZ_INSTANCE=" + base + "b"}, &reason))
      << reason;
  ASSERT_TRUE(alive.ReadLine(line, 30000));
  // A program of this user starting anywhere on the machine (a test beside this one) may
  // remove the killed instance's mappings first: then a holder is killed again under a new
  // instance until its mappings are seen left behind.
  std::string killed;
  bool leftBehind = false;
  for (int attempt = 0; attempt < 20 && !leftBehind; ++attempt) {
    killed = base + "a" + std::to_string(attempt);
    ChildProcess dead;
    ASSERT_TRUE(
        dead.Start(kxtest::Self(), {"--child", "hold", "x"}, {"QZ_INSTANCE=" + killed}, &reason))
        << reason;
    ASSERT_TRUE(dead.ReadLine(line, 30000));
    dead.Kill();
    dead.Wait(10000);
    leftBehind = true;
    for (const std::string& path : LinkObjects(killed)) leftBehind = leftBehind && Exists(path);
  }
  ASSERT_TRUE(leftBehind) << "a killed holder's mappings stay until the next start";
  RunResult r = kxtest::Run(kxtest::Self(), {"--child", "hello"}, {"QZ_INSTANCE=" + base + "c"});
  EXPECT_EQ(r.status, 0) << r.err;
  for (const std::string& path : LinkObjects(killed)) EXPECT_FALSE(Exists(path)) << path;
  for (const std::string& path : LinkObjects(base + "b")) EXPECT_TRUE(Exists(path)) << path;
  for (const std::string& path : LinkObjects(base + "c")) EXPECT_FALSE(Exists(path)) << path;
  alive.Kill();
}

TEST(LinkProcesses, CommandsWithoutARecorderReturnFalse) {
  KX_Register(KXCLIENT_RECORDER, 0);
  KX_WriteCommand("unber\xfchrt");
  EXPECT_FALSE(EX_Start(1));
  EXPECT_FALSE(EX_Stop());
  EXPECT_FALSE(EX_LoadConfig("C:\\a.tvr"));
  EXPECT_FALSE(EX_SetDataPath("C:\\Daten\\x"));
  EXPECT_STREQ(KX_ReadCommand(), "unber\xfchrt");  // nothing written for nobody
}

TEST(LinkProcesses, CommandsReachTheRecorderWindowAndWaitForIt) {
  ChildProcess recorder;
  std::string reason;
  ASSERT_TRUE(recorder.Start(kxtest::Self(), {"--child", "recorder"}, {}, &reason)) << reason;
  std::string line;
  ASSERT_TRUE(recorder.ReadLine(line, 30000)) << recorder.Err();
  ASSERT_EQ(line.rfind("ready ", 0), 0u) << line;

  KX_WriteCommand("-");
  auto t = Clock::now();
  EXPECT_TRUE(EX_Start(7));
  EXPECT_GE(MsSince(t), 250);  // the handler took 300 ms and we waited for it
  EXPECT_STREQ(KX_GetState(), "handled 3 7 -");

  EXPECT_TRUE(EX_LoadConfig("C:\\Messungen\\Versuch 1.tvr"));
  EXPECT_STREQ(KX_GetState(), "handled 1 0 C:\\Messungen\\Versuch 1.tvr");
  EXPECT_TRUE(EX_SetDataPath("D:\\Daten\\Lauf###"));
  EXPECT_STREQ(KX_GetState(), "handled 2 0 D:\\Daten\\Lauf###");
  EXPECT_TRUE(EX_Stop());
  EXPECT_STREQ(KX_GetState(), "handled 4 0 D:\\Daten\\Lauf###");
  EXPECT_EQ(recorder.Wait(30000), 0) << recorder.Err();

  // Its handle is still registered, but the window is gone.
  KX_WriteCommand("bleibt");
  t = Clock::now();
  EXPECT_FALSE(EX_LoadConfig("C:\\anders.tvr"));
  EXPECT_FALSE(EX_Start(0));
  EXPECT_LT(MsSince(t), 10000);
  EXPECT_STREQ(KX_ReadCommand(), "bleibt");
}

TEST(LinkProcesses, ARecorderDyingWhileHandlingDoesNotHangTheCaller) {
  ChildProcess recorder;
  std::string reason;
  ASSERT_TRUE(recorder.Start(kxtest::Self(), {"--child", "recorder"}, {}, &reason)) << reason;
  std::string line;
  ASSERT_TRUE(recorder.ReadLine(line, 30000)) << recorder.Err();
  // Reaped at once, as a recorder started from a shell would be.
  int status = -1;
  std::thread reaper([&] { status = recorder.Wait(30000); });
  const auto t = Clock::now();
  EXPECT_FALSE(EX_SetDataPath("die"));
  EXPECT_LT(MsSince(t), 10000);
  reaper.join();
  EXPECT_EQ(status, 3);
}

TEST(LinkProcesses, AProgramCannotStartWithoutEitherMapping) {
  const char* run = std::getenv("XDG_RUNTIME_DIR");
  ASSERT_NE(run, nullptr);
  // A guard file that cannot be opened (a folder in its place) makes the mapping fail
  // for a fresh instance, whoever runs the test.
  for (const std::string name : {"dllmemfilemap", "dllmemfilemapblob"}) {
    SCOPED_TRACE(name);
    const std::string instance = "t_link_nomap_" + name;
    const std::string folder = std::string(run) + "/qz-" + instance;
    ::mkdir(folder.c_str(), 0700);
    ::mkdir((folder + "/" + name + ".guard").c_str(), 0700);
    RunResult r = kxtest::Run(kxtest::Self(), {"--child", "hello"}, {"QZ_INSTANCE=" + instance});
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.out.find("main reached"), std::string::npos);
    EXPECT_NE(r.err.find("\"" + name + "\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("cannot start"), std::string::npos) << r.err;
  }
}

TEST(LinkProcesses, APlainCClientReadsThroughTheLink) {
  KX_SetNrOfChan(2);
  KX_SetChanDef(0, 3, "M1", "Kraft", "kN", "bipolar", 0.001, -1, 1, -5, 5, 0);
  KX_SetChanDef(1, 4, "M2", "Weg", "mm", "bipolar", 0.001, -1, 1, -5, 5, 0);
  const float a[3] = {1.5f, 2.5f, 3.5f};
  const float b[4] = {-1.0f, -2.0f, -3.0f, -4.0f};
  KX_WriteChanFloat(0, a, 3);
  KX_WriteChanFloat(1, b, 4);
  KX_WriteCommand("hallo");
  KX_Register(KXCLIENT_RECORDER, 0);

  RunResult r = kxtest::Run(kxtest::Program("kx_outside_client"), {"2"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "channels 2\n"
            "channel 0 pchan 3 mstnr M1 name Kraft unit kN\n"
            "channel 1 pchan 4 mstnr M2 name Weg unit mm\n"
            "available 3\n"
            "values 0: 1.5 2.5 3.5\n"
            "values 1: -1 -2 -3\n"
            "available after reading 0\n"
            "command hallo\n"
            "start without recorder 0\n");
}

int main(int argc, char** argv) {
  if (argc > 2 && std::strcmp(argv[1], "--child") == 0) return RunChildRole(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
