// The recorder application in the test's own process: CTolvarApp started on the offscreen
// platform with the test card as card type 6, the message boxes recorded, a watcher
// window that collects the broadcast codes, and helpers to reach the configuration.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AppTestSupport.h"
#include "QtTestSupport.h"

class CTolvarApp;
class CTolvarDoc;
class CMainFrame;
class CCard;

namespace apptest {

// Collects the broadcast "Skorva" (code, lParam, command text for codes that carry one).
class Watcher {
public:
  struct Code {
    int code;
    long long lParam;
    std::string text;
  };
  Watcher();
  ~Watcher();
  std::vector<Code> codes;
  std::vector<int> Codes() const;
  bool Has(int code) const;
  void Clear() { codes.clear(); }

private:
  unsigned m_hwnd = 0;
};

class Recorder : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the application with the arguments after the program name; false when
  // InitInstance refused.
  bool StartApp(const std::vector<std::string>& args = {});
  // Ends it as the program's end would (ExitInstance).
  int FinishApp();

  CMainFrame* Frame() const;
  CTolvarDoc* ActiveDoc() const;
  CCard* Card() const;
  // A configuration of the test card in this test's folder.
  std::string MakeConfiguration(const std::string& name, double seconds = 1.0, int storageMode = 1);
  // Waits until the active configuration's card runs (or no longer runs).
  bool WaitForRunning(bool running, int timeoutMs = 10000);

  std::string dir;
  std::unique_ptr<CTolvarApp> app;
  qztest::DialogRecorder dialogs;
  Watcher watcher;

private:
  std::vector<std::string> m_args;
  std::vector<char*> m_argv;
  bool m_finished = false;
};

// Runs the event loop for a moment (for pumps of child programs).
void Pump();

}  // namespace apptest
