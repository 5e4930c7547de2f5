#include "BackupFolder.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "ScratchFolder.h"
#include "orvale/AtomicFile.h"
#include "orvale/TextConversion.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace orvale {

namespace {

using Json = nlohmann::ordered_json;

constexpr char kNoteFormat[] = "orvale-backup";
constexpr char kNoteSuffix[] = ".info";
// HRESULT_FROM_WIN32(ERROR_FILE_EXISTS): the name is taken.
constexpr HRESULT kNameTaken = static_cast<HRESULT>(0x80070050u);

std::atomic<unsigned long> temporaryCounter{0};

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool SamePath(const std::string& a, const std::string& b) {
#if defined(_WIN32)
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
#else
  return a == b;
#endif
}

const char* KindName(PlaceKind kind) { return Place{kind, ""}.KindName(); }

bool KindFromName(const std::string& name, PlaceKind* kind) {
  for (PlaceKind candidate : {PlaceKind::System, PlaceKind::File, PlaceKind::Kce})
    if (name == KindName(candidate)) {
      *kind = candidate;
      return true;
    }
  return false;
}

// The time now in UTC, for the note and for the file name.
void Now(std::string* iso, std::string* stamp) {
  const auto now = std::chrono::system_clock::now();
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
  const long fraction = static_cast<long>(micros % 1000000);
  std::tm parts{};
#if defined(_WIN32)
  gmtime_s(&parts, &seconds);
#else
  gmtime_r(&seconds, &parts);
#endif
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06ldZ", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, fraction);
  *iso = text;
  std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d-%06ld", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, fraction);
  *stamp = text;
}

// The part of a backup's name that says what it is a backup of, and the
// extension it keeps.
void NameParts(const Place& destination, std::string* stem, std::string* extension) {
  if (destination.kind == PlaceKind::System) {
    *stem = "system";
    *extension = ".kce";
    return;
  }
  const std::string name = FileNameOf(destination.path);
  const size_t dot = name.find_last_of('.');
  *stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  *extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
  for (std::string* part : {stem, extension})
    for (char& c : *part) {
      const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                         c == '.' || c == '-' || c == '_';
      if (!plain) c = '_';
    }
  if (stem->empty()) *stem = "file";
}

std::string TemporaryName(const std::string& path) {
#if defined(_WIN32)
  const unsigned long process = GetCurrentProcessId();
#else
  const unsigned long process = static_cast<unsigned long>(getpid());
#endif
  return path + ".tmp-" + std::to_string(process) + "-" + std::to_string(++temporaryCounter);
}

// Writes `bytes` as a new file at `path`, for the owner only, whole or not
// at all; kNameTaken when there is a file of that name already.
HRESULT WritePrivateFile(const std::string& path, const std::string& bytes, std::string* error) {
  const std::string temporary = TemporaryName(path);
#if defined(_WIN32)
  HANDLE file = CreateFileA(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  const auto fail = [&](const char* step) {
    const DWORD code = GetLastError();
    *error = path + ": " + step + " (Windows error " + std::to_string(code) + ")";
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    DeleteFileA(temporary.c_str());
    return code == 0 ? E_FAIL : HRESULT_FROM_WIN32(code);
  };
  if (file == INVALID_HANDLE_VALUE) return fail("cannot create the file");
  size_t written = 0;
  while (written < bytes.size()) {
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - written, 1u << 20));
    DWORD put = 0;
    if (!WriteFile(file, bytes.data() + written, chunk, &put, nullptr) || put == 0)
      return fail("cannot write the file");
    written += put;
  }
  if (!FlushFileBuffers(file)) return fail("cannot flush the file to the disk");
  const BOOL closed = CloseHandle(file);
  file = INVALID_HANDLE_VALUE;
  if (!closed) return fail("cannot close the file");
  if (!MoveFileExA(temporary.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) {
    const DWORD code = GetLastError();
    if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) {
      DeleteFileA(temporary.c_str());
      return kNameTaken;
    }
    return fail("cannot give the file its name");
  }
  return S_OK;
#else
  const auto status = [](int code) {
    return code == EACCES || code == EPERM || code == EROFS ? static_cast<HRESULT>(0x80070005u)
           : code == ENOSPC                                 ? static_cast<HRESULT>(0x80070070u)
           : code == ENOENT || code == ENOTDIR              ? kFileNotFound
                                                            : E_FAIL;
  };
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    const int code = errno;
    *error = path + ": cannot create the file: " + std::strerror(code);
    return status(code);
  }
  const auto fail = [&](const char* step, int code) {
    *error = path + ": " + step + ": " + std::strerror(code);
    ::unlink(temporary.c_str());
    return status(code);
  };
  // The owner only, whatever the umask leaves.
  if (::fchmod(fd, 0600) != 0) {
    const int code = errno;
    ::close(fd);
    return fail("cannot make the file private", code);
  }
  size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t put = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      const int code = put < 0 ? errno : EIO;
      ::close(fd);
      return fail("cannot write the file", code);
    }
    written += static_cast<size_t>(put);
  }
  if (::fsync(fd) != 0) {
    const int code = errno;
    ::close(fd);
    return fail("cannot flush the file to the disk", code);
  }
  if (::close(fd) != 0) return fail("cannot close the file", errno);
  // link() never replaces: a name that is taken stays what it was.
  if (::link(temporary.c_str(), path.c_str()) != 0) {
    const int code = errno;
    if (code == EEXIST) {
      ::unlink(temporary.c_str());
      return kNameTaken;
    }
    return fail("cannot give the file its name", code);
  }
  ::unlink(temporary.c_str());
  return S_OK;
