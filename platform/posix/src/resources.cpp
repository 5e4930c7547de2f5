/*
 * Answers string and icon lookups from a resource table that a loaded module exports under a fixed
 * symbol. Both lookups find the table through TableOf and scan it linearly by identifier. Strings
 * are read straight from the table, while an icon is given a number as its handle, kept per module
 * and identifier in one list under a mutex. Forgetting a module drops its entries, so loading the
 * same icon again gives a new number.
 */
#include <cstring>
#include <mutex>
#include <vector>

#include "ks_posix/errors.h"
#include "ks_posix/resources.h"
#include "modules.h"

namespace {

// The resource table of a loaded module, or null (with the last error set).
const KsPosixResourceTable* TableOf(HINSTANCE module) {
  link_map* loaded = ksposix::FindLoadedModule(module);
  if (!loaded) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  const void* table = ksposix::FindOwnSymbol(loaded, KSPOSIX_RESOURCE_SYMBOL);
  if (!table) SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
  return static_cast<const KsPosixResourceTable*>(table);
}

// Handles of the icons loaded so far: one per module and identifier, as
// Windows shares the icons that LoadIcon gives out.
struct SharedIcon {
  HMODULE module;
  UINT id;
  UINT_PTR handle;
};

std::mutex iconsMutex;
// Built on the first call, so it does not depend on the order in which static objects are set up.
// Callers hold iconsMutex while they use the reference.
std::vector<SharedIcon>& SharedIcons() {
  static std::vector<SharedIcon> icons;
  return icons;
}
// Starts at 1 because a zero handle would read as the null that LoadIconA returns on failure.
// Guarded by iconsMutex.
UINT_PTR nextIconHandle = 1;

}  // namespace

namespace ksposix {

void ForgetModuleResources(HMODULE module) {
  std::lock_guard<std::mutex> lock(iconsMutex);
  std::vector<SharedIcon>& icons = SharedIcons();
  // Walks from the back, so an erase shifts only entries that were already looked at.
  for (size_t i = icons.size(); i-- > 0;)
    if (icons[i].module == module) icons.erase(icons.begin() + static_cast<long>(i));
}

}  // namespace ksposix

KSPOSIX_API int LoadStringW(HINSTANCE module, UINT id, LPWSTR buffer, int size) {
  if (!buffer) return 0;
  const KsPosixResourceTable* table = TableOf(module);
  if (!table) return 0;
  for (UINT i = 0; i < table->stringCount; ++i) {
    const KsPosixStringResource& string = table->strings[i];
    if (string.id != id) continue;
    // With size 0 the buffer is really a place for a pointer: it receives the address of the text
    // inside the table, uncopied, and the length is returned.
    if (size == 0) {
      *reinterpret_cast<const WCHAR**>(buffer) = string.text;
      return static_cast<int>(string.length);
    }
    if (size < 0) return 0;
    // Keeps one unit for the terminator: a string of 10 with size 4 copies 3 and returns 3, and
    // size 1 gives an empty string.
    const UINT copied =
        string.length < static_cast<UINT>(size - 1) ? string.length : static_cast<UINT>(size - 1);
    std::memcpy(buffer, string.text, copied * sizeof(WCHAR));
    buffer[copied] = 0;
    return static_cast<int>(copied);
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return 0;
}

KSPOSIX_API HICON LoadIconA(HINSTANCE module, LPCSTR name) {
  // System icons (a null module) are not served.
  if (!module || !IS_INTRESOURCE(name)) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  const KsPosixResourceTable* table = TableOf(module);
  if (!table) return nullptr;
  const UINT id = static_cast<UINT>(reinterpret_cast<UINT_PTR>(name));
  bool present = false;
  // An entry of size 0 counts as absent, and the scan goes on past it.
  for (UINT i = 0; i < table->iconCount && !present; ++i)
    present = table->icons[i].id == id && table->icons[i].size > 0;
  if (!present) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(iconsMutex);
  std::vector<SharedIcon>& icons = SharedIcons();
  for (const SharedIcon& icon : icons)
    if (icon.module == module && icon.id == id) return reinterpret_cast<HICON>(icon.handle);
  icons.push_back(SharedIcon{module, id, nextIconHandle++});
  return reinterpret_cast<HICON>(icons.back().handle);
}
