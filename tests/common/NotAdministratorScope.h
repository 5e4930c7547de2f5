// Runs test code as a user who is not a member of the built-in
// Administrators group (S-1-5-32-544), until the end of the scope.
//
// On Windows the calling thread impersonates a restricted copy of the
// process's token in which Administrators counts for denying only; other
// threads keep their token, so a thread of the test that must not be an
// administrator opens a scope of its own. On Linux the Win32 layer is told
// that root does not count as an administrator, for the whole process; the
// setting stays while any scope is open, on any thread.
#pragma once

#include <windows.h>

namespace ks::testing {

class NotAdministratorScope {
 public:
  NotAdministratorScope();
  ~NotAdministratorScope();
  NotAdministratorScope(const NotAdministratorScope&) = delete;
  NotAdministratorScope& operator=(const NotAdministratorScope&) = delete;

 private:
#if defined(_WIN32)
  DWORD thread_ = 0;
  HANDLE previous_ = nullptr;  // the thread's own impersonation token, if any
  bool impersonating_ = false;
#endif
};

// Whether the calling thread's effective token is a member of the built-in
// Administrators group, as CheckTokenMembership answers it; false when it
// cannot answer.
bool CallingThreadIsAdministrator();

}  // namespace ks::testing
