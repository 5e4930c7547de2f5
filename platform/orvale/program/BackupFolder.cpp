/*
 * Saves bytes as timestamped backup files, each with a JSON note beside it, and later finds, lists
 * and prunes them by those notes. Write derives both names from the destination and a single clock
 * reading, and gives the note its name before the backup. Reading goes through ReadNote, which
 * checks that the pair exists, is the user's own and parses: List leaves out what fails there,
 * while Find passes the failure on. Prune works from List, so a file without an accepted note is
 * not touched. The objects hold just a folder path ending in a separator; all other state is on
 * disk.
 */
#include "BackupFolder.h"

#include "SystemPlaces.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "hostkit/Failure.h"
#include "hostkit/Files.h"
#include "hostkit/Folders.h"
#include "hostkit/Statuses.h"
#include "hostkit/SystemError.h"
#include "hostkit/StrictJson.h"
#include "hostkit/TemporaryName.h"
#include "orvale/TextConversion.h"

namespace orvale {

namespace {

using Json = nlohmann::ordered_json;

constexpr char kNoteFormat[] = "orvale-backup";
constexpr char kNoteSuffix[] = ".info";
// A note is a few hundred bytes; anything much larger is no note.
constexpr uint64_t kMaxNoteBytes = 64 * 1024;
// A note older than this whose backup is missing was left by a run that
// died between the two.
constexpr std::chrono::seconds kOrphanAge{60};

bool EndsWith(const std::string& text, const std::string& tail) {
  // The size test comes first because the subtraction would wrap around for a shorter text, and
  // compare would then throw.
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

const char* KindName(PlaceKind kind) { return Place{kind, ""}.KindName(); }

bool KindFromName(const std::string& name, PlaceKind* kind) {
  // Tries each kind against the name that Place gives it, so reading and writing notes share one
  // spelling. A kind missing from this list would have its notes refused. On no match `*kind` is
  // left alone.
  for (PlaceKind candidate : {PlaceKind::System, PlaceKind::File, PlaceKind::Kce})
    if (name == KindName(candidate)) {
      *kind = candidate;
      return true;
    }
  return false;
}

// The time now in UTC, for the note and for the file name.
void Now(std::string* iso, std::string* stamp) {
  // One reading serves both strings, so a backup's name and its note agree. 1735823045123456
  // microseconds split into 1735823045 seconds and 123456, giving 2025-01-02T13:04:05.123456Z and
  // 20250102-130405-123456. Zero padding makes text order equal time order, which the sorting
  // relies on.
  const auto now = std::chrono::system_clock::now();
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(micros / 1000000);
  const long fraction = static_cast<long>(micros % 1000000);
  // orvale reads the time on one thread only.
  const std::tm parts = *std::gmtime(&seconds);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06ldZ", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                fraction);
  *iso = text;
  std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d-%06ld", parts.tm_year + 1900,
                parts.tm_mon + 1, parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec,
                fraction);
  *stamp = text;
}

// The part of a backup's name that says what it is a backup of, and the
// extension it keeps.
void NameParts(const Place& destination, std::string* stem, std::string* extension) {
  // The store's path plays no part in the name, so backups of several stores in one folder share
  // the stem "system"; the destination in the note tells them apart.
  if (destination.kind == PlaceKind::System) {
    *stem = "system";
    *extension = ".kce";
    return;
  }
  const std::string name = hostkit::FileNameOf(destination.path);
  // Splits at the last dot: "boards.tpl" becomes "boards" and ".tpl", and its backup
  // boards-20250102-130405-123456.tpl. A name whose only dot comes first, such as ".boards", is
  // all stem.
  const size_t dot = name.find_last_of('.');
  *stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  *extension = dot == std::string::npos || dot == 0 ? "" : name.substr(dot);
  for (std::string* part : {stem, extension})
    for (char& c : *part) {
      // Works byte by byte, so "my board" becomes "my_board" and a two-byte UTF-8 letter two
      // underscores. Losing characters is harmless here, since the note keeps the real path.
      const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                         (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
      if (!plain) c = '_';
    }
  if (stem->empty()) *stem = "file";
}

// How messages name a backups folder, and what to do instead.
std::string FolderWhat(const std::string& folder) { return "the backups folder " + folder; }

// Whether the folder is there; a folder that is not to be trusted is
// refused, with the way out.
bool CheckFolder(const std::string& folder) {
  try {
    return hostkit::CheckTrustedFolder(folder, FolderWhat(folder));
  } catch (const hostkit::Failure& failure) {
    hostkit::Fail(failure.Status(),
                  failure.Text() +
                      "; orvale keeps and reads no backups there (--backup-dir DIR "
                      "names a folder of your own)");
  }
}

// The folder of `path` without its trailing separator.
std::string WithoutSeparator(std::string path) {
  while (path.size() > 1 && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

// Removes the notes of the user's whose backup never came.
void RemoveOrphanNotes(const std::string& folder) {
  std::error_code failed;
  // Taken from the clock that last_write_time uses, since the two are subtracted below.
  const auto now = std::filesystem::file_time_type::clock::now();
  for (const auto& item :
       std::filesystem::directory_iterator(std::filesystem::path(folder), failed)) {
    const std::string name = item.path().filename().string();
    if (!EndsWith(name, kNoteSuffix)) continue;
    const std::string note = folder + name;
    const std::string backup = note.substr(0, note.size() - std::strlen(kNoteSuffix));
    std::error_code ignored;
    if (hostkit::PathExists(backup) || !hostkit::IsOwnFile(note)) continue;
    const auto written = std::filesystem::last_write_time(item.path(), ignored);
    // The age test protects a run still at work, which may have named its note but not yet its
    // backup. A note 30 seconds old stays; one of 61 seconds goes.
    if (!ignored && now - written > kOrphanAge) hostkit::RemoveFile(note);
  }
}

BackupEntry ReadNote(const std::string& backup) {
  if (!hostkit::PathExists(backup))
    hostkit::Fail(hostkit::kFileNotFound, backup + ": no such file");
  const std::string notePath = backup + kNoteSuffix;
  const std::optional<std::string> bytes =
      hostkit::ReadWholeFileIfThere(notePath, hostkit::ReadLimit{kMaxNoteBytes, "a backup note"});
  if (!bytes)
    hostkit::Fail(hostkit::kFileNotFound, backup + ": no backup orvale made (it has no " +
                                              hostkit::FileNameOf(backup) + kNoteSuffix +
                                              " beside it)");
  // Both files matter: the note decides which file a restore overwrites, and the backup supplies
  // the bytes.
  if (!hostkit::IsOwnFile(backup) || !hostkit::IsOwnFile(notePath))
    hostkit::Fail(hostkit::kAccessDenied,
                  backup +
                      ": not a backup of yours (it or its note belongs to another user, or is "
                      "no regular file)");
  std::string problem;
  const std::optional<Json> note = hostkit::ParseStrictJson<Json>(*bytes, &problem);
  PlaceKind kind = PlaceKind::System;
  // The order of these tests counts: value() throws on JSON that is not an object, so is_object()
  // has to come before it. KindFromName comes last and fills `kind` as a side effect.
  if (!note || !note->is_object() || note->value("format", "") != kNoteFormat ||
      !note->contains("destination") || !(*note)["destination"].is_string() ||
      !KindFromName(note->value("kind", ""), &kind))
    hostkit::Fail(hostkit::kInvalidData, notePath + ": not a backup note of orvale" +
                                             (problem.empty() ? "" : " (" + problem + ")"));
  BackupEntry entry;
  entry.path = backup;
  entry.kind = kind;
  entry.destination = AnsiFromUtf8((*note)["destination"].get<std::string>());
  // Time, command and source may be missing and are then empty. An entry with no time sorts behind
  // every dated one, so Prune reaches it first.
  entry.time = note->value("time", "");
  entry.command = note->value("command", "");
  entry.source = AnsiFromUtf8(note->value("source", ""));
  return entry;
}

}  // namespace

Place AbsolutePlace(const Place& place) {
  Place absolute = place;
  absolute.path = hostkit::AbsolutePath(place.path);
  return absolute;
}

BackupFolder::BackupFolder(const std::string& folder) {
  // Absolute, so that the paths it prints can be used from anywhere.
  path_ = AbsolutePlace(Place{PlaceKind::File, folder}).path;
  // The other methods build file names by plain concatenation, and List and Find drop the last
  // character to get the bare folder name, so the separator must be there.
  if (path_.empty() || (path_.back() != '/' && path_.back() != '\\'))
    path_ += hostkit::PathSeparator();
}

std::string BackupFolder::UserFolder() { return UserBackupsFolder(); }

BackupFolder BackupFolder::For(const Place& destination, const std::string& option,
                               const std::string& store) {
  if (!option.empty()) return BackupFolder(option);
  // A live system's destination path is its store file, so the folder is taken from it and `store`
  // is not needed: /srv/orvale/boards.db gives /srv/orvale/backups/.
  if (destination.kind == PlaceKind::System)
    return BackupFolder(hostkit::FolderPartOf(destination.path) + "backups");
  (void)store;
  return BackupFolder(UserFolder());
}

std::vector<BackupFolder> BackupFolder::All(const std::string& option, const std::string& store) {
  if (!option.empty()) return {BackupFolder(option)};
  std::vector<BackupFolder> folders = {BackupFolder(hostkit::FolderPartOf(store) + "backups")};
  const BackupFolder user(UserFolder());
  // If both are the same folder it is kept once; otherwise each backup in it would be listed
  // twice.
  if (!hostkit::SamePath(user.Path(), folders.front().Path())) folders.push_back(user);
  return folders;
}

BackupEntry BackupFolder::Write(const Place& destination, const std::string& bytes,
                                const BackupOrigin& origin) const {
  try {
    hostkit::MakeTrustedFolder(WithoutSeparator(path_), FolderWhat(WithoutSeparator(path_)));
  } catch (const hostkit::Failure& failure) {
    hostkit::Fail(failure.Status(), failure.Text() +
                                        "; orvale keeps no backups there (--backup-dir DIR names a "
                                        "folder of your own)");
  }
  hostkit::RemoveDeadTemporariesIn(path_);
  RemoveOrphanNotes(path_);
  // An absolute path keeps the note valid for a restore run from another working directory.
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
  note["command"] = origin.command;
  note["source"] = Utf8FromAnsi(origin.source);
  const std::string noteText = note.dump(2) + "\n";

  hostkit::WriteOptions fresh;
  fresh.createNew = true;
  fresh.ownerOnly = true;
  // The stamp is taken once, before the loop, so a collision is resolved by a counter: after
  // system-20250102-130405-123456.kce comes system-20250102-130405-123456-2.kce, up to -100.
  for (int attempt = 1; attempt <= 100; ++attempt) {
    const std::string backup =
        path_ + stem + "-" + stamp + (attempt > 1 ? "-" + std::to_string(attempt) : "") + extension;
    // Both files are on the disk before either takes its name, so that no
    // backup is ever found beside an empty note; their flushes share the
    // disk's work (the note's is started first and carried by the
    // backup's), and one flush of the folder carries both names.
    bool noteNamed = false;
    try {
      hostkit::StagedFile noteFile(backup + kNoteSuffix, noteText, fresh);
      hostkit::StagedFile backupFile(backup, bytes, fresh);
      noteFile.StartFlush();
      backupFile.Flush();
      noteFile.Flush();
      // The note is named first because a run that dies between the two then leaves a lone note,
      // which RemoveOrphanNotes clears. A lone backup would be refused by ReadNote and would stay.
      noteFile.Name();
      noteNamed = true;
      backupFile.Name();
    } catch (const hostkit::Failure& failure) {
      // Removes the note only if this attempt named it. If naming the note itself failed because
      // the name was taken, the file there belongs to another backup and must stay.
      if (noteNamed) hostkit::RemoveFile(backup + kNoteSuffix);
      if (failure.Status() == hostkit::kFileExists) continue;
      throw;
    }
    hostkit::FlushFolderOf(backup);
    return BackupEntry{backup, place.kind, place.path, iso, origin.command, origin.source};
  }
  hostkit::Fail(E_FAIL, path_ + ": no free name for a backup of " + stem);
}

std::vector<BackupEntry> BackupFolder::List() const {
  std::vector<BackupEntry> entries;
  std::string folder = path_;
  folder.pop_back();
  if (!CheckFolder(folder)) return entries;
  std::error_code failed;
  std::filesystem::directory_iterator walk(std::filesystem::path(path_), failed);
  if (failed) return entries;
  for (const auto& item : walk) {
    const std::string name = item.path().filename().string();
    // The walk looks for notes, not backups: "x.kce.info" leads to "x.kce", and a file with no
    // note beside it is passed over.
    if (!EndsWith(name, kNoteSuffix)) continue;
    try {
      entries.push_back(ReadNote(path_ + name.substr(0, name.size() - std::strlen(kNoteSuffix))));
    } catch (const hostkit::Failure&) {
      // Not a backup of the user's: not listed.
    }
  }
  std::sort(entries.begin(), entries.end(), [](const BackupEntry& a, const BackupEntry& b) {
    // The path breaks ties between equal times, so the order, and with it what Prune removes, does
    // not depend on how the directory is walked.
    return a.time != b.time ? a.time > b.time : a.path > b.path;
  });
  return entries;
}

std::vector<BackupEntry> BackupFolder::List(const Place& destination) const {
  const Place place = AbsolutePlace(destination);
  std::vector<BackupEntry> entries = List();
  entries.erase(std::remove_if(entries.begin(), entries.end(),
                               [&](const BackupEntry& entry) {
                                 // The path is compared by SamePath on absolute forms, not as
                                 // text, and the kind must match as well.
                                 return entry.kind != place.kind ||
                                        !hostkit::SamePath(entry.destination, place.path);
                               }),
                entries.end());
  return entries;
}

std::vector<std::string> BackupFolder::Prune(const Place& destination, size_t keep,
                                             const std::string& spare) const {
  std::vector<std::string> removed;
  const std::vector<BackupEntry> entries = List(destination);
  // The list is newest first, so the index is the number of newer backups: with keep 3 and five
  // entries, 3 and 4 are removed. A spared entry still holds its place; if it is number 4, only 3
  // goes and no other is removed instead.
  for (size_t i = keep; i < entries.size(); ++i) {
    // Both sides are made absolute because Find answers the path as the user typed it, possibly
    // relative, while listed paths start with the folder's absolute path.
    if (!spare.empty() &&
        hostkit::SamePath(AbsolutePlace(Place{PlaceKind::File, spare}).path,
                          AbsolutePlace(Place{PlaceKind::File, entries[i].path}).path))
      continue;
    // Once the note is gone, List and Find no longer accept the backup, even if removing the file
    // itself then fails.
    hostkit::RemoveFile(entries[i].path + kNoteSuffix);
    hostkit::RemoveFile(entries[i].path);
    removed.push_back(entries[i].path);
  }
  return removed;
}

BackupEntry BackupFolder::Find(const std::string& path, const std::vector<BackupFolder>& folders) {
  const bool bare = path.find_first_of("/\\") == std::string::npos;
  // An existing file wins over one of the same name in the folders. A path with a separator is not
  // looked up in them; if it does not exist, ReadNote reports that.
  if (hostkit::PathExists(path) || !bare) return ReadNote(path);
  std::string searched;
  for (const BackupFolder& folder : folders) {
    std::string name = folder.path_;
    name.pop_back();
    // A missing folder is skipped, but an untrusted one makes CheckFolder throw, which ends the
    // search instead of moving on to the next.
    if (CheckFolder(name) && hostkit::PathExists(folder.path_ + path))
      return ReadNote(folder.path_ + path);
    searched += (searched.empty() ? "" : ", ") + folder.path_;
  }
  hostkit::Fail(hostkit::kFileNotFound, path + ": no such file (nor in " + searched + ")");
}

}  // namespace orvale
