// Every dialog of the recorder's options, live values and lists on a real X server
// (Xvfb, with the openbox window manager when it is installed): the test runs itself
// again under xvfb-run as the child "scene", which starts the recorder in its own process
// with the test plug-in's card, opens each dialog from its command (the export options
// and the measuring-point number, whose openers are the data conversion and the
// navigator, directly), lets its timers draw, and pictures it. The pictures are kept as
// build*/screens/dialog-<template>.png. Label "xvfb": skipped where no X server can be
// started.
#include <gtest/gtest.h>

#include <QImage>
#include <cstdlib>
#include <string>

#include "AppTestSupport.h"
#include "Card.h"
#include "CardType.h"
#include "ChildProcess.h"
#include "DlgAutostart.h"
#include "DlgCommentEditor.h"
#include "DlgDVM.h"
#include "DlgKalibrierung.h"
#include "DlgListWindows.h"
#include "DlgMicLevel.h"
#include "DlgRecordingOptions.h"
#include "RecorderScene.h"
#include "Sound.h"
#include "SoundInput.h"
#include "TestWorld.h"
#include "TolvarDialogIds.h"
#include "TolvarDoc.h"
#include "TolvarIds.h"

using namespace dlgtest;

namespace {

// The templates pictured, by the name of their picture; the first is the scene's first.
const std::vector<const char*> kPictures = {"181", "145", "159", "177", "189", "190",
                                            "193", "208", "215", "231", "253", "354"};

}  // namespace

QZ_CHILD_ROLE(scene) {
  auto setUp = [] {
    RegisterOnce();
    fw::SetSoundInputKind(fw::SoundInputKind::Simulated);
  };
  return RunCardScene<CDialogsCard>(
      args, setUp, nullptr, "dialog-", [](RecorderScene& s, CDialogsCard& card) {
        const char* names[] = {"Druck vorn", "Druck hinten", "Temperatur", "Drehzahl"};
        for (int r = 0; r < 4; ++r) {
          card.m_Records[r].bEin = true;
          card.m_Records[r].strName = names[r];
          card.m_Records[r].strUnit = r == 2 ? "\xB0"
                                               "C"
                                             : "bar";
          card.m_Records[r].strVon = "0";
          card.m_Records[r].strBis = "100";
        }
        card.m_strComment = "Fahrt 12, Beladung voll";
        qztest::ConfigureTestPlugin(false, -1, 5000, 3);

        // The recording options.
        s.Command(ID_TIMED_RESTART);
        s.PictureModal<CDlgAutostart>([&] { s.Command(ID_TIMED_RESTART_SETTINGS); }, "181");
        s.Command(ID_TIMED_RESTART);
        s.PictureModal<CDlgDataLossTimeout>([&] { s.Command(ID_DATA_LOSS_TIMEOUT); }, "208");
        card.ZarveskAutoStart = 1;
        card.ZarveskFileName = "/home/pruefstand/auswertung/motor.pln";
        s.PictureModal<CDlgZarveskAutostart>([&] { s.Command(ID_AUTOSTART_ZARVESK); }, "177");
        s.PictureModal<CDlgTolvarAutostart>([&] { s.Command(ID_AUTOSTART_TOLVAR); }, "193");
        {
          CDlgExportAscii dlg;
          s.PictureModal<CDlgExportAscii>([&] { dlg.DoModal(); }, "215");
        }
        {
          CDlgMnrPosition dlg;
          dlg.m_strNumber = "1024";
          s.PictureModal<CDlgMnrPosition>([&] { dlg.DoModal(); }, "190");
        }
        // The comment and the module list are the ZAVaVoz 4 card's commands: their
        // document handlers are called directly.
        s.doc.OnCmdMsg(ID_MEASUREMENT_COMMENT, 0, nullptr);
        if (auto* editor = FindShown<CDlgCommentEditor>()) {
          editor->SendCommand(IDC_COMMENT_STAMP, fw::BN_CLICKED);
          s.Picture(*editor, "145");
          editor->ShowWindow(fw::SW_HIDE);
        } else {
          s.Count(false);
        }

        // The live values.
        s.PictureModal<CDlgDVM>([&] { s.Command(ID_DVM); }, "253");
        GetSoundInput().SetDevice(0);
        s.PictureModal<CDlgMicLevel>([&] { s.Command(ID_SOUND_LEVEL); }, "159",
                                     [](CDlgMicLevel& d) {
                                       // The first block of the device takes 0.74 s.
                                       qztest::WaitUntil([&] { return d.ShownPeak() > 0; }, 5000);
                                     });
        if (card.LoadSingleValueDriver()) {
          CalibrationPoints points;
          points.channel = 1;
          points.unit = "bar";
          points.von = "0";
          points.bis = "100";
          points.vonUe = "0";
          points.bisUe = "10";
          s.PictureModal<CDlgKalibrierung>([&] { card.RunCalibrationDialog(points); }, "231",
                                           [](CDlgKalibrierung& d) {
                                             Run(400);
                                             d.SendCommand(IDC_CAL_TAKE_UNLOADED, fw::BN_CLICKED);
                                           });
          card.UnloadDriver();
        } else {
          s.Count(false);
        }

        // The lists.
        card.m_Errors = {"3,4,Samplerate ist zu hoch.", "5,6,Modul ist nicht vorhanden",
                         "7,8,DC und HP Filter sind nicht gemeinsam m\xF6glich"};
        card.m_Warnings = {"1,2,Bereich zu gross"};
        s.app.WriteProfileString("DlgErrorList", "WPos", "120,120,520,320");
        s.Command(ID_CHECK_CONFIGURATION);
        if (auto* list = FindShown<CDlgErrorList>())
          s.Picture(*list, "354");
        else
          s.Count(false);
        card.m_Errors.clear();
        card.m_Modules = {{"10234", "Motor vorn", "DIC24"},
                          {"10235", "Motor hinten", "DIC24"},
                          {"20411", "Achse", "SGU9"}};
        s.app.WriteProfileString("DlgNavigator", "WPos", "560,120,860,320");
        s.doc.OnCmdMsg(ID_MODULE_WINDOW, 0, nullptr);
        if (auto* modules = FindShown<CDlgNavigator>())
          s.Picture(*modules, "189");
        else
          s.Count(false);

        return 0;
      });
}

TEST(DialogsXvfb, EveryDialogPictured) {
  if (!RunPictureScene(CardType::Demo, "dialog-", kPictures, "1024x768x24")) return;
  // The drawn parts: the voltmeter's large digits, the microphone's green bar, the
  // calibration's light yellow display and the error list's red texts.
  auto countColour = [](const char* name, const std::function<bool(QRgb)>& pred) {
    return CountPixels(KeptPicture("dialog-", name), pred);
  };
  EXPECT_GT(
      countColour("253", [](QRgb p) { return qRed(p) < 60 && qGreen(p) < 60 && qBlue(p) < 60; }),
      300);
  EXPECT_GT(
      countColour("159", [](QRgb p) { return qGreen(p) > 200 && qRed(p) < 60 && qBlue(p) < 60; }),
      200);
  EXPECT_GT(countColour("231", [](QRgb p) { return p == qRgb(255, 245, 213); }), 2000);
  EXPECT_GT(
      countColour("354", [](QRgb p) { return qRed(p) > 180 && qGreen(p) < 90 && qBlue(p) < 90; }),
      20);
}
