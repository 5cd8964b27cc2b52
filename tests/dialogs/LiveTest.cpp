// The live value dialogs: the voltmeter on the test plug-in's single-value reading, the
// microphone level on the simulated sound device, and the two-point calibration.
#include <QElapsedTimer>
#include <QTest>

#include "AppTestSupport.h"
#include "Card.h"
#include "ComboBox.h"
#include "Dc.h"
#include "DialogsFixture.h"
#include "DlgDVM.h"
#include "DlgKalibrierung.h"
#include "DlgMicLevel.h"
#include "Gdi.h"
#include "SliderCtrl.h"
#include "Sound.h"
#include "SoundInput.h"
#include "TextUtil.h"
#include "TolvarApp.h"
#include "TolvarDialogIds.h"
#include "TolvarDoc.h"
#include "TolvarIds.h"

using namespace dlgtest;

namespace {

// Runs the live dialogs on simulated inputs. The sound settings belong to the process and not to
// the fixture, so they are set before each test and the lost-device flag is cleared after it.
class LiveTest : public DialogsApp {
protected:
  void SetUp() override {
    DialogsApp::SetUp();
    fw::SetSoundInputKind(fw::SoundInputKind::Simulated);
    fw::SetSimulatedSoundDeviceGone(false);
    SetMicrophoneLevel(1.0);
  }
  void TearDown() override {
    // The input is stopped first, while the application still exists, in case a test ended early
    // with the device running.
    GetSoundInput().Stop();
    fw::SetSimulatedSoundDeviceGone(false);
    DialogsApp::TearDown();
  }
  // The volts text the card gives for a raw value over its default range -10..10 V.
  static std::string VoltsOf(int raw) {
    // The 65536 raw steps span 20 V, with raw 0 in the middle: -10 + 32768 x step is 0 V. Raw
    // 16384 adds 5 V and gives "  5.000 V".
    const double step = 20.0 / 65536.0;
    return FormatC("%7.3f V", -10.0 + 32768.0 * step + raw * step);
  }
  static void Key(fw::Dialog& d, int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    // Keys go to the control that has the focus, as a user's would, and to the dialog itself only
    // when nothing has it.
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus ? focus : d.Widget(), static_cast<Qt::Key>(key), mods);
  }
};

}  // namespace

