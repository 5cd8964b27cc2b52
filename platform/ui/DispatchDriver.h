// Automation clients: calls into an outside automation server by its programmatic
// identifier, as the system's code makes them (create the server object, call a method by
// dispatch id, catch the dispatch exception).
//
// A server is a D-Bus service on the session bus. The programmatic identifier is the
// service name as it stands ("D3UZIZ.D3UZIZ"); the object is "/" followed by the
// identifier's last part ("/D3UZIZ"), the interface the identifier again. The wrapper
// class of a server (derived from DispatchDriver) names its methods by dispatch id with
// SetDispatchNames and calls them with InvokeHelper.
//
// Arguments and results are Windows-1252 texts (UTF-8 strings on the bus), 32-bit and
// 16-bit integers and booleans. Every call waits for the reply on the calling thread (at
// most the time-out); an error reply, a missing server or a reply of another type raises
// DispatchException.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace fw {

// One argument or result; std::monostate is "nothing" (a method without a result).
using DispatchValue = std::variant<std::monostate, std::string, std::int32_t, std::int16_t, bool>;

// The type a method returns.
enum class DispatchType { Empty, Text, Int32, Int16, Bool };

class DispatchException : public std::runtime_error {
public:
  // source: the server's identifier; description: what the server said; errorName: the
  // D-Bus error ("org.freedesktop.DBus.Error.ServiceUnknown"), empty for errors of the
  // client itself (a reply of the wrong type).
  DispatchException(std::string source, std::string description, std::string errorName = {});
  std::string m_strSource;
  std::string m_strDescription;
  std::string m_strErrorName;
};

class DispatchDriver {
public:
  DispatchDriver();
  virtual ~DispatchDriver();
  DispatchDriver(const DispatchDriver&) = delete;
  DispatchDriver& operator=(const DispatchDriver&) = delete;

  // Attaches to the server of progId: true when that name is on the session bus. False
  // (with the reason) without a session bus or when no program serves the name; an
  // attached server is released first.
  bool CreateDispatch(const std::string& progId, std::string* reason = nullptr);
  void ReleaseDispatch();
  bool IsAttached() const { return !m_strProgId.empty(); }
  const std::string& GetProgId() const { return m_strProgId; }

  // The longest wait for one reply, in milliseconds (default 25,000).
  void SetTimeout(int ms) { m_nTimeoutMs = ms; }

  // Calls a method by name; the reply must be of type returns. Throws DispatchException.
  DispatchValue Invoke(const std::string& method, DispatchType returns,
                       const std::vector<DispatchValue>& args = {});

protected:
  // The methods of the server by dispatch id.
  void SetDispatchNames(std::map<int, std::string> names) { m_Names = std::move(names); }
  // Calls the method of a dispatch id (an unknown id raises DispatchException).
  DispatchValue InvokeHelper(int dispid, DispatchType returns,
                             const std::vector<DispatchValue>& args = {});

private:
  std::string m_strProgId;
  std::map<int, std::string> m_Names;
  int m_nTimeoutMs = 25000;
};

}  // namespace fw