#endif
}

void RemoveFile(const std::string& path) {
#if defined(_WIN32)
  DeleteFileA(path.c_str());
#else
  ::unlink(path.c_str());
#endif
}

// Makes the folder (its last part for the owner only) when it is missing.
HRESULT MakeFolder(const std::string& path, std::string* error) {
  std::string folder = path;
  while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) folder.pop_back();
  const std::string parent = FolderPartOf(folder);
  if (!parent.empty() && !PathExists(parent)) {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(parent), ignored);
  }
#if defined(_WIN32)
  if (!CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    const DWORD code = GetLastError();
    *error = "cannot make the backups folder " + folder + " (Windows error " + std::to_string(code) + ")";
    return HRESULT_FROM_WIN32(code);
  }
  const DWORD attributes = GetFileAttributesA(folder.c_str());
  const bool isFolder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
#else
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
    const int code = errno;
    *error = "cannot make the backups folder " + folder + ": " + std::strerror(code);
    return code == EACCES || code == EPERM || code == EROFS ? static_cast<HRESULT>(0x80070005u)
                                                            : E_FAIL;
  }
  struct stat info;
  const bool isFolder = ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
#endif
  if (!isFolder) {
    *error = "the backups folder " + folder + " is not a folder";
    return E_FAIL;
  }
  return S_OK;
}

bool ReadNote(const std::string& backup, BackupEntry* entry, std::string* error) {
  if (!PathExists(backup)) {
    *error = backup + ": no such file";
    return false;
  }
  std::string bytes;
  std::string reason;
  const HRESULT status = ReadWholeFile(backup + kNoteSuffix, &bytes, &reason);
  if (FAILED(status)) {
    *error = status == kFileNotFound ? backup + ": no backup orvale made (it has no " +
                                           FileNameOf(backup) + kNoteSuffix + " beside it)"
                                     : reason;
    return false;
  }
  const Json note = Json::parse(bytes, nullptr, false);
  PlaceKind kind = PlaceKind::System;
  if (!note.is_object() || note.value("format", "") != kNoteFormat ||
      !note.contains("destination") || !note["destination"].is_string() ||
      !KindFromName(note.value("kind", ""), &kind)) {
    *error = backup + kNoteSuffix + ": not a backup note of orvale";
    return false;
  }
  entry->path = backup;
  entry->kind = kind;
  entry->destination = AnsiFromUtf8(note["destination"].get<std::string>());
  entry->time = note.value("time", "");
  return true;
}

}  // namespace

Place AbsolutePlace(const Place& place) {
  Place absolute = place;
#if defined(_WIN32)
  char full[MAX_PATH * 4];
  const DWORD length = GetFullPathNameA(place.path.c_str(), sizeof full, full, nullptr);
  if (length > 0 && length < sizeof full) absolute.path = full;
#else
  std::error_code failed;
  const std::filesystem::path path = std::filesystem::absolute(place.path, failed);
  if (!failed) absolute.path = path.lexically_normal().string();
#endif
  return absolute;
}