TEST_F(LiveTest, VoltmeterShowsTheChangingValuesAndStepsWithinTheCardsChannels) {
  ASSERT_TRUE(StartApp());
  CDialogsCard* card = Card();
  ASSERT_NE(card, nullptr);
  card->m_Records[0].strName = "Druck";
  card->m_Records[0].strUnit = "bar";
  card->m_Records[1].strName = "Temperatur";  // no unit: none shown, not the last one's
  ASSERT_TRUE(qztest::ConfigureTestPlugin(false, -1, 100,
                                          50));  // 100 + 1000 x channel + 50 x the calls so far
  // A failed ASSERT in the body returns from the lambda only, and WithDialog still reports that
  // the body ran. This flag, set at the body's end, shows that it got all the way through.
  bool checked = false;
  ASSERT_TRUE(WithDialog<CDlgDVM>(
      [&] { Command(ID_DVM); },
      [&](CDlgDVM& d) {
        EXPECT_EQ(d.m_nChannel, 0);
        EXPECT_TRUE(card->IsDriverLoaded());
        // Readings come by the 300 ms timer, and each one is new.
        ASSERT_TRUE(qztest::WaitUntil([&] { return d.m_nReadings >= 1; }));
        QElapsedTimer t;
        t.start();
        const int first = d.m_nReadings;
        const std::string before = d.m_strVolts;
        ASSERT_TRUE(qztest::WaitUntil([&] { return d.m_nReadings >= first + 3; }));
        // Three more readings take about 900 ms at 300 ms each; the bound of 750 ms leaves room
        // for an early tick.
        EXPECT_GE(t.elapsed(), 3 * 250) << "no faster than the 300 ms timer";
        EXPECT_NE(d.m_strVolts, before);
        const int calls = qztest::TestPluginOneValueCalls();
        // The counter includes the call that gave the shown value, hence the minus 1, and on
        // channel 0 the channel's share is nothing. After 4 calls the raw value is 250, shown as "
        // 0.076 V".
        EXPECT_EQ(d.m_strVolts, VoltsOf(100 + 50 * (calls - 1)));
        EXPECT_EQ(d.m_strLabel, "Kanal:0\r\nDruck");
        EXPECT_EQ(d.m_strUnit, "[bar]");
        EXPECT_EQ(d.m_strPhysical, "****") << "no complete range";
        // Up 40 times stops at the card's last channel; Down at 0 stays at 0.
        for (int i = 0; i < 40; ++i) Key(d, Qt::Key_Up);
        // With 8 rows the last channel is 7, so 40 key presses run well past the end in either
        // direction.
        EXPECT_EQ(d.m_nChannel, CTestCard::kRows - 1);
        for (int i = 0; i < 40; ++i) Key(d, Qt::Key_Down);
        EXPECT_EQ(d.m_nChannel, 0);
        Key(d, Qt::Key_Down);
        EXPECT_EQ(d.m_nChannel, 0);
        Key(d, Qt::Key_Plus);
        EXPECT_EQ(d.m_nChannel, 1);
        EXPECT_EQ(d.m_strLabel, "Kanal:1\r\nTemperatur");
        EXPECT_EQ(d.m_strUnit, "");
        Key(d, Qt::Key_Plus, Qt::KeypadModifier);
        EXPECT_EQ(d.m_nChannel, 2);
        // From channel 2 the minus key leads to 1 and the button to 0, so keys and buttons step
        // the same channel.
        Key(d, Qt::Key_Minus);
        d.SendCommand(IDC_DVM_PREVIOUS, fw::BN_CLICKED);
        EXPECT_EQ(d.m_nChannel, 0);
        d.SendCommand(IDC_DVM_NEXT, fw::BN_CLICKED);
        EXPECT_EQ(d.m_nChannel, 1);
        // The physical value, chosen with DMM, stays chosen for the next time.
        ClickButton(d, IDC_DVM_PHYSICAL);
        // Refresh is called directly, so the new mode is checked without waiting for the next
        // tick.
        d.Refresh();
        EXPECT_EQ(d.m_nMode, 1);
        checked = true;
        d.EndDialog(fw::IDOK);
      }));
  ASSERT_TRUE(checked);
  EXPECT_FALSE(card->IsDriverLoaded()) << "unloaded after the dialog";
  EXPECT_EQ(app->GetProfileInt("DlgDVM", "Dvm", -1), 1);
  // Opened again on a channel with a complete range: the physical value from the first
  // tick on.
  card->m_Records[0].strVonUe = "-10";
  card->m_Records[0].strBisUe = "10";
  card->m_Records[0].strVon = "0";
  card->m_Records[0].strBis = "100";
  // A step of 0 makes every reading the same, so the texts can be compared exactly. On the range
  // -10..10 V to 0..100, 5 V is (5 + 10) / 20 x 100 = 75.
  ASSERT_TRUE(qztest::ConfigureTestPlugin(false, -1, 16384, 0));  // 5 V: 75 bar
  ASSERT_TRUE(WithDialog<CDlgDVM>([&] { Command(ID_DVM); },
                                  [&](CDlgDVM& d) {
                                    // The choice comes back from the profile entry checked above,
                                    // although this is a new dialog.
                                    EXPECT_EQ(d.IsDlgButtonChecked(IDC_DVM_PHYSICAL), 1);
                                    ASSERT_TRUE(
                                        qztest::WaitUntil([&] { return d.m_nReadings >= 1; }));
                                    EXPECT_EQ(d.m_nMode, 1);
                                    EXPECT_EQ(d.m_strPhysical, "  75.000");
                                    EXPECT_EQ(d.m_strVolts, "  5.000 V");
                                    d.EndDialog(fw::IDOK);
                                  }));
}

