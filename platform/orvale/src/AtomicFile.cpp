/*
 * Reads whole files up to a size limit, and replaces files so that a reader of the path finds the
 * old content or the new, not a part. A replacement is written to a temporary file in the same
 * folder, flushed, closed and renamed over the path, in that order; a failure on the way removes
 * the temporary file and leaves the old one. Windows and Posix have separate bodies that answer
 * alike, with an HRESULT and a text in the optional error. CheckReplaceable and
 * ReplaceFileAtomically share StartReplacing, so both refuse for the same reasons.
 */
#include "orvale/AtomicFile.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvale {

namespace {

// Atomic because threads share it: two replacements of one path at once get different temporary
// names.
std::atomic<unsigned long> temporaryCounter{0};

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// "64 MiB" for a whole number of mebibytes, else "N bytes".
std::string ByteCountText(uint64_t count) {
  constexpr uint64_t kMebibyte = uint64_t{1} << 20;
  if (count != 0 && count % kMebibyte == 0) return std::to_string(count / kMebibyte) + " MiB";
  return std::to_string(count) + " bytes";
}

#if defined(_WIN32)

HRESULT LastErrorStatus() {
  const DWORD code = GetLastError();
  // HRESULT_FROM_WIN32(0) is S_OK, so a failure without an error code would pass for a success.
  return code == 0 ? E_FAIL : HRESULT_FROM_WIN32(code);
}

// Reads the thread's last error when called, so it has to run before another Windows call can
// change it.
std::string Reason() {
  char text[32];
  std::snprintf(text, sizeof text, "Windows error %lu", static_cast<unsigned long>(GetLastError()));
  return text;
}

std::string TemporaryName(const std::string& path) {
  // Process 812 asking first for "a.json" gets "a.json.tmp-812-1". Staying in the folder of path
  // keeps the rename within one volume.
  return path + ".tmp-" + std::to_string(GetCurrentProcessId()) + "-" +
         std::to_string(++temporaryCounter);
}

#else

HRESULT ErrnoStatus(int code) {
  switch (code) {
    case ENOENT:
    case ENOTDIR: return kFileNotFound;
    case EACCES:
    case EPERM:
    case EROFS: return static_cast<HRESULT>(0x80070005u);  // E_ACCESSDENIED
    case ENOSPC: return static_cast<HRESULT>(0x80070070u);  // ERROR_DISK_FULL
    default: return E_FAIL;
  }
}

// The folder part of `path` ("." when it has none).
std::string FolderOf(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  if (cut == std::string::npos) return ".";
  // For "/a" the part before the slash is empty, so the root is named itself; "x/y" gives "x".
  if (cut == 0) return "/";
  return path.substr(0, cut);
}

std::string TemporaryName(const std::string& path) {
  return path + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(++temporaryCounter);
}

#endif

}  // namespace

bool PathExists(const std::string& path) {
#if defined(_WIN32)
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
#endif
}

// A missing file returns kFileNotFound and leaves error as it was, so it is told by the status;
// the other failures set a text too. bytes is empty after each failure.
HRESULT ReadWholeFile(const std::string& path, std::string* bytes, std::string* error,
                      uint64_t limit) {
  bytes->clear();
  const auto tooLarge = [&]() {
    bytes->clear();
    bytes->shrink_to_fit();
    SetError(error, path + ": larger than the " + ByteCountText(limit) + " it may be");
    return kFileTooLarge;
  };
#if defined(_WIN32)
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND) return kFileNotFound;
    SetError(error, path + ": cannot open: " + Reason());
    return HRESULT_FROM_WIN32(code);
  }
  LARGE_INTEGER size;
  if (GetFileSizeEx(file, &size) && static_cast<uint64_t>(size.QuadPart) > limit) {
    CloseHandle(file);
    return tooLarge();
  }
  char block[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(file, block, sizeof block, &got, nullptr)) {
      const HRESULT status = LastErrorStatus();
      SetError(error, path + ": cannot read: " + Reason());
      CloseHandle(file);
      bytes->clear();
      return status;
    }
    if (got == 0) break;
    // bytes never holds more than limit, so the subtraction cannot wrap, while a sum could with a
    // huge limit. With a limit of 100 and 90 held, a block of 20 is refused, as 20 > 10.
    if (got > limit - bytes->size()) {
      CloseHandle(file);
      return tooLarge();
    }
    bytes->append(block, got);
  }
  CloseHandle(file);
  return S_OK;
