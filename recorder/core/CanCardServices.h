// What the recorder's document asks of the CAN cards (card types 11 and 12) beyond the
// operations of CCard. The CAN card class of the CAN device folder derives from CCard and
// from this interface; the core finds it with CanCardServicesOf and never needs the card
// class itself. Any other card answers nullptr.
#pragma once

#include "Card.h"

class CCanCardServices {
public:
  virtual ~CCanCardServices() = default;
  // The CAN identifier of the trigger module (0 until its dialog set it); the video
  // recorder switch needs it.
  virtual int GetTriggerModuleCanId() const = 0;
  // Takes the modules found by the scan window into the module list.
  virtual void MergeScannedModules(bool take) = 0;
  // The CAN measurement modules configured on the first CAN port.
  virtual int GetCanModuleCount() const = 0;
  // The free CAN table is on and holds exactly one module.
  virtual bool IsFreeTableWithOneModule() const = 0;
};

inline CCanCardServices* CanCardServicesOf(CCard* card) {
  return dynamic_cast<CCanCardServices*>(card);
}
