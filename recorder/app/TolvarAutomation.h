// The recorder's automation object on the D-Bus session bus: service "Tolvar.Document",
// object "/Document", interface "Tolvar.Document" with the methods of the configuration
// document, in dispatch order:
//
//   LoadConfiguration (s path) -> b   opens the ".tvr" file as the open commands do
//   Start () -> b                     the start command 32782 of the active configuration
//   Stop () -> b                      the stop command 32781 of the measuring configuration
//   IsMeasurementReady () -> b        a start would be taken now
//   CallZarvesk () -> b               the offline-analysis command 32778
//
// Each answers whether it worked. Texts are Windows-1252 inside the recorder and UTF-8 on
// the bus. Only processes of the same user reach a session bus.
#pragma once

#include <memory>
#include <string>

class CTolvarAutomation {
public:
  static constexpr const char* kService = "Tolvar.Document";
  static constexpr const char* kPath = "/Document";
  static constexpr const char* kInterface = "Tolvar.Document";

  CTolvarAutomation();
  ~CTolvarAutomation();  // leaves the bus
  // Registers the object and the service name; false with the reason (no session bus, or
  // another recorder holds the name). The recorder goes on without it.
  bool Register(std::string* reason = nullptr);
  bool IsRegistered() const { return m_bRegistered; }

  // The methods, as the bus calls them (on the window thread).
  static bool LoadConfiguration(const std::string& path);
  static bool Start();
  static bool Stop();
  static bool IsMeasurementReady();
  static bool CallZarvesk();

private:
  class Object;
  std::unique_ptr<Object> m_pObject;
  bool m_bRegistered = false;
};
