// The one error boundary of orvale's commands: a command runs as steps that
// throw hostkit's Failure when they cannot go on; here the failure becomes
// the command's message on standard error ("orvale: import failed: ...",
// after the module's own message when it gave one) and exit status 1, and
// the command may first write its JSON document of the failure. Any other
// exception is a failure too (out of memory: E_OUTOFMEMORY), so none leaves
// a command.
#pragma once

#include <functional>

#include "Console.h"
#include "hostkit/Failure.h"

namespace orvale {

// `what` names the command in the message ("import", "system add").
int RunCommand(const char* what, Console& console, const std::function<int()>& steps,
               const std::function<void(const hostkit::Failure&)>& documentFailure = {});

}  // namespace orvale
