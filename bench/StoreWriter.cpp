// Writes a live-system store file of N boards for the start-up row of
// `orvale show`: the same source boards the whole-operation benchmarks
// export.
//
//   ks_bench_store BOARDS FILE
#include <cstdio>
#include <cstdlib>
#include <string>

#include "BoardStores.h"

int main(int argc, char** argv) {
  char* end = nullptr;
  const unsigned long boards = argc == 3 ? std::strtoul(argv[1], &end, 10) : 0;
  if (argc != 3 || end == argv[1] || *end != '\0' || boards == 0 || boards > 10000) {
    std::fprintf(stderr, "usage: ks_bench_store BOARDS FILE (1 to 10000 boards)\n");
    return 2;
  }
  ks::bench::WriteSourceStore(argv[2], static_cast<unsigned>(boards));
  return 0;
}
