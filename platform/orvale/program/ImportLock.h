// The lock that one orvale holds on a live system from its backup to the
// commit of its import. The module reads the destination's boards when it
// opens them and writes every one of them back when it saves, so two
// imports that overlapped would each write the boards as they found them,
// and the later would undo the earlier's. With this lock the second waits
// for the first and then reads what the first wrote.
//
// The lock is an exclusive lock on "<store>.import-lock" beside the store
// (flock on Linux, LockFileEx on Windows); the file stays, as the store's
// own ".lock" does. It is not the store's own lock, which the module's open
// takes at its first change in this same process.
#pragma once

#include <windows.h>

#include <string>

namespace orvale {

class ImportLock {
 public:
  explicit ImportLock(const std::string& storePath);
  ImportLock(const ImportLock&) = delete;
  ImportLock& operator=(const ImportLock&) = delete;
  ~ImportLock();

  // Waits up to `timeoutMs` for the lock. A failure says why in `error`.
  HRESULT Acquire(unsigned long timeoutMs, std::string* error);

 private:
  std::string store_;
  std::string path_;
#if defined(_WIN32)
  HANDLE handle_ = INVALID_HANDLE_VALUE;
#else
  int fd_ = -1;
#endif
};

}  // namespace orvale
