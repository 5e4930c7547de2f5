// Files.h and RemoveDeadTemporaries on Windows.
#include <windows.h>

#include <algorithm>

#include "FilesInternal.h"
#include "hostkit/Failure.h"
#include "hostkit/Files.h"
#include "hostkit/Leftovers.h"
#include "hostkit/Statuses.h"
#include "hostkit/SystemError.h"
#include "hostkit/TemporaryName.h"

namespace hostkit {

namespace {

// The one owner of a file handle in this file.
class Handle {
 public:
  // INVALID_HANDLE_VALUE, not null, marks an empty owner, because that is what CreateFileA returns
  // when it fails.
  explicit Handle(HANDLE handle = INVALID_HANDLE_VALUE) : handle_(handle) {}
  ~Handle() { Close(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& other) noexcept : handle_(other.handle_) { other.handle_ = INVALID_HANDLE_VALUE; }
  // Closes its own handle before taking the other's; without the self check it would close the
  // very handle it is to keep.
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      Close();
      handle_ = other.handle_;
      other.handle_ = INVALID_HANDLE_VALUE;
    }
    return *this;
  }
  HANDLE Get() const { return handle_; }
  explicit operator bool() const { return handle_ != INVALID_HANDLE_VALUE; }
  // The handle is forgotten even when CloseHandle fails, so the destructor never closes it twice.
  // Closing an empty owner counts as success.
  BOOL Close() {
    if (handle_ == INVALID_HANDLE_VALUE) return TRUE;
    const BOOL closed = CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE handle_;
};

// Nothing at `path` (false), or a file the user may replace (true).
bool CheckTarget(const std::string& path, bool createNew) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const SystemError error = LastSystemError();
    // A missing folder also counts as nothing there; making the temporary file then reports it.
    if (error.status == kFileNotFound || error.status == kPathNotFound) return false;
    FailWithError(error, path + ": cannot be examined");
  }
  if (createNew) Fail(kFileExists, path + ": the name is taken");
  // Tested before the folder bit: a link to a folder carries both attributes and should be
  // reported as a link.
  if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
    Fail(kBadFileType, path +
                           ": is a symbolic link; it is not written through (name the file "
                           "it points to instead)");
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) Fail(kBadFileType, path + ": is a folder, not a file");
  if (attributes & FILE_ATTRIBUTE_READONLY) Fail(kAccessDenied, path + ": the file is read-only");
  return true;
}

// CREATE_NEW never opens an existing file, so a taken name only leads to another random one.
// Attempts 0 to 16 make 17 names at most; another error ends the loop at once.
Handle CreateTemporary(const std::string& path, std::string* name) {
  for (int attempt = 0;; ++attempt) {
    *name = TemporaryNameFor(path);
    // Not shared: while its writer holds it, nobody can open or delete it.
    Handle file(CreateFileA(name->c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file) return file;
    const SystemError error = LastSystemError();
    if (error.status != kFileExists || attempt >= 16)
      FailWithError(error, path + ": cannot create a temporary file beside it");
  }
}

}  // namespace

std::string AbsolutePath(const std::string& path) {
  char full[MAX_PATH * 4];
  const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
  // On success the length leaves out the closing null; for a buffer too small it is the size
  // needed. A result of 1040 or more therefore means nothing usable was written, and the path is
  // returned as given.
  return length > 0 && length < sizeof full ? std::string(full, length) : path;
}

bool PathExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsSymbolicLink(const std::string&) { return false; }

