// tolvar_testcard: the recorder program as Tolvar is, with the test card as card type 6
// (the device the tests measure with).
#include "AppTestSupport.h"
#include "CrashHandler.h"
#include "TolvarApp.h"

int main(int argc, char** argv) {
  fw::InstallCrashHandler();
  qztest::RegisterAppTestCard();
  int code = 0;
  {
    CTolvarApp app;
    code = app.Run(argc, argv);
  }
  fw::RemoveCrashHandler();
  return code;
}
