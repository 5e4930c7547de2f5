/*
 * Does the folder and path checks by file attributes alone, without looking at owners or access
 * lists. MakeTrustedFolder checks, makes what is missing, then checks again, so a plain file that
 * holds the name is still refused. Links are not followed here: FollowOwnLinks hands its path back
 * unchanged.
 */
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "hostkit/Failure.h"
#include "hostkit/Files.h"
#include "hostkit/Folders.h"
#include "hostkit/Statuses.h"
#include "hostkit/SystemError.h"

namespace hostkit {

bool CheckTrustedFolder(const std::string& folder, const std::string& what) {
  const DWORD attributes = GetFileAttributesA(folder.c_str());
  // Any failure to read the attributes counts as absent, not just a missing path.
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) Fail(kAccessDenied, what + " is not a folder");
  return true;
}

void MakeTrustedFolder(const std::string& folder, const std::string& what) {
  if (CheckTrustedFolder(folder, what)) return;
  const std::string parent = FolderPartOf(folder);
  if (!parent.empty() && !PathExists(parent)) {
    // An error here is dropped because CreateDirectoryA then fails for want of the parent and
    // reports it.
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(parent), ignored);
  }
  // The folder takes the default access list of the folder it is made in.
  if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    FailWithLastError("cannot make " + what);
  if (!CheckTrustedFolder(folder, what)) Fail(E_FAIL, what + " went away as it was made");
}

bool IsOwnFile(const std::string& path) {
  const DWORD attributes = GetFileAttributesA(path.c_str());
  // A reparse point, such as a symbolic link, does not count as an own file.
  return attributes != INVALID_FILE_ATTRIBUTES &&
         !(attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));
}

std::string FollowOwnLinks(const std::string& path) { return path; }

bool SamePath(const std::string& a, const std::string& b) {
  const auto lower = [](char c) {
    // Folds ASCII letters only, so C:\Temp equals c:\temp, while other bytes must match exactly.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  // The sizes must be compared first, since std::equal reads as many characters of b as a has.
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [&](char x, char y) { return lower(x) == lower(y); });
}

void RemoveFile(const std::string& path) { DeleteFileA(path.c_str()); }

}  // namespace hostkit
