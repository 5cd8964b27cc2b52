// One ICMP echo to test the address of a recorder on the network.
#pragma once

#include <string>

class CIcmpPing {
public:
  // The echo time in milliseconds, or -1 (with the reason in *reason when given).
  // Blocks the caller for up to timeoutMs.
  int Ping(const std::string& ipv4, int timeoutMs, std::string* reason = nullptr);
};
