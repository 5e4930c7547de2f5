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
#endif
};

ChildResult RunChild(const std::string& program, const std::vector<std::string>& arguments,
                     const ChildOptions& options = {});

}  // namespace ks::testing
