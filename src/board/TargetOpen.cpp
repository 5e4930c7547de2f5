// Opening a target: classifying the host object and preparing its place.
#include <cstdio>
#include <utility>

#include "support/Handles.h"
#include "board/cGpibTarget.h"
#include "services/ConfigServices.h"
#include "support/Status.h"
#include "support/StatusCodes.h"
#include "support/TaskMemory.h"

namespace {

// The flags with which the configuration of a system is asked for.
constexpr uint32_t kConfigurationFlags = 2048;

// Whether an existing file with `attributes` can be opened for reading and
// updating. The read-only attribute refuses it for every user, also where
// the system would let a privileged user write such a file (root under
// Wine or on Linux).
HRESULT ProbeUpdate(const char* path, DWORD attributes) {
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY))
    return PC_E_ACCESS;
  ks::tvk::CFile file(std::fopen(path, "r+b"));
  return file ? S_OK : PC_E_ACCESS;
}

}  // namespace

HRESULT cGpibTarget::OpenTarget(IUnknown* object, int32_t writing,
                                bool* servicesInitialised) noexcept {
  return ks::tvk::CallBoundary([&]() -> HRESULT {
    count = 0;
    InterfaceHolder<IOvsTargetDescription> description;
    description.QueryFrom(IID_IOvsTargetDescription, object);
    if (!description) {
      InterfaceHolder<IOvsStreamProvider> provider;
      provider.QueryFrom(IID_IOvsStreamProvider, object);
      if (!provider) return PC_E_UNSUPPORTED_TARGET;
      streamProvider = std::move(provider);
      kind = kTargetStream;
      return S_OK;
    }
    int32_t described = 0;
    ks::tvk::ThrowIfFailed(description->GetKind(&described));
    switch (described) {
      case kDescribedSystem:
        kind = kTargetSystem;
        return OpenSystem(description.get(), writing != 0, servicesInitialised);
      case kDescribedFile: kind = kTargetFile; return OpenFile(description.get(), writing != 0);
      default: return PC_E_UNSUPPORTED_TARGET;
    }
  });
}

HRESULT cGpibTarget::OpenSystem(IOvsTargetDescription* description, bool writing,
                                bool* servicesInitialised) {
  if (!servicesInitialised) return E_POINTER;
  OwnedBstr systemName;
  ks::tvk::ThrowIfFailed(description->GetSystemName(systemName.put()));
  name = std::move(systemName);
  // The local system is the one without a name; an empty name is no name.
  if (writing && ks::tvk::BstrLen(name.get()) == 0 && !policy_()) return PC_E_ACCESS;
  if (!*servicesInitialised) {
    ks::tvk::ThrowIfFailed(ConfigServices_Initialize());
    *servicesInitialised = true;
  }
  OwnedBstr text;
  ks::tvk::ThrowIfFailed(description->GetConfigurationText(text.put()));
  HRESULT status = S_OK;
  // The services hand out the configuration interface itself (its table
  // has the configuration's slots), with one reference for the holder.
  configuration = InterfaceHolder<IOvsConfiguration>::Attach(reinterpret_cast<IOvsConfiguration*>(
      ConfigServices_GetConfiguration(kConfigurationFlags, text.get(), &status)));
  if (!configuration) return PC_E_NO_CONFIGURATION;
  return status;
}

HRESULT cGpibTarget::OpenFile(IOvsTargetDescription* description, bool writing) {
  {
    OwnedBstr wide;
    ks::tvk::ThrowIfFailed(description->GetFilePath(wide.put()));
    path = static_cast<const WCHAR*>(wide.get());
  }
  const char* file = path.c_str();
  WIN32_FIND_DATAA found{};
  const bool exists = static_cast<bool>(ks::tvk::FindHandle(FindFirstFileA(file, &found)));
  if (exists) return writing ? ProbeUpdate(file, found.dwFileAttributes) : S_OK;
  if (!writing) return PC_E_TARGET_NOT_FOUND;
  // Created exclusively: a file that appeared since the search is never
  // truncated or deleted, but probed as the existing file it is.
  ks::tvk::FileHandle created(
      CreateFileA(file, GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!created) {
    const DWORD error = GetLastError();
    if (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS)
      return ProbeUpdate(file, GetFileAttributesA(file));
    return PC_E_ACCESS;
  }
  created.reset();
  // It can be written later; nothing is left behind now.
  DeleteFileA(file);
  return PC_E_TARGET_NOT_FOUND;
}
