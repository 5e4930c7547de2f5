// The one error boundary of orvale's commands: a command runs as steps that
// throw hostkit's Failure when they cannot go on; here the failure becomes
// the command's message on standard error ("orvale: import failed: ...",
// after the module's own message when it gave one) and exit status 1, and,
// with --json, a JSON document of the failure on standard output (the
// command's own, or one with its format, the status and the message). Any
// other exception is a failure too (out of memory: E_OUTOFMEMORY), so none
// leaves a command.
#pragma once

#include <functional>
#include <string>

#include "Console.h"
#include "hostkit/Failure.h"

namespace orvale {

// A command line that cannot be run as it is: the command ends with exit
// status 2 and its message.
class UsageError : public hostkit::Failure {
 public:
  explicit UsageError(std::string text) : hostkit::Failure(E_INVALIDARG, std::move(text)) {}
};

struct CommandRun {
  const char* what;    // names the command in the message ("import", "system add")
  std::string format;  // its JSON documents' format ("orvale-import")
  bool json = false;   // --json: a document of a failure too
  // The command's own document of a failure; without it a plain one.
  std::function<void(const hostkit::Failure&)> documentFailure;
};

// Runs `steps`; a UsageError ends the command with exit status 2, another
// failure with 1.
int RunCommand(const CommandRun& run, Console& console, const std::function<int()>& steps);

// The document of a failure: {"format", "version", "status", "message"}.
void WriteFailureDocument(std::ostream& out, const std::string& format,
                          const hostkit::Failure& failure);

}  // namespace orvale
