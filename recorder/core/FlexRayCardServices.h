// What the recorder's table view asks of the FlexRay card (card type 15) beyond the
// operations of CCard: the bit-rate dialogs that the captions of its blocks open (blocks 0
// and 1 the FlexRay bus, blocks 2 to 4 the CAN buses 1 to 3; the GPS block opens the card
// base's GPS dialog). The card class of recorder/bus derives from CCard and from this
// interface; the views find it with FlexRayCardServicesOf. Any other card answers nullptr.
#pragma once

#include "Card.h"

class CFlexRayCardServices {
public:
  virtual ~CFlexRayCardServices() = default;
  // The FlexRay bit-rate dialog (356); true on OK.
  virtual bool EditFlexRayBitrate() = 0;
  // The CAN bit-rate dialog (355) of bus 0, 1 or 2; true on OK.
  virtual bool EditCANBitrate(int bus) = 0;
};

inline CFlexRayCardServices* FlexRayCardServicesOf(CCard* card) {
  return dynamic_cast<CFlexRayCardServices*>(card);
}
