/*
 * Gives tests a private root folder, new folders below it and whole-file reads and writes, where
 * MakeTempDir() builds on the root that World() names.
 */
#include "TestWorld.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace qztest {

std::string World() {
  const char* w = std::getenv("QZ_TEST_WORLD");
  if (w && *w) return w;
  return "/tmp/qztest-" + std::to_string(getuid());
}

std::string MakeTempDir(const std::string& hint) {
  static std::atomic<int> counter{0};
  std::string base = World() + "/tmp";
  ::mkdir(World().c_str(), 0700);
  ::mkdir(base.c_str(), 0700);
  // mkdir fails on a name that already exists, so a folder left by an earlier process with the
  // same id just moves the counter on to the next number.
  for (;;) {
    std::string dir =
        base + "/" + hint + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    if (::mkdir(dir.c_str(), 0700) == 0) return dir;
  }
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace qztest
