// Skorva, the real-time display of the measurement suite.
#include "CrashHandler.h"
#include "SkorvaApp.h"

int main(int argc, char** argv) {
  // First of all, so that a fault anywhere later is reported.
  fw::InstallCrashHandler();
  int code = 0;
  {
    CSkorvaApp app;
    code = app.Run(argc, argv);
  }
  fw::RemoveCrashHandler();
  return code;
}
