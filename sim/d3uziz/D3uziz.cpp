// Stand-in for the CAN module server "D3UZIZ.D3UZIZ", the automation server through which
// the recorder finds and programs the CAN measurement modules. It serves the simulated CAN
// bus (sim/device/SimCanBus.h: the file $QZSIM_CANBUS_SCENARIO, or --scenario FILE): its
// ports are the server's devices, its modules the modules on them. Each setting written
// changes the scenario file (written whole, then renamed), so that a rescan and the CAN
// plug-ins see it. A D-Bus service on the session bus, like sim/zarvesk:
//
//   service "D3UZIZ.D3UZIZ", object "/D3UZIZ", interface "D3UZIZ.D3UZIZ"
//   GetFirstDevice() -> s            dispatch id 1: the first port's name
//   GetNextDevice() -> s             2: the next port's name, "" after the last
//   OpenDevice(s device, i bitrate)  3
//   CloseDevice()                    4
//   GetFirstModule(n type) -> s      5: the first module of a server type code on the open
//                                       device, "" when none
//   GetNextModule() -> s             6: the next one of that code, "" at the end
//   GetConfiguration(s module) -> s  7: "S/N=... Type=... IDBase=... Rate=..." (the
//                                       module's words; " Rate=" never first)
//   SetConfiguration(s module, s setting)
//                                    8: one "KEY=VALUE" word
//
//   D3uziz [--log FILE] [--scenario FILE] [--no-dbus] [--refuse-open PORT]
//          [--fail METHOD ...]
//
// --no-dbus           the service is not registered (no server on this computer)
// --refuse-open PORT  OpenDevice of port PORT (1 = the first) fails
// --fail METHOD       every call of GetFirstModule, GetConfiguration or SetConfiguration
//                     fails with an error reply (the option may be given for each)
//
// Module names are "CSM" and the serial number. The identifier written for a full-size
// module (server type codes 1, 2 and 5) is the module's own, IDBase + DevNr x IDStep, so
// IDBase becomes the written value minus DevNr x IDStep. Texts are Windows-1252 in the
// scenario and UTF-8 on the bus.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QSocketNotifier>

#include <set>

#include "CodePage.h"
#include "SimCanBus.h"
#include "StandIn.h"

namespace {

const char* const kService = "D3UZIZ.D3UZIZ";
const char* const kPath = "/D3UZIZ";
const char* const kInterface = "D3UZIZ.D3UZIZ";
const char* const kFailed = "org.freedesktop.DBus.Error.Failed";

std::string Utf8(const QString& text) { return text.toUtf8().toStdString(); }
// Scenario text (Windows-1252) to the bus and back.
QString ToBus(const std::string& cp1252) {
  return QString::fromStdString(fw::Cp1252ToUtf8(cp1252));
}
std::string FromBus(const QString& text) { return fw::Utf8ToCp1252(text.toUtf8().toStdString()); }

// The server's words in the order it reports them; further words of the scenario follow.
const char* const kConfigOrder[] = {"S/N",        "Type",       "IDBase", "DevNr",
                                    "IDStep",     "Format",     "Rate",   "Channels",
                                    "Resolution", "SensSupply", "InfoMsg"};

std::string ConfigurationText(const qzsim::CanBusModule& m) {
  std::vector<std::string> keys(std::begin(kConfigOrder), std::end(kConfigOrder));
  for (int c = 0; c < 16; ++c) keys.push_back("Channel" + std::to_string(c));
  std::string text;
  auto add = [&](const std::string& key) {
    if (!m.Has(key)) return;
    if (!text.empty()) text += ' ';
    text += key + "=" + m.Get(key);
  };
  for (const std::string& k : keys) add(k);
  for (const auto& [key, value] : m.settings)
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) add(key);
  return text;
}

std::string ModuleName(const qzsim::CanBusModule& m) { return "CSM" + m.Serial(); }

class ServerObject : public QDBusVirtualObject {
public:
  ServerObject(qzsim::StandInProgram& program, std::string scenario, int refuseOpen,
               std::set<std::string> failing)
      : program_(program),
        scenarioPath_(std::move(scenario)),
        refuseOpen_(refuseOpen),
        failing_(std::move(failing)) {}

