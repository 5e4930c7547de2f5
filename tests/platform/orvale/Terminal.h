// A program run on a pseudo-terminal (natively), as a person runs it: what
// it writes is read as it comes, and keys are typed into it (a line, Ctrl-D
// for the end of the input, Ctrl-C for an interrupt).
#pragma once

#if !defined(_WIN32)

#include <string>
#include <vector>

namespace ks::testing {

class Terminal {
 public:
  // `environment`: extra settings "NAME=VALUE".
  Terminal(const std::string& program, const std::vector<std::string>& arguments,
           const std::vector<std::string>& environment = {});
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Reads until `text` has appeared after what earlier waits consumed;
  // false when it does not appear within `timeoutMs` or the program ends.
  bool WaitFor(const std::string& text, int timeoutMs = 30000);
  // Types `keys` ("y\r", "\x04" for the end of the input, "\x03" for Ctrl-C).
  void Type(const std::string& keys);
  // Reads the rest and answers the exit status (128 + the signal when one
  // ended it).
  int Wait();
  // Everything the program wrote so far.
  const std::string& Output() const { return output_; }

 private:
  void ReadSome(int timeoutMs);
  int master_ = -1;
  int pid_ = -1;
  bool ended_ = false;
  int status_ = -1;
  size_t consumed_ = 0;
  std::string output_;
};

}  // namespace ks::testing

#endif
