// The parts of Files.h that are the same on every system.
#include "FilesInternal.h"
#include "hostkit/Failure.h"
#include "hostkit/Files.h"
#include "hostkit/Statuses.h"

namespace hostkit {

char PathSeparator() {
#if defined(_WIN32)
  return '\\';
#else
  return '/';
#endif
}

std::string FileNameOf(const std::string& path) {
#if defined(_WIN32)
  // The colon counts as a separator too, so C:notes.txt gives notes.txt.
  const size_t cut = path.find_last_of("\\/:");
#else
  const size_t cut = path.find_last_of('/');
#endif
  // A path without a separator is all name, and one that ends in a separator gives an empty name.
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

std::string FolderPartOf(const std::string& path) {
  // Keeps the last separator, so a name can be appended directly: /a/b gives /a/, and a bare b
  // gives an empty string.
  return path.substr(0, path.size() - FileNameOf(path).size());
}

std::string ByteCountText(uint64_t count) {
  constexpr uint64_t kMebibyte = uint64_t{1} << 20;
  // Only whole mebibytes are shortened: 3145728 becomes 3 MiB, but 1572864 stays in bytes. Without
  // the zero test, 0 would read as 0 MiB.
  if (count != 0 && count % kMebibyte == 0) return std::to_string(count / kMebibyte) + " MiB";
  return std::to_string(count) + " bytes";
}

const char* WriteStepName(WriteStep step) {
  switch (step) {
    case WriteStep::CreateTemporary: return "creating the temporary file";
    case WriteStep::Write: return "writing the temporary file";
    case WriteStep::Flush: return "flushing the temporary file to the disk";
    case WriteStep::Close: return "closing the temporary file";
    case WriteStep::Rename: return "renaming the temporary file over it";
  }
  // Reached only by a value outside the cases above.
  return "?";
}

std::string ReadWholeFile(const std::string& path, const ReadLimit& limit) {
  // An empty optional means the file is not there, which this variant turns into a failure.
  std::optional<std::string> bytes = ReadWholeFileIfThere(path, limit);
  if (!bytes) Fail(kFileNotFound, path + ": no such file");
  // The move is needed because *bytes is not a local variable itself, and returning it plainly
  // would copy the content.
  return std::move(*bytes);
}

// The failure of a file over its reader's limit.
[[noreturn]] void FailTooLarge(const std::string& path, const ReadLimit& limit) {
  Fail(kFileTooLarge, path + ": larger than the " + ByteCountText(limit.bytes) + " " +
                          (limit.what.empty() ? std::string("it") : limit.what) + " may be");
}

}  // namespace hostkit
