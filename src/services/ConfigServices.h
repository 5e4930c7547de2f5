// The binding to the host's configuration services: the libraries "ovs.dll"
// and "ovsutils.dll", found through the host's installation values in the
// registry, loaded at run time and shared by every copier of the process
// with one counted initialisation.
//
// One process-wide recursive critical section, created when the module is
// loaded and deleted when it is unloaded, serialises reading the registry,
// loading, initialising, finalising and unloading.
#pragma once

#include <windows.h>

#include <cstdint>

// Initialises the services once for the process; later calls only count
// (up to 1,000,000). Loads the libraries on first use. Answers the status
// of the library's initialisation (0 when the libraries are missing). When
// that fails, nothing is counted, what this call loaded is unloaded again,
// and the failure is answered.
HRESULT ConfigServices_Initialize();

// Asks the services for a configuration object for `text` (with `flags`).
// Null when the libraries are not loaded, without touching `status`.
// Otherwise `status` (when given) receives the call's status, or E_FAIL
// when it answered success without an object. The object carries one
// reference for the caller: an interface pointer whose table has the
// configuration slots.
IUnknown* ConfigServices_GetConfiguration(uint32_t flags, const WCHAR* text, HRESULT* status);

// Takes one initialisation back; the last one finalises the services and
// unloads the libraries. E_FAIL when nothing is initialised. A count that
// has reached the ceiling never comes down again.
HRESULT ConfigServices_Finalize();