std::optional<std::string> ReadWholeFileIfThere(const std::string& path, const ReadLimit& limit) {
  // Sharing everything lets others write, rename or delete the file during the read.
  // FILE_FLAG_BACKUP_SEMANTICS lets a folder be opened as well, so that it gets its own message
  // below.
  Handle file(CreateFileA(path.c_str(), GENERIC_READ,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!file) {
    const SystemError error = LastSystemError();
    if (error.status == kFileNotFound || error.status == kPathNotFound) return std::nullopt;
    FailWithError(error, path + ": cannot be opened");
  }
  // The attributes alone (GetFileInformationByHandle would also find the
  // volume's serial number, which takes Wine a millisecond).
  FILE_BASIC_INFO info;
  if (GetFileInformationByHandleEx(file.Get(), FileBasicInfo, &info, sizeof info) &&
      (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    Fail(kBadFileType, path + ": is a folder, not a file");
  if (GetFileType(file.Get()) != FILE_TYPE_DISK)
    Fail(kBadFileType, path + ": is not a regular file (a device or a pipe)");
  LARGE_INTEGER size;
  // Refuses an oversized file before any of it is read; the loop checks again because the file may
  // grow.
  if (GetFileSizeEx(file.Get(), &size) && static_cast<uint64_t>(size.QuadPart) > limit.bytes)
    FailTooLarge(path, limit);
  std::string bytes;
  char block[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file.Get(), block, sizeof block, &got, nullptr))
      FailWithLastError(path + ": cannot be read");
    if (got == 0) break;
    // The subtraction cannot wrap, since bytes never exceeds the limit. With a limit of 100000, a
    // first block of 65536 leaves 34464, and a second of 40000 is refused.
    if (got > limit.bytes - bytes.size()) FailTooLarge(path, limit);
    bytes.append(block, got);
  }
  return bytes;
}

// Shared by the constructor, Flush and Name. While `temporary` is not empty there is a file on
// disk to delete, and Remove is the one way to give it up.
struct StagedFile::State {
  std::string path;
  WriteOptions options;
  std::string temporary;  // empty once it is gone or named
  Handle file;
  bool flushed = false;

  std::optional<HRESULT> Injected(WriteStep step) const {
    return options.fault ? options.fault(step) : std::nullopt;
  }
  // The temporary file goes, and the step fails with `error`.
  [[noreturn]] void Fail(WriteStep step, const SystemError& error) {
    // Copied first, because Remove clears the name that the message needs.
    const std::string name = temporary;
    Remove();
    hostkit::Fail(error.status, path + ": not written: " + WriteStepName(step) + " " + name +
                                    " failed (" + error.reason + ")");
  }
  // Asks the fault hook before the real call, so an injected failure stops the step before it
  // happens.
  void Check(WriteStep step) {
    if (const auto status = Injected(step)) Fail(step, SystemError{*status, "injected failure"});
  }
  // The error is read as an argument, before Remove makes calls that could overwrite it.
  [[noreturn]] void System(WriteStep step) { Fail(step, LastSystemError()); }
  void Remove() {
    // The file was opened without sharing, so it must be closed before it can be deleted.
    file.Close();
    if (temporary.empty()) return;
    DeleteFileA(temporary.c_str());
    Leftovers::Forget(temporary);
    temporary.clear();
  }
};

StagedFile::StagedFile(const std::string& path, const std::string& bytes,
                       const WriteOptions& options)
    : state_(std::make_unique<State>()) {
  State& state = *state_;
  state.path = path;
  state.options = options;
  CheckTarget(path, options.createNew);
  RemoveDeadTemporaries(path);

  // No temporary file exists yet, so this throws directly instead of through State::Fail.
  if (const auto status = state.Injected(WriteStep::CreateTemporary))
    hostkit::Fail(*status, path + ": not written: " + WriteStepName(WriteStep::CreateTemporary) +
                               " failed (injected)");
  state.file = CreateTemporary(path, &state.temporary);
  // From here until Remove or Name forgets it, the file is among those a signal's handler deletes.
  // If this constructor throws, the destructor does not run, so later failures go through
  // State::Fail, which removes the file.
  Leftovers::AddFile(state.temporary);

  const std::optional<HRESULT> writeFault = state.Injected(WriteStep::Write);
  // An injected failure of the write leaves half of the bytes behind it.
  const size_t toWrite = writeFault ? bytes.size() / 2 : bytes.size();
  for (size_t written = 0; written < toWrite;) {
    // WriteFile takes a 32-bit count, so the bytes go in pieces of at most 1 MiB: 2.5 MiB takes at
    // least three calls.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(toWrite - written, 1u << 20));
    DWORD put = 0;
    if (!WriteFile(state.file.Get(), bytes.data() + written, chunk, &put, nullptr) || put == 0)
      state.System(WriteStep::Write);
    written += put;
  }
  if (writeFault) state.Fail(WriteStep::Write, SystemError{*writeFault, "injected failure"});
}

// Deletes a file that was never named; after a successful Name there is nothing left to remove.
StagedFile::~StagedFile() { state_->Remove(); }

void StagedFile::StartFlush() {}

// May be called ahead of Name, which calls it again; the flag makes the second call do nothing.
// Without `durable` only the fault hook is asked.
void StagedFile::Flush() {
  State& state = *state_;
  if (state.flushed) return;
  state.Check(WriteStep::Flush);
  if (state.options.durable && !FlushFileBuffers(state.file.Get())) state.System(WriteStep::Flush);
  state.flushed = true;
}

void StagedFile::Name() {
  // Must come before the close, since flushing needs the open handle.
  Flush();
  State& state = *state_;
  const std::string& path = state.path;
  state.Check(WriteStep::Close);
  // The unshared handle would block the rename, so it is closed first, and a failed close keeps
  // the old file in place.
  if (!state.file.Close()) state.System(WriteStep::Close);
  state.Check(WriteStep::Rename);
  // Without MOVEFILE_REPLACE_EXISTING the move fails on a taken name, which covers a file that
  // appeared after CheckTarget looked.
  const DWORD how = (state.options.durable ? MOVEFILE_WRITE_THROUGH : 0) |
                    (state.options.createNew ? 0 : MOVEFILE_REPLACE_EXISTING);
  // A file that another process is reading at that moment cannot be
  // replaced on Windows (a reader, an indexer, a virus scanner holds it for
  // a moment): the rename is tried again for a while.
  bool moved = false;
  // 200 tries with 10 ms between them wait about two seconds in all; errors other than these two
  // end the loop at once.
  for (int attempt = 0; attempt < 200 && !moved; ++attempt) {
    moved = MoveFileExA(state.temporary.c_str(), path.c_str(), how) != FALSE;
    const DWORD code = moved ? 0 : GetLastError();
    if (moved || (code != ERROR_ACCESS_DENIED && code != ERROR_SHARING_VIOLATION)) break;
    Sleep(10);
  }
  if (!moved) {
    const SystemError error = LastSystemError();
    // The system may report a taken name with either of two codes; both become kFileExists for the
    // caller.
    if (state.options.createNew &&
        (error.status == kFileExists || error.status == HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS))) {
      state.Remove();
      hostkit::Fail(kFileExists, path + ": the name is taken");
    }
    state.Fail(WriteStep::Rename, error);
  }
  Leftovers::Forget(state.temporary);
  // Leaves the destructor nothing to delete now that the file has its final name.
  state.temporary.clear();
}

