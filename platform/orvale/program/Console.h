// Where a command talks to the person: standard output for results,
// standard error for messages and prompts, standard input for answers, and
// whether a person is there to answer (a terminal).
#pragma once

#include <iosfwd>

namespace orvale {

struct Console {
  std::ostream& out;
  std::ostream& err;
  std::istream& in;
  bool interactive;
};

// Exit statuses.
inline constexpr int kExitSuccess = 0;  // done; or, with --dry-run, nothing would change
inline constexpr int kExitFailure = 1;  // an error, a refusal, or a question answered no
inline constexpr int kExitUsage = 2;    // the command line is wrong
inline constexpr int kExitPending = 3;  // --dry-run: changes are pending

}  // namespace orvale