TEST_F(LiveTest, VoltmeterKeepsTheConfigurationBusyWhileItHoldsThePlugin) {
  ASSERT_TRUE(StartApp());
  CTolvarDoc* doc = Doc();
  // Checked beforehand, so that the busy state seen inside the dialog comes from the voltmeter and
  // not from something already running.
  ASSERT_TRUE(doc->CanOpenDvm());
  ASSERT_TRUE(WithDialog<CDlgDVM>([&] { doc->OpenDvm(3); },
                                  [&](CDlgDVM& d) {
                                    EXPECT_EQ(d.m_nChannel, 3);
                                    // Nothing may start or take the card while the voltmeter holds
                                    // its plug-in.
                                    EXPECT_TRUE(doc->IsBusy());
                                    EXPECT_FALSE(doc->IsMeasurementReady());
                                    d.EndDialog(fw::IDOK);
                                  }));
  EXPECT_FALSE(doc->IsBusy());
}

TEST_F(LiveTest, LevelBarColours) {
  fw::Bitmap bitmap;
  ASSERT_TRUE(bitmap.CreateBitmap(20, 100));
  fw::Dc dc(bitmap);
  const fw::Rect bar(0, 0, 20, 100);
  // The rows lit are peak x 100 / 32768 rounded down: 32000 gives 97.7, so 97, and the largest
  // peak 32767 gives 99, which leaves the top row dark. The pair 32000 and 32001 pins the change
  // from green to red for the whole bar.
  struct Case {
    int peak;
    fw::ColorRef bottom;
    int lit;  // rows lit from the bottom
  } cases[] = {{0, fw::RGB(0, 0, 0), 0},
               {16384, fw::RGB(0, 255, 0), 50},
               {32000, fw::RGB(0, 255, 0), 97},
               {32001, fw::RGB(255, 0, 0), 97},
               {32767, fw::RGB(255, 0, 0), 99}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.peak);
    CDlgMicLevel::DrawLevelBar(dc, bar, c.peak);
    EXPECT_EQ(dc.GetPixel(10, 99), c.bottom);
    EXPECT_EQ(dc.GetPixel(10, 0), fw::RGB(0, 0, 0));
    int lit = 0;
    // Counts upwards from the bottom row to the first black one, so a gap in the bar would show as
    // too few rows.
    for (int y = 99; y >= 0 && dc.GetPixel(10, y) != fw::RGB(0, 0, 0); --y) ++lit;
    EXPECT_EQ(lit, c.lit);
  }
}

