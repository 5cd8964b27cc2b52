// What the recorder's application, document and main frame ask of the ZAVaVoz 4 card
// (card type 14) beyond the operations of CCard. The card class of recorder/zavavoz4
// derives from CCard and from this interface; the core finds it with ZavaVoz4ServicesOf
// and never needs the card class itself. Any other card answers nullptr, and the callers
// then act as for a card without these services.
#pragma once

#include "Card.h"

class CZavaVoz4Services {
public:
  virtual ~CZavaVoz4Services() = default;
  // The configuration holds exactly one module of a bus type: no samples arrive in the
  // frames, so the main frame's data-loss watchdog does not run.
  virtual bool IsBusOnly() const = 0;
  // Modules found by the last scan (0 when none was made or none found); a new
  // configuration with 0 asks for a scan.
  virtual int GetScannedModuleCount() const = 0;
  // Recording on the device's own media (storage modes 2 and 3): 0 when no medium with
  // free space is plugged in.
  virtual int GetRecState() { return 0; }
  virtual bool StartLMFMeasurement() { return false; }
  virtual void StopLMFMeasurement() {}
  // Storage mode 2 has no acquisition thread: the start and the stop set the running flag.
  virtual void SetDeviceRecordingRunning(bool) {}
  // What the module finder hands over: its modules (merged, refreshed and appended), or
  // its connection settings, after which the card reconnects and scans anew.
  virtual void MergeScannedModules(bool /*refresh*/, bool /*append*/) {}
  virtual void TakeConnectionSettings() {}
  virtual bool Reconnect() { return false; }
  virtual void ScanModules() {}
  // An output module plays a recording back.
  virtual bool IsPlayingBack() const { return false; }
  virtual void StopCH10Playback() {}
};

inline CZavaVoz4Services* ZavaVoz4ServicesOf(CCard* card) {
  return dynamic_cast<CZavaVoz4Services*>(card);
}
