/*
 * Calls methods of another program over the D-Bus session bus, with one string serving as service
 * name, as interface and as the source of the object path. CreateDispatch checks that the name is
 * registered and stores it; that stored name is the whole attached state, so it must be set before
 * Invoke can work. InvokeHelper looks up the method name for a dispatch id and passes it to
 * Invoke, which converts the arguments, blocks for the reply, checks its signature and converts
 * the value back.
 */
#include "DispatchDriver.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVariant>

#include "CodePage.h"

namespace fw {

namespace {

QString ToBus(const std::string& cp1252) { return QString::fromStdString(Cp1252ToUtf8(cp1252)); }
std::string FromBus(const QString& text) { return Utf8ToCp1252(text.toUtf8().toStdString()); }

// The C++ type held by the QVariant decides the type on the bus: int travels as "i", short as "n".
// The 16-bit case therefore goes through fromValue, which keeps the short; as an int it would no
// longer match a method that takes "n".
QVariant ToVariant(const DispatchValue& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return QVariant(ToBus(*s));
  if (const auto* i = std::get_if<std::int32_t>(&v)) return QVariant(static_cast<int>(*i));
  if (const auto* n = std::get_if<std::int16_t>(&v))
    return QVariant::fromValue(static_cast<short>(*n));
  if (const auto* b = std::get_if<bool>(&v)) return QVariant(*b);
  return {};
}

const char* TypeName(DispatchType t) {
  switch (t) {
    case DispatchType::Text: return "a text";
    case DispatchType::Int32: return "a 32-bit integer";
    case DispatchType::Int16: return "a 16-bit integer";
    case DispatchType::Bool: return "a boolean";
    case DispatchType::Empty: break;
  }
  return "nothing";
}

// The D-Bus signature of a reply of each type.
const char* Signature(DispatchType t) {
  switch (t) {
    case DispatchType::Text: return "s";
    case DispatchType::Int32: return "i";
    case DispatchType::Int16: return "n";
    case DispatchType::Bool: return "b";
    case DispatchType::Empty: break;
  }
  return "";
}

// The object of a programmatic identifier: "/" and its last part.
QString ObjectPath(const std::string& progId) {
  const std::size_t dot = progId.rfind('.');
  return QString::fromStdString("/" + (dot == std::string::npos ? progId : progId.substr(dot + 1)));
}

}  // namespace

// The base class is initialised first, so what() is built from source and description before they
// are moved into the members. Source "A.B" and description "busy" give "A.B - busy".
DispatchException::DispatchException(std::string source, std::string description,
                                     std::string errorName)
    : std::runtime_error(source + " - " + description),
      m_strSource(std::move(source)),
      m_strDescription(std::move(description)),
      m_strErrorName(std::move(errorName)) {}

DispatchDriver::DispatchDriver() = default;
DispatchDriver::~DispatchDriver() = default;

bool DispatchDriver::CreateDispatch(const std::string& progId, std::string* reason) {
  // Released before any check, so a failed attach leaves the driver detached, not still tied to
  // the previous server. The dispatch names stay.
  ReleaseDispatch();
  auto fail = [&](const std::string& why) {
    if (reason) *reason = why;
    return false;
  };
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return fail("no session bus: " + bus.lastError().message().toStdString());
  QDBusConnectionInterface* names = bus.interface();
  const QString service = QString::fromStdString(progId);
  // The order of the tests matters: names may be null and must be tested before it is used.
  if (progId.empty() || !names || !names->isServiceRegistered(service).value())
    return fail("no program serves \"" + progId + "\" on the session bus");
  m_strProgId = progId;
  return true;
}

void DispatchDriver::ReleaseDispatch() { m_strProgId.clear(); }

DispatchValue DispatchDriver::Invoke(const std::string& method, DispatchType returns,
                                     const std::vector<DispatchValue>& args) {
  if (!IsAttached()) throw DispatchException("", "no server object for " + method);
  const QString service = QString::fromStdString(m_strProgId);
  // The arguments are service, object path, interface and method. For "A.B" they start with "A.B",
  // "/B", "A.B".
  QDBusMessage call = QDBusMessage::createMethodCall(service, ObjectPath(m_strProgId), service,
                                                     QString::fromStdString(method));
  QVariantList list;
  for (const DispatchValue& v : args) list.append(ToVariant(v));
  call.setArguments(list);
  // The calling thread stands still here without running its event loop, so the window does not
  // repaint until the reply or the time-out. A time-out comes back as an error message and is
  // thrown just below.
  const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, m_nTimeoutMs);
  if (reply.type() == QDBusMessage::ErrorMessage)
    throw DispatchException(m_strProgId, reply.errorMessage().toStdString(),
                            reply.errorName().toStdString());
  if (reply.type() != QDBusMessage::ReplyMessage)
    throw DispatchException(m_strProgId, method + ": no reply");
  // The whole signature has to match, with no conversion between number types: a reply of "n" or
  // "ii" is refused when Int32 ("i") was asked for. For Empty the expected signature is "", so a
  // method that returns a value must not be called as Empty.
  if (reply.signature() != QLatin1String(Signature(returns)))
    throw DispatchException(m_strProgId, method + " did not return " + TypeName(returns));
  const QVariantList out = reply.arguments();
  switch (returns) {
    case DispatchType::Text: return FromBus(out.value(0).toString());
    case DispatchType::Int32: return static_cast<std::int32_t>(out.value(0).toInt());
    case DispatchType::Int16: return static_cast<std::int16_t>(out.value(0).toInt());
    case DispatchType::Bool: return out.value(0).toBool();
    case DispatchType::Empty: break;
  }
  return std::monostate();
}

DispatchValue DispatchDriver::InvokeHelper(int dispid, DispatchType returns,
                                           const std::vector<DispatchValue>& args) {
  const auto it = m_Names.find(dispid);
  if (it == m_Names.end())
    throw DispatchException(m_strProgId, "unknown dispatch id " + std::to_string(dispid));
  return Invoke(it->second, returns, args);
}

}  // namespace fw
