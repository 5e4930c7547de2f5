// Files.h and RemoveDeadTemporaries natively.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <cerrno>

#include "Descriptor.h"
#include "FilesInternal.h"
#include "hostkit/Failure.h"
#include "hostkit/Files.h"
#include "hostkit/Leftovers.h"
#include "hostkit/Statuses.h"
#include "hostkit/SystemError.h"
#include "hostkit/TemporaryName.h"

namespace hostkit {

namespace {

// The folder part of `path` for system calls ("." for a bare name).
std::string FolderForCalls(const std::string& path) {
  const std::string folder = FolderPartOf(path);
  if (folder.empty()) return ".";
  return folder.size() > 1 ? folder.substr(0, folder.size() - 1) : folder;
}

// What is at `path` that no write may replace: a link, or anything but a
// regular file. Throws its Failure.
void RefuseUnwritableKind(const std::string& path, const struct stat& info) {
  if (S_ISLNK(info.st_mode))
    Fail(kBadFileType, path +
                           ": is a symbolic link; it is not written through (name the file "
                           "it points to instead)");
  if (S_ISDIR(info.st_mode)) Fail(kBadFileType, path + ": is a folder, not a file");
  if (!S_ISREG(info.st_mode)) Fail(kBadFileType, path + ": is not a regular file");
}

// Checks what is at `path` before it is written: nothing (false), or a
// regular file the user may write (true, `info` its status).
bool CheckTarget(const std::string& path, bool createNew, struct stat* info) {
  if (::lstat(path.c_str(), info) != 0) {
    const int code = errno;
    if (code == ENOENT) return false;
    FailWithError(ErrnoError(code), path + ": cannot be examined");
  }
  if (createNew) Fail(kFileExists, path + ": the name is taken");
  RefuseUnwritableKind(path, *info);
  if (::access(path.c_str(), W_OK) != 0) Fail(kAccessDenied, path + ": the file is read-only");
  return true;
}

// The temporary file of `path` made without a name in its folder, locked,
// and only then given its temporary name, so that a run killed at any
// moment leaves nothing behind. An empty descriptor where the file system
// or the system has no unnamed files, or the name cannot be given: the
// named way then decides.
Descriptor CreateUnnamedTemporary(const std::string& path, mode_t mode, std::string* name) {
#if defined(O_TMPFILE)
  Descriptor file(::open(FolderForCalls(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, mode));
  if (!file) return file;
  ::flock(file.Get(), LOCK_EX | LOCK_NB);
  const std::string self = "/proc/self/fd/" + std::to_string(file.Get());
  for (int attempt = 0; attempt < 16; ++attempt) {
    *name = TemporaryNameFor(path);
    // linkat() never replaces: a name taken meanwhile is tried anew.
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name->c_str(), AT_SYMLINK_FOLLOW) == 0)
      return file;
    if (errno != EEXIST) break;
  }
#else
  (void)path, (void)mode, (void)name;
#endif
  return Descriptor();
}

// Makes the temporary file of `path` (mode `mode`, less the umask) and
// locks it, so that no later run takes it for a dead one's: unnamed at
// first where it can be; else made under a name that no sweep takes
// ("...~"), locked, and only then given its temporary name.
Descriptor CreateTemporary(const std::string& path, mode_t mode, std::string* name) {
  if (Descriptor unnamed = CreateUnnamedTemporary(path, mode, name)) return unnamed;
  for (int attempt = 0;; ++attempt) {
    *name = TemporaryNameFor(path);
    const std::string making = *name + "~";
    Descriptor file(
        ::open(making.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (file) {
      ::flock(file.Get(), LOCK_EX | LOCK_NB);
      // link() never replaces: a name taken meanwhile is tried anew.
      const bool named = ::link(making.c_str(), name->c_str()) == 0;
      const int code = errno;
      ::unlink(making.c_str());
      if (named) return file;
      if (code != EEXIST || attempt >= 16)
        FailWithError(ErrnoError(code), path + ": cannot create a temporary file beside it");
      continue;
    }
    const int code = errno;
    if (code != EEXIST || attempt >= 16)
      FailWithError(ErrnoError(code), path + ": cannot create a temporary file beside it");
  }
}

}  // namespace

std::string AbsolutePath(const std::string& path) {
  std::error_code failed;
  const std::filesystem::path absolute = std::filesystem::absolute(path, failed);
  return failed ? path : absolute.lexically_normal().string();
}

bool PathExists(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0;
}

bool IsSymbolicLink(const std::string& path) {
  struct stat info;
  return ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
}

std::optional<std::string> ReadWholeFileIfThere(const std::string& path, const ReadLimit& limit) {
  // Without blocking: opening a FIFO for reading would wait for a writer.
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file) {
    const int code = errno;
    if (code == ENOENT || code == ENOTDIR) return std::nullopt;
    FailWithError(ErrnoError(code), path + ": cannot be opened");
  }
  struct stat info;
  if (::fstat(file.Get(), &info) != 0) FailWithLastError(path + ": cannot be examined");
  if (S_ISDIR(info.st_mode)) Fail(kBadFileType, path + ": is a folder, not a file");
  if (!S_ISREG(info.st_mode))
    Fail(kBadFileType, path + ": is not a regular file (a device, a FIFO or a socket)");
  if (static_cast<uint64_t>(info.st_size) > limit.bytes) FailTooLarge(path, limit);
  std::string bytes;
  bytes.reserve(static_cast<size_t>(info.st_size));
  char block[65536];
  for (;;) {
    const ssize_t got = ::read(file.Get(), block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) FailWithLastError(path + ": cannot be read");
    if (got == 0) break;
    // A file that grows while it is read is refused too.
    if (static_cast<uint64_t>(got) > limit.bytes - bytes.size()) FailTooLarge(path, limit);
    bytes.append(block, static_cast<size_t>(got));
  }
  return bytes;
}

struct StagedFile::State {
  std::string path;
  WriteOptions options;
  std::string temporary;  // empty once it is gone or named
  Descriptor file;
  // A second descriptor keeps the temporary file locked from its close to
  // its rename.
  Descriptor marker;
  bool flushed = false;

