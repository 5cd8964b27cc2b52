// Stand-in for the sensor database program Senvik, started by the recorder's
// signal-database command.
// It shows a window of class "SenvikWnd" titled "Senvik", records what it was given and
// every message it receives, and ends on WM_CLOSE, a quit message or SIGTERM. It is no
// link client, so it reads no command text.
#include "StandIn.h"

int main(int argc, char** argv) {
  qzsim::StandInProgram program({"Senvik", "SenvikWnd", "Senvik", nullptr});
  if (int rc = program.Init(argc, argv); rc >= 0) return rc;
  return program.Run();
}
