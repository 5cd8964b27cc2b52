// The analysis program stand-in: started with a data file, found by "ZarveskWnd", handed
// further files by code 16 with the path in the link, and driven through its automation
// object on a session bus of the test's own.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <gtest/gtest.h>

#include "CodePage.h"
#include "KXDLL.h"
#include "MessageBus.h"
#include "NotifyCode.h"
#include "SimStandIn.h"

namespace {

const QString kService = QStringLiteral("Zarvesk.Document");
const QString kPath = QStringLiteral("/Document");
const QString kInterface = QStringLiteral("Zarvesk.Document");

// Blocks for up to 10 s. A failed call comes back as a message of type ErrorMessage, so callers
// check the type before they read the arguments.
QDBusMessage Call(const QString& method, const QVariantList& args = {}) {
  QDBusMessage m = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
  m.setArguments(args);
  return QDBusConnection::sessionBus().call(m, QDBus::Block, 10000);
}

// A macro because GTEST_SKIP returns from the function it stands in; inside a helper it would
// leave the helper and let the test run on.
#define REQUIRE_SESSION_BUS()   \
  if (!qztest::OwnSessionBus()) \
  GTEST_SKIP() << "no session bus of our own: " << qztest::NoSessionBusReason()

TEST(Zarvesk, StartedWithAFileAndHandedMoreByCode16) {
  qztest::StandIn zarvesk("Zarvesk");
  ASSERT_TRUE(zarvesk.Start({"--no-dbus", "C:\\Daten\\Lauf 3.kdt"}));
  const fw::Hwnd w = zarvesk.WaitForWindow();
  ASSERT_NE(w, 0u);
  EXPECT_EQ(fw::FindWindow("ZarveskWnd"), w);
  qztest::SimLogEntry start;
  ASSERT_TRUE(zarvesk.WaitForEntry("start", {}, 0, &start));
  // Two arguments were passed but one is counted: the --no-dbus switch is left out, so the file
  // becomes arg1.
  EXPECT_EQ(start.Int("argc"), 1);
  EXPECT_EQ(start.Get("arg1"), "C:\\Daten\\Lauf 3.kdt");

  // The path has to be in the link before the broadcast, which carries just the code and a 0. It
  // is written in code page 1252, where "ü" is the single byte FC, and must come back from the log
  // as UTF-8.
  KX_WriteCommand(fw::Utf8ToCp1252("C:\\Daten\\Müller_002.kdt").c_str());
  ASSERT_GT(fw::BroadcastMessage(fw::RegisterWindowMessage("Skorva"), NOTIFY_ANALYSE, 0), 0);
  qztest::SimLogEntry handed;
  ASSERT_TRUE(zarvesk.WaitForEntry("broadcast", {}, 10000, &handed));
  EXPECT_EQ(handed.Int("code"), NOTIFY_ANALYSE);
  EXPECT_EQ(handed.Get("text"), "C:\\Daten\\Müller_002.kdt");
  EXPECT_TRUE(zarvesk.Entries("dbus-ready").empty());
  EXPECT_EQ(zarvesk.Stop(), 0);
}

TEST(Zarvesk, AnswersTheHandOverCallsInOrder) {
  REQUIRE_SESSION_BUS();
  qztest::StandIn zarvesk("Zarvesk");
  ASSERT_TRUE(zarvesk.Start());
  ASSERT_TRUE(zarvesk.WaitForEntry("dbus-ready"));
  EXPECT_TRUE(QDBusConnection::sessionBus().interface()->isServiceRegistered(kService).value());

  QDBusMessage r = Call("Attach");
  ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
  EXPECT_EQ(r.arguments().value(0), QVariant(true));
  r = Call("LoadDocument", {QStringLiteral("C:\\Projekte\\Auswertung.pln")});
  EXPECT_EQ(r.arguments().value(0), QVariant(true));
  r = Call("LoadDataFile", {0, QStringLiteral("C:\\Daten\\Lauf ä_001.kdt")});
  EXPECT_EQ(r.arguments().value(0), QVariant(true));
  // The qint16 wrapper matters: a plain 1 would travel as int32, which the next test shows being
  // refused.
  r = Call("PlayVideo", {QVariant::fromValue<qint16>(1)});
  ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
  EXPECT_TRUE(r.arguments().isEmpty());

  // Four calls, four entries in the order they were made, with the arguments numbered from arg1.
  const auto calls = zarvesk.Entries("dbus");
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(calls[0].Get("method"), "Attach");
  EXPECT_EQ(calls[1].Get("method"), "LoadDocument");
  EXPECT_EQ(calls[1].Get("arg1"), "C:\\Projekte\\Auswertung.pln");
  EXPECT_EQ(calls[2].Get("method"), "LoadDataFile");
  EXPECT_EQ(calls[2].Int("arg1"), 0);
  EXPECT_EQ(calls[2].Get("arg2"), "C:\\Daten\\Lauf ä_001.kdt");
  EXPECT_EQ(calls[3].Get("method"), "PlayVideo");
  EXPECT_EQ(calls[3].Int("arg1"), 1);

  // Once it has ended, the object is gone from the bus and calls fail.
  EXPECT_EQ(zarvesk.Stop(), 0);
  EXPECT_FALSE(QDBusConnection::sessionBus().interface()->isServiceRegistered(kService).value());
  EXPECT_EQ(Call("Attach").type(), QDBusMessage::ErrorMessage);
}

TEST(Zarvesk, RefusesWrongCallsAndFailsAttachWhenTold) {
  REQUIRE_SESSION_BUS();
  qztest::StandIn zarvesk("Zarvesk");
  // The first two Attach calls are to fail. The first two rows of the table use them up, so the
  // Attach after the loop is the third and succeeds.
  ASSERT_TRUE(zarvesk.Start({"--fail-attach", "2"}));
  ASSERT_TRUE(zarvesk.WaitForEntry("dbus-ready"));

  struct Case {
    const char* method;
    QVariantList args;
    const char* error;
  } cases[] = {
      {"Attach", {}, "org.freedesktop.DBus.Error.Failed"},
      {"Attach", {}, "org.freedesktop.DBus.Error.Failed"},
      {"PlayVideo", {1}, "org.freedesktop.DBus.Error.InvalidArgs"},  // int32, not int16
      {"LoadDataFile", {QStringLiteral("x.kdt")}, "org.freedesktop.DBus.Error.InvalidArgs"},
      {"LoadDocument", {}, "org.freedesktop.DBus.Error.InvalidArgs"},
      {"Quit", {}, "org.freedesktop.DBus.Error.UnknownMethod"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    const QDBusMessage r = Call(c.method, c.args);
    ASSERT_EQ(r.type(), QDBusMessage::ErrorMessage);
    EXPECT_EQ(r.errorName().toStdString(), c.error);
  }
  // After the failures it was told of, it attaches.
  const QDBusMessage r = Call("Attach");
  ASSERT_EQ(r.type(), QDBusMessage::ReplyMessage) << r.errorMessage().toStdString();
  // One entry for each of the six rows; refused calls do not appear among the "dbus" entries,
  // which hold just the last Attach.
  EXPECT_EQ(zarvesk.Entries("dbus-error").size(), 6u);
  EXPECT_EQ(zarvesk.Entries("dbus").size(), 1u);
  EXPECT_EQ(zarvesk.Stop(), 0);
}

TEST(Zarvesk, ASecondInstanceGetsNoObject) {
  REQUIRE_SESSION_BUS();
  qztest::StandIn first("Zarvesk"), second("Zarvesk");
  ASSERT_TRUE(first.Start());
  // Without this wait the second process could win the name and the roles would be swapped.
  ASSERT_TRUE(first.WaitForEntry("dbus-ready"));
  ASSERT_TRUE(second.Start());
  qztest::SimLogEntry refused;
  ASSERT_TRUE(second.WaitForEntry("dbus-unavailable", {}, 10000, &refused));
  EXPECT_NE(refused.Get("reason").find("taken"), std::string::npos);
  // The first keeps answering.
  EXPECT_EQ(Call("Attach").type(), QDBusMessage::ReplyMessage);
  EXPECT_EQ(first.Entries("dbus").size(), 1u);
  EXPECT_TRUE(second.Entries("dbus").empty());
}

}  // namespace

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  // Created after InitGoogleTest has taken its own flags out of argv, and alive until all tests
  // have run, because the bus calls need an application object.
  QCoreApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
