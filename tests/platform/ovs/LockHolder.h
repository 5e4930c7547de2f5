// A second process that changes a store file while a test watches: the
// test executable started again with the store's path in the environment
// variable OVS_TEST_LOCK_HOLDER. Before any test runs, that process takes
// the store's lock with its first change (property 1 of the store's first
// item set to 1), creates "<store>.held", waits for "<store>.go", sets
// properties 2 to `kHolderProperties` to 1 one by one with pauses between,
// commits and exits with 0 (another code for a failure).
#pragma once

#include <string>

namespace ks::testing {

inline constexpr int kHolderProperties = 20;

class LockHolder {
 public:
  explicit LockHolder(const std::string& storePath);
  // Waits for the process to end if the test did not.
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  // Waits until the process holds the lock; false after 60 s or when it
  // ended first.
  bool WaitUntilHeld();
  // Lets it go on to its commit.
  void Go();
  // Its exit code, once it has ended (-1 when it could not be waited for).
  int Wait();

 private:
  std::string store_;
  bool waited_ = false;
  int exitCode_ = -1;
#if defined(_WIN32)
  void* process_ = nullptr;
#else
  int pid_ = -1;
#endif
};

}  // namespace ks::testing
