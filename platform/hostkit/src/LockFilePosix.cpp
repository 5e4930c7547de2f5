#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "hostkit/Failure.h"
#include "hostkit/LockFile.h"
#include "hostkit/Statuses.h"
#include "hostkit/SystemError.h"

namespace hostkit {

namespace {

// How often a waiting holder tries the lock again.
constexpr std::chrono::milliseconds kRetry{10};

}  // namespace

LockFile::LockFile(std::string path) : path_(std::move(path)) {}

LockFile::~LockFile() { Release(); }

void LockFile::Acquire(unsigned long timeoutMs, const std::string& busy,
                       const std::function<void()>& stillWaiting) {
  if (held_) return;
  // Never through a link, and never blocking on a FIFO planted there.
  constexpr int kFlags = O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  descriptor_ = ::open(path_.c_str(), O_RDWR | kFlags, 0644);
  // Another user's lock file may be open for reading only; that locks too.
  if (descriptor_ < 0 && errno == EACCES)
    descriptor_ = ::open(path_.c_str(), O_RDONLY | kFlags, 0644);
  if (descriptor_ < 0) {
    const int code = errno;
    if (code == ELOOP) Fail(kBadFileType, path_ + ": the lock file is a symbolic link; remove it");
    FailWithError(ErrnoError(code), path_ + ": the lock file cannot be opened");
  }
  struct stat info;
  if (::fstat(descriptor_, &info) != 0 || !S_ISREG(info.st_mode)) {
    Release();
    Fail(kBadFileType, path_ + ": the lock file is not a regular file; remove it");
  }
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::milliseconds(timeoutMs);
  bool told = false;
  for (;;) {
    if (::flock(descriptor_, LOCK_EX | LOCK_NB) == 0) {
      held_ = true;
      return;
    }
    const int code = errno;
    if (code != EWOULDBLOCK && code != EINTR) {
      const SystemError error = ErrnoError(code);
      Release();
      FailWithError(error, path_ + ": the lock cannot be taken");
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) break;
    if (!told && stillWaiting && now - start >= std::chrono::seconds(1)) {
      told = true;
      stillWaiting();
    }
    std::this_thread::sleep_for(kRetry);
  }
  Release();
  Fail(kLockViolation, busy);
}

void LockFile::Release() {
  if (descriptor_ < 0) return;
  // Closing the only descriptor of this open releases its lock.
  ::close(descriptor_);
  descriptor_ = -1;
  held_ = false;
}

}  // namespace hostkit
