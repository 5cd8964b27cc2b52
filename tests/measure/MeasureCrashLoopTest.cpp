// The recorder killed at random moments, over and over: a ring of short numbered files at
// 1 ms, so that kills fall into the once-a-second syncs, the ends of files and the starts
// of new ones alike. After every kill each data file opens (finished, or through its
// description), its samples continue the ramp of the file before it, together they hold
// all but about the last second of the measurement, and once the recorder's finishing ran
// every file opens finished with the same samples.
//
// Bounded in time: QZ_CRASHLOOP_SECONDS (default 20); labelled "crashloop".
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <random>
#include <thread>

#include "AppTestSupport.h"
#include "DataFile.h"
#include "DataFileSync.h"
#include "NotifyCode.h"
#include "Paths.h"
#include "QtTestSupport.h"
#include "SimStandIn.h"
#include "TestWorld.h"
#include "TextArchive.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRate = 1000;  // frames a second

struct FileRead {
  std::string name;
  long long frames = -1;
  bool unfinished = false;
  std::vector<double> first, last;  // channel 0 and 1: first and last sample
  std::string why;                  // empty when the samples are a ramp
};

// Every channel's samples, which rise by one step from frame to frame.
FileRead Read(const std::string& path) {
  FileRead r;
  r.name = path;
  CDataFile file;
  if (!file.Open(path, 0)) {
    r.why = "does not open: " + file.GetLastError();
    return r;
  }
  r.unfinished = file.IsUnfinished();
  r.frames = file.GetFrameCount(0);
  for (int c = 0; c < 2; ++c) {
    if (file.GetFrameCount(c) != r.frames) r.why = "channels of different lengths";
    std::vector<double> v(static_cast<std::size_t>(r.frames));
    file.SeekSample(0, c);
    if (r.frames > 0 && file.ReadSamplesDouble(v.data(), c, static_cast<int>(r.frames)) != r.frames)
      r.why = "samples cannot be read: " + file.GetLastError();
    for (std::size_t i = 2; i < v.size() && r.why.empty(); ++i)
      if (std::abs((v[i] - v[i - 1]) - (v[1] - v[0])) > 1e-9)
        r.why = "channel " + std::to_string(c) + " leaves the ramp at " + std::to_string(i);
    r.first.push_back(v.empty() ? 0.0 : v.front());
    r.last.push_back(v.empty() ? 0.0 : v.back());
  }
  return r;
}

std::vector<std::string> DataFiles(const std::string& dir) {
  std::vector<std::string> names;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (const dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n.size() > 4 && n.compare(n.size() - 4, 4, ".kdt") == 0) names.push_back(dir + "/" + n);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(CrashLoop, AKilledRecordingAlwaysKeepsWhatWasSynced) {
  ::unlink((fw::ConfigFolder() + "/Tolvar.ini").c_str());
  ASSERT_TRUE(qztest::WriteRecorderProfile(6));
  ::setenv("QZ_TESTPLUGIN_PACED", "1", 1);
  qztest::StandIn display{"Dravlon"};
  std::string reason;
  ASSERT_TRUE(display.Start({}, &reason)) << reason;
  const char* budget = std::getenv("QZ_CRASHLOOP_SECONDS");
  const auto end = Clock::now() + std::chrono::seconds(budget && *budget ? std::atoi(budget) : 20);
  std::mt19937 random(20240624);
  int kills = 0, started = 0;
  while (Clock::now() < end || kills < 3) {
    SCOPED_TRACE("kill " + std::to_string(kills + 1));
    const std::string dir = qztest::MakeTempDir("loop");
    qztest::CAppTestCard card;
    card.MessPath = dir + "/";
    card.MessDatei = "loop###";
    card.AnzahlDateien = 999;
    card.AutoRestart = 1;
    card.Messdauer = 0.6;
    card.SetClock("1", "msec", "", false, false);
    StringArchive ar;
    card.Serialize(ar);
    const std::string cfg = dir + "/loop.tvr";
    ASSERT_TRUE(qztest::WriteFile(cfg, ar.Text()));

    qztest::ChildProgram recorder;
    ASSERT_TRUE(recorder.Start("tolvar_testcard", {cfg, "-start=2"}, &reason)) << reason;
    ASSERT_TRUE(qztest::WaitUntil(
        [&] {
          int n = 0;
          for (const auto& e : display.Entries("broadcast")) n += e.Int("code") == NOTIFY_STARTED;
          return n > started;
        },
        30000));
    ++started;
    const auto began = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(random() % 3000));
    recorder.Kill();
    ++kills;
    const double seconds = std::chrono::duration<double>(Clock::now() - began).count();

    std::vector<FileRead> files;
    for (const std::string& f : DataFiles(dir)) files.push_back(Read(f));
    long long total = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
      const FileRead& f = files[i];
      ASSERT_TRUE(f.why.empty()) << f.name << ": " << f.why;
      total += f.frames;
      // Each file goes on where the one before it ended (one step of the ramp further).
      if (i > 0 && f.frames > 1 && files[i - 1].frames > 1) {
        EXPECT_NEAR(f.first[0] - files[i - 1].last[0],
                    (files[i - 1].last[0] - files[i - 1].first[0]) /
                        static_cast<double>(files[i - 1].frames - 1),
                    1e-9)
            << f.name;
      }
      if (i + 1 < files.size()) {
        EXPECT_FALSE(f.unfinished) << f.name << " was ended before";
      }
    }
    // Synced once a second; a second more for a slow machine and the files' starts.
    EXPECT_GE(total, static_cast<long long>((seconds - 2.0) * kRate)) << seconds << " s recorded";

    // The recorder's finishing: every file finished, the same samples.
    FinishUnfinishedDataFiles(dir);
    for (const FileRead& before : files) {
      const FileRead after = Read(before.name);
      EXPECT_TRUE(after.why.empty()) << after.name << ": " << after.why;
      EXPECT_FALSE(after.unfinished) << after.name;
      EXPECT_EQ(after.frames, before.frames) << after.name;
    }
    if (HasFatalFailure() || HasFailure()) break;
  }
  display.Stop();
  std::printf("%d kills, each file checked\n", kills);
}

}  // namespace
