// The services binding as both systems have it: what the machine's
// registry names.
#include "ServicesRegistration.h"

#include "StatusText.h"
#include "hostkit/Failure.h"
#include "hostkit/Files.h"

namespace orvale {

// The name is appended as is, so `folder` must end with a separator. The empty folder of an absent
// registration is answered first, or "ovs.dll" would be looked up in the current directory.
bool ServicesRegistration::HoldsServices(const std::string& folder) {
  return !folder.empty() && hostkit::PathExists(folder + "ovs.dll");
}

std::string ServicesRegistration::ValueName() {
  return std::string("HKEY_LOCAL_MACHINE\\") + kKey + " " + kValue;
}

std::string ServicesRegistration::RegisteredFolder() {
  HKEY key = nullptr;
  LSTATUS status = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key);
  // An unreadable machine-wide file is no registry at all to the module.
  if (status == ERROR_FILE_NOT_FOUND || status == ERROR_ACCESS_DENIED) return std::string();
  if (status != ERROR_SUCCESS)
    hostkit::Fail(HRESULT_FROM_WIN32(static_cast<DWORD>(status)),
                  "cannot read " + ValueName() + ": " +
                      StatusInWords(HRESULT_FROM_WIN32(static_cast<DWORD>(status))));
  char buffer[1024] = {};
  // One byte is held back for the terminator, as a registry string may be stored without one.
  DWORD size = sizeof buffer - 1;
  DWORD type = 0;
  status = RegQueryValueExA(key, kValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (status == ERROR_FILE_NOT_FOUND || (status == ERROR_SUCCESS && type != REG_SZ))
    return std::string();
  // Data longer than 1023 bytes also ends here, since the query then answers ERROR_MORE_DATA.
  if (status != ERROR_SUCCESS)
    hostkit::Fail(HRESULT_FROM_WIN32(static_cast<DWORD>(status)),
                  "cannot read " + ValueName() + ": " +
                      StatusInWords(HRESULT_FROM_WIN32(static_cast<DWORD>(status))));
  // `size` is now the count of bytes stored; a NUL among them ends the returned text earlier.
  buffer[size < sizeof buffer ? size : sizeof buffer - 1] = '\0';
  return buffer;
}

}  // namespace orvale
