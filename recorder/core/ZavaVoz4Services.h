// What the recorder's application, document, main frame and views ask of the ZAVaVoz 4
// card (card type 14) beyond the operations of CCard. The card class of recorder/zavavoz4
// derives from CCard and from this interface; the core finds it with ZavaVoz4ServicesOf
// and never needs the card class itself. Any other card answers nullptr, and the callers
// then act as for a card without these services.
//
// Also here: the one handle of the process on the plug-in "VOZA.DLL" (g_hVozaDll), which
// the card binds and never loads a second time, and the texts the crash report names.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Card.h"
#include "Library.h"

// VOZA.DLL, loaded once by LoadVozaPlugin and freed when the program ends. A card that
// unloads it (retry, reconnect) forgets every entry point bound from it first.
extern fw::Library g_hVozaDll;
// The ZAVaVoz 4 API's version line for crash reports (empty when unknown).
extern char g_szZavaVoz4Info[512];
// The listing of the last module scan ("%2d  Typ:%s  Fw:%s\n" per module), which crash
// reports print: a fixed buffer, so the crash handler reads it without allocating.
extern char g_szVozaScanListing[8192];

// Loads VOZA.DLL once per process, with the "Scan Module" wait window while it loads;
// true also when it is missing or already loaded (the card tells the user).
bool LoadVozaPlugin();

// The per-user folder of the copies of the medium's header (".khd"), where the card writes
// them and the header-file dialog starts: profile Einstellungen/LMFFolder, default
// "~/lmf"; a native path.
std::string ZavaVoz4MediaFolder();

// Commands of the module finder that the active configuration carries out (the finder
// sends them to the main window, whose command routing reaches the document).
inline constexpr int ID_VOZA_TAKE_MODULES = 32990;     // take the found modules
inline constexpr int ID_VOZA_TAKE_CONNECTION = 32991;  // reconnect with the finder's settings
inline constexpr int ID_VOZA_SET_IP_ADDRESS = 32992;   // a new address for the recorder

class CZavaVoz4Services {
public:
  virtual ~CZavaVoz4Services() = default;
  // The plug-in was bound: a card without it is no card (the document deletes it).
  virtual bool IsPluginBound() const { return false; }
  // The configuration holds exactly one module of a bus type: no samples arrive in the
  // frames, so the main frame's data-loss watchdog does not run.
  virtual bool IsBusOnly() const = 0;
  // Modules found by the last scan (0 when none was made or none found); a new
  // configuration with 0 asks for a scan.
  virtual int GetScannedModuleCount() const = 0;
  // The configured modules: their count, their type names in order (the table's tabs),
  // the first and last table section of one (first 0, last -1 without any), the module
  // of a table section and of a channel (-1 none), the type of a module (14 output
  // module, 20 the GPS module; 0 unknown).
  virtual int GetModuleCount() const { return 0; }
  virtual void GetModuleNames(std::vector<std::string>& /*names*/) const {}
  virtual void GetModuleSections(int /*module*/, int& first, int& last) const {
    first = 0;
    last = -1;
  }
  virtual int GetSectionModule(int /*section*/) const { return -1; }
  virtual int GetChannelModule(int /*channel*/) { return -1; }
  virtual int GetModuleType(int /*module*/) const { return 0; }
  // Recording on the device's own media (storage modes 2 and 3): 0 when no medium with
  // free space is plugged in (64 bits: free bytes above 4 GiB stay non-zero).
  virtual std::int64_t GetRecState() { return 0; }
  virtual bool StartLMFMeasurement() { return false; }
  virtual void StopLMFMeasurement() {}
  // Storage mode 2 has no acquisition thread: the start and the stop set the running flag.
  virtual void SetDeviceRecordingRunning(bool) {}
  // A scan of the recorder's modules: with the module finder shown, or merged quietly.
  virtual void ScanModules(bool /*showFinder*/) {}
  // What the module finder hands over: its modules (merged, refreshed and appended), or
  // its connection settings, after which the card reconnects and scans anew.
  virtual void MergeScannedModules(bool /*refresh*/, bool /*append*/) {}
  virtual void TakeConnectionSettings() {}
  virtual bool Reconnect() { return false; }
  // The recorder's description from the last scan; empty when no recorder answered.
  virtual std::string GetRecorderText() const { return {}; }
  // Asks for a new address of the recorder (dialog 192) and hands it to the plug-in;
  // true when it was given.
  virtual bool EditModuleIPAddress() { return false; }
  // Calibration of one channel against the recorder (the table's command, after a check
  // like a start), and auto zero (enabled by a "SGU9" module).
  virtual bool CanCalibrate(int /*channel*/) const { return false; }
  virtual void CalibrateChannel(int /*channel*/) {}
  virtual bool HasSGU9Module() const { return false; }
  // An output module plays the recorder's medium recordings (command 32954): whether it
  // can, the playing, and whether one plays.
  virtual bool CanPlayCH10() const { return false; }
  virtual void PlayCH10Recording() {}
  virtual bool IsPlayingBack() const { return false; }
  virtual void StopCH10Playback() {}

  // The commands of the channel table and the control form (each true when the user
  // changed something): a speed channel's counter parameters (dialog 191), the optional
  // columns (230; the table is built afresh), the measuring point an output channel plays
  // (235), the medium's trigger (227). RebuildTable builds the sections and captions
  // afresh (after the sensor mode changed).
  virtual bool IsRPMChannel(int /*channel*/) const { return false; }
  virtual bool EditRPMParameters(int /*channel*/) { return false; }
  virtual bool EditOptionalColumns() { return false; }
  virtual void RebuildTable() {}
  virtual bool SelectMeasuringPoint(int /*module*/, int /*channel*/) { return false; }
  virtual bool EditSMMTrigger() { return false; }
};

inline CZavaVoz4Services* ZavaVoz4ServicesOf(CCard* card) {
  return dynamic_cast<CZavaVoz4Services*>(card);
}
