/*
 * Keeps one message handler for the process; Tell copies it under the mutex and calls the copy
 * unlocked, so a slow handler, or one that installs another, blocks no other caller.
 */
#include <mutex>

#include "Card.h"
#include "Log.h"

namespace {

std::mutex gMessageMutex;
CardMessageHandler gMessageHandler;

}  // namespace

void CCard::SetMessageHandler(CardMessageHandler handler) {
  std::lock_guard<std::mutex> lock(gMessageMutex);
  gMessageHandler = std::move(handler);
}

bool CCard::Tell(CCardMessage::Kind kind, const std::string& text, const std::string& caption) {
  CardMessageHandler handler;
  {
    std::lock_guard<std::mutex> lock(gMessageMutex);
    handler = gMessageHandler;
  }
  CCardMessage message{kind, text, caption};
  if (handler) return handler(message);
  fw::LogLine("card: %s", text.c_str());
  return false;
}
