// The lock that keeps two opens of one store file from changing it at the
// same time: an exclusive lock on the lock file beside the store (flock
// natively, LockFileEx on Windows). The lock file is never replaced or
// deleted, so every open locks the same file; the store itself is renamed
// over at each commit and could not carry the lock. Locks belong to one
// open of the lock file, so two opens in one process exclude each other.
#pragma once

#include <string>

#include <windows.h>

namespace ovs {

class StoreLock {
 public:
  // The lock of the store file `storePath`: "<storePath>.lock".
  explicit StoreLock(const std::string& storePath);
  ~StoreLock();
  StoreLock(const StoreLock&) = delete;
  StoreLock& operator=(const StoreLock&) = delete;

  // Takes the lock, waiting for another holder up to `timeoutMs`: S_OK,
  // kStoreLocked when the wait ran out, or the failure of creating or
  // locking the lock file (with a message in `problem`).
  HRESULT Acquire(unsigned long timeoutMs, std::string* problem);
  void Release();
  bool Held() const { return held_; }
  const std::string& Path() const { return path_; }

 private:
  std::string store_;
  std::string path_;
  bool held_ = false;
#if defined(_WIN32)
  HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
  int descriptor_ = -1;
#endif
};

}  // namespace ovs
