// tolvar_testcard: the recorder program as Tolvar is, with the test card as card type 6
// (the device the tests measure with). QZ_TESTPLUGIN_PACED=1 in the environment makes the
// test plug-in deliver its frames in real time, so that a measurement lasts until it is
// stopped from outside.
#include <cstdlib>

#include "AppTestSupport.h"
#include "CrashHandler.h"
#include "TolvarApp.h"

int main(int argc, char** argv) {
  fw::InstallCrashHandler();
  qztest::RegisterAppTestCard();
  if (const char* paced = std::getenv("QZ_TESTPLUGIN_PACED"); paced && paced[0] == '1')
    qztest::ConfigureTestPlugin(true);
  int code = 0;
  {
    CTolvarApp app;
    code = app.Run(argc, argv);
  }
  fw::RemoveCrashHandler();
  return code;
}
