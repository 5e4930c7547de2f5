/*
 * Finds the module that supplies strings for a language. The identifier is looked up in a small
 * table, the file name found is joined to the folder of the given module, and the resulting path
 * is loaded as a library. When any of these steps fails, the given module itself is returned, so a
 * caller must compare the two handles before freeing the result.
 */
#include "SatelliteModule.h"

#include <cstring>

namespace {

struct Satellite {
  uint32_t languageId;
  const char* fileName;
};

constexpr Satellite kSatellites[] = {
    {1041, "ksGPIBpcjpn.dll"},  // Japanese
    {1042, "ksGPIBpckor.dll"},  // Korean
    {2052, "ksGPIBpcchs.dll"},  // Simplified Chinese
};

#if defined(_WIN32)
constexpr char kSeparator = '\\';
#else
constexpr char kSeparator = '/';
#endif

// The module's own path buffer.
constexpr DWORD kModulePathSize = MAX_PATH;

}  // namespace

const char* SatelliteFileName(uint32_t languageId) {
  for (const Satellite& satellite : kSatellites)
    if (satellite.languageId == languageId) return satellite.fileName;
  return nullptr;
}

bool ComposeSatellitePath(const char* modulePath, DWORD pathLength, DWORD bufferSize,
                          const char* fileName, char* out, size_t outSize) {
  // 0 is a failure; a path that fills the whole buffer was cut short.
  if (!modulePath || !fileName || pathLength == 0 || pathLength >= bufferSize) return false;
  const char* separator = nullptr;
  // Runs over the whole path without stopping at a match, so the last separator wins.
  for (DWORD i = 0; i < pathLength; ++i)
    if (modulePath[i] == kSeparator) separator = modulePath + i;
  if (!separator) return false;
  // The separator is counted too: in /opt/a.so it is at index 4, so 5 characters are copied.
  const size_t folderLength = static_cast<size_t>(separator - modulePath) + 1;
  const size_t nameLength = std::strlen(fileName);
  // The extra 1 is the terminator, which the second copy takes from fileName: 5 + 15 + 1 needs 21
  // bytes.
  if (folderLength + nameLength + 1 > outSize) return false;
  std::memcpy(out, modulePath, folderLength);
  std::memcpy(out + folderLength, fileName, nameLength + 1);
  return true;
}

HMODULE LoadResourceModule(HMODULE module, uint32_t languageId) {
  const char* fileName = SatelliteFileName(languageId);
  if (!fileName) return module;
  char modulePath[kModulePathSize];
  const DWORD length = GetModuleFileNameA(module, modulePath, kModulePathSize);
  char satellitePath[kModulePathSize];
  if (!ComposeSatellitePath(modulePath, length, kModulePathSize, fileName, satellitePath,
                            sizeof satellitePath))
    return module;
  // The satellite's own dependencies, if any, are searched in its folder.
  HMODULE satellite = LoadLibraryExA(satellitePath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  return satellite ? satellite : module;
}