  QString introspect(const QString&) const override {
    return QStringLiteral(
        "<interface name=\"D3UZIZ.D3UZIZ\">"
        "<method name=\"GetFirstDevice\"><arg type=\"s\" direction=\"out\"/></method>"
        "<method name=\"GetNextDevice\"><arg type=\"s\" direction=\"out\"/></method>"
        "<method name=\"OpenDevice\"><arg name=\"device\" type=\"s\" direction=\"in\"/>"
        "<arg name=\"bitrate\" type=\"i\" direction=\"in\"/></method>"
        "<method name=\"CloseDevice\"/>"
        "<method name=\"GetFirstModule\"><arg name=\"type\" type=\"n\" direction=\"in\"/>"
        "<arg type=\"s\" direction=\"out\"/></method>"
        "<method name=\"GetNextModule\"><arg type=\"s\" direction=\"out\"/></method>"
        "<method name=\"GetConfiguration\"><arg name=\"module\" type=\"s\" direction=\"in\"/>"
        "<arg type=\"s\" direction=\"out\"/></method>"
        "<method name=\"SetConfiguration\"><arg name=\"module\" type=\"s\" direction=\"in\"/>"
        "<arg name=\"setting\" type=\"s\" direction=\"in\"/></method>"
        "</interface>");
  }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (!message.interface().isEmpty() && message.interface() != QLatin1String(kInterface))
      return false;  // introspection and the like: Qt's own handling
    const std::string method = Utf8(message.member());
    const QString signature = message.signature();
    const QVariantList args = message.arguments();
    qzsim::LogRecord line("dbus");
    line.Text("method", method);
    if (args.size() > 0) {
      if (args[0].typeId() == QMetaType::QString)
        line.Text("arg1", Utf8(args[0].toString()));
      else
        line.Num("arg1", args[0].toLongLong());
    }
    if (args.size() > 1) {
      if (args[1].typeId() == QMetaType::QString)
        line.Text("arg2", Utf8(args[1].toString()));
      else
        line.Num("arg2", args[1].toLongLong());
    }
    auto refuse = [&](const QString& error, const std::string& text) {
      program_.Log(qzsim::LogRecord("dbus-error")
                       .Text("method", method)
                       .Text("signature", Utf8(signature))
                       .Text("error", Utf8(error))
                       .Text("text", text));
      connection.send(message.createErrorReply(error, QString::fromStdString(text)));
      return true;
    };
    auto answer = [&](const std::string& text) {
      line.Text("result", fw::Cp1252ToUtf8(text));
      program_.Log(line);
      connection.send(message.createReply(ToBus(text)));
      return true;
    };
    auto done = [&] {
      program_.Log(line);
      connection.send(message.createReply());
      return true;
    };
    const QString badArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
    auto expect = [&](const char* wanted) { return signature == QLatin1String(wanted); };
    if (failing_.count(method)) return refuse(QLatin1String(kFailed), method + " fails (knob)");

    if (method == "GetFirstDevice" || method == "GetNextDevice") {
      if (!expect("")) return refuse(badArgs, method + " takes no arguments");
      if (method == "GetFirstDevice") {
        std::string why;
        if (!Reload(why)) return refuse(QLatin1String(kFailed), why);
        device_ = 0;
      } else {
        ++device_;
      }
      const bool in = device_ >= 0 && device_ < static_cast<int>(bus_.ports.size());
      return answer(in ? bus_.ports[static_cast<std::size_t>(device_)] : std::string());
    }
    if (method == "OpenDevice") {
      if (!expect("si")) return refuse(badArgs, "OpenDevice takes (s, i)");
      std::string why;
      if (!Reload(why)) return refuse(QLatin1String(kFailed), why);
      const std::string name = FromBus(args[0].toString());
      const auto it = std::find(bus_.ports.begin(), bus_.ports.end(), name);
      if (it == bus_.ports.end()) return refuse(QLatin1String(kFailed), "no device " + name);
      const int port = static_cast<int>(it - bus_.ports.begin());
      if (port + 1 == refuseOpen_)
        return refuse(QLatin1String(kFailed), "the device " + name + " cannot be opened");
      open_ = port;
      list_.clear();
      return done();
    }
    if (method == "CloseDevice") {
      if (!expect("")) return refuse(badArgs, "CloseDevice takes no arguments");
      open_ = -1;
      list_.clear();
      return done();
    }
    if (method == "GetFirstModule") {
      if (!expect("n")) return refuse(badArgs, "GetFirstModule takes (n)");
      if (open_ < 0) return refuse(QLatin1String(kFailed), "no device is open");
      list_.clear();
      next_ = 0;
      const long long code = args[0].toLongLong();
      for (qzsim::CanBusModule* m : bus_.ModulesOnPort(open_))
        if (m->Int("Type", -1) == code) list_.push_back(ModuleName(*m));
      return answer(NextModule());
    }
    if (method == "GetNextModule") {
      if (!expect("")) return refuse(badArgs, "GetNextModule takes no arguments");
      if (open_ < 0) return refuse(QLatin1String(kFailed), "no device is open");
      return answer(NextModule());
    }
    if (method == "GetConfiguration") {
      if (!expect("s")) return refuse(badArgs, "GetConfiguration takes (s)");
      qzsim::CanBusModule* m = OpenModule(FromBus(args[0].toString()));
      if (!m) return refuse(QLatin1String(kFailed), "no such module on the open device");
      return answer(ConfigurationText(*m));
    }
    if (method == "SetConfiguration") {
      if (!expect("ss")) return refuse(badArgs, "SetConfiguration takes (s, s)");
      qzsim::CanBusModule* m = OpenModule(FromBus(args[0].toString()));
      if (!m) return refuse(QLatin1String(kFailed), "no such module on the open device");
      const std::string setting = FromBus(args[1].toString());
      const std::size_t eq = setting.find('=');
      if (eq == std::string::npos || eq == 0 || setting.find_first_of(" \t") != std::string::npos ||
          setting.find('=', eq + 1) != std::string::npos)
        return refuse(badArgs, "\"" + setting + "\" is no KEY=VALUE word");
      const std::string key = setting.substr(0, eq);
      std::string value = setting.substr(eq + 1);
      const long long type = m->Int("Type", -1);
      long long base = 0;
      if (key == "IDBase" && (type == 1 || type == 2 || type == 5) && qzsim::ParseInt(value, base))
        value = std::to_string(base - m->Int("DevNr") * m->Int("IDStep"));
      m->Set(key, value);
      std::string why;
      if (scenarioPath_.empty() || !bus_.Save(scenarioPath_, why))
        return refuse(QLatin1String(kFailed), why.empty() ? "no scenario file" : why);
      return done();
    }
    return refuse(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                  "no method " + method);
  }