TEST_F(LiveTest, MicrophoneLevelFollowsTheSimulatedDeviceAndItsTrackBar) {
  ASSERT_TRUE(StartApp());
  GetSoundInput().SetDevice(0);
  // Written before the dialog opens, because the track bar takes its first position from this
  // entry. The scale is reversed: level 100 is position 0.
  app->WriteProfileInt("Einstellungen", "MicLevel", 100);
  int full = 0, quarter = 0;
  ASSERT_TRUE(WithDialog<CDlgMicLevel>(
      [&] { Command(ID_SOUND_LEVEL); },
      [&](CDlgMicLevel& d) {
        auto* combo = d.GetDlgItemAs<fw::ComboBox>(IDC_MIC_DEVICE);
        ASSERT_NE(combo, nullptr);
        EXPECT_EQ(combo->GetCount(), 1);
        EXPECT_EQ(combo->GetWindowText(), "Simulated sound input");
        auto* slider = d.GetDlgItemAs<fw::SliderCtrl>(IDC_MIC_LEVEL);
        EXPECT_EQ(slider->GetPos(), 0) << "100 - MicLevel";
        // The level of the running device, drawn green from the bottom of the bar.
        ASSERT_TRUE(qztest::WaitUntil([&] { return d.ShownPeak() > 0; }, 8000));
        full = d.ShownPeak();
        // Keeping below the red limit also makes the green expected at the foot of the bar valid,
        // since the gain is only lowered afterwards.
        EXPECT_LT(full, CDlgMicLevel::kRedFrom);
        // The track bar let go at 75: a quarter of the gain.
        slider->SetPos(75);
        // Setting the position by code is not a release by the user, so the handler is called by
        // hand. Position 75 stands for level 100 - 75 = 25.
        d.OnLevelReleased();
        const std::uint32_t blocks = GetSoundInput().GetBlockCount();
        // Waits for at least two further blocks, because the first may still have been recorded
        // partly at the old gain.
        ASSERT_TRUE(
            qztest::WaitUntil([&] { return GetSoundInput().GetBlockCount() > blocks + 1; }, 8000));
        quarter = d.ShownPeak();
        // Sending the timer message by hand brings the bar up to date before its pixels are read.
        d.SendMessage(fw::WM_TIMER, CDlgMicLevel::kTimer, 0);
        fw::Rect bar;
        d.GetDlgItem(IDC_MIC_BAR)->GetWindowRect(&bar);
        // The rectangle is in screen coordinates while the device context below counts from the
        // client area. Its bottom edge is exclusive, so the lowest row is bottom - 1.
        d.ScreenToClient(&bar);
        fw::ClientDc dc(&d);
        const int x = (bar.left + bar.right) / 2;
        EXPECT_EQ(dc.GetPixel(x, bar.bottom - 1), fw::RGB(0, 255, 0));
        EXPECT_EQ(dc.GetPixel(x, bar.top), fw::RGB(0, 0, 0));
        d.SendCommand(fw::IDCANCEL, fw::BN_CLICKED);
      }));
  // The simulated signal scales with the level set.
  EXPECT_NEAR(quarter, full / 4, full / 10 + 2);
  // Cancel stores the position as well.
  EXPECT_EQ(app->GetProfileInt("Einstellungen", "MicLevel", -1), 25);
  EXPECT_EQ(app->GetProfileString("DlgMicLevel", "Device", ""), "Simulated sound input");
  EXPECT_EQ(GetSoundInput().GetState(), CSoundInput::stateIdle) << "stopped at the end";
}

TEST_F(LiveTest, AMicrophoneThatGoesAwayShowsNoLevel) {
  ASSERT_TRUE(StartApp());
  GetSoundInput().SetDevice(0);
  ASSERT_TRUE(WithDialog<CDlgMicLevel>(
      [&] { Command(ID_SOUND_LEVEL); },
      [&](CDlgMicLevel& d) {
        ASSERT_TRUE(qztest::WaitUntil([&] { return d.ShownPeak() > 0; }, 8000));
        fw::SetSimulatedSoundDeviceGone(true);
        // The loss comes while the device is running and a level is shown, so the peak has to fall
        // back to 0 with the dialog still open.
        EXPECT_TRUE(qztest::WaitUntil([&] { return d.ShownPeak() == 0; }, 8000));
        EXPECT_TRUE(d.IsWindowVisible());
        d.SendCommand(fw::IDOK, fw::BN_CLICKED);
      }));
}

