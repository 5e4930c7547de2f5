#include <windows.h>

#include <filesystem>
#include <system_error>

#include "hostkit/Failure.h"
#include "hostkit/Leftovers.h"
#include "hostkit/PrivateFolder.h"
#include "hostkit/SystemError.h"
#include "hostkit/TemporaryName.h"

namespace hostkit {

namespace {

constexpr char kMarker[] = ".alive";

// Whether `time` lies more than a minute back: an empty folder without a
// marker is taken to be one being made until then.
bool OlderThanAMinute(const FILETIME& time) {
  FILETIME now;
  GetSystemTimeAsFileTime(&now);
  const auto ticks = [](const FILETIME& t) {
    return (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  return ticks(now) > ticks(time) + 60ull * 10000000ull;
}

void RemoveTree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(path), ignored);
}

}  // namespace

std::string TemporaryFolder() {
  char base[MAX_PATH + 1] = {};
  const DWORD length = GetTempPathA(sizeof base, base);
  if (length == 0 || length > MAX_PATH) Fail(E_FAIL, "no temporary folder (GetTempPathA failed)");
  return base;
}

PrivateFolder::PrivateFolder(const std::string& prefix) {
  const std::string base = TemporaryFolder();
  for (int attempt = 0;; ++attempt) {
    const std::string candidate = base + prefix + RandomHex().substr(0, 6);
    // The folder takes the default ACL of the temporary folder, which on
    // Windows is the user's own.
    if (CreateDirectoryA(candidate.c_str(), nullptr)) {
      Leftovers::AddFolder(candidate);
      // Open without sharing for the run's life: a later run that can
      // delete it knows the run is gone.
      HANDLE marker = CreateFileA((candidate + "\\" + kMarker).c_str(), GENERIC_WRITE, 0, nullptr,
                                  CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
      if (marker == INVALID_HANDLE_VALUE) {
        const SystemError error = LastSystemError();
        RemoveTree(candidate);
        Leftovers::Forget(candidate);
        FailWithError(error, candidate + ": cannot mark the private folder as in use");
      }
      marker_ = marker;
      path_ = candidate + "\\";
      return;
    }
    const SystemError error = LastSystemError();
    if (error.status != HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS) || attempt >= 16)
      FailWithError(error, base + ": cannot make a private folder there");
  }
}

PrivateFolder::~PrivateFolder() {
  if (marker_) CloseHandle(static_cast<HANDLE>(marker_));
  const std::string folder = path_.substr(0, path_.size() - 1);
  RemoveTree(folder);
  Leftovers::Forget(folder);
}

void RemoveDeadPrivateFolders(const std::string& prefix) {
  std::string base;
  try {
    base = TemporaryFolder();
  } catch (const Failure&) {
    return;
  }
  RemoveDeadPrivateFolders(prefix, base);
}

void RemoveDeadPrivateFolders(const std::string& prefix, const std::string& base) {
  WIN32_FIND_DATAA found;
  HANDLE walk = FindFirstFileA((base + prefix + "*").c_str(), &found);
  if (walk == INVALID_HANDLE_VALUE) return;
  do {
    if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
      continue;
    const std::string folder = base + found.cFileName;
    // A live run holds its marker open; deleting it fails then.
    if (DeleteFileA((folder + "\\" + kMarker).c_str())) {
      RemoveTree(folder);
    } else if (GetLastError() == ERROR_FILE_NOT_FOUND && OlderThanAMinute(found.ftLastWriteTime)) {
      // Left empty by a run that died while it made or removed its folder
      // (RemoveDirectory takes only an empty folder).
      RemoveDirectoryA(folder.c_str());
    }
  } while (FindNextFileA(walk, &found));
  FindClose(walk);
}

}  // namespace hostkit
