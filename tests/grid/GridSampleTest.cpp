// The grid sample program runs and pictures its table in both languages.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <string>

#include "TestWorld.h"

// Runs the sample program through the shell once per language; with --screenshot it returns 0 only
// after the picture was saved.
TEST(GridSample, RunsAndWritesItsPicture) {
  std::string dir = qztest::MakeTempDir("gridsample");
  for (const char* lang : {"de", "en"}) {
    std::string png = dir + "/grid-" + lang + ".png";
    std::string cmd = std::string(SAMPLE_PATH) + " --lang " + lang + " --screenshot " + png;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    QImage img(QString::fromStdString(png));
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.width(), 521);
    // Blocks of 6, 5 and 4 rows, 15 pixels each, make 225; the bottom line adds one.
    EXPECT_EQ(img.height(), 226);
    EXPECT_EQ(img.pixel(500, 2), qRgb(0, 0, 128)) << "block 0's caption";
    EXPECT_EQ(img.pixel(500, 167), qRgb(160, 160, 160)) << "block 2 not assigned";
  }
}
