// The exception classes of the support library.
//
// Every throw site stamps a copy of the exception with its source line and
// file (KS_THROW) and throws that copy. The module's own handlers never look
// at status(), errorNumber(), line or file; they are for callers that catch
// these classes by type.
#pragma once

#include <cstdint>
#include <exception>

namespace ks::tvk::exception {

class Exception : public std::exception {
 public:
  Exception() noexcept = default;
  Exception(const Exception&) noexcept = default;
  Exception& operator=(const Exception&) noexcept = default;
  ~Exception() override = default;

  const char* what() const noexcept override;
  virtual int32_t status() const noexcept;

  // Source line of the throw site; 0 when not stamped.
  int32_t line = 0;
  // Source file of the throw site (constant text, never freed); null when
  // not stamped.
  const char* file = nullptr;
};

// An unknown code-page name.
class InvalidLocale : public Exception {
 public:
  const char* what() const noexcept override;
  int32_t status() const noexcept override;
};

// Throws a copy of `e` stamped with the throw site.
template <typename E>
[[noreturn]] void ThrowStamped(const E& e, int32_t line, const char* file) {
  E stamped(e);
  stamped.line = line;
  stamped.file = file;
  throw stamped;
}

}  // namespace ks::tvk::exception

#if defined(__FILE_NAME__)
#define KS_THROW_SITE_FILE __FILE_NAME__
#else
#define KS_THROW_SITE_FILE __FILE__
#endif

// Throws `e` stamped with this source line and file.
#define KS_THROW(e) ::ks::tvk::exception::ThrowStamped((e), __LINE__, KS_THROW_SITE_FILE)