BackupFolder::BackupFolder(const std::string& option, const std::string& store) {
  // Absolute, so that the paths it prints can be used from anywhere.
  const std::string folder = option.empty() ? FolderPartOf(store) + "backups" : option;
  path_ = AbsolutePlace(Place{PlaceKind::File, folder}).path;
  if (path_.empty() || (path_.back() != '/' && path_.back() != '\\')) path_ += PathSeparator();
}

HRESULT BackupFolder::Write(const Place& destination, const std::string& bytes,
                            BackupEntry* written, std::string* error) const {
  HRESULT status = MakeFolder(path_, error);
  if (FAILED(status)) return status;
  const Place place = AbsolutePlace(destination);
  std::string stem;
  std::string extension;
  NameParts(place, &stem, &extension);
  std::string iso;
  std::string stamp;
  Now(&iso, &stamp);

  Json note = Json::object();
  note["format"] = kNoteFormat;
  note["version"] = 1;
  note["kind"] = place.KindName();
  note["destination"] = Utf8FromAnsi(place.path);
  note["time"] = iso;
  const std::string noteText = note.dump(2) + "\n";

  for (int attempt = 1; attempt <= 100; ++attempt) {
    const std::string name =
        stem + "-" + stamp + (attempt > 1 ? "-" + std::to_string(attempt) : "") + extension;
    const std::string backup = path_ + name;
    if (PathExists(backup + kNoteSuffix)) continue;
    status = WritePrivateFile(backup, bytes, error);
    if (status == kNameTaken) continue;
    if (FAILED(status)) return status;
    status = WritePrivateFile(backup + kNoteSuffix, noteText, error);
    if (FAILED(status)) {
      RemoveFile(backup);
      if (status == kNameTaken) continue;
      return status;
    }
    *written = BackupEntry{backup, place.kind, place.path, iso};
    return S_OK;
  }
  *error = path_ + ": no free name for a backup of " + stem;
  return E_FAIL;
}

std::vector<BackupEntry> BackupFolder::List() const {
  std::vector<BackupEntry> entries;
  std::error_code failed;
  std::filesystem::directory_iterator walk(std::filesystem::path(path_), failed);
  if (failed) return entries;
  for (const auto& item : walk) {
    const std::string name = item.path().filename().string();
    if (!EndsWith(name, kNoteSuffix)) continue;
    BackupEntry entry;
    std::string ignored;
    if (ReadNote(path_ + name.substr(0, name.size() - std::strlen(kNoteSuffix)), &entry, &ignored))
      entries.push_back(std::move(entry));
  }
  std::sort(entries.begin(), entries.end(), [](const BackupEntry& a, const BackupEntry& b) {
    return a.time != b.time ? a.time > b.time : a.path > b.path;
  });
  return entries;
}

std::vector<BackupEntry> BackupFolder::List(const Place& destination) const {
  const Place place = AbsolutePlace(destination);
  std::vector<BackupEntry> entries = List();
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [&](const BackupEntry& entry) {
                                 return entry.kind != place.kind ||
                                        !SamePath(entry.destination, place.path);
                               }),
                entries.end());
  return entries;
}

std::vector<std::string> BackupFolder::Prune(const Place& destination, size_t keep,
                                             const std::string& spare) const {
  std::vector<std::string> removed;
  const std::vector<BackupEntry> entries = List(destination);
  for (size_t i = keep; i < entries.size(); ++i) {
    if (!spare.empty() && SamePath(AbsolutePlace(Place{PlaceKind::File, spare}).path,
                                   AbsolutePlace(Place{PlaceKind::File, entries[i].path}).path))
      continue;
    RemoveFile(entries[i].path + kNoteSuffix);
    RemoveFile(entries[i].path);
    removed.push_back(entries[i].path);
  }
  return removed;
}

bool BackupFolder::Find(const std::string& path, BackupEntry* entry, std::string* error) const {
  const bool bare = path.find_first_of("/\\") == std::string::npos;
  if (PathExists(path) || !bare) return ReadNote(path, entry, error);
  if (PathExists(path_ + path)) return ReadNote(path_ + path, entry, error);
  *error = path + ": no such file (nor in " + path_ + ")";
  return false;
}

}  // namespace orvale
