// Where a command talks to the person: standard output for results,
// standard error for messages and prompts, standard input for answers, and
// whether a person is there to answer (a terminal). With --quiet only
// results and errors are written; the notes of what a command does go
// nowhere.
#pragma once

#include <iosfwd>

namespace orvale {

struct Console {
  std::ostream& out;
  std::ostream& err;
  std::istream& in;
  bool interactive;
  bool quiet = false;

  // Where the notes of what a command does go: standard output, standard
  // error when standard output carries a JSON document, nowhere with
  // --quiet.
  std::ostream& Notes(bool json);
};

// Exit statuses.
inline constexpr int kExitSuccess = 0;  // done; or, with --dry-run, nothing would change
inline constexpr int kExitFailure = 1;  // an error, a refusal, or a question answered no
inline constexpr int kExitUsage = 2;    // the command line is wrong
inline constexpr int kExitPending = 3;  // --dry-run: changes are pending; diff: the places differ

}  // namespace orvale
