// Fixtures of the recorder application's tests (tests/app).
//
//  - ChildProgram: a program of the program folder started with pipes on its standard
//    input and output; its lines are read without blocking, so that a test can keep the
//    in-process recorder's event loop running while it waits (qz_app_probe, Tolvar).
//  - CAppTestCard: the test card of tests/support/testplugin with two channels on, the
//    real acquisition thread, and a record of the outputs the remote codes set; it is the
//    card type 6 of the test programs (RegisterAppTestCard).
//  - WriteTestConfiguration: a ".tvr" of that card measuring into a folder.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "PipedChild.h"
#include "TestCard.h"

namespace qztest {

class ChildProgram : public PipedChild {
public:
  // program: a name in the program folder, or an absolute path.
  bool Start(const std::string& program, const std::vector<std::string>& args = {},
             std::string* reason = nullptr);
};

// The card the recorder's tests measure with.
class CAppTestCard : public CTestCard {
public:
  CAppTestCard();
  ~CAppTestCard() override;

  void WriteAnalogOut(int channel, double volts) override;
  void WriteDigitalOut(int channel, int value) override;
  int ReadDigitalIn(int channel) override;  // 1000 + channel
  void SetOption(int value) override;
  // The set-up is taken as it stands, as the demonstration device takes it.
  bool SetupHardware() override { return true; }

  struct Call {
    std::string what;  // "analog", "digital", "input", "option"
    int channel;
    double value;
  };
  std::vector<Call> m_Calls;

  // The card made last (tests in the recorder's process reach it so).
  static CAppTestCard* Last();
};

// Registers CAppTestCard as card type 6 (once).
void RegisterAppTestCard();

// A configuration of CAppTestCard: rows 0 and 1 on, sample interval 0.05 s, duration
// seconds, storing into folder/name.kdt (storage mode 1, or 0). Written with the card's
// own Serialize.
bool WriteTestConfiguration(const std::string& path, const std::string& folder,
                            const std::string& name, double seconds, int storageMode = 1);

// The recorder's profile of this test world: card type and further values.
bool WriteRecorderProfile(int cardType, const std::vector<std::vector<std::string>>& values = {});

// Controls of the test plug-in as the card loaded it (same library object): paced or
// not, the frames in all, and what drv_getonevalue gives (oneValue; with a step not 0,
// oneValue + 1000 x channel + oneValueStep x the readings so far).
bool ConfigureTestPlugin(bool paced, long long totalFrames = -1, int oneValue = 1234,
                         int oneValueStep = 0);
// The readings of drv_getonevalue since the last configuration (-1 without the plug-in).
int TestPluginOneValueCalls();

// A data file as the reader sees it. Complete: it opens, every channel has the same
// number of samples (more than 0) and every sample can be read. False with the reason.
struct DataFileSummary {
  int channels = 0;
  long long frames = 0;
  double interval = 0.0;
};
bool ReadCompleteDataFile(const std::string& path, DataFileSummary* out, std::string* why);

// The broadcast codes of one measurement in the recorder's order: the codes of the
// channel publication (10 to 13), the data file (6, required when storing), the recorder
// state (7), started (1), ready 0 (23); then stopped (2) from the stop command or the
// end of the measurement. Codes of other kinds in between are ignored. False with the
// reason.
bool MeasurementCodesInOrder(const std::vector<int>& codes, bool storing, std::string* why);

}  // namespace qztest
