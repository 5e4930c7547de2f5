// brivtel.dll stand-in: one board record per template-file section, read
// and written with the library's own small reader (SectionParser.h). The
// record is the driver's own 235-byte layout (RecordLayout.h); the library
// reaches it as bytes. Every block a call allocates for itself goes through
// CountedHeap, and every call gives back all of those before it returns.
// The copies of the files it used last (SectionFile.h), which are made to
// outlive the calls, live on the ordinary heap instead, outside that count
// and its failures: the count stays what the tests hold every call to
// (nothing left), and a failure armed there still meets every block of the
// call's own.
#include "brivtel.h"

#include <atomic>
#include <cstring>

#include "BoardSection.h"
#include "CountedHeap.h"
#include "FailureSwitch.h"
#include "RecordLayout.h"
#include "SectionFile.h"

namespace {

std::atomic<unsigned long> setCalls{0};
ksplatform::FailureSwitch setFailure;

int ReadBoard(const char* name, BoardTemplate* record, const char* path) {
  brivtel::Entries entries;
  if (!brivtel::ReadSection(path, name, &entries)) return 0;
  // Fields are decoded into a copy, so the caller's record changes only
  // where an entry is valid and never halfway.
  unsigned char copy[brivtel::kRecordBytes];
  std::memcpy(copy, record, sizeof copy);
  brivtel::ApplyBoardSection(entries, copy);
  std::memcpy(record, copy, sizeof copy);
  return 1;
}

int WriteBoard(const char* name, const BoardTemplate* record, const char* path) {
  const brivtel::Text section =
      brivtel::FormatBoardSection(name, reinterpret_cast<const unsigned char*>(record));
  return brivtel::ReplaceSection(path, name, section) ? 1 : 0;
}

}  // namespace

extern "C" {

BRIVTEL_API int BRIVTEL_CALL GetBoardTemplate(const char* section, BoardTemplate* record,
                                              const char* path) {
  if (!section || !record || !path) return 0;
  try {
    return ReadBoard(section, record, path);
  } catch (...) {
    return 0;
  }
}

BRIVTEL_API int BRIVTEL_CALL SetBoardTemplate(const char* section, const BoardTemplate* record,
                                              int /*reserved*/, const char* path) {
  ++setCalls;
  if (setFailure.ShouldFail()) return 0;
  if (!record || !path || !brivtel::IsWritableSectionName(section)) return 0;
  try {
    return WriteBoard(section, record, path);
  } catch (...) {
    return 0;
  }
}

BRIVTEL_API unsigned long BRIVTEL_TEST_CALL brivtelSetBoardTemplateCalls(void) {
  return setCalls.load();
}

BRIVTEL_API void BRIVTEL_TEST_CALL brivtelFailSetBoardTemplate(unsigned long nth, int persistent) {
  setFailure.Arm(nth, persistent != 0);
}

BRIVTEL_API unsigned long BRIVTEL_TEST_CALL brivtelFileParses(void) {
  return brivtel::FileParses();
}

BRIVTEL_API unsigned long BRIVTEL_TEST_CALL brivtelFileOpens(void) { return brivtel::FileOpens(); }

BRIVTEL_API long BRIVTEL_TEST_CALL brivtelLiveBlocks(void) {
  return brivtel::CountedHeap::LiveBlocks();
}

BRIVTEL_API unsigned long BRIVTEL_TEST_CALL brivtelAllocationCount(void) {
  return brivtel::CountedHeap::Attempts();
}

BRIVTEL_API void BRIVTEL_TEST_CALL brivtelFailAllocation(unsigned long nth, int persistent) {
  brivtel::CountedHeap::FailAllocation(nth, persistent != 0);
}

}  // extern "C"
