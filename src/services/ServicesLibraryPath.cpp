/*
 * Joins a folder and a file name, measuring both before the first write to the buffer.
 */
#include "ServicesLibraryPath.h"

#include <cstring>

#include "support/WideText.h"

bool ComposeServicesLibraryPath(const WCHAR* folder, const WCHAR* fileName,
                                WCHAR (&out)[kServicesPathSize]) {
  const size_t folderLength = ks::tvk::WideLength(folder);
  const size_t nameLength = ks::tvk::WideLength(fileName);
  // The 1 counts the terminator: with "ovs.dll" (7 characters), a folder of 1016 fits and 1017
  // fails.
  if (folderLength + nameLength + 1 > kServicesPathSize) return false;
  if (folderLength) std::memcpy(out, folder, folderLength * sizeof(WCHAR));
  if (nameLength) std::memcpy(out + folderLength, fileName, nameLength * sizeof(WCHAR));
  out[folderLength + nameLength] = 0;
  return true;
}
