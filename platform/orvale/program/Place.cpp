#include "Place.h"

#include <cstdlib>

#include "hostkit/Failure.h"
#include "hostkit/Files.h"
#include "hostkit/Statuses.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>

#include <vector>
#endif

namespace orvale {

namespace {

bool EndsWithKce(const std::string& path) {
  if (path.size() < 4) return false;
  std::string tail = path.substr(path.size() - 4);
  for (char& c : tail)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return tail == ".kce";
}

#if !defined(_WIN32)
// What the link at `path` points to, as a path from here.
std::string LinkTarget(const std::string& path) {
  std::vector<char> buffer(4096);
  const ssize_t length = ::readlink(path.c_str(), buffer.data(), buffer.size());
  if (length < 0 || static_cast<size_t>(length) >= buffer.size())
    hostkit::Fail(hostkit::kBadFileType, path + ": the symbolic link cannot be read");
  const std::string target(buffer.data(), static_cast<size_t>(length));
  return target.front() == '/' ? target : hostkit::FolderPartOf(path) + target;
}
#endif

}  // namespace

const char* Place::KindName() const {
  switch (kind) {
    case PlaceKind::System: return "system";
    case PlaceKind::File: return "file";
    case PlaceKind::Kce: return "kce";
  }
  return "?";
}

std::string Place::Describe() const {
  return kind == PlaceKind::System ? "the live system (store " + path + ")" : path;
}

std::string Place::Argument() const { return kind == PlaceKind::System ? "system" : path; }

Place PlaceFrom(const std::string& argument, const std::string& store) {
  Place place;
  if (argument == "system") {
    place.kind = PlaceKind::System;
    place.path = store;
  } else {
    place.kind = EndsWithKce(argument) ? PlaceKind::Kce : PlaceKind::File;
    place.path = argument;
  }
  return place;
}

Place ForWriting(const Place& place) {
  Place written = place;
#if !defined(_WIN32)
  for (int hops = 0;; ++hops) {
    struct stat info;
    if (::lstat(written.path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) break;
    if (info.st_uid != ::geteuid() && info.st_uid != 0)
      hostkit::Fail(hostkit::kAccessDenied,
                    written.path + ": is a symbolic link that another user (uid " +
                        std::to_string(info.st_uid) +
                        ") made; it is not followed (name the file it points to instead)");
    if (hops >= 16) hostkit::Fail(hostkit::kBadFileType, place.path + ": too many symbolic links");
    written.path = LinkTarget(written.path);
  }
#endif
  return written;
}

std::string StorePath(const std::string& option) {
  if (!option.empty()) return option;
  const char* setting = std::getenv("ORVALE_STORE");
  if (setting && *setting) return setting;
#if defined(_WIN32)
  const char* data = std::getenv("ProgramData");
  return std::string(data && *data ? data : "C:\\ProgramData") + "\\orvale\\system.json";
#else
  return "/var/lib/orvale/system.json";
#endif
}

}  // namespace orvale
