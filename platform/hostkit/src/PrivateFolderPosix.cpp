#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>
#include <vector>

#include "Descriptor.h"
#include "hostkit/Failure.h"
#include "hostkit/Leftovers.h"
#include "hostkit/PrivateFolder.h"
#include "hostkit/SystemError.h"

namespace hostkit {

namespace {

constexpr char kMarker[] = ".alive";
// How long an empty folder without a marker is taken to be one being made.
constexpr long kUnmarkedSeconds = 60;

void RemoveTree(const std::string& path) {
  std::error_code ignored;
  std::filesystem::remove_all(std::filesystem::path(path), ignored);
}

}  // namespace

std::string TemporaryFolder() {
  const char* setting = std::getenv("TMPDIR");
  std::string folder = setting && *setting ? setting : "/tmp";
  if (folder.back() != '/') folder += '/';
  return folder;
}

PrivateFolder::PrivateFolder(const std::string& prefix) {
  const std::string base = TemporaryFolder();
  std::string pattern = base + prefix + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  if (!::mkdtemp(name.data()))  // mode 0700, a name nobody else had
    FailWithLastError(base + ": cannot make a private folder there");
  const std::string made = name.data();
  Leftovers::AddFolder(made);
  // The marker is made under another name and locked before it takes its
  // own, so that no other run ever finds it there unlocked and takes the
  // folder for a dead run's.
  const std::string making = made + "/" + kMarker + "-new";
  marker_ = ::open(making.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (marker_ < 0 || ::flock(marker_, LOCK_EX | LOCK_NB) != 0 ||
      ::rename(making.c_str(), (made + "/" + kMarker).c_str()) != 0) {
    const SystemError error = LastSystemError();
    if (marker_ >= 0) ::close(marker_);
    RemoveTree(made);
    Leftovers::Forget(made);
    FailWithError(error, made + ": cannot mark the private folder as in use");
  }
  path_ = made + "/";
}

PrivateFolder::~PrivateFolder() {
  const std::string folder = path_.substr(0, path_.size() - 1);
  RemoveTree(folder);
  if (marker_ >= 0) ::close(marker_);
  Leftovers::Forget(folder);
}

void RemoveDeadPrivateFolders(const std::string& prefix) {
  RemoveDeadPrivateFolders(prefix, TemporaryFolder());
}

void RemoveDeadPrivateFolders(const std::string& prefix, const std::string& base) {
  DIR* walk = ::opendir(base.c_str());
  if (!walk) return;
  const int baseFd = ::dirfd(walk);
  while (const struct dirent* entry = ::readdir(walk)) {
    const std::string name = entry->d_name;
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    struct stat info;
    if (::fstatat(baseFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
      continue;
    const std::string folder = base + name;
    Descriptor marker(
        ::open((folder + "/" + kMarker).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!marker) {
      // A run that died before its marker took its name, or while it
      // removed its folder: the marker it was making is unlocked, or the
      // folder is empty, and has been for longer than a run takes to mark
      // it (rmdir takes only an empty folder). A marker made just now is
      // left alone: its run locks it next, which a lock taken here for a
      // moment would make fail.
      marker.Reset(::open((folder + "/" + kMarker + "-new").c_str(),
                          O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      struct stat made;
      if (marker && ::fstat(marker.Get(), &made) == 0 &&
          std::time(nullptr) - made.st_mtime > kUnmarkedSeconds &&
          ::flock(marker.Get(), LOCK_EX | LOCK_NB) == 0)
        RemoveTree(folder);
      else if (!marker && std::time(nullptr) - info.st_mtime > kUnmarkedSeconds)
        ::unlinkat(baseFd, name.c_str(), AT_REMOVEDIR);
      continue;
    }
    if (::flock(marker.Get(), LOCK_EX | LOCK_NB) != 0) continue;  // its run is alive
    RemoveTree(folder);
  }
  ::closedir(walk);
}

}  // namespace hostkit