  std::optional<HRESULT> Injected(WriteStep step) const {
    return options.fault ? options.fault(step) : std::nullopt;
  }
  // The temporary file goes, and the step fails with `error`.
  [[noreturn]] void Fail(WriteStep step, const SystemError& error) {
    const std::string name = temporary;
    Remove();
    hostkit::Fail(error.status, path + ": not written: " + WriteStepName(step) + " " + name +
                                    " failed (" + error.reason + ")");
  }
  void Check(WriteStep step) {
    if (const auto status = Injected(step)) Fail(step, SystemError{*status, "injected failure"});
  }
  [[noreturn]] void System(WriteStep step) { Fail(step, LastSystemError()); }
  void Remove() {
    file.Close();
    if (temporary.empty()) return;
    ::unlink(temporary.c_str());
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
  struct stat old;
  const bool replacing = CheckTarget(path, options.createNew, &old);
  RemoveDeadTemporaries(path);

  if (const auto status = state.Injected(WriteStep::CreateTemporary))
    hostkit::Fail(*status, path + ": not written: " + WriteStepName(WriteStep::CreateTemporary) +
                               " failed (injected)");
  state.file = CreateTemporary(path, options.ownerOnly ? 0600 : 0666, &state.temporary);
  Leftovers::AddFile(state.temporary);
  state.marker.Reset(::dup(state.file.Get()));

  if (options.ownerOnly) {
    if (::fchmod(state.file.Get(), 0600) != 0) state.System(WriteStep::CreateTemporary);
  } else if (replacing) {
    // What the user set on the file stays: its mode, its group, and its
    // owner when root replaces it (a group the user is not in cannot be
    // given, and the mode stays all the same).
    ::fchown(state.file.Get(), ::geteuid() == 0 ? old.st_uid : static_cast<uid_t>(-1), old.st_gid);
    if (::fchmod(state.file.Get(), old.st_mode & 07777) != 0)
      state.System(WriteStep::CreateTemporary);
  }

  const std::optional<HRESULT> writeFault = state.Injected(WriteStep::Write);
  // An injected failure of the write leaves half of the bytes behind it.
  const size_t toWrite = writeFault ? bytes.size() / 2 : bytes.size();
  for (size_t written = 0; written < toWrite;) {
    const ssize_t put = ::write(state.file.Get(), bytes.data() + written, toWrite - written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = EIO;
      state.System(WriteStep::Write);
    }
    written += static_cast<size_t>(put);
  }
  if (writeFault) state.Fail(WriteStep::Write, SystemError{*writeFault, "injected failure"});
}

StagedFile::~StagedFile() { state_->Remove(); }

void StagedFile::StartFlush() {
#if defined(SYNC_FILE_RANGE_WRITE)
  // Only a start: Flush still waits for the file, which the flush of
  // another file may have carried meanwhile.
  if (state_->options.durable && state_->file)
    ::sync_file_range(state_->file.Get(), 0, 0, SYNC_FILE_RANGE_WRITE);
#endif
}

void StagedFile::Flush() {
  State& state = *state_;
  if (state.flushed) return;
  state.Check(WriteStep::Flush);
  if (state.options.durable && ::fsync(state.file.Get()) != 0) state.System(WriteStep::Flush);
  state.flushed = true;
}

void StagedFile::Name() {
  Flush();
  State& state = *state_;
  const std::string& path = state.path;
  const std::string& temporary = state.temporary;
  state.Check(WriteStep::Close);
  if (state.file.Close() != 0) state.System(WriteStep::Close);
  state.Check(WriteStep::Rename);
  if (state.options.createNew) {
    // link() never replaces: a name taken meanwhile stays what it was.
    if (::link(temporary.c_str(), path.c_str()) != 0) {
      const int code = errno;
      if (code == EEXIST) {
        state.Remove();
        hostkit::Fail(kFileExists, path + ": the name is taken");
      }
      state.Fail(WriteStep::Rename, ErrnoError(code));
    }
    ::unlink(temporary.c_str());
  } else if (::rename(temporary.c_str(), path.c_str()) != 0) {
    state.System(WriteStep::Rename);
  }
  Leftovers::Forget(temporary);
  state.temporary.clear();
}

void WriteNewPrivateFile(const std::string& path, const std::string& bytes, bool ownerOnly) {
  Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                         ownerOnly ? 0600 : 0666));
  if (!file) {
    const int code = errno;
    if (code == EEXIST) Fail(kFileExists, path + ": the name is taken");
    FailWithError(ErrnoError(code), path + ": cannot be created");
  }
  const auto fail = [&](const SystemError& error) {
    file.Close();
    ::unlink(path.c_str());
    FailWithError(error, path + ": cannot be written");
  };
  for (size_t written = 0; written < bytes.size();) {
    const ssize_t put = ::write(file.Get(), bytes.data() + written, bytes.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) fail(put == 0 ? ErrnoError(EIO) : LastSystemError());
    written += static_cast<size_t>(put);
  }
  if (file.Close() != 0) fail(LastSystemError());
}

