// What a card has to tell the user or to ask. The card base and the card classes show no
// window themselves: they hand each text to the handler the program installed
// (CCard::SetMessageHandler; the recorder application shows it in a message box) at the
// moment it arises, so that the answer to a question decides what the card does next, as
// the acquisition thread hands its texts to the window thread. Without a handler the text
// goes to the log and a question takes its default answer, no.
#pragma once

#include <functional>
#include <string>

struct CCardMessage {
  enum Kind { kError, kWarning, kInformation, kQuestion };
  Kind kind = kInformation;
  std::string text;
  // Empty: the program's own caption.
  std::string caption;
};

// The answer to a question (true: yes); for the other kinds the result is ignored.
using CardMessageHandler = std::function<bool(const CCardMessage&)>;
