// Writes a template file of N board sections ("gpib0" to "gpib<N-1>") with
// the driver's library, one call per section as a save writes them, for the
// `orvale show` row of a large template file. Every record holds a board
// (prop14 is never the "no board" mark); board numbers repeat after 256, as
// the record's byte allows.
//
//   ks_bench_template SECTIONS FILE
#include <brivtel.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "board/BoardTemplate.h"

namespace {

BoardTemplate Board(unsigned i) {
  BoardTemplate record;
  std::memset(&record, 0, sizeof record);
  record.prop47Flag = 1;
  record.boardNumber = static_cast<uint8_t>(i % 256);
  std::snprintf(record.nameText, sizeof record.nameText, "Board %u", i);
  record.prop49 = static_cast<int32_t>(i * 1000 + 17);
  record.prop14 = static_cast<uint8_t>(i % 255);
  record.prop4B = static_cast<uint8_t>((i * 7) % 256);
  record.prop4C = static_cast<uint8_t>((i * 13) % 256);
  record.prop50Flag = 1;
  std::snprintf(record.addressText, sizeof record.addressText, "10.%u.%u.%u", (i >> 16) & 255,
                (i >> 8) & 255, i & 255);
  record.prop56Flag = 1;
  record.prop57 = static_cast<int32_t>(1000 + i);
  record.prop59 = 2;
  record.prop5A = 13;
  return record;
}

}  // namespace

int main(int argc, char** argv) {
  char* end = nullptr;
  const unsigned long sections = argc == 3 ? std::strtoul(argv[1], &end, 10) : 0;
  if (argc != 3 || end == argv[1] || *end != '\0' || sections == 0 || sections > 100000) {
    std::fprintf(stderr, "usage: ks_bench_template SECTIONS FILE (1 to 100000 sections)\n");
    return 2;
  }
  std::remove(argv[2]);
  for (unsigned i = 0; i < sections; ++i) {
    const BoardTemplate record = Board(i);
    const std::string name = "gpib" + std::to_string(i);
    if (!SetBoardTemplate(name.c_str(), &record, 0, argv[2])) {
      std::fprintf(stderr, "ks_bench_template: section %s could not be written\n", name.c_str());
      return 1;
    }
  }
  return 0;
}
