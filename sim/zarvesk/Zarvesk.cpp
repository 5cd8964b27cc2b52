// Stand-in for the analysis program Zarvesk.
//
// The recorder and the display start it with a data file on its command line, find its
// window by the class "ZarveskWnd", and hand it further files with code 16 of the
// broadcast message, the path in the link's command text (so this program is a link
// client). The recorder's automatic hand-over drives its automation object
// "Zarvesk.Document", which here is a D-Bus service on the session bus:
//
//   service "Zarvesk.Document", object "/Document", interface "Zarvesk.Document"
//   Attach() -> b                 dispatch id 3, the first call of every hand-over
//   LoadDocument(s) -> b          dispatch id 37, the analysis document
//   LoadDataFile(i, s) -> b       dispatch id 38, mode (0) and the data file
//   PlayVideo(n)                  dispatch id 36, 1 = play the data file's video
//
//   Zarvesk [--log FILE] [--fail-attach N] [--no-dbus] [data file...]
//
// --fail-attach N   the first N calls of Attach fail with an error reply (the recorder
//                   then drops its object and creates it anew)
// --no-dbus         no automation object (an analysis program without its server)
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QSocketNotifier>

#include "KXDLL.h"
#include "StandIn.h"

namespace {

const char* const kService = "Zarvesk.Document";
const char* const kPath = "/Document";
const char* const kInterface = "Zarvesk.Document";

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }

class DocumentObject : public QDBusVirtualObject {
public:
  DocumentObject(qzsim::StandInProgram& program, long long failAttach)
      : program_(program), failAttach_(failAttach) {}

  QString introspect(const QString&) const override {
    return QStringLiteral(
        "<interface name=\"Zarvesk.Document\">"
        "<method name=\"Attach\"><arg type=\"b\" direction=\"out\"/></method>"
        "<method name=\"LoadDocument\"><arg name=\"document\" type=\"s\" direction=\"in\"/>"
        "<arg type=\"b\" direction=\"out\"/></method>"
        "<method name=\"LoadDataFile\"><arg name=\"mode\" type=\"i\" direction=\"in\"/>"
        "<arg name=\"file\" type=\"s\" direction=\"in\"/><arg type=\"b\" "
        "direction=\"out\"/></method>"
        "<method name=\"PlayVideo\"><arg name=\"play\" type=\"n\" direction=\"in\"/></method>"
        "</interface>");
  }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (!message.interface().isEmpty() && message.interface() != QLatin1String(kInterface))
      return false;  // introspection and the like: Qt's own handling
    const QString member = message.member();
    const QString signature = message.signature();
    const QVariantList args = message.arguments();
    auto refuse = [&](const QString& error, const QString& text) {
      program_.Log(qzsim::LogRecord("dbus-error")
                       .Text("method", Utf8(member))
                       .Text("signature", Utf8(signature))
                       .Text("error", Utf8(error)));
      connection.send(message.createErrorReply(error, text));
      return true;
    };
    auto expect = [&](const char* wanted) { return signature == QLatin1String(wanted); };
    const QString badArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");

