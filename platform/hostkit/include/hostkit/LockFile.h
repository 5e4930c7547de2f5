// An exclusive lock on a lock file that stays beside what it guards (flock
// natively, LockFileEx on Windows); the file is made when missing and never
// removed, so that every holder locks the same file. It is opened without
// following a symbolic link and must be a regular file, so that nobody can
// make a holder create or open a file elsewhere. The lock belongs to this
// open of the file: two opens in one process exclude each other too. It
// goes with Release, the object, or the process.
#pragma once

#include <functional>
#include <string>

namespace hostkit {

class LockFile {
 public:
  explicit LockFile(std::string path);
  ~LockFile();
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  // Takes the lock, waiting up to `timeoutMs` for another holder;
  // `stillWaiting` is called once when the wait passes a second. Throws a
  // Failure: kLockViolation with the text `busy` when the wait runs out; the
  // system's error when the lock file cannot be made or opened; kBadFileType
  // when it is a link or not a regular file.
  void Acquire(unsigned long timeoutMs, const std::string& busy,
               const std::function<void()>& stillWaiting = {});
  void Release();
  bool Held() const { return held_; }
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
  bool held_ = false;
#if defined(_WIN32)
  void* handle_ = nullptr;
#else
  int descriptor_ = -1;
#endif
};

}  // namespace hostkit
