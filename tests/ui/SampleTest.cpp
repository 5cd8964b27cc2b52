// The sample dialog program runs and pictures itself in both languages.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <string>

#include "TestWorld.h"

// Runs the program at SAMPLE_PATH once per language; exit status 0 means it saved its picture,
// which must then load as an image larger than 400 by 250 pixels.
TEST(SampleDialog, RunsAndWritesItsPictureInBothLanguages) {
  std::string dir = qztest::MakeTempDir("sample");
  for (const char* lang : {"de", "en"}) {
    std::string png = dir + "/sample-" + lang + ".png";
    std::string cmd = std::string(SAMPLE_PATH) + " --lang " + lang + " --screenshot " + png;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    QImage img(QString::fromStdString(png));
    ASSERT_FALSE(img.isNull());
    EXPECT_GT(img.width(), 400);
    EXPECT_GT(img.height(), 250);
  }
}
