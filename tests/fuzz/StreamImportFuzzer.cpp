// libFuzzer target: the fuzzer's bytes as a portable configuration's
// stream, imported the way a host imports it: the copier loads the stream
// (through a temporary template file), then lists, describes, reports the
// conflicts, applies the preselected pairing and saves, once into a
// template file that does not exist yet and once into one that holds
// boards. Every input must give back every block of every counted
// allocator, every host object, and leave no temporary file.
#include <cstdint>
#include <cstdio>

#include "FuzzHost.h"
#include "host/Identifiers.h"
#include "orvale/StreamProvider.h"
#include "orvale/TargetDescription.h"

using fuzzhost::Check;

namespace {

const std::string& HeldBoards() {
  static const std::string bytes = [] {
    const std::string path = fuzzhost::Folder() + "held.ini";
    fuzzhost::WriteShortBoards(
        path, {fuzzhost::Board(0, 1), fuzzhost::Board(2, 2), fuzzhost::Board(5, 4)});
    const std::string read = fuzzhost::ReadBytes(path);
    std::remove(path.c_str());
    return read;
  }();
  return bytes;
}

void ImportInto(orvale::StreamProvider* provider, const std::string& path) {
  CKSComObject<cGpibCopier>* copier = fuzzhost::NewCopier(provider);
  if (!copier) return;
  auto* destination = orvale::TargetDescription::ForFile(path.c_str());
  fuzzhost::CopyInto(copier, destination);
  destination->Release();
  Check(copier->Close() == S_OK);
  copier->Release();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string empty = fuzzhost::Folder() + "new.ini";
  const std::string held = fuzzhost::Folder() + "boards.ini";
  const std::string& heldBytes = HeldBoards();
  const fuzzhost::Counts before = fuzzhost::Live();
  {
    auto* provider = orvale::StreamProvider::Create();
    provider->Store(kProviderDataId, orvale::Bytes(data, data + size));
    std::remove(empty.c_str());
    ImportInto(provider, empty);
    fuzzhost::WriteBytes(held, heldBytes);
    ImportInto(provider, held);
    provider->Release();
  }
  Check(fuzzhost::Live() == before);
  Check(!fuzzhost::TemporaryFileLeft());
  std::remove(empty.c_str());
  std::remove(held.c_str());
  return 0;
}
