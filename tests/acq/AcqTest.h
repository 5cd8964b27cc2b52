// What the acquisition tests share: a card on the test plug-in with a form window that
// collects the thread's notices, the run of a measurement, and the file read back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AcqFixture.h"
#include "AcqThread.h"
#include "QtTestSupport.h"
#include "RecorderGlobals.h"
#include "Wnd.h"

namespace acqtest {

// One post of the thread (or of NextRingFile) to the form, with its text taken.
struct Notice {
  std::uint32_t msg;
  fw::WParam wParam;
  std::string text;
};

class FormWindow : public fw::Wnd {};

// A channel of a written file, read back by the import's reader.
struct ReadChannel {
  std::string name;
  std::int64_t frames = 0;
  std::vector<double> values;
};

// Opens a data file with CDataFile and reads every channel whole; false with why.
bool ReadKdt(const std::string& path, std::vector<ReadChannel>& channels, std::string& why);
// The value of a header line ("frames:" of the n-th channel block, -1 for the file part).
std::string HeaderLine(const std::string& header, const std::string& key, int channel = -1);
// The values of a channel in the link that the display has not read yet (it reads them).
std::vector<float> LinkValues(int channel);

class AcqTest : public ::testing::Test {
public:
  // The gain of a row over -10..10 V with physical -10..10.
  static constexpr double kGain = 20.0 / 65536.0;

protected:
  void SetUp() override;
  void TearDown() override;

  // Rows on: voltage ranges -10..10 V, physical -10..10: gain 20/65536, offset 0.
  void SwitchOn(std::initializer_list<int> rows);
  bool Prepare();
  // Prepares, starts with the real thread and waits for WM_ACQ_END (or stops after
  // timeoutMs); then CCard::Stop. The stop's result.
  bool Run(int timeoutMs = 20000);
  // Prepares and starts; the test stops.
  bool StartOnly();
  bool WaitForEnd(int timeoutMs = 20000);
  std::vector<Notice> NoticesOf(std::uint32_t msg) const;
  const Notice* EndNotice() const;
  // The link holds at least n values of channel e.
  bool WaitForLinkValues(int e, int n, int timeoutMs = 20000);

  qztest::DialogRecorder boxes;
  qzacq::Plugin plugin;
  CTestCard card;
  FormWindow form;
  std::vector<Notice> notices;
  std::string dir, message;
};

}  // namespace acqtest
