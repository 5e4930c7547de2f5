// libFuzzer target: the fuzzer's bytes as a store file's document, read by
// the store library's reader. A document it accepts must come back the
// same from what it writes of it; one its fast scanner takes, the full
// reader must take as the same items; none may crash it.
#include <cstdint>
#include <string>
#include <vector>

#include "DocumentScanner.h"
#include "DocumentTreeReader.h"
#include "StoreDocument.h"

namespace {

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  std::vector<ovs::ItemView> scanned;
  if (ovs::ScanStoreDocument(bytes, &scanned)) {
    std::vector<ovs::ItemView> full;
    std::string why;
    Check(ovs::ReadDocumentTree(bytes, &full, &why));
    Check(scanned == full);
  }
  std::vector<ovs::ItemView> items;
  std::string problem;
  if (!ovs::ReadStoreDocument(bytes, &items, &problem)) {
    Check(!problem.empty());
    return 0;
  }
  const std::string written = ovs::WriteStoreDocument(items);
  std::vector<ovs::ItemView> again;
  Check(ovs::ReadStoreDocument(written, &again, &problem));
  Check(items == again);
  return 0;
}
