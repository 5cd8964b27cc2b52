// The CAN viewer and the navigator on a real X server (Xvfb, with the openbox window
// manager when it is installed): the test runs itself again under xvfb-run as the child
// "scene", which starts the recorder with a CAN Vector configuration over CANVector.so,
// opens the viewer while a record is replayed onto the bus, its CAN-out dialog and its
// properties, and the navigator with a picture and marks beside "MNR Pos" with its module
// pictures. The pictures are kept as build*/screens/canview-<name>.png. Label "xvfb":
// skipped where no X server can be started.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QPainter>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BusCards.h"
#include "CanFrameFile.h"
#include "CardType.h"
#include "ChildProcess.h"
#include "DlgCANOut.h"
#include "DlgCANViewerProps.h"
#include "Paths.h"
#include "RecorderScene.h"
#include "SimCanBus.h"
#include "TestWorld.h"
#include "TolvarCanViewIds.h"
#include "TolvarDoc.h"
#include "TolvarIds.h"
#include "WndCANViewer.h"
#include "WndNavigator.h"

using namespace dlgtest;

namespace {

const std::vector<const char*> kPictures = {"viewer", "102", "188", "navigator", "mnrpos"};

// A picture of a vehicle seen from the side, as the navigator's background.
bool WriteVehicle(const std::string& path, int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(QColor(225, 235, 245));
  QPainter p(&img);
  p.setBrush(QColor(40, 90, 160));
  p.drawRoundedRect(w / 10, h / 3, w * 8 / 10, h / 3, 20, 20);
  p.drawRect(w * 3 / 10, h / 6, w * 4 / 10, h / 5);
  p.setBrush(QColor(30, 30, 30));
  p.drawEllipse(QPoint(w / 4, h * 2 / 3), h / 8, h / 8);
  p.drawEllipse(QPoint(w * 3 / 4, h * 2 / 3), h / 8, h / 8);
  p.end();
  return img.save(QString::fromStdString(path), "JPG");
}

bool WriteModule(const std::string& path, int w, int h, QColor c, const char* name) {
  QImage img(w, h, QImage::Format_RGB32);
  img.fill(c);
  QPainter p(&img);
  p.setPen(Qt::white);
  p.drawText(img.rect(), Qt::AlignCenter, name);
  p.end();
  return img.save(QString::fromStdString(path), "JPG");
}

}  // namespace

QZ_CHILD_ROLE(scene) {
  if (args.size() < 2) return 2;
  const std::string record = args[1];
  return RunRecorderScene(args, RegisterBusCards, nullptr, "canview-", [&](RecorderScene& s) {
    // The user's picture and marks, and the module pictures.
    const std::string data = fw::UserDataFolder();
    const std::string modules = fw::NativePath("c:\\halvwerk\\tolvar\\VOZAModule");
    if (std::system(("mkdir -p '" + data + "' '" + modules + "'").c_str()) != 0) return 5;
    if (!WriteVehicle(CWndNavigator::PicturePath(), 480, 300) ||
        !qztest::WriteFile(CWndNavigator::MarksPath(),
                           "1,-0.5,2.2,0,Front axle\n2,0.5,2.2,0,Rear axle\n3,0,1.6,0,Roof\n"))
      return 6;
    const char* names[] = {"DIC6B", "DIC24", "CHG6", "DEBU", "CAN4"};
    const QColor colours[] = {QColor(0, 90, 0), QColor(0, 0, 120), QColor(120, 0, 0),
                              QColor(90, 90, 0), QColor(0, 90, 90)};
    for (int i = 0; i < 5; ++i)
      if (!WriteModule(fw::JoinPath(modules, std::string("QZ_") + names[i] + ".jpg"), 60 + 10 * i,
                       90, colours[i], names[i]))
        return 7;

    auto command = [](fw::Wnd* wnd, int id) {
      wnd->SendMessage(fw::WM_COMMAND, static_cast<fw::WParam>(id), 0);
    };
    s.Command(ID_CAN_VIEWER);
    CWndCANViewer* viewer = s.doc.GetCANViewer();
    if (!viewer) return 8;
    // The record goes out in a loop; where the bus brings sent frames back, the table
    // shows them.
    viewer->m_Settings.strPlayFile = record;
    viewer->m_Settings.bPlayLoop = true;
    command(viewer, ID_CANVIEW_PLAY);
    Run(1500);
    s.Picture(*viewer, "viewer");
    command(viewer, ID_CANVIEW_STOP);
    s.PictureModal<CDlgCANOut>([&] { command(viewer, ID_CANVIEW_CANOUT); }, "102");
    s.PictureModal<CDlgCANViewerProps>([&] { command(viewer, ID_CANVIEW_PROPERTIES); }, "188");
    viewer->SendMessage(fw::WM_CLOSE);
    Run(200);

    s.Command(ID_NAVIGATOR);
    CWndNavigator* nav = s.doc.GetNavigator();
    CWndMnrPos* pos = s.doc.GetMnrPos();
    if (nav && pos) {
      nav->MoveWindow(250, 150, 500, 330);
      pos->MoveWindow(10, 560, 420, 130);
      Run(300);
      s.Picture(*nav, "navigator");
      s.Picture(*pos, "mnrpos");
    } else {
      s.failed += 2;
    }
    return 0;
  });
}

TEST(CanViewXvfb, TheViewerAndTheNavigatorPictured) {
  if (!qztest::HaveXvfbRun()) GTEST_SKIP() << "xvfb-run is not installed";
  const std::string dir = qztest::MakeTempDir("xvfb");
  const std::string bus = dir + "/bus.txt";
  ASSERT_TRUE(qztest::WriteFile(bus, "port Vector:VN1630A Kanal 1\n"));
  ::setenv(qzsim::CanBusScenario::kEnvironment, bus.c_str(), 1);
  // Twenty identifiers, one every 10 ms, with changing data.
  std::string bytes;
  for (int i = 0; i < 40; ++i) {
    CCANFrame f{};
    f.nId = i % 2 ? 0x100u + static_cast<unsigned>(i) : 0x80000000u | (0x18FF0000u + i);
    f.nLength = 8;
    f.nTime = static_cast<std::uint32_t>(1000 * i);
    for (int k = 0; k < 8; ++k) f.data[k] = static_cast<std::uint8_t>(i * 8 + k);
    bytes.append(reinterpret_cast<const char*>(&f), sizeof f);
  }
  const std::string record = dir + "/scene.kcn";
  ASSERT_TRUE(qztest::WriteFile(record, bytes));

  if (!RunPictureScene(CardType::CanVector, "canview-", kPictures, "1280x1024x24", {record}))
    return;
  // The three marks are red squares on the picture.
  EXPECT_GE(CountPixels(KeptPicture("canview-", "navigator"), qRgb(255, 0, 0)), 3 * 20);
  ::unsetenv(qzsim::CanBusScenario::kEnvironment);
}
