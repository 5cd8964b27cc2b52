// What the recorder's document and views ask of the CAN cards (card types 11 and 12)
// beyond the operations of CCard. The CAN card class of the CAN device folder
// (recorder/bus) derives from CCard and from this interface; the core finds it with
// CanCardServicesOf and never needs the card class itself. Any other card answers nullptr.
#pragma once

#include <functional>

#include "Card.h"

class CCanCardServices {
public:
  virtual ~CCanCardServices() = default;
  // The CAN identifier of the trigger module (0 until its dialog set it); the video
  // recorder switch needs it.
  virtual int GetTriggerModuleCanId() const = 0;
  // The identifier of the message that triggers a frame (-1 when none); the control form
  // shows it.
  virtual int GetFrameTriggerCanId() const = 0;
  // Matches the modules found by the last scan with the configured ones: takeOver makes a
  // matching module a copy of the found one, addNew inserts those not configured yet.
  virtual void MergeScannedModules(bool takeOver, bool addNew) = 0;
  // Every configured module, the free CAN table included (0: the table view offers only
  // "Insert Module").
  virtual int GetCanModuleCount() const = 0;
  // The module of a table block has a module type (false for the free CAN table).
  virtual bool IsTypedModule(int block) const = 0;
  // The free CAN table is on and holds exactly one module.
  virtual bool IsFreeTableWithOneModule() const = 0;
  // CAN measurement modules are enabled on port 1 or on port 2.
  virtual bool IsAnyPortEnabled() const = 0;
  // Finds the modules through the module server; with showWindow the found-modules
  // window opens, otherwise they are merged at once. Failures are told by the card.
  virtual bool ScanModules(bool showWindow) = 0;
  // The trigger identifier becomes the channel's CAN identifier (the table's "CAN
  // Trigger" command).
  virtual void SetTriggerFromChannel(int channel) = 0;
  // What the found-modules window's "take over" button calls (the document merges and
  // takes the modules over).
  virtual void SetTakeFoundModules(std::function<void()> take) = 0;
  // Writes a module's messages as a ".dbc" file the user chooses (the table's "Export to
  // CAN data base file" on a module block).
  virtual void ExportDbc(int module) = 0;
  // Finds and programs the CAN trigger module of video recordings (its dialog) and keeps
  // its identifier and port.
  virtual void EditTriggerModule() = 0;
};

inline CCanCardServices* CanCardServicesOf(CCard* card) {
  return dynamic_cast<CCanCardServices*>(card);
}
