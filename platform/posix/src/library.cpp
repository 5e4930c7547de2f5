/*
 * Carries the Windows module calls on glibc's dynamic loader. A load turns the given name into a
 * path with Resolve and passes it to dlopen, while lookups by name or handle walk the loader's own
 * list of objects. A handle passed to FreeLibrary, GetProcAddress or GetModuleFileNameA is first
 * looked up in that list, so it is compared before it is used. Failures are reported through
 * SetLastError, and several calls first ask CallShouldFail whether to fail at once.
 */
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "calls.h"
#include "ks_posix/errors.h"
#include "ks_posix/library.h"
#include "ks_posix/text.h"
#include "modules.h"

namespace ksposix {
namespace {

// Walks the loaded objects while the loader holds its lock: the walk runs
// inside dl_iterate_phdr's first callback, so no object comes or goes
// meanwhile. `visit` answers true to stop.
template <typename Visit>
void ForEachLoaded(Visit visit) {
  // Carries the visitor through the loader's untyped data pointer, because a callback that becomes
  // a plain function pointer cannot capture anything.
  struct Context {
    Visit* visit;
    bool done;
  } context{&visit, false};
  dl_iterate_phdr(
      [](dl_phdr_info*, size_t, void* data) -> int {
        Context* c = static_cast<Context*>(data);
        if (c->done) return 1;
        c->done = true;
        // The handles are link_map pointers, which dl_phdr_info does not offer, so the walk
        // follows the debugger list instead. Its first entry is the executable, and MainProgram
        // and FindByName rely on that order.
        for (link_map* m = _r_debug.r_map; m; m = m->l_next)
          if ((*c->visit)(m)) break;
        return 1;
      },
      &context);
}

// Stops at the first entry of the list, which is the executable.
link_map* MainProgram() {
  link_map* main = nullptr;
  ForEachLoaded([&](link_map* m) {
    main = m;
    return true;
  });
  return main;
}

// Returns an empty string when the link cannot be read.
std::string ExecutablePath() {
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return std::string();
    // readlink adds no terminator and cuts a long path silently, so a completely filled buffer may
    // hold only part of it. A 255-byte path fits the first buffer of 256; one of 256 bytes fills
    // it and is read again with 512.
    if (static_cast<size_t>(length) < buffer.size())
      return std::string(buffer.data(), static_cast<size_t>(length));
    buffer.resize(buffer.size() * 2);
  }
}

std::string PathOf(link_map* module) {
  // The loader normally records an empty name for the executable, so its path has to come from
  // /proc.
  if (!module->l_name || !*module->l_name || module == MainProgram()) return ExecutablePath();
  return module->l_name;
}

// "/usr/lib/libm.so" gives "libm.so", and a path without a slash comes back whole.
std::string BaseName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Folds only A to Z, whatever the locale. Other bytes, including those of UTF-8 letters beyond
// ASCII, must match exactly.
bool SameTextIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Removes "." and ".." steps and doubled separators from an absolute path.
std::string Normalise(const std::string& path) {
  std::vector<std::string> parts;
  // Starts behind the leading slash. "/a/./b//../c" collects a and b, skips "." and the empty
  // part, drops b at ".." and ends as "/a/c".
  size_t start = 1;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    const std::string part = path.substr(start, end - start);
    if (part == "..") {
      // A ".." at the top has nothing to remove, so "/../x" becomes "/x". The work is purely
      // textual: symbolic links are not followed.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string result;
  for (const std::string& part : parts) result += "/" + part;
  return result.empty() ? "/" : result;
}

// Where Windows would look for `path`: a path with a folder is taken from
// the current folder when relative; a bare name is looked for beside the
// executable first.
std::string Resolve(const std::string& path) {
  if (path.find('/') != std::string::npos) {
    if (path[0] == '/') return Normalise(path);
    std::vector<char> cwd(4096);
    // Without a current folder the relative path goes on unchanged and dlopen resolves it itself.
    if (!getcwd(cwd.data(), cwd.size())) return path;
    return Normalise(std::string(cwd.data()) + "/" + path);
  }
  const std::string exe = ExecutablePath();
  const size_t slash = exe.rfind('/');
  if (slash != std::string::npos) {
    const std::string beside = exe.substr(0, slash + 1) + path;
    if (access(beside.c_str(), F_OK) == 0) return beside;
  }
  // Still a bare name without a slash, which makes dlopen search its usual library folders.
  return path;
}

// Each success holds one loader reference, which one FreeLibrary call gives back.
HMODULE Load(const char* path) {
  // Must come before dlopen, which answers a null path with the main program instead of an error.
  if (!path || !*path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::string resolved = Resolve(path);
  // RTLD_NOW binds the functions at once, so a missing symbol fails here and not at a later call.
  // RTLD_LOCAL keeps the exports out of the symbol search of objects loaded afterwards.
  void* handle = dlopen(resolved.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    // A file that exists but was refused counts as a bad format. For a bare name the folder dlopen
    // searched is unknown, so that case is reported as not found.
    const bool exists =
        resolved.find('/') != std::string::npos && access(resolved.c_str(), F_OK) == 0;
    SetLastError(exists ? ERROR_BAD_FORMAT : ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  // With glibc the handle is the object's link map, the module handle of
  // the layer; FreeLibrary gives it back to dlclose.
  link_map* module = nullptr;
  dlinfo(handle, RTLD_DI_LINKMAP, &module);
  return reinterpret_cast<HMODULE>(module);
}

// Takes no reference. The first match in load order wins, and null means the executable.
link_map* FindByName(const char* name) {
  if (!name) return MainProgram();
  const std::string wanted = name;
  // A name with a folder is compared with the whole recorded path, a bare one with the last part
  // only: "LIBFOO.so" finds "/opt/x/libfoo.so".
  const bool withFolder = wanted.find('/') != std::string::npos;
  link_map* found = nullptr;
  link_map* main = nullptr;
  ForEachLoaded([&](link_map* m) {
    // Remembers the first entry here, which spares a nested walk through MainProgram.
    if (!main) main = m;
    std::string path = (m == main) ? std::string() : std::string(m->l_name ? m->l_name : "");
    // Entries without a name cannot match and are passed over; the executable gets its path below.
    if (path.empty() && m != main) return false;
    if (m == main) path = ExecutablePath();
    if (withFolder ? SameTextIgnoringCase(path, wanted)
                   : SameTextIgnoringCase(BaseName(path), wanted)) {
      found = m;
      return true;
    }
    return false;
  });
  return found;
}

// Takes one more reference to a loaded object (or pins it).
bool Reference(link_map* module, bool pin) {
  // RTLD_NOLOAD makes dlopen succeed only for an object already present, so this raises its count
  // and maps nothing new. RTLD_NODELETE keeps the object in memory even after its last dlclose.
  const int mode = RTLD_NOW | RTLD_NOLOAD | (pin ? RTLD_NODELETE : 0);
  // The executable is reached with a null name, since its recorded name is normally empty.
  void* handle = (module == MainProgram()) ? dlopen(nullptr, mode) : dlopen(module->l_name, mode);
  return handle != nullptr;
}

}  // namespace

link_map* FindLoadedModule(HMODULE module) {
  if (!module) return MainProgram();
  link_map* wanted = reinterpret_cast<link_map*>(module);
  link_map* found = nullptr;
  ForEachLoaded([&](link_map* m) {
    // Compares addresses only and never reads through `wanted`, so a stale or invented handle is
    // simply not found.
    if (m != wanted) return false;
    found = m;
    return true;
  });
  return found;
}

void* FindOwnSymbol(link_map* module, const char* name) {
  // dlsym on a handle also searches the libraries the object depends on. Asking a plugin for
  // "malloc" may therefore find the one in libc; the owner check below then turns that into null.
  void* symbol = dlsym(module, name);
  if (!symbol) return nullptr;
  Dl_info info;
  link_map* owner = nullptr;
  if (!dladdr1(symbol, &info, reinterpret_cast<void**>(&owner), RTLD_DL_LINKMAP) || owner != module)
    return nullptr;
  return symbol;
}

}  // namespace ksposix

using ksposix::Call;
using ksposix::CallShouldFail;

// The flags have no effect: every load goes the same way through Load.
KSPOSIX_API HMODULE LoadLibraryExA(LPCSTR path, HANDLE /*reserved*/, DWORD /*flags*/) {
  if (CallShouldFail(Call::LoadLibraryExA)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return ksposix::Load(path);
}

KSPOSIX_API HMODULE LoadLibraryExW(LPCWSTR path, HANDLE /*reserved*/, DWORD /*flags*/) {
  if (CallShouldFail(Call::LoadLibraryExW)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The count leaves out the terminator, so the converted text has none either; std::string
  // supplies it. An empty path skips the conversion, and Load refuses it as an invalid parameter.
  size_t units = 0;
  while (path[units]) ++units;
  std::string narrow;
  if (units > 0) {
    // The first call only measures; the second writes into a buffer of exactly that size.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(units), nullptr, 0,
                                          nullptr, nullptr);
    if (bytes <= 0) {
      SetLastError(ERROR_INVALID_NAME);
      return nullptr;
    }
    narrow.resize(static_cast<size_t>(bytes));
    WideCharToMultiByte(CP_UTF8, 0, path, static_cast<int>(units), &narrow[0], bytes, nullptr,
                        nullptr);
  }
  return ksposix::Load(narrow.c_str());
}

// Goes through the Ex call, so a failure set for LoadLibraryExA applies here too.
KSPOSIX_API HMODULE LoadLibraryA(LPCSTR path) { return LoadLibraryExA(path, nullptr, 0); }

KSPOSIX_API HMODULE LoadLibraryW(LPCWSTR path) { return LoadLibraryExW(path, nullptr, 0); }

KSPOSIX_API BOOL FreeLibrary(HMODULE module) {
  // Null is refused here because FindLoadedModule would take it for the executable.
  link_map* loaded = module ? ksposix::FindLoadedModule(module) : nullptr;
  if (!loaded) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  dlclose(loaded);
  // dlclose gives back one reference and the object may stay loaded. Its resources are forgotten
  // only once it has left the list; the second lookup still works then because it never reads
  // through the handle.
  if (!ksposix::FindLoadedModule(module)) ksposix::ForgetModuleResources(module);
  return TRUE;
}

KSPOSIX_API FARPROC GetProcAddress(HMODULE module, LPCSTR name) {
  if (CallShouldFail(Call::GetProcAddress)) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  link_map* loaded = module ? ksposix::FindLoadedModule(module) : nullptr;
  if (!loaded) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // A name that is really a small integer is an ordinal, not a pointer to text. It must not be
  // read as a string and ends as "not found".
  void* symbol = (name && !IS_INTRESOURCE(name)) ? ksposix::FindOwnSymbol(loaded, name) : nullptr;
  if (!symbol) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<FARPROC>(symbol);
}

KSPOSIX_API DWORD GetModuleFileNameA(HMODULE module, LPSTR path, DWORD size) {
  if (CallShouldFail(Call::GetModuleFileNameA)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  link_map* loaded = ksposix::FindLoadedModule(module);
  if (!loaded) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  const std::string full = ksposix::PathOf(loaded);
  if (!path || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // `size` counts the terminator. A path of 10 characters fits a size of 11 and returns 10; with a
  // size of 10, nine characters and a terminator are written and 10 is returned, so a result equal
  // to `size` means the path was cut.
  if (full.size() < size) {
    std::memcpy(path, full.c_str(), full.size() + 1);
    SetLastError(ERROR_SUCCESS);
    return static_cast<DWORD>(full.size());
  }
  std::memcpy(path, full.data(), size - 1);
  path[size - 1] = '\0';
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  return size;
}

// The handle carries no reference, so it is valid only while something else keeps the module
// loaded.
KSPOSIX_API HMODULE GetModuleHandleA(LPCSTR name) {
  link_map* found = ksposix::FindByName(name);
  if (!found) SetLastError(ERROR_MOD_NOT_FOUND);
  return reinterpret_cast<HMODULE>(found);
}

KSPOSIX_API BOOL GetModuleHandleExA(DWORD flags, LPCSTR nameOrAddress, HMODULE* module) {
  if (!module) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *module = nullptr;
  link_map* found = nullptr;
  // With this flag the argument is an address inside the module, not text, and dladdr1 finds the
  // object that contains it.
  if (flags & GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS) {
    Dl_info info;
    if (!dladdr1(nameOrAddress, &info, reinterpret_cast<void**>(&found), RTLD_DL_LINKMAP))
      found = nullptr;
  } else {
    found = ksposix::FindByName(nameOrAddress);
  }
  if (!found) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  const bool pin = (flags & GET_MODULE_HANDLE_EX_FLAG_PIN) != 0;
  // Pinning wins over the unchanged-count flag. With neither flag the caller owns one more
  // reference and must release it with FreeLibrary.
  if ((pin || !(flags & GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT)) &&
      !ksposix::Reference(found, pin)) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return FALSE;
  }
  *module = reinterpret_cast<HMODULE>(found);
  return TRUE;
}