TEST_F(LiveTest, CalibrationTakesTwoDifferentPointsAndRefusesEqualVoltages) {
  ASSERT_TRUE(StartApp());
  CDialogsCard* card = Card();
  // The dialog is opened through the card and not by a menu command, so the test itself loads the
  // driver for it and unloads it at the end.
  ASSERT_TRUE(card->LoadSingleValueDriver());
  ASSERT_TRUE(qztest::ConfigureTestPlugin(false, -1, 0, 0));  // 0 V
  CalibrationPoints points;
  points.channel = 2;
  points.unit = "kN";
  points.von = "0";
  points.bis = "50";
  // Both voltages start at 0, so taking the unloaded point at 0 V still leaves them equal and OK
  // disabled.
  points.vonUe = "0";
  points.bisUe = "0";
  bool ok = false;
  ASSERT_TRUE(WithDialog<CDlgKalibrierung>(
      [&] { ok = card->RunCalibrationDialog(points); },
      [&](CDlgKalibrierung& d) {
        EXPECT_TRUE(card->m_bCalibrationView);
        EXPECT_EQ(d.GetDlgItemText(IDC_CAL_UNIT_LOADED), "kN");
        EXPECT_FALSE(d.GetDlgItem(fw::IDOK)->IsWindowEnabled()) << "no point taken";
        ASSERT_TRUE(qztest::WaitUntil([&] { return d.m_nReadings >= 1; }));
        EXPECT_EQ(d.m_strMean, VoltsOf(0));
        d.SendCommand(IDC_CAL_TAKE_UNLOADED, fw::BN_CLICKED);
        // The card's calibration view lasts only until the first point is taken, not until the
        // dialog closes.
        EXPECT_FALSE(card->m_bCalibrationView);
        EXPECT_EQ(d.GetDlgItemText(IDC_CAL_UNLOADED_VOLTS), "0");
        EXPECT_FALSE(d.GetDlgItem(fw::IDOK)->IsWindowEnabled()) << "both voltages 0";
        // The loaded point with the same voltage: asked to repeat the other one.
        dialogs.Clear();
        d.SendCommand(IDC_CAL_TAKE_LOADED, fw::BN_CLICKED);
        EXPECT_EQ(dialogs.LastText(), "Repeat measurement for unloaded sensor");
        EXPECT_FALSE(d.GetDlgItem(fw::IDOK)->IsWindowEnabled());
        d.SendCommand(fw::IDOK, fw::BN_CLICKED);  // Enter on a disabled OK ends nothing
        EXPECT_TRUE(d.IsWindowVisible());
        // Loaded: 5 V.
        ASSERT_TRUE(qztest::ConfigureTestPlugin(false, -1, 16384, 0));
        // Waits for a reading made after the plug-in was changed; otherwise the loaded point could
        // be taken from the old 0 V and be refused again.
        const int readings = d.m_nReadings;
        ASSERT_TRUE(qztest::WaitUntil([&] { return d.m_nReadings > readings; }));
        dialogs.Clear();
        d.SendCommand(IDC_CAL_TAKE_LOADED, fw::BN_CLICKED);
        EXPECT_EQ(dialogs.MessageBoxCount(), 0u);
        EXPECT_TRUE(d.GetDlgItem(fw::IDOK)->IsWindowEnabled());
        // The typed text must come back in bis exactly as entered, comma and suffix included,
        // while the voltage is written as the number "5".
        d.SetDlgItemText(IDC_CAL_LOADED_VALUE, "2,5k");
        d.SendCommand(fw::IDOK, fw::BN_CLICKED);
      }));
  EXPECT_TRUE(ok);
  EXPECT_TRUE(points.unloadedTaken && points.loadedTaken);
  EXPECT_DOUBLE_EQ(points.unloadedVolts, 0.0);
  EXPECT_DOUBLE_EQ(points.loadedVolts, 5.0);
  EXPECT_EQ(points.vonUe, "0");
  EXPECT_EQ(points.bisUe, "5");
  EXPECT_EQ(points.von, "0");
  EXPECT_EQ(points.bis, "2,5k");
  // Cancelled before a point was taken: the card's read-out is back to normal.
  CalibrationPoints other;
  // No point is taken this time, so the calibration view is still on when Cancel arrives and
  // closing the dialog has to end it.
  ASSERT_TRUE(WithDialog<CDlgKalibrierung>([&] { ok = card->RunCalibrationDialog(other); },
                                           [&](CDlgKalibrierung& d) {
                                             EXPECT_TRUE(card->m_bCalibrationView);
                                             d.SendCommand(fw::IDCANCEL, fw::BN_CLICKED);
                                           }));
  EXPECT_FALSE(ok);
  EXPECT_FALSE(card->m_bCalibrationView);
  EXPECT_FALSE(other.unloadedTaken || other.loadedTaken);
  card->UnloadDriver();
}
