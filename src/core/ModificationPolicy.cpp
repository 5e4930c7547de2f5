/*
 * Decides whether settings may be changed from a token membership test and a registry value,
 * caching each answer in an atomic beside a flag. The answer is stored first and its flag then
 * with release order, so a reader that sees the flag through its acquire load also sees the
 * answer. No lock is taken, so threads arriving together on first use may each do the work.
 */
#include "ModificationPolicy.h"

#include <atomic>

#include "support/Handles.h"

namespace {

// The membership test has run; its answer (1 = member) is published
// before the flag.
std::atomic<bool> adminTested{false};
std::atomic<int> isAdmin{0};
// The policy value has been read successfully; its answer is published
// before the flag.
std::atomic<bool> policyRead{false};
std::atomic<bool> adminRequired{true};

const char kPolicyKey[] = "SOFTWARE\\Kestrune\\KS-488.2M";
const char kPolicyValue[] = "RequireAdminToModifyOVS";

int TestMembership() {
  SID_IDENTIFIER_AUTHORITY ntAuthority = {{0, 0, 0, 0, 0, 5}};
  ks::tvk::SidHandle administrators;
  // Two subauthorities are used, 32 and 544 under authority 5; the six zeros fill the unused
  // places.
  if (!AllocateAndInitializeSid(&ntAuthority, 2, SECURITY_BUILTIN_DOMAIN_RID,
                                DOMAIN_ALIAS_RID_ADMINS, 0, 0, 0, 0, 0, 0, administrators.put()))
    return 0;
  BOOL member = FALSE;
  if (!CheckTokenMembership(nullptr, administrators.get(), &member)) member = FALSE;
  return member ? 1 : 0;
}

}  // namespace

bool IsAdministrator() {
  if (!adminTested.load(std::memory_order_acquire)) {
    isAdmin.store(TestMembership(), std::memory_order_relaxed);
    adminTested.store(true, std::memory_order_release);
  }
  return isAdmin.load(std::memory_order_relaxed) == 1;
}

bool AdminRequired() {
  if (policyRead.load(std::memory_order_acquire))
    return adminRequired.load(std::memory_order_relaxed);
  // Whatever data fits is read into the number; its type is not checked.
  DWORD number = 0;
  DWORD type = 0;
  // On input this is the room in number, 4 bytes. Longer data makes the query fail, while shorter
  // data leaves the remaining bytes at the zero set above.
  DWORD size = sizeof number;
  if (!ReadRegistryValue(HKEY_LOCAL_MACHINE, kPolicyKey, kPolicyValue, &type, &number, &size))
    return true;
  const bool required = number != 0;
  adminRequired.store(required, std::memory_order_relaxed);
  policyRead.store(true, std::memory_order_release);
  return required;
}

bool MayModifySystem() { return IsAdministrator() || !AdminRequired(); }

bool ReadRegistryValue(HKEY root, const char* subKey, const char* valueName, DWORD* type,
                       void* data, DWORD* size) {
  LONG status;
  {
    // This block ends the key's lifetime before the result is examined, which is why status is
    // declared outside it.
    ks::tvk::RegistryKey key;
    if (RegOpenKeyExA(root, subKey, 0, KEY_READ, key.put()) != ERROR_SUCCESS) {
      OutputDebugStringA("Failed RegOpenKeyEx()\n");
      return false;
    }
    status = RegQueryValueExA(key.get(), valueName, nullptr, type, static_cast<LPBYTE>(data), size);
  }
  if (status != ERROR_SUCCESS) {
    OutputDebugStringA("Failed RegQueryValueEx()\n");
    return false;
  }
  return true;
}
