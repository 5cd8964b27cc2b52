// Stand-in for the real-time companion Tremwel: while its window exists, the recorder
// keeps its own start commands disabled.
// It shows a window of class "TremwelWnd" titled "Tremwel", records what it was given and
// every message it receives, and ends on WM_CLOSE, a quit message or SIGTERM. It is no
// link client, so it reads no command text.
#include "StandIn.h"

int main(int argc, char** argv) {
  qzsim::StandInProgram program({"Tremwel", "TremwelWnd", "Tremwel", nullptr});
  if (int rc = program.Init(argc, argv); rc >= 0) return rc;
  return program.Run();
}
