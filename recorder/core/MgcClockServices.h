// What the recording control form and the document ask of the MGC amplifier card (card
// type 7) beyond the operations of CCard: the amplifiers' rate code of a sample rate, by
// which the form offers the second clocks the amplifiers can run at, and the configuration
// read of the document's command 32811. The MGC card class derives from CCard and from
// this interface; any other card answers nullptr and offers no second clock.
#pragma once

#include <string>

#include "Card.h"

// A command the amplifiers refused, or an answer the card could not take. The program
// holds one instance for its whole run (the card sets its text and throws a pointer to
// it); a catcher reads the text and never deletes it.
class CMGCException {
public:
  virtual ~CMGCException() = default;
  // The refused command as it was sent (line feed included), or what went wrong.
  std::string m_strCommand;
};

class CMgcClockServices {
public:
  virtual ~CMgcClockServices() = default;
  // The amplifiers' code of a rate in Hz; -1 for a rate they cannot run at.
  virtual int GetRateCode(int hz) const = 0;
  // Queries the connected amplifiers and fills the channel table; throws CMGCException*
  // when a command is refused or an answer cannot be taken (the card then stays as it was).
  virtual void ReadConfiguration() {}
};

inline const CMgcClockServices* MgcClockServicesOf(const CCard* card) {
  return dynamic_cast<const CMgcClockServices*>(card);
}
inline CMgcClockServices* MgcClockServicesOf(CCard* card) {
  return dynamic_cast<CMgcClockServices*>(card);
}
