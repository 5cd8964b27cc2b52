// The desktop's file types: a desktop entry with its print action, a MIME type and an icon
// written into a temporary XDG data folder, read back and asked of the desktop's own tool
// (xdg-mime, where installed); nothing is written again while it is in place.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "DesktopFiles.h"
#include "DocViewFixture.h"
#include "TestWorld.h"

using namespace fw;

namespace {

std::string RunCommand(const std::string& cmd) {
  std::string out;
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return out;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

class DesktopFiles : public ::testing::Test {
protected:
  void SetUp() override {
    data = qztest::MakeTempDir("xdgdata");
    ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  }
  void TearDown() override { ::unsetenv("XDG_DATA_HOME"); }
  DesktopFileType Type() const {
    DesktopFileType t;
    t.id = "qz-notes";
    t.name = "Notes";
    t.comment = "Notes of the test";
    t.executable = "/opt/qz tools/Notes";
    t.mimeType = "application/x-qz-notes";
    t.typeComment = "Notes File Type";
    t.extension = ".qzn";
    t.printSwitch = "/p";
    return t;
  }
  std::string data;
};

TEST_F(DesktopFiles, EntryMimeTypeAndPrintActionAreWrittenOnceAndReadBack) {
  bool changed = false;
  std::string why;
  ASSERT_TRUE(RegisterDesktopFileType(Type(), &why, &changed)) << why;
  EXPECT_TRUE(changed);
  EXPECT_EQ(XdgDataHome(), data);
  const std::string entry = qztest::ReadFile(data + "/applications/qz-notes.desktop");
  EXPECT_NE(entry.find("Exec=\"/opt/qz tools/Notes\" %f\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("MimeType=application/x-qz-notes;\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("[Desktop Action Print]\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("Exec=\"/opt/qz tools/Notes\" /p %f\n"), std::string::npos) << entry;
  const std::string mime = qztest::ReadFile(data + "/mime/packages/qz-notes.xml");
  EXPECT_NE(mime.find("<mime-type type=\"application/x-qz-notes\">"), std::string::npos) << mime;
  EXPECT_NE(mime.find("<glob pattern=\"*.qzn\"/>"), std::string::npos) << mime;

  // In place: nothing is written again; a damaged entry is.
  ASSERT_TRUE(RegisterDesktopFileType(Type(), &why, &changed)) << why;
  EXPECT_FALSE(changed);
  ASSERT_TRUE(qztest::WriteFile(data + "/applications/qz-notes.desktop", "[Desktop"));
  ASSERT_TRUE(RegisterDesktopFileType(Type(), &why, &changed)) << why;
  EXPECT_TRUE(changed);
  EXPECT_EQ(qztest::ReadFile(data + "/applications/qz-notes.desktop"), entry);

  // The desktop's databases know the type, and the desktop opens it with the program.
  if (std::system("test -x /usr/bin/update-mime-database") == 0) {
    const std::string globs = qztest::ReadFile(data + "/mime/globs2");
    EXPECT_NE(globs.find("application/x-qz-notes:*.qzn"), std::string::npos) << globs;
  }
  if (std::system("test -x /usr/bin/xdg-mime -a -x /usr/bin/update-desktop-database") == 0) {
    const std::string answer = RunCommand("XDG_DATA_DIRS=/nonexistent XDG_CONFIG_HOME='" + data +
                                          "/config' xdg-mime query default application/x-qz-notes");
    EXPECT_EQ(answer, "qz-notes.desktop\n");
  }
}

TEST_F(DesktopFiles, ProgramPathsAreQuotedAsEntriesWantThem) {
  struct Case {
    const char* path;
    const char* exec;
  } cases[] = {
      {"/usr/bin/Tolvar", "\"/usr/bin/Tolvar\" %f"},
      {"/home/a b/Tolvar", "\"/home/a b/Tolvar\" %f"},
      {"/x/\"q\"/$HOME`", "\"/x/\\\"q\\\"/\\$HOME\\`\" %f"},
      {"/x/100%/T", "\"/x/100%%/T\" %f"},
  };
  for (const Case& c : cases) EXPECT_EQ(DesktopExecLine(c.path, "%f"), c.exec) << c.path;
  DesktopFileType relative = Type();
  relative.executable = "Notes";
  std::string why;
  EXPECT_FALSE(RegisterDesktopFileType(relative, &why));
  EXPECT_FALSE(why.empty());
}

}  // namespace
