// The services made findable on Windows: registered under HKLM, as an
// installer would.
#include <windows.h>

#include "ServicesRegistration.h"
#include "hostkit/Failure.h"

namespace orvale {

// The registered value is meant to outlast the process, so there is nothing to restore here.
ServicesRegistration::~ServicesRegistration() = default;

void ServicesRegistration::Ensure(const std::string& folder, Workspace&) {
  if (HoldsServices(RegisteredFolder())) return;
  HKEY key = nullptr;
  // Opens the key if it exists and creates it otherwise, asking for no more than the right to set
  // values.
  LSTATUS status = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr,
                                   &key, nullptr);
  if (status == ERROR_SUCCESS) {
    // The size of a REG_SZ value counts its terminating NUL, hence the one added.
    status = RegSetValueExA(key, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                            static_cast<DWORD>(folder.size() + 1));
    RegCloseKey(key);
  }
  // Reached with the status of whichever step failed, creating the key or setting the value.
  if (status != ERROR_SUCCESS)
    hostkit::Fail(HRESULT_FROM_WIN32(static_cast<DWORD>(status)),
                  "cannot register the configuration services (" + ValueName() + " = " + folder +
                      "): Windows error " + std::to_string(status) +
                      "; install orvale, or run it once as an administrator");
}

}  // namespace orvale