#else
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    const int code = errno;
    if (code == ENOENT || code == ENOTDIR) return kFileNotFound;
    SetError(error, path + ": cannot open: " + std::strerror(code));
    return ErrnoStatus(code);
  }
  struct stat info;
  if (::fstat(fd, &info) == 0) {
    // Opening a folder for reading succeeds and only read() would fail, so it is told apart here
    // with a clearer text.
    if (S_ISDIR(info.st_mode)) {
      ::close(fd);
      SetError(error, path + ": is a folder, not a file");
      return E_INVALIDARG;
    }
    // Only a regular file's size tells its length in advance; pipes and devices are limited by the
    // loop, as is a file that grows meanwhile.
    if (S_ISREG(info.st_mode) && static_cast<uint64_t>(info.st_size) > limit) {
      ::close(fd);
      return tooLarge();
    }
  }
  char block[65536];
  for (;;) {
    const ssize_t got = ::read(fd, block, sizeof block);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int code = errno;
      ::close(fd);
      bytes->clear();
      SetError(error, path + ": cannot read: " + std::strerror(code));
      return ErrnoStatus(code);
    }
    if (got == 0) break;
    if (static_cast<uint64_t>(got) > limit - bytes->size()) {
      ::close(fd);
      return tooLarge();
    }
    bytes->append(block, static_cast<size_t>(got));
  }
  ::close(fd);
  return S_OK;
#endif
}

#if defined(_WIN32)

namespace {

// The first steps of replacing `path`: a read-only file is refused, then
// the temporary file is made beside it. INVALID_HANDLE_VALUE, with the
// status and the reason, when either fails.
HANDLE StartReplacing(const std::string& path, const std::string& temporary, HRESULT* status,
                      std::string* error) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) {
    SetError(error, path + ": the file is read-only");
    *status = E_ACCESSDENIED;
    return INVALID_HANDLE_VALUE;
  }
  // CREATE_NEW fails on an existing name instead of opening it, and a share mode of 0 keeps others
  // out while it is written.
  HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    *status = LastErrorStatus();
    SetError(error, path + ": cannot create a temporary file beside it: " + Reason());
  }
  return file;
}

}  // namespace

// Runs the real first steps and removes the probe, so path itself is not touched. The answer holds
// for this moment only, and ReplaceFileAtomically repeats the steps.
HRESULT CheckReplaceable(const std::string& path, std::string* error) {
  const std::string temporary = TemporaryName(path);
  HRESULT status = S_OK;
  HANDLE file = StartReplacing(path, temporary, &status, error);
  if (file == INVALID_HANDLE_VALUE) return status;
  CloseHandle(file);
  DeleteFileA(temporary.c_str());
  return S_OK;
}

