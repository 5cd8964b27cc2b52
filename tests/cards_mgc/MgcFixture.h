// What the MGC card's tests share: a card from the factory storing into a fresh folder,
// the stand-in's scenario and call log, and the commands the amplifiers heard.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "BoardsFixture.h"
#include "CardMGC.h"
#include "CardMessages.h"
#include "SimStandIn.h"

namespace mgctest {

class MgcTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // A card (type 7) storing into dir at 100 Hz, without a second clock.
  std::unique_ptr<CCardMGC> MakeMgc();
  // The stand-in's scenario file (QZSIM_MGC_SCENARIO), one knob a line.
  void Scenario(const std::string& text);
  // The configuration read; "" when it went through, else the exception's text.
  std::string Read(CCardMGC& card);
  std::vector<qztest::SimLogEntry> Log(const std::string& kind = {});
  // The commands the amplifiers heard since the last ClearLog, without their line feeds.
  std::vector<std::string> Commands();
  void ClearLog();

  qztest::CardMessages told;
  std::string dir;
};

}  // namespace mgctest
