// Shared mappings: create-or-open, zero when fresh, shared between processes, discarded
// after the last detach even when the other users were killed.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "ChildProcess.h"
#include "Paths.h"
#include "SharedMapping.h"

namespace {

using qztest::KillChild;
using qztest::StartChild;
using qztest::WaitUntil;

constexpr std::size_t kSize = 1 << 20;

std::string ShmPath(const std::string& name, int candidate = 0) {
  return "/dev/shm" + fw::SharedMemoryObject(name, candidate);
}

bool ShmExists(const std::string& name, int candidate = 0) {
  struct stat st;
  return ::stat(ShmPath(name, candidate).c_str(), &st) == 0;
}

// Runs fn in a child process as the user nobody (65534); its exit code, -1 when it failed.
int AsNobody(const std::function<int()>& fn) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::setresgid(65534, 65534, 65534) != 0 || ::setresuid(65534, 65534, 65534) != 0) ::_exit(99);
    ::_exit(fn());
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

bool AllZero(const fw::SharedMapping& m) {
  const unsigned char* p = static_cast<const unsigned char*>(m.Data());
  for (std::size_t i = 0; i < m.Size(); ++i)
    if (p[i] != 0) return false;
  return true;
}

volatile unsigned char* Bytes(const fw::SharedMapping& m) {
  return static_cast<volatile unsigned char*>(m.Data());
}

// Opens the mapping, marks byte 0 (1 fresh, 2 already existed), copies args[2] to offset
// 16, then waits until byte 1 is set and exits (hold=0) or stays attached forever (hold=1).
QZ_CHILD_ROLE(mapuser) {
  fw::SharedMapping m;
  std::string reason;
  if (!m.Open(args[0], kSize, &reason)) {
    std::fprintf(stderr, "child: %s\n", reason.c_str());
    return 2;
  }
  std::memcpy(static_cast<char*>(m.Data()) + 16, args[2].c_str(), args[2].size() + 1);
  Bytes(m)[0] = m.AlreadyExisted() ? 2 : 1;
  bool hold = args[1] == "1";
  while (hold || Bytes(m)[1] == 0) ::usleep(1000);
  Bytes(m)[2] = 7;
  return 0;
}

