// What a user waits for before a host can do anything with the module: a
// process that loads it by path, creates the expert, registers it and
// exits. With --empty it exits at once (the cost of the process alone).
// scripts/bench times whole runs of it, natively and under Wine.
#include <cstdio>
#include <cstring>

#include "BenchHost.h"

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--empty") == 0) return 0;
  const ks::bench::BenchHost host(ks::bench::ExecutableFolder() + "ksGPIBpc.pce");
  if (!host.ok()) {
    std::fprintf(stderr, "the module did not load and register\n");
    return 1;
  }
  return 0;
}
