// The one error of the host side: a status and what to tell the person. A
// step that cannot go on throws it; the command (or the store's call) that
// ran the step catches it at its one boundary and reports it.
#pragma once

#include <windows.h>

#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace hostkit {

class Failure : public std::exception {
 public:
  Failure(HRESULT status, std::string text, std::optional<std::string> message = std::nullopt)
      : status_(status), text_(std::move(text)), message_(std::move(message)) {}

  HRESULT Status() const { return status_; }
  // The host's own account: what failed, where and why.
  const std::string& Text() const { return text_; }
  // The provider module's message for the person, as it gave it (a
  // refusal's reason); nullopt when the module gave none.
  const std::optional<std::string>& Message() const { return message_; }
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  HRESULT status_;
  std::string text_;
  std::optional<std::string> message_;
};

[[noreturn]] inline void Fail(HRESULT status, std::string text) {
  throw Failure(status, std::move(text));
}

}  // namespace hostkit
