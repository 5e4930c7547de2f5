// libFuzzer target: the fuzzer's bytes as a .kce file's text, read by the
// host's reader. A refused document answers kKceCorrupt with a message that
// names the file, and leaves the caller's streams as they were. An
// accepted one is written again and read back: the same streams, and
// writing those gives the same text. A document the fast scanner takes,
// the full reader takes as the same streams.
#include <cstdint>
#include <string>

#include "orvale/KceFile.h"
#include "orvale/KceScanner.h"

namespace {

using orvale::KceFile;

void Check(bool condition) {
  if (!condition) __builtin_trap();
}

// What the caller's map holds before a read, to show a refused read did
// not touch it.
KceFile::Streams Marker() {
  KceFile::Streams streams;
  streams[GUID{0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}}] = orvale::Bytes{'m', 0, 0xFF};
  return streams;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string name = "fuzz.kce";
  KceFile::Streams streams = Marker();
  std::string error;
  KceFile::Streams scanned;
  if (orvale::ScanKceDocument(text, &scanned)) {
    KceFile::Streams full;
    Check(KceFile::ParseFully(text, name, &full, &error) == S_OK);
    Check(full == scanned);
  }
  const HRESULT status = KceFile::Parse(text, name, &streams, &error);
  if (status != S_OK) {
    Check(status == orvale::kKceCorrupt);
    Check(error.size() > name.size() + 2 && error.compare(0, name.size() + 2, name + ": ") == 0);
    Check(streams == Marker());
    return 0;
  }
  Check(error.empty());
  const std::string written = KceFile::Serialize(streams);
  KceFile::Streams again = Marker();
  Check(KceFile::Parse(written, "again.kce", &again, &error) == S_OK);
  Check(again == streams);
  Check(KceFile::Serialize(again) == written);
  return 0;
}
