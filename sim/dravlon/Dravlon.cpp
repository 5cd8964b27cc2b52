// Stand-in for the further real-time display Dravlon, started by the recorder with the
// data file name.
// It shows a window of class "DravlonWnd" titled "Dravlon", records what it was given and
// every message it receives, and ends on WM_CLOSE, a quit message or SIGTERM. It is no
// link client, so it reads no command text.
#include "StandIn.h"

int main(int argc, char** argv) {
  qzsim::StandInProgram program({"Dravlon", "DravlonWnd", "Dravlon", nullptr});
  if (int rc = program.Init(argc, argv); rc >= 0) return rc;
  return program.Run();
}
