// The ZAVaVoz 4 card over the real stand-in VOZA.so: a scenario file and a call log of
// this test's own, the plug-in loaded afresh for every test, the card's messages taken,
// and the card's modal dialogs answered.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CardMessages.h"
#include "CardVOZA.h"
#include "SimStandIn.h"

namespace fw {
class Dialog;
}

namespace vozatest {

// Answers the modal dialogs of a template, one after the other, each by drive (which ends
// it); a dialog shown after the last answer is cancelled and counted as a failure.
class DialogAnswers {
public:
  using Drive = std::function<void(fw::Dialog&)>;
  DialogAnswers(int templateId, std::vector<Drive> answers);
  ~DialogAnswers();
  DialogAnswers(const DialogAnswers&) = delete;
  DialogAnswers& operator=(const DialogAnswers&) = delete;
  int Answered() const;

private:
  struct State;
  std::shared_ptr<State> m_State;
};

// A drive that ends the dialog with a result.
DialogAnswers::Drive EndWith(int result);

// The stand-in of this test: its scenario, its log, the plug-in unloaded before and after.
class VozaStandIn {
public:
  void Begin();
  void End();

  // The stand-in's scenario (VozaPlugin.cpp tells the knobs).
  void Scenario(const std::string& text);
  // The connection settings the next card reads.
  void WriteConnection(int usbFirewire, int ip1 = 0, int ip2 = 0, int ip3 = 0, int ip4 = 0);
  std::unique_ptr<CCardVOZA> MakeCard();
  std::vector<qztest::SimLogEntry> Log() const;
  // The kinds of the log's lines, in order.
  std::vector<std::string> Kinds() const;
  std::vector<qztest::SimLogEntry> Entries(const std::string& kind) const;

  std::string dir, log, scenario;
};

class VozaFixture : public ::testing::Test, public VozaStandIn {
protected:
  void SetUp() override { Begin(); }
  void TearDown() override { End(); }

  qztest::CardMessages told;
};

// Modules of a card from type names, in order (InsertModuleOfType), then the table.
void Configure(CCardVOZA& card, const std::vector<std::string>& types);

// The channel preparation of a start (message: its text, then the error list's lines),
// then drv_init.
bool PrepareAndProgram(CCardVOZA& card, std::string& message);

}  // namespace vozatest
