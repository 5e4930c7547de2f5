// orvale's command line (CLI11): the commands, their options, help and
// usage errors. A command line that cannot be run (an unknown command or
// option, a missing or malformed argument) ends with exit status 2 and a
// message, with a suggestion for a near miss.
#include <CLI/CLI.hpp>

#include <algorithm>
#include <cctype>
#include <ostream>

#include "Commands.h"
#include "Language.h"
#include "Orvale.h"
#include "SystemPlaces.h"

namespace orvale {

namespace {

// What a PLACE is, with the system's place of the live system's store.
std::string Places() {
  // The default path is looked up when the help text is built, so the help shows the path that
  // would really be used.
  return "PLACE is \"system\" (the live system: its store is --store FILE, else $ORVALE_STORE, "
         "else " +
         DefaultStorePath() +
         "), a file ending in .kce (a portable configuration) or any other file (a configuration "
         "template file).";
}

// Footer adds this to the statuses it is given, so a command's own list leaves 2 out.
constexpr char kUsage[] = "2 the command line is wrong";

// A command's help footer: what its places are, its exit statuses and an
// example.
std::string Footer(const std::string& statuses, const std::string& example, bool places = true) {
  // Commands that work on no PLACE pass false and leave that paragraph out.
  return (places ? Places() + "\n" : std::string()) + "Exit status: " + statuses + "; " + kUsage +
         ".\nExample: " + example;
}

// The edit distance of two words, for suggestions: insertions, deletions,
// changes and swaps of two neighbours count one each.
size_t Distance(const std::string& a, const std::string& b) {
  // d[i][j] is the distance between the first i letters of a and the first j of b. The extra row
  // and column stand for an empty word, which costs one step for each letter of the other.
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      // The cheapest of dropping a letter of a, adding one of b, or changing one into the other,
      // which is free when they are equal.
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // A swap of neighbours builds on the words without their last two letters: "exprot" is 1
      // away from "export", where two changes would count 2. Both indices must be above 1 for
      // those letters to exist.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

// The nearest of `names` to `word`, when it is near enough to be meant.
std::string Nearest(const std::string& word, const std::vector<std::string>& names) {
  std::string best;
  // Starting at 3 means that only distances up to 2 can win. The comparison is strict, so of two
  // equally near names the first stays.
  size_t bestDistance = 3;
  for (const std::string& name : names) {
    const size_t distance = Distance(word, name);
    // Short names allow fewer errors: "show" allows 1, as 4 / 3 is 1, and "import" allows 2.
    // Without this limit a short word could be matched to almost any short name.
    if (distance < bestDistance && distance <= std::max<size_t>(1, name.size() / 3)) {
      best = name;
      bestDistance = distance;
    }
  }
  return best;
}

std::vector<std::string> CommandNames(const CLI::App& app) {
  std::vector<std::string> names;
  // The filter that accepts everything is needed: without one, CLI11 returns only the subcommands
  // that the parse met, not those that are defined.
  for (const CLI::App* command : app.get_subcommands([](const CLI::App*) { return true; }))
    names.push_back(command->get_name());
  return names;
}

std::vector<std::string> OptionNames(const CLI::App& app) {
  std::vector<std::string> names;
  for (const CLI::Option* option : app.get_options()) {
    // CLI11 keeps the names without their dashes; they are put back so that the names compare with
    // the words as typed. Positional arguments have neither kind of name and add nothing.
    for (const std::string& name : option->get_lnames()) names.push_back("--" + name);
    for (const std::string& name : option->get_snames()) names.push_back("-" + name);
  }
  return names;
}

// Whether the option `name` of `command` takes a value.
bool TakesValue(const CLI::App& command, const std::string& name) {
  // A flag expects no items, so a maximum of 0 tells it from an option with a value.
  for (const CLI::Option* option : command.get_options())
    if (option->check_name(name)) return option->get_items_expected_max() > 0;
  return false;
}

// What is wrong with the arguments, in the person's words: for arguments
// that orvale did not expect, the first unknown command or option (with the
// nearest known one); else CLI11's own account, with its words in the order
// they were given and without its name twice.
std::string UsageProblem(CLI::App& app, const std::vector<std::string>& arguments,
                         const CLI::ParseError& error) {
  // CLI11's own account is the fallback, returned in a tidied form only when the two passes below
  // find no unknown command or option.
  std::string text = error.what();
  {
    // The commands named, and the options they and orvale itself take.
    CLI::App* command = &app;
    // The levels from orvale down to the command reached. An outer option may also stand after a
    // command, so each level is asked whether an option takes a value.
    std::vector<CLI::App*> chain = {&app};
    std::vector<std::string> known = OptionNames(app);
    // Set when the last option still waits for its value, so that the value is not taken for a
    // command: in "--module my.pce show", my.pce is skipped and show is found.
    bool value = false;
    for (const std::string& argument : arguments) {
      if (value) {
        value = false;
        continue;
      }
      if (argument.rfind("-", 0) == 0) {
        const std::string name = argument.substr(0, argument.find('='));
        // "--name=value" brings its value along, so the word after it is not swallowed. An option
        // that no level knows counts as taking none.
        for (const CLI::App* level : chain)
          value = value || (argument.find('=') == std::string::npos && TakesValue(*level, name));
        continue;
      }
      CLI::App* next = nullptr;
      for (CLI::App* sub : command->get_subcommands([](const CLI::App*) { return true; }))
        if (sub->get_name() == argument) next = sub;
      if (!next) {
        // Only at the top must a plain word be a command. Further down it may be an argument such
        // as a PLACE, so the walk just ends there.
        if (command == &app) {
          const std::string near = Nearest(argument, CommandNames(app));
          return "unknown command '" + argument + "'" +
                 (near.empty() ? std::string() : " (did you mean '" + near + "'?)");
        }
        break;
      }
      command = next;
      chain.push_back(command);
      for (const std::string& name : OptionNames(*command)) known.push_back(name);
      // The words after a command without subcommands are its own arguments, so looking further
      // would gain nothing.
      if (command->get_subcommands([](const CLI::App*) { return true; }).empty()) break;
    }
    // Starts from the front again, because the known names are complete only once the command has
    // been found. A lone "-" and "--" are not options.
    for (const std::string& argument : arguments) {
      if (argument.rfind("-", 0) != 0 || argument == "-" || argument == "--") continue;
      const std::string name = argument.substr(0, argument.find('='));
      if (std::find(known.begin(), known.end(), name) != known.end()) continue;
      const std::string near = Nearest(name, known);
      return "unknown option " + name + (command == &app ? "" : " for " + command->get_name()) +
             (near.empty() ? std::string() : " (did you mean " + near + "?)");
    }
  }
  if (dynamic_cast<const CLI::ExtrasError*>(&error)) {
    // CLI11 lists what it did not expect from the last; here it reads in
    // the order given.
    const size_t colon = text.find(": ");
    if (colon != std::string::npos) {
      std::vector<std::string> words;
      const std::string rest = text.substr(colon + 2);
      for (size_t at = 0; at <= rest.size();) {
        const size_t space = rest.find(' ', at);
        // Without a further space the length runs past the end, and substr then gives the rest of
        // the text.
        words.push_back(rest.substr(at, space - at));
        if (space == std::string::npos) break;
        at = space + 1;
      }
      std::reverse(words.begin(), words.end());
      text = "not expected:";
      for (const std::string& word : words) text += " " + word;
    }
    return text;
  }
  // "--keep: --keep takes ...": the option's name once.
  const size_t colon = text.find(": ");
  // Compares the part before the colon with as many characters after it. In the example the colon
  // is at 6, and the six characters from 8 on are the same name, so the text from 8 on is kept.
  if (colon != std::string::npos && text.compare(colon + 2, colon, text, 0, colon) == 0)
    text = text.substr(colon + 2);
  return text;
}

// --keep: a whole number of 1 or more.
// A board's name as --map and --skip take it: GPIB and a number, in any case.
bool IsBoardWord(const std::string& word) {
  // Five to seven characters leave one to three digits: GPIB0 and gpib12 pass, GPIB and GPIB1234
  // do not. Only the form is tested, so GPIB999 passes too.
  if (word.size() <= 4 || word.size() > 7) return false;
  // The cast keeps a byte above 127 from reaching toupper as a negative number, for which its
  // behaviour is undefined.
  for (size_t i = 0; i < 4; ++i)
    if (std::toupper(static_cast<unsigned char>(word[i])) != "GPIB"[i]) return false;
  return word.find_first_not_of("0123456789", 4) == std::string::npos;
}

bool IsPairWord(const std::string& word) {
  const size_t equals = word.find('=');
  if (equals == std::string::npos) return false;
  // Upper-cased for the comparison with NONE alone; IsBoardWord ignores case by itself.
  std::string to;
  for (char c : word.substr(equals + 1))
    to += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return IsBoardWord(word.substr(0, equals)) && (IsBoardWord(to) || to == "NONE");
}

// --map and --skip take several values (`--map GPIB0=GPIB2 GPIB1=none`) as
// long as the words look like pairs or boards; the first word that does not
// ends them, so a PLACE after them stays the PLACE. Each value gets its own
// option here, and the parser takes one value per option.
std::vector<std::string> SpreadSeveralValues(const std::vector<std::string>& given) {
  std::vector<std::string> out;
  for (size_t i = 0; i < given.size(); ++i) {
    out.push_back(given[i]);
    // After "--" the words are plain arguments, so the rest is copied unread, even a word that
    // looks like --map.
    if (given[i] == "--") {
      out.insert(out.end(), given.begin() + static_cast<std::ptrdiff_t>(i) + 1, given.end());
      break;
    }
    // This works on the raw words before the parser has seen a command, so it spreads these two
    // options wherever they stand.
    const bool map = given[i] == "--map" || given[i].rfind("--map=", 0) == 0;
    const bool skip = given[i] == "--skip" || given[i].rfind("--skip=", 0) == 0;
    if (!map && !skip) continue;
    const std::string option = map ? "--map" : "--skip";
    // The word right after the option is its value whatever it looks like. A malformed pair thus
    // does not turn into the PLACE, and pairs joined by commas, which IsPairWord rejects, get
    // through. The "=" form already holds its first value.
    if (given[i] == option && i + 1 < given.size()) out.push_back(given[++i]);
    // "--map GPIB0=GPIB2 GPIB1=none bench.kce" becomes "--map GPIB0=GPIB2 --map GPIB1=none
    // bench.kce": the file name looks like no pair and ends the run.
    while (i + 1 < given.size() && (map ? IsPairWord(given[i + 1]) : IsBoardWord(given[i + 1]))) {
      out.push_back(option);
      out.push_back(given[++i]);
    }
  }
  return out;
}

CLI::Validator KeepCount() {
  // A CLI11 validator answers with an empty string for a good value and with the message for a bad
  // one.
  return CLI::Validator(
      [](std::string& value) {
        // Nine digits at most keep the number within an unsigned long of 32 bits, and the digit
        // test runs before stoul, which would throw on other text. "0" passes this test and is
        // refused by the next.
        const bool digits = !value.empty() && value.size() < 10 &&
                            value.find_first_not_of("0123456789") == std::string::npos;
        return digits && std::stoul(value) >= 1
                   ? std::string()
                   : std::string("--keep takes a whole number of 1 or more");
      },
      "N");
}

}  // namespace

int RunOrvale(const std::vector<std::string>& given, Console& console) {
  CLI::App app{
      "orvale: carries the settings of GPIB interfaces between the live system, portable "
      "configurations (.kce) and template files, through a provider module."};
  app.name("orvale");
  // The parser accepts a line without a command, so that --version can stand alone; the end of
  // this function deals with the other such lines.
  app.require_subcommand(0, 1);
  // An option that a command does not know is passed up to orvale, so --lang or -q may also follow
  // the command. Subcommands copy this setting when they are added, so it has to be made before
  // them.
  app.fallthrough();
  // Options are written --name on Windows too, so that "/path" is a path.
  app.allow_windows_style_options(false);
  app.footer(Places() +
             "\nExit status: 0 done; 1 an error or a refusal; 2 the command line is wrong; 3 "
             "changes are pending (--dry-run) or two places differ (diff).\n"
             "Run 'orvale help COMMAND' or 'orvale COMMAND --help' for one command.");

  // The parser keeps references to this and the option structs below and writes into them during
  // the parse, so they must live until it is over.
  CommonOptions common;
  app.add_option("--module", common.module,
                 "the provider module to load (default: ksGPIBpc.pce beside orvale)");
  app.add_option("--lang", common.lang,
                 std::string("the language of the module's messages: ") + kLanguages +
                     " (default: from the environment)")
      ->check(CLI::Validator(
          [](std::string& value) {
            // Checked during the parse, so a wrong language ends as a usage error before a command
            // has started.
            return ParseLanguageOption(value) ? std::string()
                                              : "--lang " + value +
                                                    ": not one of the provider's "
                                                    "languages (" +
                                                    kLanguages + ")";
          },
          "LANG"));
  bool quiet = false;
  app.add_flag("-q,--quiet", quiet, "write only results and errors");
  bool version = false;
  app.add_flag("--version", version, "print orvale's and the provider's versions");

  ShowOptions show;
  CLI::App* showCommand = app.add_subcommand("show", "show the boards of a place");
  showCommand->add_option("PLACE", show.place, "system, a .kce or a template file")->required();
  showCommand->add_option("BOARD", show.board, "one board (GPIBn): every field of it");
  showCommand->add_flag("--all", show.all, "every field of every board");
  showCommand->add_option("--store", show.store, "the live system's store file");
  showCommand->add_flag("--json", show.json, "one JSON document on standard output (every field)");
  showCommand->footer(Footer("0 shown; 1 an error", "orvale show station.kce GPIB0"));

  DiffOptions diff;
  CLI::App* diffCommand = app.add_subcommand(
      "diff", "how the boards of two places differ, field by field (identity fields too)");
  diffCommand->add_option("FIRST", diff.first, "a place")->required();
  diffCommand->add_option("SECOND", diff.second, "another place")->required();
  diffCommand->add_flag("--by-number", diff.byNumber,
                        "pair boards of one number (default: as an import of FIRST into SECOND "
                        "would pair them)");
  diffCommand->add_option("--store", diff.store, "the live system's store file");
  diffCommand->add_flag("--json", diff.json, "one JSON document on standard output");
  diffCommand->footer(
      Footer("0 the same; 1 an error; 3 they differ", "orvale diff bench.kce system"));

  // Gives a command the backup options and ties them to that command's own settings. The flag's
  // callback holds a reference to them and runs during the parse, so they must outlive it.
  const auto backupOptions = [](CLI::App* command, BackupOptions& keeping, const char* what) {
    // Giving this flag has to set take to false, hence a callback instead of a plain flag; the
    // count it receives is not used.
    command->add_flag_function(
        "--no-backup", [&keeping](std::int64_t) { keeping.take = false; },
        std::string("make no backup of what the ") + what + " replaces");
    command->add_option("--backup-dir", keeping.folder,
                        "the folder of the backups (default: \"backups\" beside the live "
                        "system's store; for files, the user's own)");
    command
        ->add_option("--keep", keeping.keep,
                     "keep the newest N backups of each destination (N of 1 or more; default 10)")
        ->check(KeepCount());
  };

  ExportOptions exporting;
  CLI::App* exportCommand =
      app.add_subcommand("export",
                         "write the boards of a place (the live system by default) "
                         "into a .kce or a template file, anew");
  exportCommand->add_option("--to", exporting.to, "the .kce or template file to write")->required();
  exportCommand->add_option("--from", exporting.from, "system (the default) or a file");
  exportCommand->add_option("--store", exporting.store, "the live system's store file");
  exportCommand->add_flag("--json", exporting.json, "one JSON document on standard output");
  backupOptions(exportCommand, exporting.keeping, "export");
  exportCommand->footer(Footer("0 done; 1 an error", "orvale export --to bench.kce") +
                        "\nA file that is there already is kept as a backup first.");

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
  // One value per option here: SpreadSeveralValues gives each of several
  // values after one --map or --skip an option of its own.
  importCommand
      ->add_option("--map", importing.maps,
                   "SOURCE=DESTINATION ..., such as GPIB0=GPIB2 (or GPIB0=none to leave "
                   "GPIB0 out); several after one --map, repeated, or joined by commas")
      ->allow_extra_args(false)
      ->delimiter(',');
  importCommand
      ->add_option("--skip", importing.skips,
                   "source boards to leave out, such as GPIB1 (as --map GPIB1=none); "
                   "several after one --skip, repeated, or joined by commas")
      ->allow_extra_args(false)
      ->delimiter(',');
  importCommand->add_flag("--yes,-y", importing.yes,
                          "ask nothing: the preselection stands for the boards --map does not "
                          "name, and the changes are written");
  importCommand->add_flag("--dry-run", importing.dryRun,
                          "run the whole import against a scratch copy of the destination and "
                          "show each field that would change; writes nothing");
  importCommand->add_flag("--json", importing.json,
                          "one JSON document on standard output: the pairs, the changes and the "
                          "status (with --dry-run, \"changed\" says whether the import would "
                          "change something)");
  backupOptions(importCommand, importing.keeping, "import");
  importCommand->footer(
      Footer("0 done (with --dry-run: nothing would change); 1 an error, a refusal, or the "
             "question answered no; 3 with --dry-run: changes are pending",
             "orvale import bench.kce --map GPIB0=GPIB2 --dry-run") +
      "\nOn a terminal orvale asks for each board, then shows the changes and asks before it "
      "writes; without one, --yes or --dry-run is needed. Before an import writes its "
      "destination, orvale keeps what it replaces as a backup; `orvale restore` brings it back.");

  BackupsOptions listing;
  CLI::App* backupsCommand = app.add_subcommand(
      "backups", "list the backups that imports, exports and restores kept, newest first");
  backupsCommand->add_option("--into", listing.into,
                             "only the backups of this destination (system or a file)");
  backupsCommand->add_option("--store", listing.store, "the live system's store file");
  backupsCommand->add_option("--backup-dir", listing.backupDir,
                             "only this folder of backups (default: beside the store, and the "
                             "user's own)");
  backupsCommand->add_flag("--json", listing.json, "one JSON document on standard output");
  backupsCommand->footer(Footer("0 listed; 1 an error", "orvale backups --into system"));

  RestoreOptions restoring;
  CLI::App* restoreCommand = app.add_subcommand(
      "restore",
      "bring a destination back to what a backup kept: a template file or a .kce is replaced "
      "by its copy; the live system takes back, through the module, the settings of every "
      "board the backup holds, each onto the board of the same number");
  restoreCommand
      ->add_option("BACKUP", restoring.backup,
                   "the backup (its path, or its name in a backups folder)")
      ->required();
  restoreCommand->add_option("--into", restoring.into,
                             "where it goes (default: the destination it was kept of)");
  restoreCommand->add_option("--store", restoring.store,
                             "the live system's store file (a live system's backup goes there)");
  restoreCommand->add_flag("--dry-run", restoring.dryRun,
                           "show each field the restore would change; writes nothing");
  restoreCommand->add_flag("--json", restoring.json, "one JSON document on standard output");
  backupOptions(restoreCommand, restoring.keeping, "restore");
  restoreCommand->footer(
      Footer("0 done (with --dry-run: nothing would change); 1 an error "
             "(nothing was changed); 3 with --dry-run: changes are pending",
             "orvale restore system-20250102-130405-123456.kce --dry-run"));

  SystemOptions system;
  CLI::App* systemCommand =
      app.add_subcommand("system", "put boards into a live system's store by hand");
  // Exactly one of add, set and remove must follow, unlike for orvale itself, where the command
  // may be missing. The choice of the action at the end relies on this.
  systemCommand->require_subcommand(1);
  systemCommand->footer(
      Footer("0 done; 1 an error", "orvale system add --number 0 --name Bench", false));
  // The three commands write into the same options, which works because one line can hold only one
  // of them. remove passes false and gets just the options that find the board.
  const auto boardOptions = [&](CLI::App* command, bool fields, const char* example) {
    command->add_option("--store", system.store, "the live system's store file");
    // The record keeps a board's number in one byte, which gives the range 0 to 255.
    command->add_option("--number", system.number, "the board's number (GPIB<number>, 0 to 255)")
        ->required();
    command->add_flag("--json", system.json, "one JSON document on standard output");
    command->footer(Footer("0 done; 1 an error", example, false));
    if (!fields) return;
    // A text field of the record has 100 bytes, and the terminator takes one of them.
    command->add_option("--name", system.name, "the board's name text (at most 99 bytes)");
    command->add_option("--address", system.address, "the board's address text (at most 99 bytes)");
    command->add_option("--set", system.sets,
                        "FIELD=VALUE for any field the store keeps (prop57=5, prop14=1, "
                        "prop4B=8, prop49=...); repeatable");
  };
  CLI::App* add = systemCommand->add_subcommand("add", "add a board (at most 100 in a store)");
  boardOptions(add, true, "orvale system add --number 2 --name \"Rack 2\" --set prop57=6");
  CLI::App* set = systemCommand->add_subcommand("set", "change fields of a board");
  boardOptions(set, true, "orvale system set --number 2 --set prop14=11");
  CLI::App* remove = systemCommand->add_subcommand("remove", "remove a board");
  boardOptions(remove, false, "orvale system remove --number 2");

  VersionOptions versioning;
  CLI::App* versionCommand =
      app.add_subcommand("version", "print orvale's version and the provider's, as it registers");
  versionCommand->add_flag("--json", versioning.json, "one JSON document on standard output");
  versionCommand->footer(
      Footer("0 printed; 1 the provider module cannot be loaded", "orvale version", false));

  // A list, because naming a command can take two words, as in "help system add".
  std::vector<std::string> topics;
  CLI::App* helpCommand = app.add_subcommand("help", "help on orvale or on one command");
  helpCommand->add_option("COMMAND", topics, "a command (system add, ...)");
  helpCommand->footer(Footer("0 shown", "orvale help import", false));

  const std::vector<std::string> spread = SpreadSeveralValues(given);
  // CLI11 takes the arguments from the back of the vector, so its parse of a vector wants them
  // last first.
  std::vector<std::string> reversed(spread.rbegin(), spread.rend());
  try {
    app.parse(reversed);
  } catch (const CLI::ParseError& e) {
    // A request for help also arrives as a ParseError, with the exit code of success; exit then
    // prints the help and returns the status.
    if (e.get_exit_code() == static_cast<int>(CLI::ExitCodes::Success))
      return app.exit(e, console.out, console.err);  // --help
    // Explained from the words as given, not the spread ones, so the message does not mention a
    // --map that the person never typed.
    console.err << "orvale: " << UsageProblem(app, given, e) << "\n"
                << "Run 'orvale --help' for the commands, 'orvale COMMAND --help' for one.\n";
    return kExitUsage;
  }
  // Set after the parse, as -q may stand anywhere on the line, and before a command starts to
  // write.
  console.quiet = quiet;

  // An App tests as true when the parse met that command.
  if (*helpCommand) {
    CLI::App* topic = &app;
    std::string path = "orvale";  // the topic's usage name, as --help names it
    // Each word goes one level down from the one before: "help system add" moves from orvale to
    // system to add, and the path becomes "orvale system add". Without words the topic stays
    // orvale itself.
    for (const std::string& name : topics) {
      CLI::App* next = nullptr;
      for (CLI::App* sub : topic->get_subcommands([](const CLI::App*) { return true; }))
        if (sub->get_name() == name) next = sub;
      if (!next) {
        const std::string near = Nearest(name, CommandNames(*topic));
        console.err << "orvale: help: no command '" << name << "'"
                    << (near.empty() ? std::string() : " (did you mean '" + near + "'?)") << "\n";
        return kExitUsage;
      }
      topic = next;
      path += " " + topic->get_name();
    }
    console.out << topic->get_formatter()->make_help(topic, path, CLI::AppFormatMode::Normal);
    return kExitSuccess;
  }
  // Tested before the other commands, so --version wins: "orvale --version show bench.kce" prints
  // the versions and shows no board.
  if (version || *versionCommand) return RunVersion(common, versioning, console);
  if (*showCommand) return RunShow(common, show, console);
  if (*diffCommand) return RunDiff(common, diff, console);
  if (*exportCommand) return RunExport(common, exporting, console);
  if (*importCommand) return RunImport(common, importing, console);
  // The common options are not passed on here or to RunSystem, so --module and --lang are accepted
  // with these commands but do not reach them.
  if (*backupsCommand) return RunBackups(listing, console);
  if (*restoreCommand) return RunRestore(common, restoring, console);
  if (*systemCommand) {
    // The parser has made sure that one of the three was given, so what is neither add nor set is
    // remove.
    system.action = *add ? "add" : *set ? "set" : "remove";
    return RunSystem(system, console);
  }
  // Reached when the line has neither a command nor --version. That counts as a wrong command
  // line, so the help goes to the error stream and the status is 2.
  console.err << "orvale: no command given\n" << app.help();
  return kExitUsage;
}

}  // namespace orvale