    if (member == QLatin1String("Attach")) {
      if (!expect("")) return refuse(badArgs, QStringLiteral("Attach takes no arguments"));
      if (failAttach_ > 0) {
        --failAttach_;
        return refuse(QStringLiteral("org.freedesktop.DBus.Error.Failed"),
                      QStringLiteral("Zarvesk is busy"));
      }
      program_.Log(qzsim::LogRecord("dbus").Text("method", "Attach").Bool("result", true));
      connection.send(message.createReply(QVariant(true)));
      return true;
    }
    if (member == QLatin1String("LoadDocument")) {
      if (!expect("s")) return refuse(badArgs, QStringLiteral("LoadDocument takes (s)"));
      program_.Log(qzsim::LogRecord("dbus")
                       .Text("method", "LoadDocument")
                       .Text("arg1", Utf8(args.value(0).toString()))
                       .Bool("result", true));
      connection.send(message.createReply(QVariant(true)));
      return true;
    }
    if (member == QLatin1String("LoadDataFile")) {
      if (!expect("is")) return refuse(badArgs, QStringLiteral("LoadDataFile takes (i, s)"));
      program_.Log(qzsim::LogRecord("dbus")
                       .Text("method", "LoadDataFile")
                       .Num("arg1", args.value(0).toInt())
                       .Text("arg2", Utf8(args.value(1).toString()))
                       .Bool("result", true));
      connection.send(message.createReply(QVariant(true)));
      return true;
    }
    if (member == QLatin1String("PlayVideo")) {
      if (!expect("n")) return refuse(badArgs, QStringLiteral("PlayVideo takes (n)"));
      program_.Log(
          qzsim::LogRecord("dbus").Text("method", "PlayVideo").Num("arg1", args.value(0).toInt()));
      connection.send(message.createReply());
      return true;
    }
    return refuse(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                  QStringLiteral("no method ") + member);
  }

private:
  qzsim::StandInProgram& program_;
  long long failAttach_;
};

}  // namespace

int main(int argc, char** argv) {
  qzsim::StandInProgram program({"Zarvesk", "ZarveskWnd", "Zarvesk", &KX_ReadCommand});
  long long failAttach = 0;
  bool noDbus = false;
  auto options = [&](const std::string& o, const std::function<bool(std::string&)>& next,
                     bool& known, std::string& reason) {
    std::string value;
    if (o == "--fail-attach") {
      if (!next(value) || !qzsim::ParseInt(value, failAttach) || failAttach < 0) {
        reason = "needs a count";
        return false;
      }
      return true;
    }
    if (o == "--no-dbus") {
      noDbus = true;
      return true;
    }
    known = false;
    return false;
  };
  const std::string usage =
      "  --fail-attach N  the first N calls of Attach fail\n"
      "  --no-dbus        no automation object on the session bus\n"
      "automation: service \"Zarvesk.Document\", object \"/Document\", interface "
      "\"Zarvesk.Document\"\n";
  if (int rc = program.Init(argc, argv, options, usage); rc >= 0) return rc;

  QCoreApplication app(argc, argv);
  std::string reason;
  if (!program.CreateWindow(&reason)) return 1;

  QSocketNotifier messageNotifier(program.NotifyFd(), QSocketNotifier::Read);
  QObject::connect(&messageNotifier, &QSocketNotifier::activated, [&] {
    program.DispatchPending();
    if (program.Ending()) app.quit();
  });
  QSocketNotifier signalNotifier(program.SignalFd(), QSocketNotifier::Read);
  QObject::connect(&signalNotifier, &QSocketNotifier::activated, [&] {
    program.TakeSignal();
    if (program.Ending()) app.quit();
  });

  DocumentObject document(program, failAttach);
  bool registered = false;
  if (!noDbus) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
      program.Log(
          qzsim::LogRecord("dbus-unavailable").Text("reason", Utf8(bus.lastError().message())));
    } else if (!bus.registerVirtualObject(QLatin1String(kPath), &document)) {
      program.Log(qzsim::LogRecord("dbus-unavailable").Text("reason", "object path taken"));
    } else if (!bus.registerService(QLatin1String(kService))) {
      program.Log(qzsim::LogRecord("dbus-unavailable")
                      .Text("reason", "service name taken: " + Utf8(bus.lastError().message())));
      bus.unregisterObject(QLatin1String(kPath));
    } else {
      registered = true;
      program.Log(qzsim::LogRecord("dbus-ready")
                      .Text("service", kService)
                      .Text("path", kPath)
                      .Text("interface", kInterface));
    }
  }
  // Messages may have come before the notifier existed.
  program.DispatchPending();
  if (!program.Ending()) app.exec();
  if (registered) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(QLatin1String(kService));
    bus.unregisterObject(QLatin1String(kPath));
  }
  return program.Finish();
}
