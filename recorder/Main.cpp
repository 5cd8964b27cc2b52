// Tolvar, the measurement data recorder of the suite.
#include "CrashHandler.h"
#include "TolvarApp.h"

// The card classes of the device folders that this build has.
#if defined(TOLVAR_HAS_QZ_CARDS) && __has_include("PluginCards.h")
#include "PluginCards.h"
#define TOLVAR_REGISTER_PLUGIN_CARDS 1
#endif
// The views of the recorder's user interface (else the application's plain views).
#ifdef TOLVAR_HAS_QZ_RECORDER_UI
#include "RecorderViews.h"
#endif

int main(int argc, char** argv) {
  // First of all, so that a fault anywhere later is reported.
  fw::InstallCrashHandler();
#ifdef TOLVAR_REGISTER_PLUGIN_CARDS
  RegisterPluginCards();
#endif
#ifdef TOLVAR_HAS_QZ_RECORDER_UI
  RegisterRecorderViews();
#endif
  int code = 0;
  {
    CTolvarApp app;
    code = app.Run(argc, argv);
  }
  fw::RemoveCrashHandler();
  return code;
}
