/*
 * Drives a copy from opening the source to saving the destination and shutting down. Init must
 * succeed in opening the source before the own item can be filled from its name; SetDestination
 * then opens the other target, and Reload refreshes either one. Both targets share one flag
 * recording whether the configuration services were initialised, which FinishServices uses at the
 * end. Calls that may change the destination's boards first drop the choices built from them.
 */
#include "cGpibCopier.h"

#include <cstring>

#include "core/ModuleResources.h"
#include "services/ConfigServices.h"
#include "support/Handles.h"
#include "support/Status.h"
#include "support/StatusCodes.h"
#include "support/TaskMemory.h"

namespace {

// {029EEF3E-A196-445D-855E-76454BD8237F}: the class of the copier's own item.
constexpr GUID kOwnItemClassId = {
    0x029EEF3E, 0xA196, 0x445D, {0x85, 0x5E, 0x76, 0x45, 0x4B, 0xD8, 0x23, 0x7F}};
// {BD22EB07-D448-428B-B664-9D4C0D016D22}: a named source system.
constexpr GUID kNamedSourceItemId = {
    0xBD22EB07, 0xD448, 0x428B, {0xB6, 0x64, 0x9D, 0x4C, 0x0D, 0x01, 0x6D, 0x22}};
// {445BED7A-A46D-419A-83AF-EB9A5F6E63ED}: any other source.
constexpr GUID kUnnamedSourceItemId = {
    0x445BED7A, 0xA46D, 0x419A, {0x83, 0xAF, 0xEB, 0x9A, 0x5F, 0x6E, 0x63, 0xED}};

// Whether a file exists at `path` (a directory search for it).
bool FileExists(const char* path) {
  WIN32_FIND_DATAA found;
  const ks::tvk::FindHandle search(FindFirstFileA(path, &found));
  return static_cast<bool>(search);
}

}  // namespace

HRESULT cGpibCopier::Init(IUnknown* sourceObject, uint32_t copierOptions) noexcept {
  return ks::tvk::CallBoundary([&]() -> HRESULT {
    options = copierOptions;
    const HRESULT opened = source.OpenTarget(sourceObject, 0, &servicesInitialised);
    if (FAILED(opened)) return opened;
    // Filled before the boards are loaded, so the own item is set even when LoadBoards returns a
    // failure.
    FillOwnItem();
    return source.LoadBoards();
  });
}

void cGpibCopier::FillOwnItem() {
  ownItem.Clear();
  ownItem.classId = kOwnItemClassId;
  const UINT nameLength = ks::tvk::BstrLen(source.name.get());
  // An empty name is the local system, as a null one.
  if (nameLength == 0) {
    ownItem.itemId = kUnnamedSourceItemId;
    ownItem.index = 0;
    return;
  }
  ownItem.itemId = kNamedSourceItemId;
  ownItem.index = -1;
  // The name up to its first ':'; nothing left gives no name.
  const WCHAR* name = source.name.get();
  // "lab:2" keeps "lab"; ":2" keeps nothing, so the name stays null although the item still has
  // the named source's identifier and index -1.
  UINT kept = 0;
  while (kept < nameLength && name[kept] != ':') ++kept;
  if (kept == 0) return;
  ownItem.name = SysAllocStringLen(name, kept);
}

void cGpibCopier::FinishServices() noexcept {
  source.configuration.ReleaseAndClear();
  destination.configuration.ReleaseAndClear();
  // Clearing the flag keeps a second Close from finalising the services again.
  if (servicesInitialised) {
    ConfigServices_Finalize();
    servicesInitialised = false;
  }
}

HRESULT STDMETHODCALLTYPE cGpibCopier::SetDestination(IUnknown* destinationObject,
                                                      BSTR* message) noexcept {
  // Cleared first, so the caller never reads a stale pointer on the paths that set no message.
  if (message) *message = nullptr;
  ForgetDestinationChoices();
  return ks::tvk::CallBoundary([&]() -> HRESULT {
    const HRESULT opened = destination.OpenTarget(destinationObject, 1, &servicesInitialised);
    // A destination file that does not exist yet is written by Save.
    if (opened == PC_E_TARGET_NOT_FOUND) return S_OK;
    if (opened == PC_E_ACCESS) {
      if (message) *message = LoadResourceMessage(kStringNoPermission);
      return PC_E_ACCESS;
    }
    if (FAILED(opened)) return opened;
    // With this option the destination is opened but its boards are not read, here or in Reload.
    if (options & kKeepDestinationUnloaded) return opened;
    const HRESULT loaded = destination.LoadBoards();
    // Tested before the load status is returned, so a failed load that leaves a system without
    // boards also answers PC_E_NO_INTERFACES. An empty file is accepted.
    if (destination.kind == kTargetSystem && destination.count == 0) {
      if (message) *message = LoadResourceMessage(kStringNoInterfaces);
      return PC_E_NO_INTERFACES;
    }
    return loaded;
  });
}

HRESULT STDMETHODCALLTYPE cGpibCopier::Reload(uint32_t flags) noexcept {
  ForgetDestinationChoices();
  return ks::tvk::CallBoundary([&]() -> HRESULT {
    // Only the low eight bits select what to reload.
    flags &= 0xFFu;
    bool failed = false;
    // A failure status from the source is only noted, so the destination is still reloaded; either
    // failure gives E_FAIL.
    if (flags & kReloadSource) failed = FAILED(source.LoadBoards());
    if ((flags & kReloadDestination) && !(options & kKeepDestinationUnloaded)) {
      HRESULT loaded;
      if (destination.kind == kTargetFile && !FileExists(destination.path.c_str())) {
        // A destination file that does not exist yet holds no boards.
        destination.count = 0;
        loaded = S_OK;
      } else {
        loaded = destination.LoadBoards();
      }
      // The file can vanish between the existence test and the load, so not finding it is no
      // failure here either.
      if (FAILED(loaded) && loaded != PC_E_TARGET_NOT_FOUND) failed = true;
    }
    return failed ? E_FAIL : S_OK;
  });
}

HRESULT STDMETHODCALLTYPE cGpibCopier::Save(int32_t, int32_t) noexcept {
  return destination.SaveBoards();
}

HRESULT STDMETHODCALLTYPE cGpibCopier::Cancel() noexcept {
  // ListItems and ApplyItems read the flag after finishing an item, so the item in progress is
  // completed before they stop.
  cancelled.store(true);
  return S_OK;
}

HRESULT STDMETHODCALLTYPE cGpibCopier::Close() noexcept {
  FinishServices();
  return S_OK;
}

const InterfaceMapEntry* cGpibCopier::GetInterfaceMap() {
  // Static because callers receive only a pointer to the table, which must outlive this call.
  static const InterfaceMapEntry map[] = {
      OffsetEntry(IID_IpcCopier3, InterfaceOffset<IpcCopier3, cGpibCopier>()),
      EndEntry(),
  };
  return map;
}
