// The backups that orvale keeps of what an import, an export or a restore
// replaces, unless --backup-dir names another folder: those of a live
// system in the folder "backups" beside its store, those of files in the
// user's own folder ($XDG_STATE_HOME/orvale/backups, by default
// ~/.local/state/orvale/backups; on Windows %LOCALAPPDATA%\orvale\backups).
// A folder is made for the owner only (0700 natively; on Windows it takes the
// default ACL of the folder it is made in). Each backup is a file readable by the owner
// only (0600 natively), named after its destination and the time,
//
//   system-20250102-130405-123456.kce     the live system's boards, exported
//   boards.tpl-20250102-130405-123456.tpl a template file, copied
//
// with a small JSON note beside it (the same name and ".info") that says
// what it is a backup of, so that `restore` knows where it goes back to, and
// which command and source made it.
// The note is written first and the backup then; neither ever replaces a
// file (hostkit's writer, createNew), and a note whose backup never came
// (its run died in between) is removed by a later write once it is a
// minute old.
//
// Natively a folder that is reused is trusted only when it is the user's
// own or root's and nobody else may write it (a link to it only when the
// link is the user's or root's), and only the backups and notes the user
// owns count as the user's: nobody else can send a backup elsewhere, plant
// one to be restored over a file, or take one away.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "Place.h"

namespace orvale {

struct BackupEntry {
  std::string path;  // the backup file
  PlaceKind kind = PlaceKind::System;
  std::string destination;  // the store file or the file it is a backup of (absolute)
  std::string time;         // UTC, "2025-01-02T13:04:05.123456Z"
  std::string command;      // what made it: "import", "export", "restore" ("" when not noted)
  std::string source;       // the source of that command, as it was named

  // The place it goes back to.
  Place Destination() const { return Place{kind, destination}; }
};

// What a backup notes of the command that made it.
struct BackupOrigin {
  std::string command;
  std::string source;
};

class BackupFolder {
 public:
  explicit BackupFolder(const std::string& folder);

  // The folder of `destination`'s backups: `option` (--backup-dir) when it
  // is given, else beside `store` for the live system, else the user's own.
  static BackupFolder For(const Place& destination, const std::string& option,
                          const std::string& store);
  // Every folder where backups are looked for: `option`, else the folder
  // beside `store` and the user's own.
  static std::vector<BackupFolder> All(const std::string& option, const std::string& store);
  // The user's own folder of backups of files.
  static std::string UserFolder();

  // With its trailing separator.
  const std::string& Path() const { return path_; }

  // Saves `bytes` as a new backup of `destination`; makes the folder when
  // it is missing. Throws a Failure (and leaves nothing of the backup) when
  // it cannot.
  BackupEntry Write(const Place& destination, const std::string& bytes,
                    const BackupOrigin& origin) const;

  // Every backup of the user's in the folder (all of them, or those of
  // `destination`), newest first. A missing folder holds none; one that is
  // not to be trusted is refused (a Failure).
  std::vector<BackupEntry> List() const;
  std::vector<BackupEntry> List(const Place& destination) const;

  // Removes the backups of `destination` beyond the newest `keep`, except
  // the backup at `spare`; answers the paths removed.
  std::vector<std::string> Prune(const Place& destination, size_t keep,
                                 const std::string& spare = "") const;

  // The backup at `path` (or, for a bare name, in one of `folders`), read
  // from its note. Throws a Failure when it is none of the user's backups.
  static BackupEntry Find(const std::string& path, const std::vector<BackupFolder>& folders);

 private:
  std::string path_;
};

// How backups name a place: its kind and its absolute path.
Place AbsolutePlace(const Place& place);

}  // namespace orvale
