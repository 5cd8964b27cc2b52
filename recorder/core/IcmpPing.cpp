/*
 * Passes the echo request to fw::Ping and returns its result unchanged.
 */
#include "IcmpPing.h"

#include "Net.h"

int CIcmpPing::Ping(const std::string& ipv4, int timeoutMs, std::string* reason) {
  return fw::Ping(ipv4, timeoutMs, reason);
}