HRESULT ReplaceFileAtomically(const std::string& path, const std::string& bytes,
                              std::string* error) {
  const std::string temporary = TemporaryName(path);
  HRESULT started = S_OK;
  HANDLE file = StartReplacing(path, temporary, &started, error);
  if (file == INVALID_HANDLE_VALUE) return started;
  // The status and reason are taken first, as the calls after them may change the last error. The
  // handle is closed before the deletion, which an open file without delete sharing would refuse.
  const auto fail = [&](const char* step) {
    const HRESULT status = LastErrorStatus();
    SetError(error, path + ": " + step + ": " + Reason());
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    DeleteFileA(temporary.c_str());
    return status;
  };
  size_t written = 0;
  while (written < bytes.size()) {
    // Chunks of at most 1 MiB keep the count within a DWORD: 2.5 MiB goes out as 1, 1 and 0.5 MiB
    // when each write is complete.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - written, 1u << 20));
    DWORD put = 0;
    if (!WriteFile(file, bytes.data() + written, chunk, &put, nullptr) || put == 0)
      return fail("cannot write the temporary file");
    written += put;
  }
  if (!FlushFileBuffers(file)) return fail("cannot flush the temporary file to the disk");
  if (!CloseHandle(file)) {
    // Keeps fail from closing the handle a second time.
    file = INVALID_HANDLE_VALUE;
    return fail("cannot close the temporary file");
  }
  file = INVALID_HANDLE_VALUE;
  // Only here does path change; write-through makes the call wait until the move is on the disk.
  if (!MoveFileExA(temporary.c_str(), path.c_str(),
                   MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
    return fail("cannot rename the temporary file over it");
  return S_OK;
}

#else

namespace {

// The first steps of replacing `path`: a file the user may not write is not
// replaced behind its back, then the temporary file is made beside it with
// `mode`. -1, with the status and the reason, when either fails.
int StartReplacing(const std::string& path, const std::string& temporary, mode_t mode,
                   HRESULT* status, std::string* error) {
  // rename() needs write permission on the folder, not on the file, so without this check it would
  // replace a read-only file.
  if (::access(path.c_str(), F_OK) == 0 && ::access(path.c_str(), W_OK) != 0) {
    SetError(error, path + ": the file is read-only");
    *status = static_cast<HRESULT>(0x80070005u);  // E_ACCESSDENIED
    return -1;
  }
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    const int code = errno;
    SetError(error, path + ": cannot create a temporary file beside it: " + std::strerror(code));
    *status = ErrnoStatus(code);
  }
  return fd;
}

}  // namespace

HRESULT CheckReplaceable(const std::string& path, std::string* error) {
  const std::string temporary = TemporaryName(path);
  HRESULT status = S_OK;
  const int fd = StartReplacing(path, temporary, 0600, &status, error);
  if (fd < 0) return status;
  ::close(fd);
  ::unlink(temporary.c_str());
  return S_OK;
}

HRESULT ReplaceFileAtomically(const std::string& path, const std::string& bytes,
                              std::string* error) {
  const std::string temporary = TemporaryName(path);
  struct stat existing;
  const bool replacing = ::stat(path.c_str(), &existing) == 0;
  HRESULT started = S_OK;
  const int fd = StartReplacing(path, temporary, 0666, &started, error);
  if (fd < 0) return started;
  const auto fail = [&](const char* step, int code) {
    SetError(error, path + ": " + step + ": " + std::strerror(code));
    ::unlink(temporary.c_str());
    return ErrnoStatus(code);
  };
  // Gives the new file the old one's permission bits exactly: fchmod ignores the umask, so 0664
  // stays 0664 under a umask of 022, where open alone would give 0644.
  if (replacing) ::fchmod(fd, existing.st_mode & 07777);
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      // A return of 0 sets no errno, so EIO is reported for it. The code is kept before close(),
      // which may change errno.
      const int code = put < 0 ? errno : EIO;
      ::close(fd);
      return fail("cannot write the temporary file", code);
    }
    written += static_cast<size_t>(put);
  }
  // Flushed before the rename: otherwise a crash could leave the final name on incomplete content.
  if (::fsync(fd) != 0) {
    const int code = errno;
    ::close(fd);
    return fail("cannot flush the temporary file to the disk", code);
  }
  if (::close(fd) != 0) return fail("cannot close the temporary file", errno);
  if (::rename(temporary.c_str(), path.c_str()) != 0)
    return fail("cannot rename the temporary file over it", errno);
  // The rename itself reaches the disk with the folder.
  const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // The rename is already done here, so the result is S_OK whether or not the folder can be
  // flushed.
  if (folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return S_OK;
}

#endif

}  // namespace orvale
