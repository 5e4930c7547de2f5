/*
 * Reads, compares, appends to and overwrites whole files through one system handle. Opening,
 * closing, positioned transfers, sizing and overwriting have a Windows and a POSIX version; the
 * loops at the end are shared and built on them. Open and Create close what was open before and
 * set the handle only on success. The reads and writes use it unchecked, so one of the two must
 * have succeeded first. A write that fails partway leaves in the file what was already written.
 */
#include "FileHandle.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace brivtel {

namespace {

// The most asked of the system in one read or write.
constexpr size_t kChunk = size_t{1} << 20;

}  // namespace

// The result of closing is lost here, so a caller that wrote must call Close itself to learn of a
// failure.
FileHandle::~FileHandle() { Close(); }

bool FileHandle::IsOpen() const {
#if defined(_WIN32)
  return handle_ != nullptr;
#else
  return fd_ >= 0;
#endif
}

#if defined(_WIN32)

bool FileHandle::Open(const char* path, Access access, bool* missing) {
  Close();
  *missing = false;
  const DWORD rights = GENERIC_READ | (access == Access::ReadWrite ? GENERIC_WRITE : 0);
  // Others may read, write, rename and delete the file while it is open, as
  // they may while the C library has it open: the handle lives for one call.
  const HANDLE handle =
      CreateFileA(path, rights, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  // CreateFileA reports failure with INVALID_HANDLE_VALUE, not null, while null marks a closed
  // handle_: the value is checked before it is stored.
  if (handle == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    *missing = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    return false;
  }
  handle_ = handle;
  return true;
}

bool FileHandle::Create(const char* path) {
  Close();
  const HANDLE handle = CreateFileA(path, GENERIC_READ | GENERIC_WRITE,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  handle_ = handle;
  return true;
}

bool FileHandle::Close() {
  if (!handle_) return true;
  const bool closed = CloseHandle(handle_) != 0;
  handle_ = nullptr;
  return closed;
}

namespace {

// Moves the file's position to `offset`: a read or a write given its
// offset (OVERLAPPED) costs Wine a further request of its server at every
// call.
bool SeekTo(HANDLE handle, size_t offset) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  return SetFilePointerEx(handle, at, nullptr, FILE_BEGIN) != 0;
}

}  // namespace

bool FileHandle::ReadAt(size_t offset, char* buffer, size_t size, size_t* read) {
  *read = 0;
  DWORD got = 0;
  if (!SeekTo(handle_, offset) ||
      !ReadFile(handle_, buffer, static_cast<DWORD>(size), &got, nullptr))
    return false;
  *read = got;
  // At the end of the file ReadFile succeeds with 0 bytes, which ReadAll takes as the end and
  // StartsWith as a mismatch.
  return true;
}

bool FileHandle::WriteAt(size_t offset, const char* bytes, size_t size) {
  if (!SeekTo(handle_, offset)) return false;
  while (size > 0) {
    DWORD written = 0;
    // The size is capped before the cast, so one beyond 32 bits is not cut short. 2.5 MiB goes out
    // as 1, 1 and 0.5 MiB, each write continuing where the last left the file's position.
    const DWORD asked = static_cast<DWORD>(std::min(size, kChunk));
    if (!WriteFile(handle_, bytes, asked, &written, nullptr) || written == 0) return false;
    bytes += written;
    size -= written;
  }
  return true;
}

bool FileHandle::SizeOf(size_t* size) {
  LARGE_INTEGER length;
  if (!GetFileSizeEx(handle_, &length) || length.QuadPart < 0) return false;
  *size = static_cast<size_t>(length.QuadPart);
  return true;
}

bool FileHandle::Overwrite(const std::string& bytes) {
  // SetEndOfFile cuts at the current position, so the seek to 0 must come first for the file to be
  // emptied.
  if (!SeekTo(handle_, 0) || !SetEndOfFile(handle_)) return false;
  return WriteAt(0, bytes.data(), bytes.size());
}

#else

bool FileHandle::Open(const char* path, Access access, bool* missing) {
  Close();
  *missing = false;
  const int flags = (access == Access::ReadWrite ? O_RDWR : O_RDONLY) | O_CLOEXEC;
  int fd;
  do {
    fd = ::open(path, flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    *missing = errno == ENOENT;
    return false;
  }
  fd_ = fd;
  return true;
}

bool FileHandle::Create(const char* path) {
  Close();
  int fd;
  do {
    fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return false;
  fd_ = fd;
  return true;
}

bool FileHandle::Close() {
  if (fd_ < 0) return true;
  // A close that is interrupted has still closed the descriptor on Linux.
  const bool closed = ::close(fd_) == 0 || errno == EINTR;
  fd_ = -1;
  return closed;
}

bool FileHandle::ReadAt(size_t offset, char* buffer, size_t size, size_t* read) {
  ssize_t got;
  do {
    got = ::pread(fd_, buffer, size, static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR);
  *read = got > 0 ? static_cast<size_t>(got) : 0;
  return got >= 0;
}

bool FileHandle::WriteAt(size_t offset, const char* bytes, size_t size) {
  while (size > 0) {
    // pwrite leaves the descriptor's position alone, so offset must advance with bytes after each
    // write, a short one included.
    const ssize_t written =
        ::pwrite(fd_, bytes, std::min(size, kChunk), static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    offset += static_cast<size_t>(written);
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return true;
}

bool FileHandle::SizeOf(size_t* size) {
  struct stat info;
  if (::fstat(fd_, &info) != 0 || info.st_size < 0) return false;
  *size = static_cast<size_t>(info.st_size);
  return true;
}

bool FileHandle::Overwrite(const std::string& bytes) {
  if (::ftruncate(fd_, 0) != 0) return false;
  return WriteAt(0, bytes.data(), bytes.size());
}

#endif

bool FileHandle::ReadAll(std::string* text) {
  char block[65536];
  // A short read is not the end; only a read of 0 bytes is. A file of 70000 bytes can come as
  // 65536, 4464 and then 0. On failure, text keeps what was appended so far.
  for (size_t offset = 0;;) {
    size_t read = 0;
    if (!ReadAt(offset, block, sizeof block, &read)) return false;
    if (read == 0) return true;
    text->append(block, read);
    offset += read;
  }
}

bool FileHandle::StartsWith(const std::string& text) {
  char block[65536];
  size_t compared = 0;
  // No more is asked for than is left to compare, so a longer file still matches and its size is
  // the caller's to check. An empty text matches without a read.
  while (compared < text.size()) {
    size_t read = 0;
    if (!ReadAt(compared, block, std::min(sizeof block, text.size() - compared), &read) ||
        read == 0 || std::memcmp(block, text.data() + compared, read) != 0)
      return false;
    compared += read;
  }
  return true;
}

bool FileHandle::Append(const std::string& bytes) {
  size_t size = 0;
  return SizeOf(&size) && WriteAt(size, bytes.data(), bytes.size());
}

}  // namespace brivtel
