/*
 * Keeps two imports from working on one live system at the same time, through an exclusive lock on
 * a file beside the store. Acquire opens or creates that file and tries the lock again and again
 * until it gets it or the time is up; the destructor gives it back. The open handle or descriptor
 * is the object's whole state: a failed Acquire closes and resets it, so the destructor then has
 * nothing to do. Call Acquire once per object, as another call would overwrite the handle that
 * holds the lock. The lock file itself stays on disk.
 */
#include "ImportLock.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace orvale {

namespace {

// How often a waiting import tries the lock again.
constexpr std::chrono::milliseconds kRetry{10};
// ERROR_LOCK_VIOLATION as a status.
constexpr HRESULT kLocked = static_cast<HRESULT>(0x80070021u);

// Names the store rather than the lock file, and the time allowed rather than the time measured.
std::string Waited(const std::string& store, unsigned long timeoutMs) {
  return store + ": another import into this live system is still running (waited " +
         std::to_string(timeoutMs) + " ms for it)";
}

}  // namespace

ImportLock::ImportLock(const std::string& storePath)
    : store_(storePath), path_(storePath + ".import-lock") {}

#if defined(_WIN32)

ImportLock::~ImportLock() {
  if (handle_ == INVALID_HANDLE_VALUE) return;
  // Offset 0 and length 1 must match the range locked in Acquire.
  OVERLAPPED at = {};
  UnlockFileEx(handle_, 0, 1, 0, &at);
  CloseHandle(handle_);
}

HRESULT ImportLock::Acquire(unsigned long timeoutMs, std::string* error) {
  // Sharing is wide open so that a second import can open the file too and meets the first at the
  // lock, where it can wait, not at the open.
  handle_ = CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle_ == INVALID_HANDLE_VALUE) {
    // Read at once, before building the message can change it.
    const DWORD code = GetLastError();
    *error = path_ + ": the import's lock file cannot be opened (error " + std::to_string(code) +
             ")";
    return HRESULT_FROM_WIN32(code);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    OVERLAPPED at = {};
    if (LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at))
      return S_OK;
    const DWORD code = GetLastError();
    // These two codes mean that somebody else holds the byte; any other error will not pass by
    // waiting.
    if (code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING) {
      CloseHandle(handle_);
      handle_ = INVALID_HANDLE_VALUE;
      *error = path_ + ": the import's lock cannot be taken (error " + std::to_string(code) + ")";
      return HRESULT_FROM_WIN32(code);
    }
    // Tested after the try, so a timeout of 0 still makes one attempt. With 25 ms the tries fall
    // at about 0, 10, 20 and 30 ms.
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kRetry);
  }
  CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  *error = Waited(store_, timeoutMs);
  return kLocked;
}

#else

ImportLock::~ImportLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the descriptor releases its lock
}

HRESULT ImportLock::Acquire(unsigned long timeoutMs, std::string* error) {
  // O_CLOEXEC matters: a program started meanwhile would inherit the descriptor and keep the lock
  // after this process closed its own.
  fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd_ < 0) {
    const int code = errno;
    *error = path_ + ": the import's lock file cannot be opened: " + std::strerror(code);
    return code == EACCES || code == EPERM ? static_cast<HRESULT>(0x80070005u)  // E_ACCESSDENIED
                                           : E_FAIL;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return S_OK;
    const int code = errno;
    // A call interrupted by a signal is tried again like a held lock, within the same deadline.
    if (code != EWOULDBLOCK && code != EINTR) {
      ::close(fd_);
      fd_ = -1;
      *error = path_ + ": the import's lock cannot be taken: " + std::strerror(code);
      return E_FAIL;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kRetry);
  }
  ::close(fd_);
  // Without the reset the destructor would close this number again, by then perhaps another
  // file's.
  fd_ = -1;
  *error = Waited(store_, timeoutMs);
  return kLocked;
}

#endif

}  // namespace orvale
