// The world a test runs in: its own folders (set up by qz_add_test) and fresh
// temporary folders inside it.
#pragma once

#include <string>

namespace qztest {

// QZ_TEST_WORLD, or a folder under /tmp when the test was started by hand.
std::string World();
// A new empty folder below the world's tmp folder, unique within this run.
std::string MakeTempDir(const std::string& hint = "t");
// Reads and writes whole files; false / "" on failure.
bool WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);

}  // namespace qztest