void FlushFolderOf(const std::string& path) {
  Descriptor folder(::open(FolderForCalls(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder) ::fsync(folder.Get());
}

void WriteFileAtomically(const std::string& path, const std::string& bytes,
                         const WriteOptions& options) {
  StagedFile staged(path, bytes, options);
  staged.Name();
  // The new name reaches the disk with its folder.
  if (options.durable && options.syncFolder) FlushFolderOf(path);
}

void CheckWritable(const std::string& path) {
  struct stat info;
  CheckTarget(path, false, &info);
#if defined(O_TMPFILE)
  // A file made without a name shows that the folder takes one, and goes
  // with its close: nothing to name, lock or remove.
  if (Descriptor unnamed{
          ::open(FolderForCalls(path).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600)})
    return;
#endif
  std::string temporary;
  Descriptor file = CreateTemporary(path, 0600, &temporary);
  file.Close();
  ::unlink(temporary.c_str());
}

namespace {

// Removes the dead temporary files in `folder` of `base` (of any file when
// `base` is empty).
void RemoveDead(const std::string& folder, const std::string& base) {
  DIR* walk = ::opendir(folder.c_str());
  if (!walk) return;
  const int folderFd = ::dirfd(walk);
  while (const struct dirent* entry = ::readdir(walk)) {
    if (base.empty() ? !IsTemporaryName(entry->d_name) : !IsTemporaryNameOf(entry->d_name, base))
      continue;
    Descriptor file(::openat(folderFd, entry->d_name,
                             O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat info;
    if (!file || ::fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::geteuid())
      continue;
    // A live writer holds its temporary file locked.
    if (::flock(file.Get(), LOCK_EX | LOCK_NB) != 0) continue;
    ::unlinkat(folderFd, entry->d_name, 0);
  }
  ::closedir(walk);
}

}  // namespace

void RemoveDeadTemporaries(const std::string& path) {
  RemoveDead(FolderForCalls(path), FileNameOf(path));
}

void RemoveDeadTemporariesIn(const std::string& folder) {
  RemoveDead(folder.empty() ? "." : folder, std::string());
}

}  // namespace hostkit
