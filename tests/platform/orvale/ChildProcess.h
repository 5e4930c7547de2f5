// Runs a built program of this build as a child process, with its arguments
// passed as they are (no shell), and collects its exit status and what it
// wrote to standard output and standard error. Natively the child can run
// as another user (through setpriv, when the test runs as root).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ks::testing {

struct ChildResult {
  int status = -1;  // the exit status; -1 when it could not be run
  std::string out;
  std::string err;
  // Both, for messages that may go to either.
  std::string Both() const { return out + err; }
};

struct ChildOptions {
  // Extra environment settings "NAME=VALUE" (natively; the rest is
  // inherited).
  std::vector<std::string> environment;
#if !defined(_WIN32)
  // Run as this user (by name) instead of the test's.
  std::optional<std::string> user;
  // Run in this folder instead of the test's.
  std::optional<std::string> folder;
  // A child that runs longer is killed, and the test fails.
  int timeoutSeconds = 240;
#endif
};

ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                     const ChildOptions& options = {});

#if !defined(_WIN32)
// A child started and not yet waited for (natively), to be signalled.
class RunningChild {
 public:
  RunningChild(const std::string& program, const std::vector<std::string>& arguments,
               const ChildOptions& options = {});
  ~RunningChild();
  RunningChild(const RunningChild&) = delete;
  RunningChild& operator=(const RunningChild&) = delete;

  int Pid() const { return pid_; }
  void Signal(int signal);
  // Waits for it to end (killing it after the options' timeout).
  ChildResult Wait();
  // What it has written to standard error so far.
  std::string ErrorSoFar() const;

 private:
  std::string folder_;
  std::string outPath_;
  std::string errPath_;
  int timeoutSeconds_;
  int pid_ = -1;
  bool waited_ = false;
};
#endif

}  // namespace ks::testing
