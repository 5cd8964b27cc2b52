// The CAN card's plug-ins as a broken installation has them (this test runs from the
// faults folder): CANVector.so without drv_getlog, CANKVASER.so without drv_sendcan, and
// no CAN.so at all.
#include <gtest/gtest.h>

#include "CardCAN.h"
#include "CardMessages.h"
#include "CardStrings.h"

namespace {

TEST(CanBind, AMissingEntryPointUnloadsAndTheNextAttemptBindsAgain) {
  qztest::CardMessages told;
  CCardCAN card(CardType::CanVector);
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    EXPECT_FALSE(card.LoadDriver());
    EXPECT_FALSE(card.IsDriverLoaded()) << "no half-bound library stays";
    EXPECT_EQ(card.m_pDrvSetBitrate, nullptr);
    EXPECT_EQ(card.m_pDrvInit, nullptr);
    EXPECT_EQ(card.m_pDrvGetCanPorts, nullptr);
    EXPECT_EQ(card.m_pDrvStartLog, nullptr);
  }
  EXPECT_EQ(told.Count(), 0u) << "a missing entry point is not told";
  card.ReadCANPorts();
  EXPECT_EQ(card.GetPortCount(), 0);
}

TEST(CanBind, WithoutDrvSendcanTheCardBindsAndSendsNothing) {
  CCardCAN card(CardType::CanKvaser);
  ASSERT_TRUE(card.LoadDriver());
  EXPECT_TRUE(card.IsDriverLoaded());
  EXPECT_NE(card.m_pDrvGetLog, nullptr);
  EXPECT_NE(card.m_pDrvStopLog, nullptr);
  EXPECT_EQ(card.m_pDrvSendCan, nullptr);
  const std::uint8_t data[2] = {1, 2};
  card.SendCan(0x100, 2, data);
  EXPECT_TRUE(card.LoadDriver()) << "bound already";
  card.UnloadDriver();
  EXPECT_EQ(card.m_pDrvGetLog, nullptr);
}

TEST(CanBind, WithoutAPlugInTheTriggerModuleSetUpIsToldAndTheLogDoesNotStart) {
  qztest::CardMessages told;
  CCardCAN card(CardType::CanVector);
  card.CANVideoCtrlId = 77;
  // No dialog opens without the plug-in, and the trigger module's identifier stays.
  card.EditTriggerModule();
  ASSERT_EQ(told.Count(), 1u);
  EXPECT_EQ(told.LastText(),
            "Fehler beim Laden von CanVector.dll oder CanKvaser.dll\nError "
            "loading CanVector.dll or CanKvaser.dll");
  EXPECT_EQ(card.CANVideoCtrlId, 77);
  EXPECT_FALSE(card.IsDriverLoaded());
  // The CAN viewer's log does not start either, and leaves nothing loaded.
  EXPECT_FALSE(card.StartLog());
  EXPECT_FALSE(card.IsDriverLoaded());
}

TEST(CanBind, AMissingPresentValuePlugInIsTold) {
  qztest::CardMessages told;
  CCardCAN card(CardType::CanVector);
  EXPECT_FALSE(card.LoadSingleValueDriver());
  ASSERT_EQ(told.Count(), 2u);
  EXPECT_EQ(told.All()[0].caption, "Error");
  EXPECT_EQ(told.All()[1].text, CardString(IDS_CANT_LOAD_DRIVER));
  EXPECT_EQ(card.m_pDrvGetOneValue, nullptr);
}

}  // namespace
