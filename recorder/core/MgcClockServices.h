// What the recording control form asks of the MGC amplifier card (card type 7) beyond
// the operations of CCard: the amplifiers' rate code of a sample rate, by which the form
// offers the second clocks the amplifiers can run at. The MGC card class derives from
// CCard and from this interface; any other card answers nullptr and offers no second
// clock.
#pragma once

#include "Card.h"

class CMgcClockServices {
public:
  virtual ~CMgcClockServices() = default;
  // The amplifiers' code of a rate in Hz; -1 for a rate they cannot run at.
  virtual int GetRateCode(int hz) const = 0;
};

inline const CMgcClockServices* MgcClockServicesOf(const CCard* card) {
  return dynamic_cast<const CMgcClockServices*>(card);
}
