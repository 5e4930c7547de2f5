// The lock that keeps two opens of one store file from changing it at the
// same time: an exclusive lock on the lock file "<store>.lock" beside the
// store (hostkit's LockFile: never through a link, a regular file only).
// The lock file is never replaced or deleted, so every open locks the same
// file; the store itself is renamed over at each commit and could not carry
// the lock. Locks belong to one open of the lock file, so two opens in one
// process exclude each other, unless the process holds the store
// (StoreHold.h): then an open's lock is the hold's.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "hostkit/LockFile.h"

namespace ovs {

class StoreLock {
 public:
  // The lock of the store file `storePath`: "<storePath>.lock".
  explicit StoreLock(const std::string& storePath);

  // Takes the lock, waiting for another holder up to `timeoutMs`: S_OK,
  // kStoreLocked when the wait ran out, or the failure of creating or
  // locking the lock file (with a message in `problem`). S_OK at once when
  // this process holds the store.
  HRESULT Acquire(unsigned long timeoutMs, std::string* problem,
                  const std::function<void()>& stillWaiting = {});
  void Release();
  bool Held() const { return held_; }
  const std::string& Path() const { return lock_.Path(); }

  // Whether this process holds the store `storePath` (StoreHold.h).
  static bool ProcessHolds(const std::string& storePath);

 private:
  std::string store_;
  hostkit::LockFile lock_;
  bool held_ = false;  // by its own lock or by the process's hold
};

}  // namespace ovs
