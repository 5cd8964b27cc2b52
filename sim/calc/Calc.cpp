// Stand-in for the desktop calculator, started by the recorder's calculator command.
// It shows a window titled "SciCalc" (the title the recorder looks for before it starts
// another one), records every message it receives (a request to come to the front among
// them), and ends on WM_CLOSE, a quit message or SIGTERM. It is no link client.
#include "StandIn.h"

int main(int argc, char** argv) {
  qzsim::StandInProgram program({"calc", "SciCalc", "SciCalc", nullptr});
  if (int rc = program.Init(argc, argv); rc >= 0) return rc;
  return program.Run();
}
