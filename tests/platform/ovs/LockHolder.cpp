/*
 * Both sides of the exchange live in one executable. The constructor starts that executable again
 * with the store path in its environment, and there a namespace-scope initialiser finds the path,
 * runs `HoldTheLock` and ends the process before `main`. The two processes meet only through
 * marker files next to the store and through the exit code. The calls go in the order
 * `WaitUntilHeld`, `Go`, `Wait`. Nothing here deletes the markers, so each holder needs a store
 * path without old ones.
 */
#include "LockHolder.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "ovs/Store.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace ks::testing {

namespace {

constexpr char kVariable[] = "OVS_TEST_LOCK_HOLDER";
constexpr auto kPatience = std::chrono::seconds(60);

bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

void Touch(const std::string& path) {
  if (FILE* file = std::fopen(path.c_str(), "wb")) std::fclose(file);
}

// The holder's side; answers its exit code.
int HoldTheLock(const std::string& path) {
  ovs::Store store;
  // The first item takes all the changes, so the test must have written a store with at least one
  // item.
  if (FAILED(ovs::Store::OpenFile(path, &store)) || store.Items().empty()) return 2;
  const GUID item = store.Items()[0].id;
  // The marker is created only after the lock is confirmed, so a test that sees it can rely on the
  // lock.
  if (FAILED(store.SetInt(item, 1, 1)) || !store.HoldsLock()) return 3;
  Touch(path + ".held");
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!Exists(path + ".go")) {
    if (std::chrono::steady_clock::now() > deadline) return 4;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // With 20 properties this makes 19 changes at least 5 ms apart, so the commit comes 95 ms or
  // more after the go.
  for (uint32_t property = 2; property <= kHolderProperties; ++property) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (FAILED(store.SetInt(item, property, 1))) return 5;
  }
  return FAILED(store.Commit()) ? 6 : 0;
}

// Runs before main in the started process, which ends here.
const bool kHolderRan = [] {
  if (const char* path = std::getenv(kVariable)) {
    if (*path) {
      // `_Exit` runs no static destructors and flushes no streams, hence the flush first.
      std::fflush(nullptr);
      std::_Exit(HoldTheLock(path));
    }
  }
  return false;
}();

std::string ExecutablePath() {
  char path[4096] = {};
  const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
  return std::string(path, length);
}

}  // namespace

LockHolder::LockHolder(const std::string& storePath) : store_(storePath) {
  const std::string executable = ExecutablePath();
#if defined(_WIN32)
  // The child inherits this process's environment, so the variable is set just for the start and
  // removed afterwards; otherwise later children would become holders too.
  SetEnvironmentVariableA(kVariable, store_.c_str());
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  std::string command = "\"" + executable + "\"";
  std::vector<char> line(command.begin(), command.end());
  line.push_back('\0');
  if (CreateProcessA(executable.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                     &startup, &process)) {
    CloseHandle(process.hThread);
    process_ = process.hProcess;
  }
  SetEnvironmentVariableA(kVariable, nullptr);
#else
  const pid_t pid = fork();
  if (pid == 0) {
    // Set after the fork, so the test's own environment stays as it was.
    setenv(kVariable, store_.c_str(), 1);
    execl(executable.c_str(), executable.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  pid_ = pid;
#endif
}

LockHolder::~LockHolder() {
  if (!waited_) {
    // The holder must be released first, or `Wait` would block until the holder gives up.
    Go();
    Wait();
  }
}

bool LockHolder::WaitUntilHeld() {
  const auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (!Exists(store_ + ".held")) {
    if (std::chrono::steady_clock::now() > deadline) return false;
#if defined(_WIN32)
    if (!process_ || WaitForSingleObject(process_, 0) == WAIT_OBJECT_0) return false;
#else
    int status = 0;
    if (pid_ <= 0 || waitpid(pid_, &status, WNOHANG) == pid_) {
      // This `waitpid` has reaped the child, so its code is kept for `Wait`, which must not wait
      // for that pid again.
      waited_ = true;
      exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return false;
    }
#endif
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

void LockHolder::Go() { Touch(store_ + ".go"); }

int LockHolder::Wait() {
  if (waited_) return exitCode_;
  waited_ = true;
#if defined(_WIN32)
  if (!process_) return exitCode_;
  if (WaitForSingleObject(process_, 120000) == WAIT_OBJECT_0) {
    DWORD code = 0;
    if (GetExitCodeProcess(process_, &code)) exitCode_ = static_cast<int>(code);
  }
  CloseHandle(process_);
  process_ = nullptr;
#else
  if (pid_ <= 0) return exitCode_;
  int status = 0;
  // A holder ended by a signal leaves the code at -1.
  if (waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status)) exitCode_ = WEXITSTATUS(status);
#endif
  return exitCode_;
}

}  // namespace ks::testing
