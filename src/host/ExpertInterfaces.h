// The expert: the module's object that the host obtains from the exported
// CreatePCExpert, and through which it registers the provider and creates
// one copier per copy operation.
#pragma once

#include <windows.h>

#include <cstdint>

#include "host/RegistrationInterfaces.h"

#include "host/CopierInterfaces.h"

// {CAD06D13-2537-4473-858A-46518AFC4916}
inline constexpr IID IID_IpcExpert3 = {
    0xCAD06D13, 0x2537, 0x4473, {0x85, 0x8A, 0x46, 0x51, 0x8A, 0xFC, 0x49, 0x16}};

// Only the module implements it; every method is noexcept, so no
// exception can reach the host through one.
struct IpcExpert3 : IUnknown {
  // Slot 3: registers the module with the host for the user's language.
  // Neither object is kept.
  virtual HRESULT STDMETHODCALLTYPE Register(IpcRegistrar* registrar, uint32_t languageId,
                                             IpcProviderHost* provider) noexcept = 0;
  // Slot 4: creates a copier for `source`; the copier goes to *out with one
  // reference for the caller.
  virtual HRESULT STDMETHODCALLTYPE CreateCopier(IUnknown* source, uint32_t options,
                                                 IpcCopier3** out, void** reserved) noexcept = 0;
};

// The module's one export: plain C linkage and the C calling convention.
// The expert goes to *out with one reference for the caller.
extern "C" HRESULT __cdecl CreatePCExpert(IpcExpert3** out);
typedef HRESULT(__cdecl* CreatePCExpertFn)(IpcExpert3** out);
