// The language satellites: resource-only modules beside the module that
// carry its strings in another language.
#pragma once

#include <windows.h>

#include <cstdint>

// The satellite's file name for a language identifier, or null when the
// module itself serves that language.
const char* SatelliteFileName(uint32_t languageId);

// Composes the satellite's path from the module's own path as
// GetModuleFileNameA answered it (`pathLength` its answer for a buffer of
// `bufferSize`): the module's folder, up to and including its last
// separator, then `fileName`, into `out` of `outSize` bytes. False, with
// `out` untouched, when the module path was cut short or not given, has no
// separator, or the result does not fit.
bool ComposeSatellitePath(const char* modulePath, DWORD pathLength, DWORD bufferSize,
                          const char* fileName, char* out, size_t outSize);

// The module that serves the strings for `languageId`: the satellite loaded
// from the folder of `module`, or `module` itself when the language has no
// satellite or the satellite cannot be loaded (from there). A satellite
// handle is the caller's to free.
HMODULE LoadResourceModule(HMODULE module, uint32_t languageId);
