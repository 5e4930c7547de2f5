/*
 * Holds an exclusive lock between processes on the first byte of a file, which is created if
 * missing. Acquire opens the file, makes sure it is a plain disk file, then polls for the lock
 * until the deadline. Release closes the handle on every way out, whether or not the lock was won,
 * and leaves the file in place.
 */
#include <windows.h>

#include <chrono>
#include <thread>

#include "hostkit/Failure.h"
#include "hostkit/LockFile.h"
#include "hostkit/Statuses.h"
#include "hostkit/SystemError.h"

namespace hostkit {

namespace {

constexpr std::chrono::milliseconds kRetry{10};

}  // namespace

LockFile::LockFile(std::string path) : path_(std::move(path)) {}

LockFile::~LockFile() { Release(); }

void LockFile::Acquire(unsigned long timeoutMs, const std::string& busy,
                       const std::function<void()>& stillWaiting) {
  // A second Acquire on a held lock returns at once; locks are not counted, so one Release ends
  // it.
  if (held_) return;
  // A reparse point (a link) is opened as itself, and refused below.
  HANDLE file =
      CreateFileA(path_.c_str(), GENERIC_READ | GENERIC_WRITE,
                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                  FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) FailWithLastError(path_ + ": the lock file cannot be opened");
  // Stored before the checks so that Release can close it when one of them fails.
  handle_ = file;
  // The attributes alone, as ReadWholeFileIfThere asks for them.
  FILE_BASIC_INFO info;
  if (!GetFileInformationByHandleEx(file, FileBasicInfo, &info, sizeof info) ||
      GetFileType(file) != FILE_TYPE_DISK ||
      (info.FileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
    Release();
    Fail(kBadFileType, path_ + ": the lock file is not a regular file; remove it");
  }
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::milliseconds(timeoutMs);
  bool told = false;
  for (;;) {
    // The zeroed offset and the length of 1 name byte 0; Release must unlock the same range.
    OVERLAPPED at = {};
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      held_ = true;
      return;
    }
    const DWORD code = GetLastError();
    if (code != ERROR_LOCK_VIOLATION && code != ERROR_IO_PENDING) {
      // Taken before Release, whose own system calls may overwrite the last error.
      const SystemError error = LastSystemError();
      Release();
      FailWithError(error, path_ + ": the lock cannot be taken");
    }
    const auto now = std::chrono::steady_clock::now();
    // Tested after a try, so a timeout of 0 still makes one attempt.
    if (now >= deadline) break;
    // Called at most once per Acquire, and only after a full second of waiting; a 500 ms timeout
    // ends before that.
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
  // Makes a repeated call harmless, as when the destructor runs after an explicit Release.
  if (!handle_) return;
  HANDLE file = static_cast<HANDLE>(handle_);
  if (held_) {
    OVERLAPPED at = {};
    UnlockFileEx(file, 0, 1, 0, &at);
  }
  CloseHandle(file);
  handle_ = nullptr;
  held_ = false;
}

}  // namespace hostkit