// Nothing to do here: for a durable write, Name asks for the move itself to be written through.
void FlushFolderOf(const std::string& path) { (void)path; }

// Writes straight to the final name, without a temporary file, so a reader could see it half
// written. CREATE_NEW ensures that a failure deletes only the file made here.
void WriteNewPrivateFile(const std::string& path, const std::string& bytes, bool ownerOnly) {
  // The private folder is the user's alone: the file takes its rights.
  (void)ownerOnly;
  Handle file(CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!file) {
    const SystemError error = LastSystemError();
    if (error.status == kFileExists) Fail(kFileExists, path + ": the name is taken");
    FailWithError(error, path + ": cannot be created");
  }
  const auto fail = [&](const SystemError& error) {
    file.Close();
    DeleteFileA(path.c_str());
    FailWithError(error, path + ": cannot be written");
  };
  for (size_t written = 0; written < bytes.size();) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - written, 1u << 30));
    DWORD put = 0;
    if (!WriteFile(file.Get(), bytes.data() + written, chunk, &put, nullptr) || put == 0)
      fail(LastSystemError());
    written += put;
  }
  // Close has already emptied the owner, so the second close inside `fail` does nothing.
  if (!file.Close()) fail(LastSystemError());
}

void WriteFileAtomically(const std::string& path, const std::string& bytes,
                         const WriteOptions& options) {
  StagedFile staged(path, bytes, options);
  staged.Name();
}

// Making and deleting a temporary file shows that the folder accepts new files, which a
// replacement needs; the target itself is not opened.
void CheckWritable(const std::string& path) {
  CheckTarget(path, false);
  std::string temporary;
  Handle file = CreateTemporary(path, &temporary);
  file.Close();
  DeleteFileA(temporary.c_str());
}

namespace {

// Removes the dead temporary files in `folder` of `base` (of any file when
// `base` is empty).
void RemoveDead(const std::string& folder, const std::string& base) {
  WIN32_FIND_DATAA found;
  // The pattern only narrows the walk: for "a.json" it also finds "a.json.bak.tmp-1", so the name
  // check below decides.
  HANDLE walk = FindFirstFileA((folder + base + "*.tmp-*").c_str(), &found);
  if (walk == INVALID_HANDLE_VALUE) return;
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const auto ticks = [](const FILETIME& time) {
    // Joins the two 32-bit halves into one count of 100-nanosecond ticks, in which a minute is
    // 600,000,000.
    return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
  };
  do {
    const bool ours =
        base.empty() ? IsTemporaryName(found.cFileName) : IsTemporaryNameOf(found.cFileName, base);
    if (!ours ||
        (found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
      continue;
    // A writer's open file cannot be deleted; one untouched for a minute
    // was left between its close and its rename.
    constexpr uint64_t kMinute = 60ull * 10000000ull;
    if (ticks(now) - ticks(found.ftLastWriteTime) < kMinute) continue;
    // The result is ignored: a file still held by its writer simply stays for a later sweep.
    DeleteFileA((folder + found.cFileName).c_str());
  } while (FindNextFileA(walk, &found));
  // A search handle needs FindClose; CloseHandle, and so the Handle class above, does not fit it.
  FindClose(walk);
}

}  // namespace

void RemoveDeadTemporaries(const std::string& path) {
  RemoveDead(FolderPartOf(path), FileNameOf(path));
}

void RemoveDeadTemporariesIn(const std::string& folder) { RemoveDead(folder, std::string()); }

}  // namespace hostkit