private:
  bool Reload(std::string& why) {
    if (scenarioPath_.empty()) {
      bus_ = qzsim::CanBusScenario();  // a computer without CAN interfaces
      return true;
    }
    return bus_.Load(scenarioPath_, why);
  }
  std::string NextModule() { return next_ < list_.size() ? list_[next_++] : std::string(); }
  qzsim::CanBusModule* OpenModule(const std::string& name) {
    if (open_ < 0) return nullptr;
    for (qzsim::CanBusModule* m : bus_.ModulesOnPort(open_))
      if (ModuleName(*m) == name) return m;
    return nullptr;
  }

  qzsim::StandInProgram& program_;
  std::string scenarioPath_;
  int refuseOpen_;
  std::set<std::string> failing_;
  qzsim::CanBusScenario bus_;
  int device_ = -1;
  int open_ = -1;
  std::vector<std::string> list_;
  std::size_t next_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  qzsim::StandInProgram program({"D3uziz", "", "", nullptr});
  std::string scenario = qzsim::CanBusScenario::PathFromEnvironment();
  bool noDbus = false;
  long long refuseOpen = 0;
  std::set<std::string> failing;
  auto options = [&](const std::string& o, const std::function<bool(std::string&)>& next,
                     bool& known, std::string& reason) {
    std::string value;
    if (o == "--scenario") {
      if (!next(scenario) || scenario.empty()) {
        reason = "needs a file";
        return false;
      }
      return true;
    }
    if (o == "--no-dbus") {
      noDbus = true;
      return true;
    }
    if (o == "--refuse-open") {
      if (!next(value) || !qzsim::ParseInt(value, refuseOpen) || refuseOpen < 1) {
        reason = "needs a port number (1 = the first)";
        return false;
      }
      return true;
    }
    if (o == "--fail") {
      if (!next(value) || (value != "GetFirstModule" && value != "GetConfiguration" &&
                           value != "SetConfiguration")) {
        reason = "needs GetFirstModule, GetConfiguration or SetConfiguration";
        return false;
      }
      failing.insert(value);
      return true;
    }
    known = false;
    return false;
  };
  const std::string usage =
      "  --scenario FILE    the simulated CAN bus (else $QZSIM_CANBUS_SCENARIO)\n"
      "  --no-dbus          the service is not registered\n"
      "  --refuse-open N    OpenDevice of port N fails\n"
      "  --fail METHOD      GetFirstModule, GetConfiguration or SetConfiguration fails\n"
      "automation: service \"D3UZIZ.D3UZIZ\", object \"/D3UZIZ\", interface \"D3UZIZ.D3UZIZ\"\n";
  if (int rc = program.Init(argc, argv, options, usage); rc >= 0) return rc;

  QCoreApplication app(argc, argv);
  QSocketNotifier signalNotifier(program.SignalFd(), QSocketNotifier::Read);
  QObject::connect(&signalNotifier, &QSocketNotifier::activated, [&] {
    program.TakeSignal();
    if (program.Ending()) app.quit();
  });

  ServerObject server(program, scenario, static_cast<int>(refuseOpen), failing);
  bool registered = false;
  if (noDbus) {
    program.Log(qzsim::LogRecord("dbus-unavailable").Text("reason", "--no-dbus"));
  } else {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
      program.Log(
          qzsim::LogRecord("dbus-unavailable").Text("reason", Utf8(bus.lastError().message())));
    } else if (!bus.registerVirtualObject(QLatin1String(kPath), &server)) {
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
                      .Text("interface", kInterface)
                      .Text("scenario", scenario));
    }
  }
  if (!program.Ending()) app.exec();
  if (registered) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterService(QLatin1String(kService));
    bus.unregisterObject(QLatin1String(kPath));
  }
  return program.Finish();
}