TEST(SharedMapping, FreshIsZeroSecondOpenSharesAndLastCloseDiscards) {
  fw::SharedMapping a, b;
  std::string reason;
  ASSERT_TRUE(a.Open("maptest", kSize, &reason)) << reason;
  EXPECT_FALSE(a.AlreadyExisted());
  EXPECT_EQ(a.Size(), kSize);
  EXPECT_TRUE(AllZero(a));
  std::memcpy(a.Data(), "hello", 6);

  // A second object counts as a second user, as another process would.
  ASSERT_TRUE(b.Open("maptest", kSize, &reason)) << reason;
  EXPECT_TRUE(b.AlreadyExisted());
  EXPECT_STREQ(static_cast<const char*>(b.Data()), "hello");
  EXPECT_EQ(a.ObjectName(), fw::SharedMemoryObject("maptest"));
  EXPECT_NE(a.ObjectName().find("." + std::to_string(::geteuid())), std::string::npos)
      << "the user's own name";
  struct stat st;
  ASSERT_EQ(::stat(ShmPath("maptest").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  a.Close();
  EXPECT_FALSE(a.IsOpen());
  EXPECT_TRUE(ShmExists("maptest"));
  EXPECT_STREQ(static_cast<const char*>(b.Data()), "hello");
  b.Close();
  EXPECT_FALSE(ShmExists("maptest"));

  ASSERT_TRUE(a.Open("maptest", kSize, &reason)) << reason;
  EXPECT_FALSE(a.AlreadyExisted());
  EXPECT_TRUE(AllZero(a));
}

TEST(SharedMapping, RefusesBadArguments) {
  fw::SharedMapping m;
  for (const char* name : {"", "a/b", "..", "/lead"}) {
    std::string reason;
    EXPECT_FALSE(m.Open(name, 4096, &reason)) << name;
    EXPECT_FALSE(reason.empty());
  }
  std::string reason;
  EXPECT_FALSE(m.Open("zerosize", 0, &reason));
  EXPECT_NE(reason.find("size"), std::string::npos);

  fw::SharedMapping small, large;
  ASSERT_TRUE(small.Open("sizes", 4096, &reason)) << reason;
  EXPECT_FALSE(large.Open("sizes", 8192, &reason));
  EXPECT_NE(reason.find("4096"), std::string::npos) << reason;
  EXPECT_FALSE(large.IsOpen());
  // The failed open took no user lock with it: closing the one user discards the object.
  small.Close();
  EXPECT_FALSE(ShmExists("sizes"));
}

TEST(SharedMapping, ContentsSharedWithAnotherProcess) {
  fw::SharedMapping m;
  std::string reason;
  ASSERT_TRUE(m.Open("mapproc", kSize, &reason)) << reason;
  ASSERT_FALSE(m.AlreadyExisted());
  int pid = StartChild("mapuser", {"mapproc", "0", "from the child"});
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitUntil([&] { return Bytes(m)[0] != 0; }));
  EXPECT_EQ(Bytes(m)[0], 2) << "the child should find the mapping existing";
  EXPECT_STREQ(static_cast<const char*>(m.Data()) + 16, "from the child");
  Bytes(m)[1] = 1;
  EXPECT_EQ(qztest::WaitChild(pid), 0);
  EXPECT_EQ(Bytes(m)[2], 7);
  // The child has gone; our attachment keeps the contents.
  EXPECT_TRUE(ShmExists("mapproc"));
  m.Close();
  EXPECT_FALSE(ShmExists("mapproc"));
}

TEST(SharedMapping, DiscardedWhenTheOthersWereKilled) {
  std::string reason;
  {
    // We detach last after the other user was killed.
    fw::SharedMapping m;
    ASSERT_TRUE(m.Open("mapkill", kSize, &reason)) << reason;
    int pid = StartChild("mapuser", {"mapkill", "1", "x"});
    ASSERT_TRUE(WaitUntil([&] { return Bytes(m)[0] != 0; }));
    KillChild(pid);
    m.Close();
    EXPECT_FALSE(ShmExists("mapkill"));
  }
  {
    // Every user was killed: the next one finds fresh contents.
    int pid = StartChild("mapuser", {"mapkill", "1", "left behind"});
    ASSERT_TRUE(WaitUntil([&] { return ShmExists("mapkill"); }));
    ::usleep(50 * 1000);
    fw::SharedMapping probe;
    // Wait for the child's mark through a second attachment, then drop it again.
    ASSERT_TRUE(probe.Open("mapkill", kSize, &reason)) << reason;
    ASSERT_TRUE(WaitUntil([&] { return Bytes(probe)[0] != 0; }));
    probe.Close();
    KillChild(pid);
    EXPECT_TRUE(ShmExists("mapkill")) << "a killed process cannot remove it";
    fw::SharedMapping m;
    ASSERT_TRUE(m.Open("mapkill", kSize, &reason)) << reason;
    EXPECT_FALSE(m.AlreadyExisted());
    EXPECT_TRUE(AllZero(m));
  }
}

TEST(SharedMapping, InstancesNeverMeet) {
  std::string reason;
  fw::SharedMapping a, b;
  ASSERT_TRUE(a.Open("mapinst", 4096, &reason)) << reason;
  std::string saved = std::getenv("QZ_INSTANCE") ? std::getenv("QZ_INSTANCE") : "";
  ::setenv("QZ_INSTANCE", (saved + "-other").c_str(), 1);
  bool opened = b.Open("mapinst", 4096, &reason);
  std::string otherSuffix = fw::InstanceSuffix();
  ::setenv("QZ_INSTANCE", saved.c_str(), 1);
  ASSERT_TRUE(opened) << reason;
  EXPECT_FALSE(b.AlreadyExisted());
  EXPECT_NE(otherSuffix, fw::InstanceSuffix());
  EXPECT_NE(a.ObjectName(), b.ObjectName());
  EXPECT_NE(b.ObjectName().find(otherSuffix), std::string::npos);
}

// An object of our name planted by another user, open to everyone, is neither used nor in
// the way: every process of ours meets under the next name, also after the planted one
// went away again, and the planted contents stay untouched.
TEST(SharedMapping, AnObjectOfAnotherUserIsPassedOver) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant as another user";
  const std::string planted = fw::SharedMemoryObject("mapplant");
  ASSERT_EQ(AsNobody([&] {
              const int fd = ::shm_open(planted.c_str(), O_RDWR | O_CREAT | O_EXCL, 0666);
              if (fd < 0 || ::fchmod(fd, 0666) != 0 || ::ftruncate(fd, 4096) != 0) return 1;
              return ::write(fd, "planted", 7) == 7 ? 0 : 2;
            }),
            0);
  std::string reason;
  fw::SharedMapping a, b, c;
  ASSERT_TRUE(a.Open("mapplant", 4096, &reason)) << reason;
  EXPECT_EQ(a.ObjectName(), fw::SharedMemoryObject("mapplant", 1));
  EXPECT_FALSE(a.AlreadyExisted());
  std::memcpy(a.Data(), "ours", 5);
  ASSERT_TRUE(b.Open("mapplant", 4096, &reason)) << reason;
  EXPECT_EQ(b.ObjectName(), a.ObjectName());
  EXPECT_STREQ(static_cast<const char*>(b.Data()), "ours");
  // The planter takes its object away: ours are still found where they are.
  ASSERT_EQ(AsNobody([&] { return ::shm_unlink(planted.c_str()) == 0 ? 0 : 1; }), 0);
  ASSERT_TRUE(c.Open("mapplant", 4096, &reason)) << reason;
  EXPECT_EQ(c.ObjectName(), a.ObjectName());
  EXPECT_TRUE(c.AlreadyExisted());
  a.Close();
  b.Close();
  c.Close();
  EXPECT_FALSE(ShmExists("mapplant", 1));

  // Planted again and in its owner's hands: its contents stay as they were.
  ASSERT_EQ(AsNobody([&] {
              const int fd = ::shm_open(planted.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
              return fd >= 0 && ::ftruncate(fd, 4096) == 0 && ::write(fd, "planted", 7) == 7 ? 0
                                                                                             : 1;
            }),
            0);
  ASSERT_TRUE(a.Open("mapplant", 4096, &reason)) << reason;
  EXPECT_EQ(a.ObjectName(), fw::SharedMemoryObject("mapplant", 1));
  EXPECT_TRUE(AllZero(a));
  a.Close();
  char back[8] = {};
  const int fd = ::open(ShmPath("mapplant").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(::read(fd, back, 7), 7);
  ::close(fd);
  EXPECT_STREQ(back, "planted");
  ::shm_unlink(planted.c_str());
}

// Whoever attaches next, of any instance, removes the objects of mappings whose users
// were all killed; objects still attached stay.
TEST(SharedMapping, StaleObjectsOfAnyInstanceGoAtTheNextAttach) {
  const char* inst = std::getenv("QZ_INSTANCE");
  const std::string mine = inst ? inst : "";
  std::vector<int> pids;
  for (const std::string& other : {mine + "-dead1", mine + "-dead2", mine + "-alive"}) {
    ::setenv("QZ_INSTANCE", other.c_str(), 1);
    const std::string object = fw::SharedMemoryObject("mapstale");
    pids.push_back(StartChild("mapuser", {"mapstale", "1", other}));
    ::setenv("QZ_INSTANCE", mine.c_str(), 1);
    ASSERT_TRUE(WaitUntil([&] {
      struct stat st;
      return ::stat(("/dev/shm" + object).c_str(), &st) == 0 && st.st_size > 0;
    }));
  }
  // Give each child the time to take its lock (its mark in byte 0 comes after it).
  for (const std::string& other : {mine + "-dead1", mine + "-dead2", mine + "-alive"}) {
    ::setenv("QZ_INSTANCE", other.c_str(), 1);
    fw::SharedMapping probe;
    std::string reason;
    ASSERT_TRUE(probe.Open("mapstale", kSize, &reason)) << reason;
    ::setenv("QZ_INSTANCE", mine.c_str(), 1);
    ASSERT_TRUE(WaitUntil([&] { return Bytes(probe)[0] != 0; }));
  }
  KillChild(pids[0]);
  KillChild(pids[1]);
  auto exists = [&](const std::string& instance) {
    ::setenv("QZ_INSTANCE", instance.c_str(), 1);
    const bool there = ShmExists("mapstale");
    ::setenv("QZ_INSTANCE", mine.c_str(), 1);
    return there;
  };
  EXPECT_TRUE(exists(mine + "-dead1")) << "a killed process cannot remove it";
  fw::SharedMapping m;
  std::string reason;
  ASSERT_TRUE(m.Open("mapstale", kSize, &reason)) << reason;
  EXPECT_FALSE(exists(mine + "-dead1"));
  EXPECT_FALSE(exists(mine + "-dead2"));
  EXPECT_TRUE(exists(mine + "-alive"));
  KillChild(pids[2]);
  // Now stale too: the next attach takes it away.
  m.Close();
  ASSERT_TRUE(m.Open("mapstale", kSize, &reason)) << reason;
  EXPECT_FALSE(exists(mine + "-alive"));
}

}  // namespace
