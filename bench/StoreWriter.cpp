// Writes a live-system store file of N boards: the source boards the
// whole-operation benchmarks export (for the start-up row of `orvale show`
// and the exported .kce of the whole commands), or with --destination the
// destination boards of those benchmarks, each pairing with its source
// board by one rule of the cascade in turn and holding other settings, so
// that an import of the source changes every board.
//
//   ks_bench_store [--destination] BOARDS FILE
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BoardStores.h"

int main(int argc, char** argv) {
  const bool destination = argc == 4 && std::strcmp(argv[1], "--destination") == 0;
  const int first = destination ? 2 : 1;
  char* end = nullptr;
  const unsigned long boards = argc == first + 2 ? std::strtoul(argv[first], &end, 10) : 0;
  if (argc != first + 2 || end == argv[first] || *end != '\0' || boards == 0 || boards > 10000) {
    std::fprintf(stderr, "usage: ks_bench_store [--destination] BOARDS FILE (1 to 10000 boards)\n");
    return 2;
  }
  const std::string path = argv[first + 1];
  if (destination)
    ks::bench::WriteDestinationStore(path, static_cast<unsigned>(boards),
                                     ks::bench::PairingMix::EveryRule);
  else
    ks::bench::WriteSourceStore(path, static_cast<unsigned>(boards));
  return 0;
}
