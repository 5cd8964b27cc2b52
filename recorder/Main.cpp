// Tolvar, the measurement data recorder of the suite.
#include "CrashHandler.h"
#include "PluginCards.h"
#include "TolvarApp.h"
#ifdef TOLVAR_HAS_QZ_BUS
#include "BusCards.h"
#endif
#ifdef TOLVAR_HAS_QZ_ZAVAVOZ4
#include "CardVOZA.h"
#endif

int main(int argc, char** argv) {
  // First of all, so that a fault anywhere later is reported.
  fw::InstallCrashHandler();
  // The card classes of the device folders.
  RegisterPluginCards();
#ifdef TOLVAR_HAS_QZ_BUS
  RegisterBusCards();
#endif
#ifdef TOLVAR_HAS_QZ_ZAVAVOZ4
  RegisterZavaVoz4Card();
#endif
  int code = 0;
  {
    CTolvarApp app;
    code = app.Run(argc, argv);
  }
  fw::RemoveCrashHandler();
  return code;
}
