/*
 * Answers calls from the session bus by checking them and handing them to the running application,
 * main frame and configurations. A message enters through handleMessage, which tests interface,
 * member and signature, calls one of the static methods and sends its bool back as the reply. The
 * static methods keep no state of their own: each looks up the application and the active or
 * measuring configuration afresh. Calls arrive only after Register has succeeded, and the
 * destructor leaves the bus only in that case.
 */
#include "TolvarAutomation.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVirtualObject>

#include "Card.h"
#include "CommandIds.h"
#include "Log.h"
#include "MainFrame.h"
#include "QtText.h"
#include "TolvarApp.h"
#include "TolvarDoc.h"
#include "TolvarIds.h"

namespace {

CTolvarApp* App() { return CTolvarApp::Get(); }
CMainFrame* Frame() { return App() ? App()->GetMainFrame() : nullptr; }
// The three lookups pass null along, so a call that comes before the main frame exists, or with no
// configuration open, ends in a null document that the callers test for.
CTolvarDoc* ActiveDoc() { return Frame() ? Frame()->GetActiveDoc() : nullptr; }

}  // namespace

// A virtual object: the signatures are checked here, so that a wrong call gets a clear
// error reply instead of a default.
class CTolvarAutomation::Object : public QDBusVirtualObject {
public:
  QString introspect(const QString&) const override {
    return QStringLiteral(
        "<interface name=\"Tolvar.Document\">"
        "<method name=\"LoadConfiguration\"><arg name=\"path\" type=\"s\" direction=\"in\"/>"
        "<arg type=\"b\" direction=\"out\"/></method>"
        "<method name=\"Start\"><arg type=\"b\" direction=\"out\"/></method>"
        "<method name=\"Stop\"><arg type=\"b\" direction=\"out\"/></method>"
        "<method name=\"IsMeasurementReady\"><arg type=\"b\" direction=\"out\"/></method>"
        "<method name=\"CallZarvesk\"><arg type=\"b\" direction=\"out\"/></method>"
        "</interface>");
  }

  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    // D-Bus lets a caller leave the interface out, so an empty one is accepted. For a foreign
    // interface false tells Qt that the message was not handled here.
    if (!message.interface().isEmpty() && message.interface() != QLatin1String(kInterface))
      return false;
    const QString member = message.member();
    const QString signature = message.signature();
    // Both helpers return true even for an error reply: the message counts as handled, and Qt adds
    // no answer of its own.
    auto reply = [&](bool result) {
      connection.send(message.createReply(QVariant(result)));
      return true;
    };
    auto refuse = [&](const char* error, const QString& text) {
      connection.send(message.createErrorReply(QString::fromLatin1(error), text));
      return true;
    };
    const char* badArgs = "org.freedesktop.DBus.Error.InvalidArgs";
    if (member == QLatin1String("LoadConfiguration")) {
      if (signature != QLatin1String("s"))
        return refuse(badArgs, QStringLiteral("LoadConfiguration takes (s)"));
      return reply(LoadConfiguration(fw::FromQt(message.arguments().value(0).toString())));
    }
    struct Plain {
      const char* name;
      bool (*call)();
    };
    // The four methods without arguments share one signature test. A new one needs a row here and
    // its entry in the introspection text, which is kept by hand.
    static const Plain kPlain[] = {{"Start", &CTolvarAutomation::Start},
                                   {"Stop", &CTolvarAutomation::Stop},
                                   {"IsMeasurementReady", &CTolvarAutomation::IsMeasurementReady},
                                   {"CallZarvesk", &CTolvarAutomation::CallZarvesk}};
    for (const Plain& p : kPlain) {
      if (member != QLatin1String(p.name)) continue;
      if (!signature.isEmpty())
        return refuse(badArgs, member + QStringLiteral(" takes no arguments"));
      return reply(p.call());
    }
    return refuse("org.freedesktop.DBus.Error.UnknownMethod",
                  QStringLiteral("no method ") + member);
  }
};

CTolvarAutomation::CTolvarAutomation() : m_pObject(std::make_unique<Object>()) {}

CTolvarAutomation::~CTolvarAutomation() {
  // A recorder whose Register failed holds neither name nor path and must not give them up. The
  // object itself is still alive here, since members are destroyed after this body.
  if (!m_bRegistered) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  bus.unregisterService(QLatin1String(kService));
  bus.unregisterObject(QLatin1String(kPath));
}

bool CTolvarAutomation::Register(std::string* reason) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  auto fail = [&](const std::string& why) {
    if (reason) *reason = why;
    return false;
  };
  if (!bus.isConnected()) return fail("no session bus: " + bus.lastError().message().toStdString());
  // The object goes on the bus before the service name, so whoever sees the name appear finds the
  // object already there. If the name is refused the path is withdrawn again, because the
  // destructor would skip it.
  if (!bus.registerVirtualObject(QLatin1String(kPath), m_pObject.get()))
    return fail("the object path is taken");
  if (!bus.registerService(QLatin1String(kService))) {
    bus.unregisterObject(QLatin1String(kPath));
    return fail("the service name is taken: " + bus.lastError().message().toStdString());
  }
  m_bRegistered = true;
  return true;
}

bool CTolvarAutomation::LoadConfiguration(const std::string& path) {
  CTolvarApp* app = App();
  // The same rules as the remote codes: a ".tvr" file, never while a measurement runs
  // (opening replaces the configurations and their cards).
  if (!app || !CMainFrame::IsAcceptableConfigPath(path)) {
    fw::LogLine("LoadConfiguration refused: not a configuration file");
    return false;
  }
  if (app->IsAnyMeasuring()) {
    fw::LogLine("LoadConfiguration refused: a measurement runs");
    return false;
  }
  // The open mode stays in the application between calls, so it is set before each load; a mode
  // left over from opening a second configuration would otherwise apply here.
  app->SetOpenMode(CTolvarApp::kOpenReplace);
  CTolvarDoc* doc = dynamic_cast<CTolvarDoc*>(app->OpenDocumentFile(path));
  return doc != nullptr && doc->GetCard() != nullptr;
}

bool CTolvarAutomation::Start() {
  CTolvarDoc* doc = ActiveDoc();
  // A document found here also proves that the frame exists, which is why Frame() is used below
  // without a test.
  if (!doc || !doc->IsMeasurementReady()) return false;
  // Through the command's route, which applies its enabling rule once more.
  Frame()->SendCommand(ID_START_MEASUREMENT);
  // The answer is read from the card after the command, so a start that was refused or failed on
  // the way gives false.
  return doc->IsMeasuring();
}

bool CTolvarAutomation::Stop() {
  CTolvarApp* app = App();
  // The measuring configuration is stopped, which need not be the active one when two are open.
  CTolvarDoc* doc = app ? app->GetMeasuringDocument() : nullptr;
  if (!doc) return false;
  doc->OnStopMeasurement();
  // The acquisition thread finishes the file; the stop is taken when the flag is down.
  return !doc->GetCard()->IsRunning();
}

bool CTolvarAutomation::IsMeasurementReady() {
  CTolvarDoc* doc = ActiveDoc();
  return doc && doc->IsMeasurementReady();
}

bool CTolvarAutomation::CallZarvesk() {
  if (!Frame()) return false;
  Frame()->SendCommand(ID_OFFLINE_ANALYSIS);
  return true;
}
