// Membership of the built-in Administrators group.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>

#if !defined(_WIN32)
#include <ks_posix/testing_calls.h>
#include <unistd.h>
#endif

namespace {

// Builds S-1-5-<subs...>; null when that fails.
PSID MakeSid(DWORD first, DWORD second) {
  // The authority is a six-byte number with the highest byte first, so the 5 stands last.
  SID_IDENTIFIER_AUTHORITY nt = {{0, 0, 0, 0, 0, 5}};
  PSID sid = nullptr;
  // The count of 2 says how many of the eight number slots are used; the zeros after them are only
  // placeholders. On success the caller owns the SID and must release it with FreeSid.
  if (!AllocateAndInitializeSid(&nt, 2, first, second, 0, 0, 0, 0, 0, 0, &sid)) return nullptr;
  return sid;
}

// The member answer for `sid`, or -1 when the check fails.
int Membership(PSID sid) {
  BOOL member = 2;
  if (!CheckTokenMembership(nullptr, sid, &member)) return -1;
  return member ? 1 : 0;
}

TEST(Administrators, TheTestUserIsOne) {
  PSID administrators = MakeSid(SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS);
  ASSERT_NE(administrators, nullptr);
#if defined(_WIN32)
  EXPECT_EQ(Membership(administrators), 1) << "Wine's user is an administrator";
#else
  // Off Windows, membership follows the effective user: 1 for root, 0 for others.
  EXPECT_EQ(Membership(administrators), geteuid() == 0 ? 1 : 0);
#endif
  // FreeSid returns null on success.
  EXPECT_EQ(FreeSid(administrators), nullptr);
}

#if !defined(_WIN32)

// Sets an environment variable for one scope.
class EnvironmentScope {
 public:
  EnvironmentScope(const char* name, const char* value) : name_(name) {
    // The old value is copied into a string because the setenv below may invalidate the pointer
    // from getenv.
    if (const char* old = std::getenv(name)) {
      had_ = true;
      old_ = old;
    }
    setenv(name, value, 1);
  }
  ~EnvironmentScope() {
    // A variable that did not exist before is removed again, not left behind with an empty value.
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the scope; the string literals used here
  // do.
  const char* name_;
  bool had_ = false;
  std::string old_;
};

TEST(Administrators, TheEnvironmentMayOnlyTakeMembershipAway) {
  PSID administrators = MakeSid(SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS);
  ASSERT_NE(administrators, nullptr);
  // The answer without the variable. For a user other than root it is 0, and no setting below may
  // raise it to 1.
  const int asRoot = geteuid() == 0 ? 1 : 0;
  {
    EnvironmentScope scope("KSPOSIX_ROOT_NOT_ADMINISTRATOR", "1");
    // Even root is reported as no member while the variable is 1.
    EXPECT_EQ(Membership(administrators), 0);
  }
  {
    EnvironmentScope scope("KSPOSIX_ROOT_NOT_ADMINISTRATOR", "0");
    // The value 0 does not switch membership off, so being set is not enough.
    EXPECT_EQ(Membership(administrators), asRoot);
  }
  {
    EnvironmentScope scope("KSPOSIX_ROOT_NOT_ADMINISTRATOR", "");
    EXPECT_EQ(Membership(administrators), asRoot);
  }
  FreeSid(administrators);

  // Another group is never a membership.
  PSID users = MakeSid(SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_USERS);
  ASSERT_NE(users, nullptr);
  EXPECT_EQ(Membership(users), 0);
  FreeSid(users);
}

TEST(Administrators, RefusedArgumentsAndChosenFailures) {
  SID_IDENTIFIER_AUTHORITY nt = {{0, 0, 0, 0, 0, 5}};
  PSID sid = nullptr;
  // A SID holds at most eight sub-authorities, so a count of 9 must be refused.
  EXPECT_FALSE(AllocateAndInitializeSid(&nt, 9, 0, 0, 0, 0, 0, 0, 0, 0, &sid));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  PSID administrators = MakeSid(SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS);
  ASSERT_NE(administrators, nullptr);
  BOOL member = FALSE;
  EXPECT_FALSE(CheckTokenMembership(reinterpret_cast<HANDLE>(1), administrators, &member))
      << "only the caller's own token is served";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  ASSERT_TRUE(KsPosixFailCall("CheckTokenMembership", 1, 0));
  // The -1 tells a failed check from an honest "not a member", which would be 0.
  EXPECT_EQ(Membership(administrators), -1);
  FreeSid(administrators);
  // Armed only after the SID above was built and freed, so it hits the next MakeSid, which turns
  // the failure into null.
  ASSERT_TRUE(KsPosixFailCall("AllocateAndInitializeSid", 1, 0));
  EXPECT_EQ(MakeSid(SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS), nullptr);
  KsPosixDisarmCallFailures();
}

#endif

}  // namespace
