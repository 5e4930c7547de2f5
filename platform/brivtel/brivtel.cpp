// brivtel.dll stand-in: one board record per template-file section, read
// with the module's template reader so that what it writes is what the
// module reads. The record is the driver's own 235-byte layout
// (RecordLayout.h); the library reaches it as bytes.
#include "brivtel.h"

#include <atomic>
#include <cstring>

#include "BoardSection.h"
#include "FailureSwitch.h"
#include "RecordLayout.h"
#include "SectionFile.h"
#include "templatefile/TemplateDocument.h"

namespace {

std::atomic<unsigned long> setCalls{0};
ksplatform::FailureSwitch setFailure;

int ReadSection(const char* name, BoardTemplate* record, const char* path) {
  TemplateDocument* document = TemplateDocument_Create(0);
  if (!document) return 0;
  int found = 0;
  if (TemplateDocument_ReadFile(document, path) == TPL_OK) {
    const int32_t count = TemplateDocument_SectionCount(document);
    for (int32_t i = 1; i <= count && !found; ++i) {
      const TemplateSection* section = TemplateDocument_Section(document, i);
      if (!brivtel::EqualIgnoringCase(section->name, name)) continue;
      // Fields are decoded into a copy, so the caller's record changes only
      // where an entry is valid and never halfway.
      unsigned char copy[brivtel::kRecordBytes];
      std::memcpy(copy, record, sizeof copy);
      brivtel::ApplyBoardSection(*section, copy);
      std::memcpy(record, copy, sizeof copy);
      found = 1;
    }
  }
  TemplateDocument_Free(document);
  return found;
}

}  // namespace

extern "C" {

BRIVTEL_API int BRIVTEL_CALL GetBoardTemplate(const char* section, BoardTemplate* record,
                                              const char* path) {
  if (!section || !record || !path) return 0;
  try {
    return ReadSection(section, record, path);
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
    return brivtel::ReplaceSection(path, section, brivtel::FormatBoardSection(section, reinterpret_cast<const unsigned char*>(record)))
               ? 1
               : 0;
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

}  // extern "C"
