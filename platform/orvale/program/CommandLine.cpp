// orvale's command line (CLI11): the commands, their options and --help.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <ostream>

#include "Commands.h"
#include "KsVersion.h"
#include "Orvale.h"

namespace orvale {

namespace {

constexpr char kPlaces[] =
    "PLACE is \"system\" (the live system: its store is --store FILE, else $ORVALE_STORE, else "
#if defined(_WIN32)
    "%ProgramData%\\orvale\\system.json"
#else
    "/var/lib/orvale/system.json"
#endif
    "), a file ending in .kce (a portable configuration) or any other file (a configuration "
    "template file).";

constexpr char kExitCodes[] =
    "Exit status: 0 done (with --dry-run: nothing would change); 1 an error (the module's status "
    "and message are shown); 3 with --dry-run: changes are pending.";

}  // namespace

int RunOrvale(const std::vector<std::string>& arguments, Console& console) {
  CLI::App app{"orvale: carries the settings of GPIB interfaces between the live system, portable "
               "configurations (.kce) and template files, through a provider module."};
  app.name("orvale");
  app.require_subcommand(1);
  app.fallthrough();
  // Options are written --name on Windows too, so that "/path" is a path.
  app.allow_windows_style_options(false);
  app.footer(std::string(kPlaces) + "\n" + kExitCodes);

  // The project's version; "orvale version" says the same.
  const std::string versionLine = std::string("orvale ") + ORVALE_VERSION;
  app.set_version_flag("--version", versionLine, "print orvale's version and exit");
  CLI::App* versionCommand = app.add_subcommand("version", "print orvale's version");

  CommonOptions common;
  app.add_option("--module", common.module,
                 "the provider module to load (default: ksGPIBpc.pce beside orvale)");
  app.add_option("--lang", common.lang,
                 "the language of the module's messages: a language identifier (1033, 1041, "
                 "1042, 2052) or ja, ko, zh, en (default: from the environment)");

  ShowOptions show;
  CLI::App* showCommand = app.add_subcommand("show", "show the boards of a place");
  showCommand->add_option("PLACE", show.place, "system, a .kce or a template file")->required();
  showCommand->add_option("BOARD", show.board, "one board (GPIBn): every field of it");
  showCommand->add_flag("--all", show.all, "every field of every board");
  showCommand->add_option("--store", show.store, "the live system's store file");
  showCommand->add_flag("--json", show.json, "one JSON document on standard output");
  showCommand->footer(kPlaces);

  ExportOptions exporting;
  CLI::App* exportCommand =
      app.add_subcommand("export", "write the boards of a place (the live system by default) "
                                   "into a .kce or a template file, anew");
  exportCommand->add_option("--to", exporting.to, "the .kce or template file to write")->required();
  exportCommand->add_option("--from", exporting.from, "system (the default) or a file");
  exportCommand->add_option("--store", exporting.store, "the live system's store file");
  exportCommand->footer(std::string(kPlaces) + "\n" + kExitCodes);

  ImportOptions importing;
  CLI::App* importCommand = app.add_subcommand(
      "import",
      "bring the boards of PLACE into the live system (or --into another place): each source "
      "board goes to the destination board that the module's pairing preselects, or that you "
      "choose");
  importCommand->add_option("PLACE", importing.source, "the .kce or template file to import")
      ->required();
  importCommand->add_option("--into", importing.into, "system (the default) or a file");
  importCommand->add_option("--store", importing.store, "the live system's store file");
  importCommand->add_option("--map", importing.maps,
                            "SOURCE=DESTINATION, such as GPIB0=GPIB2 (or GPIB0=none to leave "
                            "GPIB0 out); repeatable")
      ->allow_extra_args(false);
  importCommand->add_option("--skip", importing.skips,
                            "a source board to leave out, such as GPIB1 (as --map GPIB1=none); "
                            "repeatable")
      ->allow_extra_args(false);
  importCommand->add_flag("--yes,-y", importing.yes,
                          "do not ask: the preselection stands for the boards --map does not name");
  importCommand->add_flag("--dry-run", importing.dryRun,
                          "run the whole import against a scratch copy of the destination and "
                          "show each field that would change; writes nothing");
  importCommand->add_flag("--json", importing.json,
                          "one JSON document on standard output: the pairs, the changes and the "
                          "status (with --dry-run, \"changed\" says whether the import would "
                          "change something)");
  const auto backupOptions = [](CLI::App* command, BackupOptions& keeping, const char* what) {
    command->add_flag_function(
        "--no-backup", [&keeping](std::int64_t) { keeping.take = false; },
        std::string("make no backup of what the ") + what + " replaces");
    command->add_option("--backup-dir", keeping.folder,
                        "the folder of the backups (default: \"backups\" beside the live "
                        "system's store)");
    command->add_option("--keep", keeping.keep,
                        "keep the newest N backups of each destination (default 10)")
        ->check(CLI::PositiveNumber);
  };
  backupOptions(importCommand, importing.keeping, "import");
  importCommand->footer(std::string(kPlaces) + "\n" + kExitCodes +
                        "\nBefore an import writes its destination, orvale keeps what it "
                        "replaces in the backups folder (the live system's boards as a .kce, a "
                        "file as it is) and prints its path; `orvale restore` brings it back." +
                        "\nOn a terminal orvale asks for each board; with --map, --yes or without "
                        "a terminal the preselection stands for the boards not named.");

  BackupsOptions listing;
  CLI::App* backupsCommand = app.add_subcommand(
      "backups", "list the backups that imports kept, newest first");
  backupsCommand->add_option("--into", listing.into,
                             "only the backups of this destination (system or a file)");
  backupsCommand->add_option("--store", listing.store, "the live system's store file");
  backupsCommand->add_option("--backup-dir", listing.backupDir,
                             "the folder of the backups (default: \"backups\" beside the store)");
  backupsCommand->add_flag("--json", listing.json, "one JSON document on standard output");
  backupsCommand->footer(kPlaces);

  RestoreOptions restoring;
  CLI::App* restoreCommand = app.add_subcommand(
      "restore",
      "bring a destination back to what a backup kept: a template file or a .kce is replaced "
      "by its copy; the live system takes back, through the module, the settings of every "
      "board the backup holds, each onto the board of the same number");
  restoreCommand->add_option("BACKUP", restoring.backup,
                             "the backup (its path, or its name in the backups folder)")
      ->required();
  restoreCommand->add_option("--into", restoring.into,
                             "where it goes (default: the destination it was kept of)");
  restoreCommand->add_option("--store", restoring.store, "the live system's store file");
  restoreCommand->add_flag("--dry-run", restoring.dryRun,
                           "show each field the restore would change; writes nothing");
  restoreCommand->add_flag("--json", restoring.json, "one JSON document on standard output");
  backupOptions(restoreCommand, restoring.keeping, "restore");
  restoreCommand->footer(std::string(kPlaces) + "\n" +
                         "Exit status: 0 done (with --dry-run: nothing would change); 1 an error "
                         "(nothing was changed); 3 with --dry-run: changes are pending.");

  SystemOptions system;
  CLI::App* systemCommand =
      app.add_subcommand("system", "put boards into a live system's store by hand");
  systemCommand->require_subcommand(1);
  const auto boardOptions = [&](CLI::App* command, bool fields) {
    command->add_option("--store", system.store, "the live system's store file");
    command->add_option("--number", system.number, "the board's number (GPIB<number>)")
        ->required();
    if (!fields) return;
    command->add_option("--name", system.name, "the board's name text");
    command->add_option("--address", system.address, "the board's address text");
    command->add_option("--set", system.sets,
                        "FIELD=VALUE for any field the store keeps (prop57=5, prop14=1, "
                        "prop4B=8, prop49=...); repeatable");
  };
  CLI::App* add = systemCommand->add_subcommand("add", "add a board");
  boardOptions(add, true);
  CLI::App* set = systemCommand->add_subcommand("set", "change fields of a board");
  boardOptions(set, true);
  CLI::App* remove = systemCommand->add_subcommand("remove", "remove a board");
  boardOptions(remove, false);

  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    const int code = app.exit(e, console.out, console.err);
    return code == 0 ? kExitSuccess : kExitFailure;
  }

  if (*versionCommand) {
    console.out << versionLine << "\n";
    return kExitSuccess;
  }
  if (*showCommand) return RunShow(common, show, console);
  if (*exportCommand) return RunExport(common, exporting, console);
  if (*importCommand) return RunImport(common, importing, console);
  if (*backupsCommand) return RunBackups(listing, console);
  if (*restoreCommand) return RunRestore(common, restoring, console);
  if (*systemCommand) {
    system.action = *add ? "add" : *set ? "set" : "remove";
    return RunSystem(system, console);
  }
  return kExitFailure;
}

}  // namespace orvale
