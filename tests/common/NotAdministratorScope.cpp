#include "NotAdministratorScope.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <cstdlib>
#include <mutex>
#include <string>
#endif

namespace ks::testing {

namespace {

// The built-in Administrators group, S-1-5-32-544; freed at the end.
class AdministratorsSid {
 public:
  AdministratorsSid() {
    SID_IDENTIFIER_AUTHORITY ntAuthority = {{0, 0, 0, 0, 0, 5}};
    if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                  DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, &sid_))
      sid_ = nullptr;
  }
  ~AdministratorsSid() {
    if (sid_) FreeSid(sid_);
  }
  AdministratorsSid(const AdministratorsSid&) = delete;
  AdministratorsSid& operator=(const AdministratorsSid&) = delete;
  PSID Get() const { return sid_; }

 private:
  PSID sid_ = nullptr;
};

#if defined(_WIN32)

// Closes a handle at the end of the scope.
class HandleCloser {
 public:
  explicit HandleCloser(HANDLE& handle) : handle_(handle) {}
  ~HandleCloser() {
    if (handle_) CloseHandle(handle_);
  }
  HandleCloser(const HandleCloser&) = delete;
  HandleCloser& operator=(const HandleCloser&) = delete;

 private:
  HANDLE& handle_;
};

// An impersonation token of the process's user in which Administrators
// only denies; null (with a test failure) when it cannot be made.
HANDLE RestrictedImpersonationToken() {
  HANDLE process = nullptr;
  HANDLE duplicate = nullptr;
  HANDLE restricted = nullptr;
  HandleCloser closeProcess(process);
  HandleCloser closeDuplicate(duplicate);
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_DUPLICATE | TOKEN_QUERY, &process)) {
    ADD_FAILURE() << "OpenProcessToken: error " << GetLastError();
    return nullptr;
  }
  if (!DuplicateTokenEx(process, TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation,
                        TokenImpersonation, &duplicate)) {
    ADD_FAILURE() << "DuplicateTokenEx: error " << GetLastError();
    return nullptr;
  }
  AdministratorsSid administrators;
  SID_AND_ATTRIBUTES disabled = {administrators.Get(), 0};
  if (!administrators.Get() ||
      !CreateRestrictedToken(duplicate, 0, 1, &disabled, 0, nullptr, 0, nullptr, &restricted)) {
    ADD_FAILURE() << "CreateRestrictedToken: error " << GetLastError();
    return nullptr;
  }
  return restricted;
}

}  // namespace

NotAdministratorScope::NotAdministratorScope() : thread_(GetCurrentThreadId()) {
  if (!OpenThreadToken(GetCurrentThread(), TOKEN_IMPERSONATE, TRUE, &previous_))
    previous_ = nullptr;
  HANDLE restricted = RestrictedImpersonationToken();
  if (!restricted) return;
  impersonating_ = SetThreadToken(nullptr, restricted) != FALSE;
  EXPECT_TRUE(impersonating_) << "SetThreadToken: error " << GetLastError();
  CloseHandle(restricted);
  EXPECT_FALSE(CallingThreadIsAdministrator()) << "the restricted token still counts as one";
}

NotAdministratorScope::~NotAdministratorScope() {
  EXPECT_EQ(GetCurrentThreadId(), thread_) << "the scope ends on the thread it began on";
  if (impersonating_) {
    EXPECT_TRUE(SetThreadToken(nullptr, previous_)) << "error " << GetLastError();
  }
  if (previous_) CloseHandle(previous_);
}

#else

constexpr char kSetting[] = "KSPOSIX_ROOT_NOT_ADMINISTRATOR";

// Open scopes and the setting they replaced.
std::mutex scopesMutex;
int openScopes = 0;
bool hadSetting = false;
std::string previousSetting;

}  // namespace

NotAdministratorScope::NotAdministratorScope() {
  std::lock_guard<std::mutex> lock(scopesMutex);
  if (openScopes++ == 0) {
    const char* previous = std::getenv(kSetting);
    hadSetting = previous != nullptr;
    previousSetting = previous ? previous : "";
    setenv(kSetting, "1", 1);
  }
}

NotAdministratorScope::~NotAdministratorScope() {
  std::lock_guard<std::mutex> lock(scopesMutex);
  if (--openScopes == 0) {
    if (hadSetting)
      setenv(kSetting, previousSetting.c_str(), 1);
    else
      unsetenv(kSetting);
  }
}

#endif

bool CallingThreadIsAdministrator() {
  AdministratorsSid administrators;
  BOOL member = FALSE;
  if (!administrators.Get() || !CheckTokenMembership(nullptr, administrators.Get(), &member))
    return false;
  return member != FALSE;
}

}  // namespace ks::testing
