/*
 * Makes a folder of its own when constructed and removes it when destroyed, with helpers that
 * split paths by the system's rules. A failed construction does not throw: path_ stays empty and
 * error_ holds the reason, so callers ask Ready() before they use File().
 */
#include "ScratchFolder.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#if !defined(_WIN32)
#include <unistd.h>
#endif

namespace orvale {

namespace {

std::atomic<unsigned> folderCounter{0};

}  // namespace

char PathSeparator() {
#if defined(_WIN32)
  return '\\';
#else
  return '/';
#endif
}

// On Windows a drive's colon also ends the folder part, so "C:a.ini" yields "a.ini".
std::string FileNameOf(const std::string& path) {
#if defined(_WIN32)
  const size_t cut = path.find_last_of("\\/:");
#else
  const size_t cut = path.find_last_of('/');
#endif
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Cut by length: "/tmp/a.kce" has 10 characters and its name 5, which leaves "/tmp/".
std::string FolderPartOf(const std::string& path) {
  const std::string name = FileNameOf(path);
  return path.substr(0, path.size() - name.size());
}

ScratchFolder::ScratchFolder() {
#if defined(_WIN32)
  char base[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathA(sizeof base, base);
  if (length == 0 || length > MAX_PATH) {
    error_ = "no temporary folder (GetTempPathA failed)";
    return;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string candidate = std::string(base) + "orvale-" +
                                  std::to_string(GetCurrentProcessId()) + "-" +
                                  std::to_string(++folderCounter);
    if (CreateDirectoryA(candidate.c_str(), nullptr)) {
      path_ = candidate + "\\";
      return;
    }
    // Only a name already taken is worth the next counter value; other errors would just repeat.
    if (GetLastError() != ERROR_ALREADY_EXISTS) break;
  }
  error_ = std::string(base) + ": cannot make a private folder there (Windows error " +
           std::to_string(GetLastError()) + ")";
#else
  const char* tmp = std::getenv("TMPDIR");
  std::string base = tmp && *tmp ? tmp : "/tmp";
  if (base.back() != '/') base += '/';
  std::string pattern = base + "orvale-XXXXXX";
  // mkdtemp overwrites the X's in place, so it needs a writable, NUL-terminated buffer.
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!mkdtemp(name.data())) {  // mode 0700
    error_ = base + ": cannot make a private folder there: " + std::strerror(errno);
    return;
  }
  (void)folderCounter;
  path_ = std::string(name.data()) + "/";
#endif
}

ScratchFolder::~ScratchFolder() {
  if (path_.empty()) return;
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(path_), ignored);
}

}  // namespace orvale
