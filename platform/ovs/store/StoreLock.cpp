#include "StoreLock.h"

#include <chrono>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <utility>

#include "ovs/StoreTypes.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace ovs {

namespace {

// How often a waiting open tries the lock again.
constexpr std::chrono::milliseconds kRetry{10};

std::string Waited(const std::string& store, unsigned long timeoutMs) {
  return store + ": the store is being changed by another open (waited " +
         std::to_string(timeoutMs) + " ms for its lock)";
}

}  // namespace

StoreLock::StoreLock(const std::string& storePath)
    : store_(storePath), path_(storePath + ".lock") {}

StoreLock::~StoreLock() { Release(); }

#if defined(_WIN32)

HRESULT StoreLock::Acquire(unsigned long timeoutMs, std::string* problem) {
  if (held_) return S_OK;
  handle_ = CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle_ == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    char text[16];
    std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(error));
    *problem = path_ + ": the lock file cannot be opened (error " + text + ")";
    return HRESULT_FROM_WIN32(error);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    OVERLAPPED at = {};
    if (LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      held_ = true;
      return S_OK;
    }
    const DWORD error = GetLastError();
    if (error != ERROR_LOCK_VIOLATION && error != ERROR_IO_PENDING) {
      CloseHandle(handle_);
      handle_ = INVALID_HANDLE_VALUE;
      char text[16];
      std::snprintf(text, sizeof text, "%lu", static_cast<unsigned long>(error));
      *problem = path_ + ": the lock file cannot be locked (error " + text + ")";
      return HRESULT_FROM_WIN32(error);
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kRetry);
  }
  CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  *problem = Waited(store_, timeoutMs);
  return kStoreLocked;
}

void StoreLock::Release() {
  if (handle_ == INVALID_HANDLE_VALUE) return;
  if (held_) {
    OVERLAPPED at = {};
    UnlockFileEx(handle_, 0, 1, 0, &at);
  }
  CloseHandle(handle_);
  handle_ = INVALID_HANDLE_VALUE;
  held_ = false;
}

#else

HRESULT StoreLock::Acquire(unsigned long timeoutMs, std::string* problem) {
  if (held_) return S_OK;
  descriptor_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (descriptor_ < 0) {
    const int error = errno;
    *problem = path_ + ": the lock file cannot be opened (" + std::strerror(error) + ")";
    return error == EACCES || error == EPERM || error == EROFS ? E_ACCESSDENIED : E_FAIL;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (::flock(descriptor_, LOCK_EX | LOCK_NB) == 0) {
      held_ = true;
      return S_OK;
    }
    const int error = errno;
    if (error != EWOULDBLOCK && error != EINTR) {
      ::close(descriptor_);
      descriptor_ = -1;
      *problem = path_ + ": the lock file cannot be locked (" + std::strerror(error) + ")";
      return E_FAIL;
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kRetry);
  }
  ::close(descriptor_);
  descriptor_ = -1;
  *problem = Waited(store_, timeoutMs);
  return kStoreLocked;
}

void StoreLock::Release() {
  if (descriptor_ < 0) return;
  // Closing the only descriptor of this open releases its lock.
  ::close(descriptor_);
  descriptor_ = -1;
  held_ = false;
}

#endif

}  // namespace ovs
