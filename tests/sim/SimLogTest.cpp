// The log format between the stand-ins and the tests that read them: quoted texts with
// escapes come back byte for byte, and a line still being written is not taken.
#include <gtest/gtest.h>

#include "SimStandIn.h"

namespace {

TEST(SimLog, ParsesValuesQuotedTextsAndEscapes) {
  const std::string text =
      "start ms=0 program=\"Lorcam\" pid=12 argc=1 arg1=\"a \\\"b\\\" c\\\\d\"\n"
      "video ms=5 wParam=0 lParam=981668463 interval=0.001 text=\"x=y;1\\t2\\n\\x01\" "
      "mode=\"late\"\n"
      "window ms=1 hwnd=0x80a20c00 class=\"LorcamWnd\" title=\"\" link=true\n"
      "\n"
      "end ms=9 reason=\"clo";  // not complete yet
  const auto entries = qztest::ParseSimLog(text);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].kind, "start");
  EXPECT_EQ(entries[0].Get("arg1"), "a \"b\" c\\d");
  EXPECT_EQ(entries[0].Int("pid"), 12);
  EXPECT_EQ(entries[1].Get("text"), std::string("x=y;1\t2\n\x01"));
  EXPECT_EQ(entries[1].Get("mode"), "late");
  EXPECT_EQ(entries[1].Get("interval"), "0.001");
  EXPECT_EQ(entries[1].Int("interval"), -1);  // not a whole number
  EXPECT_EQ(entries[2].Int("hwnd"), 0x80a20c00LL);
  EXPECT_TRUE(entries[2].Has("title"));
  EXPECT_EQ(entries[2].Get("title"), "");
  EXPECT_FALSE(entries[2].Has("nothing"));
  EXPECT_EQ(entries[2].Get("link"), "true");
}

}  // namespace
