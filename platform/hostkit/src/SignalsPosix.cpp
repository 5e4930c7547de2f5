// Natively: SIGTERM, SIGINT and SIGHUP are blocked in every thread and
// taken by one thread of their own, which removes what Leftovers holds and
// ends the process. No cleaning runs inside a signal handler.
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <thread>

#include "hostkit/Leftovers.h"

namespace hostkit {

void RemoveLeftoversOnSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGHUP);
  // Threads started later inherit the mask.
  if (pthread_sigmask(SIG_BLOCK, &signals, nullptr) != 0) return;
  std::thread([signals]() {
    int taken = 0;
    while (sigwait(&signals, &taken) != 0) {
    }
    Leftovers::RemoveAll();
    _exit(128 + taken);
  }).detach();
}

}  // namespace hostkit
