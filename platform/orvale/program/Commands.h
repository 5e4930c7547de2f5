// orvale's commands, each run from its parsed options, talking through a
// Console and answering the exit status.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Console.h"

namespace orvale {

struct CommonOptions {
  std::string module;  // the provider module; "" for ksGPIBpc.pce beside the program
  std::string lang;    // "" for the environment's language
};

struct ShowOptions {
  std::string place;
  std::optional<std::string> board;  // GPIBn: that board, every field
  bool all = false;                  // every field of every board
  std::string store;
  bool json = false;
};

struct DiffOptions {
  std::string first;
  std::string second;
  bool byNumber = false;  // boards of one number, instead of the import's pairing
  std::string store;
  bool json = false;
};

// What an import, an export or a restore keeps of the destination it
// replaces.
struct BackupOptions {
  bool take = true;    // false with --no-backup
  std::string folder;  // --backup-dir; "" for the usual folder of the destination
  int keep = 10;       // --keep: the newest backups kept per destination
  std::string spare;   // a backup that pruning leaves (the one being restored)
};

struct ExportOptions {
  std::string to;
  std::string from = "system";
  std::string store;
  bool json = false;
  BackupOptions keeping;
};

struct ImportOptions {
  std::string source;
  std::string into = "system";
  std::string store;
  std::vector<std::string> maps;
  std::vector<std::string> skips;  // source boards left out on purpose
  bool yes = false;
  bool dryRun = false;
  bool json = false;
  BackupOptions keeping;
  // Each source board to the destination board of its own number (a
  // restore of the live system), instead of --map and the preselection.
  bool sameNumbers = false;
  // A restore's: its JSON document's "format", and what its backups note.
  std::string format = "orvale-import";
  std::string command = "import";
};

struct BackupsOptions {
  std::string into;  // "" for every destination
  std::string store;
  std::string backupDir;
  bool json = false;
};

struct RestoreOptions {
  std::string backup;
  std::string into;   // "" for the destination the backup was taken of
  std::string store;  // "" unless --store names the live system to restore into
  BackupOptions keeping;
  bool dryRun = false;
  bool json = false;
};

struct SystemOptions {
  std::string action;  // "add", "set" or "remove"
  std::string store;
  int number = -1;
  std::optional<std::string> name;
  std::optional<std::string> address;
  std::vector<std::string> sets;  // "field=value"
  bool json = false;
};

struct VersionOptions {
  bool json = false;
};

int RunShow(const CommonOptions& common, const ShowOptions& options, Console& console);
int RunDiff(const CommonOptions& common, const DiffOptions& options, Console& console);
int RunExport(const CommonOptions& common, const ExportOptions& options, Console& console);
int RunImport(const CommonOptions& common, const ImportOptions& options, Console& console);
int RunBackups(const BackupsOptions& options, Console& console);
int RunRestore(const CommonOptions& common, const RestoreOptions& options, Console& console);
int RunSystem(const SystemOptions& options, Console& console);
int RunVersion(const CommonOptions& common, const VersionOptions& options, Console& console);

}  // namespace orvale
