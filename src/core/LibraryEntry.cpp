// The library entry: the operating system's attach and detach
// notifications. On Linux an ELF constructor and destructor call it as
// Windows would, with the module's own handle as LoadLibrary answers it.
#include <windows.h>

#include "core/ModuleHandles.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_ATTACH) moduleHandle = instance;
  return TRUE;
}

#if !defined(_WIN32)
namespace {

HMODULE OwnHandle() {
  HMODULE self = nullptr;
  GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCSTR>(&DllMain), &self);
  return self;
}

__attribute__((constructor)) void AttachToProcess() {
  DllMain(OwnHandle(), DLL_PROCESS_ATTACH, nullptr);
}

__attribute__((destructor)) void DetachFromProcess() {
  DllMain(OwnHandle(), DLL_PROCESS_DETACH, nullptr);
}

}  // namespace
#endif
