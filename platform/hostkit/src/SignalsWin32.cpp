// On Windows: Ctrl-C, Ctrl-Break and closing the console reach a handler
// that the system runs on a thread of its own; it removes what Leftovers
// holds and ends the process, as SIGINT (130) would natively.
#include <windows.h>

#include "hostkit/Leftovers.h"

namespace hostkit {

namespace {

BOOL WINAPI OnConsoleEvent(DWORD event) {
  Leftovers::RemoveAll();
  ExitProcess(event == CTRL_C_EVENT ? 130 : 128 + 15);
  return TRUE;
}

}  // namespace

void RemoveLeftoversOnSignals() { SetConsoleCtrlHandler(OnConsoleEvent, TRUE); }

}  // namespace hostkit
