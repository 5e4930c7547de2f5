// The one error boundary of orvale's commands: a command runs as steps that
// throw hostkit's Failure when they cannot go on; here the failure becomes
// the command's message on standard error ("orvale: import failed: ...",
// after the module's own message when it gave one) and exit status 1, and
// the command may first write its JSON document of the failure. Any other
// exception is a failure too (out of memory: E_OUTOFMEMORY), so none leaves
// a command.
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

// `what` names the command in the message ("import", "system add"). A
// UsageError ends it with exit status 2.
int RunCommand(const char* what, Console& console, const std::function<int()>& steps,
               const std::function<void(const hostkit::Failure&)>& documentFailure = {});

}  // namespace orvale
