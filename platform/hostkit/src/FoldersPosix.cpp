/*
 * Judges folders, files and links by their owner and mode. MakeTrustedFolder uses
 * CheckTrustedFolder twice: first to accept a folder already there, then to judge what stands at
 * the path after mkdir. A missing folder comes back as false, whereas one that breaks a rule ends
 * in a failure. FollowOwnLinks holds the links it follows to the same owner rule.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <vector>

#include "hostkit/Failure.h"
#include "hostkit/Files.h"
#include "hostkit/Folders.h"
#include "hostkit/Statuses.h"
#include "hostkit/SystemError.h"

namespace hostkit {

namespace {

bool OfUserOrRoot(uid_t owner) { return owner == ::geteuid() || owner == 0; }

}  // namespace

bool CheckTrustedFolder(const std::string& folder, const std::string& what) {
  const auto refuse = [&](const std::string& why) { Fail(kAccessDenied, what + " " + why); };
  struct stat info;
  if (::lstat(folder.c_str(), &info) != 0) {
    // Only a missing path counts as absent; another error, such as EACCES, must not lead the
    // caller to make the folder.
    if (errno == ENOENT || errno == ENOTDIR) return false;
    FailWithLastError(what + " cannot be examined");
  }
  if (S_ISLNK(info.st_mode)) {
    if (!OfUserOrRoot(info.st_uid))
      refuse("is a symbolic link that another user (uid " + std::to_string(info.st_uid) + ") made");
    // Replaces the link's data in info with its target's, so the checks below judge the folder
    // itself.
    if (::stat(folder.c_str(), &info) != 0) refuse("is a symbolic link to nothing");
  }
  if (!S_ISDIR(info.st_mode)) refuse("is not a folder");
  if (!OfUserOrRoot(info.st_uid))
    refuse("belongs to another user (uid " + std::to_string(info.st_uid) + ")");
  // Mode 0755 passes; 0775 is refused for its group write bit, and a sticky 1777 folder is refused
  // too.
  if (info.st_mode & (S_IWGRP | S_IWOTH)) refuse("may be written by other users");
  return true;
}

void MakeTrustedFolder(const std::string& folder, const std::string& what) {
  if (CheckTrustedFolder(folder, what)) return;
  const std::string parent = FolderPartOf(folder);
  if (!parent.empty() && !PathExists(parent)) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(parent), ignored);
  }
  // EEXIST means something took the name since the first check; the check below judges it.
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
    FailWithLastError("cannot make " + what);
  if (!CheckTrustedFolder(folder, what)) Fail(E_FAIL, what + " went away as it was made");
}

bool IsOwnFile(const std::string& path) {
  struct stat info;
  // Because of lstat a link is never an own file, and root's files count only when running as
  // root.
  return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid();
}

std::string FollowOwnLinks(const std::string& path) {
  std::string followed = path;
  for (int hops = 0;; ++hops) {
    struct stat info;
    if (::lstat(followed.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return followed;
    if (!OfUserOrRoot(info.st_uid))
      Fail(kAccessDenied, followed + ": is a symbolic link that another user (uid " +
                              std::to_string(info.st_uid) +
                              ") made; it is not followed (name the file it points to instead)");
    // Sixteen links are followed; a seventeenth fails, which also ends a loop of links.
    if (hops >= 16) Fail(kBadFileType, path + ": too many symbolic links");
    std::vector<char> buffer(4096);
    const ssize_t length = ::readlink(followed.c_str(), buffer.data(), buffer.size());
    if (length < 0 || static_cast<size_t>(length) >= buffer.size())
      Fail(kBadFileType, followed + ": the symbolic link cannot be read");
    const std::string target(buffer.data(), static_cast<size_t>(length));
    // A relative target starts at the link's folder: /a/b pointing to c becomes /a/c.
    followed = target.front() == '/' ? target : FolderPartOf(followed) + target;
  }
}

bool SamePath(const std::string& a, const std::string& b) { return a == b; }

void RemoveFile(const std::string& path) { ::unlink(path.c_str()); }

}  // namespace hostkit
