// Turns the benchmarks' results into the one table scripts/bench prints
// (Markdown), and times whole processes for the start-up rows.
//
//   ks_bench_report table --reader=FILE --operations=FILE --callgrind=DIR --startup=FILE
//                         [--rollout=FILE] [--commands=FILE]
//   ks_bench_report time RUNS COMMAND [ARGUMENTS...]
//   ks_bench_report rounds RUNS [--fresh FROM TO]... [--clear DIR]...
//                          :: LABEL COMMAND [ARGUMENTS...] [:: LABEL COMMAND ...]...
//
// `table` reads Google Benchmark's JSON output of ks_bench_reader and
// ks_bench_operations (the medians), the callgrind files of the operations
// (DIR/<case, '/' as '_'>.out), the start-up lines ("label native-ms
// wine-ms", "-" where not measured), the lines of the whole commands in
// the same form and the roll-out lines of bench/rollout_bench.py. `time`
// runs the command RUNS times, its standard output sent to /dev/null, and
// prints the median wall time of one run in milliseconds (it exits
// non-zero when any run fails). `rounds` times several commands side by
// side: one untimed round, then RUNS rounds that run each command once in
// turn, each run after the same untimed preparation (every FROM copied over
// its TO, every DIR removed), so that every command starts from the same
// files and a change of the machine's load falls on all of them alike; it
// prints "LABEL median-ms" per command.
#include <nlohmann/json.hpp>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "CallgrindObjects.h"

namespace {

using nlohmann::json;

constexpr double kMiB = 1024.0 * 1024.0;

// One benchmark's median run.
struct Result {
  double milliseconds = 0;
  double bytesPerSecond = 0;
  // Holds only counters that were present and numeric; at() throws for the rest, so test count()
  // where a counter may be missing.
  std::map<std::string, double> counters;
  std::string error;
};

// The number means nothing without its unit: 2500000 with "ns" and 2500 with "us" both become 2.5.
// A run without a unit is read as nanoseconds, and a unit not tested here comes back unchanged,
// which is right for "ms".
double Milliseconds(const json& run) {
  const double time = run.value("real_time", 0.0);
  const std::string unit = run.value("time_unit", "ns");
  if (unit == "ns") return time / 1e6;
  if (unit == "us") return time / 1e3;
  if (unit == "s") return time * 1e3;
  return time;
}

// The case's name without Google Benchmark's suffixes.
std::string CaseName(const std::string& runName) {
  // Cutting at a suffix also drops all that follows it: "read/4k/ours/iterations:5/repeats:3"
  // becomes "read/4k/ours". The tables look cases up by this short form, so a benchmark option
  // that adds another suffix needs an entry here.
  std::string name = runName;
  for (const char* suffix : {"/iterations:", "/repeats:", "/min_time:"}) {
    const size_t at = name.find(suffix);
    if (at != std::string::npos) name.resize(at);
  }
  return name;
}

// Reads the whole file, turns it into valid JSON and folds the runs of each case into one Result.
// An unreadable file ends the program with 1; malformed JSON or a missing "benchmarks" array
// throws.
std::map<std::string, Result> ReadResults(const std::string& path) {
  std::map<std::string, Result> results;
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", path.c_str());
    std::exit(1);
  }
  // Google Benchmark writes the aggregates of a constant counter (its
  // coefficient of variation) as nan, which JSON has no word for.
  std::stringstream text;
  text << in.rdbuf();
  std::string bytes = text.str();
  // The tokens include the colon and space, so a case name that merely holds the letters "nan" is
  // left alone. The replacement contains none of the tokens, so searching from the start again
  // comes to an end.
  for (const char* word : {"-nan", "nan", "NaN", "-inf", "inf", "Infinity", "-Infinity"}) {
    const std::string token = std::string(": ") + word;
    for (size_t at; (at = bytes.find(token)) != std::string::npos;)
      bytes.replace(at, token.size(), ": null");
  }
  const json document = json::parse(bytes);
  for (const json& run : document.at("benchmarks")) {
    const std::string name = CaseName(run.value("run_name", run.value("name", "")));
    // A median overwrites what the case has, while a plain iteration counts only when the case has
    // no entry yet. With repetitions the first run fills the entry and the median then replaces
    // its times; without them the single run is the result.
    const bool median = run.value("aggregate_name", "") == "median";
    const bool single = run.value("run_type", "") == "iteration";
    if (!median && !(single && !results.count(name))) {
      // Other aggregates and later repetitions are passed over, but their error message is kept,
      // so that one failed repetition still marks the case in OperationsTable.
      if (!run.value("error_message", "").empty()) results[name].error = run["error_message"];
      continue;
    }
    Result& result = results[name];
    // Assigned only when this run failed, so an error stored by an earlier repetition survives the
    // arrival of the median.
    if (run.value("error_occurred", false)) result.error = run.value("error_message", "failed");
    result.milliseconds = Milliseconds(run);
    result.bytesPerSecond = run.value("bytes_per_second", 0.0);
    // A counter turned into null above fails is_number() and is skipped; a value stored by an
    // earlier run of the case then stays.
    for (const char* counter : {"peak_bytes", "entries", "items", "module_peak_bytes",
                                "module_blocks_left", "module_live_blocks"})
      if (run.contains(counter) && run[counter].is_number())
        result.counters[counter] = run[counter].get<double>();
  }
  return results;
}

// `format` must hold exactly one conversion for a double. The buffer limits the result to 63
// characters, so the text around the number has to stay short.
std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string Verdict(bool met) { return met ? "**met**" : "**not met**"; }

// Each pair is the last part of a case name and the label printed for it, and their order is the
// order of the rows. ReaderTable treats "ours" and "process" specially, by these names.
const char* kReaderLabels[][2] = {{"ours", "TemplateDocument_ReadFile (whole document)"},
                                  {"inih", "libinih ini_parse (stores nothing)"},
                                  {"INIReader", "INIReader (stores every entry)"},
                                  {"memchr", "memchr line count (the limit)"},
                                  {"process", "the measuring process alone"}};

// Prints one row for each file size and reader found in `results`. A size without its "ours" case
// is left out as a whole, since both ratios need it; another missing case loses just its own row.
void ReaderTable(const std::map<std::string, Result>& results) {
  std::printf("### Template reader\n\n");
  std::printf(
      "Generated files (seed 13): board and settings sections, comments, quoted texts, "
      "continued values, CR LF. Time is the median of 3 runs of one whole read (file "
      "opened, parsed, result freed); peak is the peak resident set (VmHWM) of a child "
      "process that does one read, program and libraries included. Ratios: ours "
      "against each (throughput: ours / theirs; peak: ours / theirs).\n\n");
  std::printf(
      "| file | reader | entries | time (ms) | MiB/s | peak (MiB) | our throughput ×"
      " | our peak × |\n|---|---|---:|---:|---:|---:|---:|---:|\n");
  for (const char* size : {"4k", "1m", "64m"}) {
    const std::string prefix = std::string("read/") + size + "/";
    const auto ours = results.find(prefix + "ours");
    if (ours == results.end()) continue;
    for (const auto& label : kReaderLabels) {
      const auto found = results.find(prefix + label[0]);
      if (found == results.end()) continue;
      const Result& r = found->second;
      // The "process" case is there for its peak alone, as a base for judging the other peaks, so
      // its time cells get a dash and its ratios stay empty.
      const bool timed = std::strcmp(label[0], "process") != 0;
      std::string throughputRatio = "";
      std::string peakRatio = "";
      // Ours against itself would only be 1.00, so it stays blank. With ours at 600 MiB/s and 8
      // MiB against 200 MiB/s and 32 MiB, the other reader's row shows 3.00 and 0.25: a high first
      // ratio and a low second one speak for ours.
      if (std::strcmp(label[0], "ours") != 0 && timed) {
        throughputRatio = Format("%.2f", ours->second.bytesPerSecond / r.bytesPerSecond);
        peakRatio =
            Format("%.2f", ours->second.counters.at("peak_bytes") / r.counters.at("peak_bytes"));
      }
      std::printf(
          "| %s | %s | %s | %s | %s | %s | %s | %s |\n", size, label[1],
          Format("%.0f", r.counters.count("entries") ? r.counters.at("entries") : 0).c_str(),
          timed ? Format("%.3f", r.milliseconds).c_str() : "–",
          timed ? Format("%.1f", r.bytesPerSecond / kMiB).c_str() : "–",
          Format("%.1f", r.counters.at("peak_bytes") / kMiB).c_str(), throughputRatio.c_str(),
          peakRatio.c_str());
    }
  }
  std::printf("\n");
}

// The module's share of a callgrind file, and the three largest other
// objects.
struct Share {
  // Percent from 0 to 100; -1 means that no instructions were counted, and callers test for it
  // with `< 0`.
  double module = -1;
  std::string others;
};

// Without a slash, npos + 1 wraps to 0 and the whole name comes back.
std::string BaseName(const std::string& path) { return path.substr(path.rfind('/') + 1); }

// Adds up the instructions of all objects and, apart, those of the module, known by its file name
// whatever its folder. With 60 M in the module, 30 M in libc.so.6 and 10 M in another object, the
// module gets 60.0 and libc.so.6 30%: the others are measured against the total too, module
// included.
Share ModuleShare(const std::string& path) {
  Share share;
  const auto byObject = ks::bench::InstructionsByObject(path);
  unsigned long long total = 0;
  unsigned long long module = 0;
  std::vector<std::pair<unsigned long long, std::string>> others;
  for (const auto& [object, instructions] : byObject) {
    total += instructions;
    if (BaseName(object) == "ksGPIBpc.pce")
      module += instructions;
    else
      others.emplace_back(instructions, BaseName(object));
  }
  // Leaves the share at -1 and keeps the divisions below away from 0.
  if (total == 0) return share;
  share.module = 100.0 * static_cast<double>(module) / static_cast<double>(total);
  // Sorting through reverse iterators puts the largest count first, so the loop can simply take
  // the first three.
  std::sort(others.rbegin(), others.rend());
  for (size_t i = 0; i < others.size() && i < 3; ++i) {
    if (i) share.others += ", ";
    share.others +=
        others[i].second + " " +
        Format("%.0f%%", 100.0 * static_cast<double>(others[i].first) / static_cast<double>(total));
  }
  share.others += Format(" (%.2f M instructions in all)", static_cast<double>(total) / 1e6);
  return share;
}

// The first text, with the board count added, is the case name and, with its slashes replaced, the
// name of the callgrind file.
const char* kOperationLabels[][2] = {
    {"export", "export: live system → portable configuration"},
    {"import-live/every-rule",
     "import: portable → live system, boards pairing by each rule in turn"},
    {"import-live/last-rule", "import: portable → live system, only the last rule pairs"},
    {"import-template", "import: portable → new template file"}};

// Joins two sources in each row: the timed run in `results` and the callgrind file of the same
// case. A case absent from `results` gets no row, while a share that could not be formed only
// becomes a dash.
void OperationsTable(const std::map<std::string, Result>& results, const std::string& callgrind) {
  std::printf("### Whole operations through the module\n\n");
  std::printf(
      "The module loaded by path and registered; live systems are JSON store files of "
      "the configuration services (each commit written and flushed), the portable "
      "configuration is the host's stream provider. Time: median of 3 runs of the "
      "whole copy (copier, destination, listing, conflicts, apply, save, close). "
      "Module share: instructions (callgrind, one run after a warm-up) in ksGPIBpc.pce "
      "against everything the operation ran. Module peak: the allocator stand-in's "
      "peak of live bytes during the operation above what was live before it; blocks "
      "left: live blocks after it less those before.\n\n");
  std::printf(
      "| operation | boards | time (ms) | module share | largest others | module peak "
      "(KiB) | blocks left |\n|---|---:|---:|---:|---|---:|---:|\n");
  for (const auto& label : kOperationLabels) {
    for (const char* boards : {"1", "10", "100"}) {
      const std::string name = std::string(label[0]) + "/" + boards;
      const auto found = results.find(name);
      if (found == results.end()) continue;
      const Result& r = found->second;
      // "import-live/last-rule/10" is looked up as "import-live_last-rule_10.out", the same naming
      // as in FileOf.
      std::string file = name;
      std::replace(file.begin(), file.end(), '/', '_');
      const Share share = ModuleShare(callgrind + "/" + file + ".out");
      // A failed case may lack the counters that at() demands below, so its message goes into the
      // time cell and the row ends here.
      if (!r.error.empty()) {
        std::printf("| %s | %s | failed: %s | | | | |\n", label[1], boards, r.error.c_str());
        continue;
      }
      std::printf("| %s | %s | %.2f | %s | %s | %.1f | %.0f |\n", label[1], boards, r.milliseconds,
                  share.module < 0 ? "–" : Format("%.1f%%", share.module).c_str(),
                  share.others.c_str(), r.counters.at("module_peak_bytes") / 1024.0,
                  r.counters.at("module_blocks_left"));
    }
  }
  std::printf("\n");
}

// Passes the times through as text without parsing them, so a "-" for something not measured goes
// into the table as it stands.
void StartupTable(const std::string& path) {
  std::printf("### Start-up\n\n");
  std::printf(
      "Wall time of a whole process from start to exit, median of its runs; under Wine "
      "with a running server in a prepared prefix. Standard output goes to /dev/null, "
      "which the C runtime under Wine takes for a character device, as a console: "
      "`orvale.exe` then writes its table unbuffered, piece by piece, where to a file "
      "or a pipe it would write in blocks.\n\n");
  std::printf("| process | native (ms) | Wine (ms) |\n|---|---:|---:|\n");
  std::ifstream in(path);
  std::string line;
  std::map<std::string, std::pair<std::string, std::string>> rows;
  // The map sorts by label; this keeps the sequence of the file for the rows.
  std::vector<std::string> order;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string label, native, wine;
    // Lines with fewer than three words, blank ones included, are passed over; words after the
    // third are ignored.
    if (!(words >> label >> native >> wine)) continue;
    rows[label] = {native, wine};
    order.push_back(label);
  }
  const std::map<std::string, std::string> labels = {
      {"empty", "a process that only starts and exits (`ks_bench_startup --empty`)"},
      {"register", "a process that loads the module and calls `Register` (`ks_bench_startup`)"},
      {"show",
       "`orvale show` of a 100-board store (`orvale show system --store FILE`, its "
       "output to /dev/null)"}};
  // A label without a description is printed as it is, so a new kind of line appears without a
  // change here.
  for (const std::string& label : order) {
    const auto text = labels.find(label);
    std::printf("| %s | %s | %s |\n", text == labels.end() ? label.c_str() : text->second.c_str(),
                rows[label].first.c_str(), rows[label].second.c_str());
  }
  std::printf("\n");
}

// Must follow the naming used when the callgrind files were written: "import-template/100" becomes
// "import-template_100.out". The name is a copy because it is changed in place.
std::string FileOf(std::string name) {
  std::replace(name.begin(), name.end(), '/', '_');
  return name + ".out";
}

// One time against another, as "1.23×"; empty when either was not
// measured (written as "-" or "failed").
std::string RatioOf(const std::string& time, const std::string& against) {
  // atof gives 0 for text that holds no number, and the test below takes 0 as not measured, which
  // also keeps the division away from it. "150" against "100" gives "1.50×".
  const double over = std::atof(time.c_str());
  const double under = std::atof(against.c_str());
  return over > 0 && under > 0 ? Format("%.2f×", over / under) : std::string();
}

// The start-up lines: label -> (native, Wine) milliseconds as written.
std::map<std::string, std::pair<std::string, std::string>> ReadStartup(const std::string& path) {
  // Table reads the commands file with this as well, since both have the same three-word lines. A
  // label that comes twice keeps its last line, and a file that cannot be opened gives an empty
  // map.
  std::map<std::string, std::pair<std::string, std::string>> rows;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string label, native, wine;
    if (words >> label >> native >> wine) rows[label] = {native, wine};
  }
  return rows;
}

// The roll-out lines of bench/rollout_bench.py: "rollout MS", "copy MS",
// "stations N", ... as words.
std::map<std::string, std::string> ReadRollout(const std::string& path) {
  // An empty or unreadable path gives an empty map; RolloutTable then prints nothing and
  // SummaryTable says "not run".
  std::map<std::string, std::string> values;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string key, value;
    if (words >> key >> value) values[key] = value;
  }
  return values;
}

// A missing value becomes "?", so that a sentence built from several of them can still be printed.
std::string RolloutValue(const std::map<std::string, std::string>& rollout, const char* key) {
  const auto found = rollout.find(key);
  return found == rollout.end() ? std::string("?") : found->second;
}

// Wording of the roll-out measure: "30 local stations at 10 forks".
std::string RolloutWhat(const std::map<std::string, std::string>& rollout) {
  return RolloutValue(rollout, "stations") + " local stations at " +
         RolloutValue(rollout, "forks") + " forks";
}

void RolloutTable(const std::string& path) {
  const auto rollout = ReadRollout(path);
  // The section compares these two times, so it is left out unless both are there.
  if (!rollout.count("rollout") || !rollout.count("copy")) return;
  const auto value = [&](const char* key) { return RolloutValue(rollout, key); };
  std::printf(
      "### Roll-out with Ansible\n\n"
      "The collection's `examples/rollout.yml` (installed from its tarball) against a play "
      "of one `ansible.builtin.copy` task of the same file to the same stations, in one "
      "run: %s, each station this machine (local connection) with a store of %s boards "
      "that the roll-out changes; the stations are put back before each run, outside the "
      "timing. Wall time of the whole `ansible-playbook`, median of %s runs of each, "
      "taking turns (`bench/rollout_bench.py`).\n\n",
      RolloutWhat(rollout).c_str(), value("boards").c_str(), value("runs").c_str());
  std::printf("| playbook | time (ms) |\n|---|---:|\n");
  std::printf(
      "| `rollout.yml` (`kestrune.gpib.gpib_config` with `src`, and the record of the "
      "backups) | %s |\n",
      value("rollout").c_str());
  std::printf("| `ansible.builtin.copy` of the same file | %s |\n\n", value("copy").c_str());
}

// The size of the file a reader case read: its throughput over its time.
double FileBytes(const Result& result) {
  // The division turns milliseconds into seconds: 640 MiB/s for 100 ms is 640 × 100 / 1000 = 64
  // MiB.
  return result.bytesPerSecond * result.milliseconds / 1000.0;
}

// The lines of the whole commands: label -> (native, Wine) milliseconds.
using CommandTimes = std::map<std::string, std::pair<std::string, std::string>>;

// Rows of the whole commands' goals: each ratio natively and under Wine.
void CommandRows(const CommandTimes& commands,
                 const std::function<void(const std::string&, const std::string&, const char*,
                                          const std::string&)>& row) {
  // `over` and `under` are labels from the commands file. The quotient of their times may not
  // exceed `native` or `wine`, whichever fits the column the times came from.
  struct Goal {
    const char* what;
    const char* over;
    const char* under;
    double native;
    double wine;
  };
  const Goal goals[] = {
      {"100-board import of a .kce into a 100-board live system, no backup, against `show "
       "system` of that store (each run from a fresh copy)",
       "import", "show-system", 2.0, 1.5},
      {"the same import with its backup, against without", "import-backup", "import", 1.2, 1.2},
      {"`show` of a 100-board .kce against `show system`", "show-kce", "show-system", 1.5, 1.2}};
  // A missing label gives 0 and so does a "-", through atof, so the single test for `> 0` below
  // covers both.
  const auto time = [&](const char* label, bool wine) {
    const auto found = commands.find(label);
    if (found == commands.end()) return 0.0;
    return std::atof((wine ? found->second.second : found->second.first).c_str());
  };
  // The native rows come first, then those under Wine, each against its own limit. An import of
  // 180 ms against a show of 100 ms is 1.80×: met natively (2.0), not met under Wine (1.5).
  for (const bool wine : {false, true}) {
    for (const Goal& goal : goals) {
      const double over = time(goal.over, wine);
      const double under = time(goal.under, wine);
      const double limit = wine ? goal.wine : goal.native;
      const std::string what = std::string(wine ? "under Wine: " : "native: ") + goal.what;
      const std::string target = Format("at most %.1f×", limit);
      // The cell is rounded but the verdict uses the exact quotient: 2.004 prints as "2.00×" and
      // still misses a limit of 2.0.
      if (over > 0 && under > 0)
        row(what, Format("%.2f×", over / under), target.c_str(), Verdict(over / under <= limit));
      else
        row(what, "not measured", target.c_str(), "");
    }
  }
  // This goal is a fixed time instead of a ratio, and it is checked natively only.
  const double shown = time("show-template", false);
  row("native: `show` of a template file of 2,000 sections",
      shown > 0 ? Format("%.0f ms", shown) : "not measured", "under 500 ms",
      shown > 0 ? Verdict(shown < 500) : "");
}

// Prints the labels listed below, in that order; a line of the commands file with another label
// does not show. The ratios divide by the "show-system" times of the same column and stay empty
// when that line is missing.
void CommandsTable(const CommandTimes& commands) {
  std::printf("### Whole commands\n\n");
  std::printf(
      "Wall time of the whole process, as a user runs it, median of its runs; each round "
      "runs every command once in turn, each from a fresh copy of the same 100-board "
      "store (no backups left from before), its standard output to /dev/null. The store's "
      "boards pair with those of the .kce (exported from another 100-board store) by each "
      "rule in turn and differ in their settings, so that the import changes all of them; "
      "with its backup, the import exports the live system into a .kce (beside its plan, "
      "on a thread of its own) and keeps it beside the store. The template file is "
      "written section by section by the driver's library. Under Wine with a running "
      "server in a prepared prefix.\n\n");
  std::printf(
      "| command | native (ms) | against `show system` | Wine (ms) | against `show "
      "system` |\n|---|---:|---:|---:|---:|\n");
  const char* labels[][2] = {
      {"show-system", "`orvale show system --store FILE` (100 boards)"},
      {"show-kce", "`orvale show S100.kce` (100 boards)"},
      {"import", "`orvale import S100.kce --store FILE --yes --no-backup`"},
      {"import-backup", "`orvale import S100.kce --store FILE --yes` (with its backup)"},
      {"show-template", "`orvale show sections-2000.tpl` (2,000 sections)"}};
  const auto base = commands.find("show-system");
  for (const auto& label : labels) {
    const auto found = commands.find(label[0]);
    if (found == commands.end()) continue;
    const std::string native =
        base == commands.end() ? std::string() : RatioOf(found->second.first, base->second.first);
    const std::string wine =
        base == commands.end() ? std::string() : RatioOf(found->second.second, base->second.second);
    std::printf("| %s | %s | %s | %s | %s |\n", label[1], found->second.first.c_str(),
                native.c_str(), found->second.second.c_str(), wine.c_str());
  }
  std::printf("\n");
}

// The reader of an earlier commit against this one, from two runs of the
// reader benchmark on the same files, one after the other.
void ReaderBeforeAfter(const std::map<std::string, Result>& before,
                       const std::map<std::string, Result>& after, const std::string& name) {
  std::printf("### Template reader before and after\n\n");
  std::printf(
      "\"before\" is the reader of %s built with its own benchmark, run on the same "
      "generated files just before this one; each against libinih of its own run.\n\n",
      name.c_str());
  std::printf(
      "| file | reader | time (ms) | MiB/s | peak (MiB) | time against libinih | peak "
      "against the file's size |\n|---|---|---:|---:|---:|---:|---:|\n");
  for (const char* size : {"4k", "1m", "64m"}) {
    const std::string prefix = std::string("read/") + size + "/";
    // Pairs a row's label with the results it comes from, so that "before" and "after" of one size
    // stand together. The pointers avoid copying the maps.
    for (const auto& [label, results] :
         {std::pair<const char*, const std::map<std::string, Result>*>{"before", &before},
          {"after", &after}}) {
      const auto ours = results->find(prefix + "ours");
      const auto inih = results->find(prefix + "inih");
      // The time is divided by libinih's from the same results, so that a change of the machine's
      // load between the two runs weighs less; a run lacking either case has no row.
      if (ours == results->end() || inih == results->end()) continue;
      const Result& o = ours->second;
      // The process itself takes some 4 MiB: set against a small file its
      // peak says nothing of the reader.
      const std::string againstFile =
          std::strcmp(size, "64m") == 0
              ? Format("%.2f×", o.counters.at("peak_bytes") / FileBytes(o))
              : std::string("–");
      std::printf("| %s | %s | %.3f | %.1f | %.1f | %.2f× | %s |\n", size, label, o.milliseconds,
                  o.bytesPerSecond / kMiB, o.counters.at("peak_bytes") / kMiB,
                  o.milliseconds / inih->second.milliseconds, againstFile.c_str());
    }
  }
  std::printf("\n");
}

// The one table of ratios: each goal with what was measured.
void SummaryTable(const std::map<std::string, Result>& reader,
                  const std::map<std::string, Result>& operations, const std::string& callgrind,
                  const std::string& startup, const CommandTimes& commands,
                  const std::string& rolloutPath) {
  std::printf("### Ratios and goals\n\n| measure | measured | goal | |\n|---|---:|---|---|\n");
  // CommandRows receives this too, so that the whole table keeps the same four columns. An empty
  // verdict belongs to a row without a goal or without a measurement.
  const auto row = [](const std::string& what, const std::string& value, const char* goal,
                      const std::string& verdict) {
    std::printf("| %s | %s | %s | %s |\n", what.c_str(), value.c_str(), goal, verdict.c_str());
  };
  const auto ours = reader.find("read/64m/ours");
  const auto storing = reader.find("read/64m/INIReader");
  const auto bare = reader.find("read/64m/inih");
  const auto limit = reader.find("read/64m/memchr");
  // The five rows of the 64 MiB file need all four readers; if one is missing, a single "not run"
  // row takes their place.
  if (ours != reader.end() && storing != reader.end() && bare != reader.end() &&
      limit != reader.end()) {
    const Result& o = ours->second;
    // These are ours over theirs, so the throughput ratio has to be large and the other two small.
    // 900 MiB/s against 300 MiB/s gives 3.00× and just meets its goal.
    const double throughput = o.bytesPerSecond / storing->second.bytesPerSecond;
    const double peak = o.counters.at("peak_bytes") / storing->second.counters.at("peak_bytes");
    const double slower = o.milliseconds / bare->second.milliseconds;
    row("reader, 64 MiB file: our throughput against INIReader's", Format("%.2f×", throughput),
        "at least 3×", Verdict(throughput >= 3));
    row("reader, 64 MiB file: our peak memory against INIReader's", Format("%.2f×", peak),
        "at most 0.5×", Verdict(peak <= 0.5));
    row("reader, 64 MiB file: our time against libinih's store-nothing parse",
        Format("%.2f×", slower), "at most 1×", Verdict(slower <= 1));
    // The file's size is worked out from our own throughput and time: a peak of 96 MiB for the 64
    // MiB file gives 1.50×.
    const double againstFile = o.counters.at("peak_bytes") / FileBytes(o);
    row("reader, 64 MiB file: our peak memory against the file's size",
        Format("%.2f×", againstFile), "at most 2×", Verdict(againstFile <= 2));
    row("reader, 64 MiB file: our time against a bare memchr line count",
        Format("%.1f×", o.milliseconds / limit->second.milliseconds), "(the limit)", "");
  } else {
    row("reader, 64 MiB file", "not run", "", "");
  }
  // These names are the keys into `operations` and, through FileOf, the names of the callgrind
  // files, so they must match the benchmark's case names exactly.
  const char* imports[][2] = {
      {"import-live/every-rule/100", "100-board import into a live system, every rule pairing"},
      {"import-live/last-rule/100",
       "100-board import into a live system, only the last rule pairing"},
      {"import-template/100", "100-board import into a template file"}};
  for (const auto& import : imports) {
    // The share needs only the callgrind file, so this row appears even when the case is absent
    // from `operations`. Without a count it reads "not run" and its verdict is not met.
    const Share share = ModuleShare(callgrind + "/" + FileOf(import[0]));
    row(std::string(import[1]) + ": the module's share of the instructions",
        share.module < 0 ? "not run" : Format("%.1f%%", share.module), "less than half",
        Verdict(share.module >= 0 && share.module < 50));
  }
  for (const auto& import : imports) {
    const auto found = operations.find(import[0]);
    // A case that did not run, or ran without this counter, has no row. The second counter is read
    // with at(), which relies on both being reported together.
    if (found == operations.end() || !found->second.counters.count("module_peak_bytes")) continue;
    const double peak = found->second.counters.at("module_peak_bytes");
    const double left = found->second.counters.at("module_blocks_left");
    // Format takes one value, hence two calls. A peak of 262144 bytes with nothing left prints
    // "256 KiB (0)" and meets the goal; one byte more or one block left does not.
    row(std::string(import[1]) + ": the module allocator's peak of live bytes (blocks left after)",
        Format("%.0f KiB", peak / 1024.0) + Format(" (%.0f)", left), "at most 256 KiB (0)",
        Verdict(peak <= 256.0 * 1024.0 && left == 0));
  }
  const auto rows = ReadStartup(startup);
  const auto empty = rows.find("empty");
  const auto registered = rows.find("register");
  if (empty != rows.end() && registered != rows.end()) {
    row("start-up, native: loading the module and `Register` against a bare process",
        Format("%.2f×", std::atof(registered->second.first.c_str()) /
                            std::atof(empty->second.first.c_str())),
        "(what a user waits for)", "");
    // A "-" for Wine reads as 0, which cannot be divided by, so the row is left out.
    if (std::atof(empty->second.second.c_str()) > 0)
      row("start-up, under Wine: loading the module and `Register` against a bare process",
          Format("%.2f×", std::atof(registered->second.second.c_str()) /
                              std::atof(empty->second.second.c_str())),
          "(what a user waits for)", "");
  }
  // `orvale show` reads the live system's store itself; a user waits for
  // the whole program, so it is set against what loading the module costs.
  const auto shown = rows.find("show");
  if (registered != rows.end()) {
    // Stays empty when there is no "show" line or when either time is not a positive number; the
    // row then says "not measured".
    const std::string native = shown == rows.end()
                                   ? std::string()
                                   : RatioOf(shown->second.first, registered->second.first);
    row("start-up, native: `orvale show` of a 100-board store against loading and `Register`",
        native.empty() ? "not measured" : native, "(what a user waits for)", "");
    const std::string wine = shown == rows.end()
                                 ? std::string()
                                 : RatioOf(shown->second.second, registered->second.second);
    // Without a Wine time for "register" the row is dropped altogether; a missing "show" time
    // alone still prints it as not measured.
    if (std::atof(registered->second.second.c_str()) > 0)
      row("start-up, under Wine: `orvale show` of a 100-board store against loading and "
          "`Register`",
          wine.empty() ? "not measured" : wine, "(what a user waits for)", "");
  }
  const auto rollout = ReadRollout(rolloutPath);
  if (rollout.count("rollout") && rollout.count("copy")) {
    // The cell shows the rounded ratio while the verdict compares the two times themselves: 30.1
    // against 30.0 prints "1.00×" and is not met.
    const std::string ratio = RatioOf(rollout.at("rollout"), rollout.at("copy"));
    row("roll-out with Ansible to " + RolloutWhat(rollout) +
            ": time against `ansible.builtin.copy` of the same file",
        ratio.empty() ? "not measured" : ratio, "at most 1.0×",
        Verdict(!ratio.empty() &&
                std::atof(rollout.at("rollout").c_str()) <= std::atof(rollout.at("copy").c_str())));
  } else {
    row("roll-out with Ansible", "not run", "", "");
  }
  if (!commands.empty()) CommandRows(commands, row);
  std::printf("\n");
}

// Collects the flags, loads the results and prints the sections, the summary of ratios first. Both
// main JSON files are read before any printing, so an unreadable one leaves no half-written table.
// An argument that matches no flag is ignored.
int Table(int argc, char** argv) {
  std::string reader, operations, callgrind, startup, commands, readerBefore, beforeName, rollout;
  for (int i = 2; i < argc; ++i) {
    const std::string argument = argv[i];
    // Gives what follows the flag, or an empty string for another argument, so a bare
    // "--commands=" counts as not given. The "=" is part of the flag: without it, "--reader" would
    // also match "--reader-before=FILE".
    const auto value = [&](const char* flag) {
      const size_t n = std::strlen(flag);
      return argument.compare(0, n, flag) == 0 ? argument.substr(n) : std::string();
    };
    if (!value("--reader=").empty()) reader = value("--reader=");
    if (!value("--operations=").empty()) operations = value("--operations=");
    if (!value("--callgrind=").empty()) callgrind = value("--callgrind=");
    if (!value("--startup=").empty()) startup = value("--startup=");
    if (!value("--rollout=").empty()) rollout = value("--rollout=");
    if (!value("--commands=").empty()) commands = value("--commands=");
    if (!value("--reader-before=").empty()) readerBefore = value("--reader-before=");
    if (!value("--before-name=").empty()) beforeName = value("--before-name=");
  }
  const auto readerResults = ReadResults(reader);
  const auto operationResults = ReadResults(operations);
  // Stays empty without --commands, which drops both the goals of the commands from the summary
  // and their own section below.
  const CommandTimes commandTimes = commands.empty() ? CommandTimes() : ReadStartup(commands);
  SummaryTable(readerResults, operationResults, callgrind, startup, commandTimes, rollout);
  ReaderTable(readerResults);
  if (!readerBefore.empty())
    ReaderBeforeAfter(
        ReadResults(readerBefore), readerResults,
        beforeName.empty() ? std::string("the earlier commit") : "commit " + beforeName);
  OperationsTable(operationResults, callgrind);
  StartupTable(startup);
  RolloutTable(rollout);
  if (!commandTimes.empty()) CommandsTable(commandTimes);
  return 0;
}

// Runs `command` (null-terminated) once, its standard output to `null`:
// the wall time in milliseconds, or a negative number when it could not
// run or did not exit with 0.
double RunOnce(int null, char* const* command) {
  // The clock starts before the fork and stops after the wait, so creating, loading and ending the
  // process are all in the time. A steady clock is not moved when the system time is set.
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  // dup2 gives the child a standard output without the close-on-exec flag, so it stays open in the
  // command while the original descriptor closes. _exit skips the flushing of stdio buffers
  // inherited from the parent, whose text would otherwise come out twice. Both exit codes are
  // non-zero, so the parent sees a failure.
  if (child == 0) {
    if (dup2(null, STDOUT_FILENO) < 0) _exit(126);
    execvp(command[0], command);
    _exit(127);
  }
  int status = 0;
  // A failed fork leaves nothing to wait for and is tested first. A command ended by a signal has
  // no exit code, so WIFEXITED must hold before the code is looked at.
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return -1;
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

// Sorts its own copy, so the caller's list keeps its order. The list must not be empty, which both
// callers ensure by refusing fewer than one run. For an even count it takes the upper middle
// value: 10, 20, 30, 40 gives 30.
double Median(std::vector<double> times) {
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

int OpenNull() {
  // Only the medians go to our standard output: the commands' own output
  // would mix into it (and writing it to a terminal would be timed too).
  const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null < 0) std::perror("/dev/null");
  return null;
}

// The first failing run ends the whole measurement with 1, so a median of only some of the runs is
// not printed. Wrong arguments give 2.
int Time(int argc, char** argv) {
  if (argc < 4) return 2;
  const int runs = std::atoi(argv[2]);
  if (runs < 1) return 2;
  const int null = OpenNull();
  if (null < 0) return 1;
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    // argv itself ends with a null pointer, so its tail can go to execvp as it stands.
    const double time = RunOnce(null, argv + 3);
    if (time < 0) {
      std::fprintf(stderr, "%s failed\n", argv[3]);
      return 1;
    }
    times.push_back(time);
  }
  std::printf("%.1f\n", Median(times));
  return 0;
}

// One command of `rounds`: its label and its words (null-terminated).
struct Timed {
  std::string label;
  // The words point into argv, which lives as long as the process; Rounds appends the closing
  // null.
  std::vector<char*> command;
  std::vector<double> times;
};

// What is done before every run of `rounds`, untimed.
struct Preparation {
  std::vector<std::pair<std::string, std::string>> copies;  // from, to
  std::vector<std::string> removals;

  // Copies come before removals, so a target must not lie inside a cleared folder: it would be
  // gone again before the run. The first failure stops the preparation, and Rounds then stops too.
  bool Run() const {
    std::error_code error;
    for (const auto& [from, to] : copies) {
      // From the second run on the target already exists, hence overwrite_existing. Its folder
      // must exist, as copy_file creates none.
      if (!std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing,
                                      error)) {
        std::fprintf(stderr, "cannot copy %s to %s: %s\n", from.c_str(), to.c_str(),
                     error.message().c_str());
        return false;
      }
    }
    for (const std::string& folder : removals) {
      // A folder that is not there is no error for remove_all, so the first run needs no special
      // case.
      std::filesystem::remove_all(folder, error);
      if (error) {
        std::fprintf(stderr, "cannot remove %s: %s\n", folder.c_str(), error.message().c_str());
        return false;
      }
    }
    return true;
  }
};

// Reads the preparation up to the first "::" and the commands after it, then runs the commands in
// turn. The medians are printed only after the last round, so a failure on the way leaves no lines
// on standard output.
int Rounds(int argc, char** argv) {
  if (argc < 3) return 2;
  const int runs = std::atoi(argv[2]);
  if (runs < 1) return 2;
  Preparation preparation;
  int i = 3;
  for (; i < argc && std::strcmp(argv[i], "::") != 0; ++i) {
    // An option with too few arguments after it fails this test and ends at the message below
    // instead of reading past argv.
    if (std::strcmp(argv[i], "--fresh") == 0 && i + 2 < argc) {
      preparation.copies.emplace_back(argv[i + 1], argv[i + 2]);
      i += 2;
    } else if (std::strcmp(argv[i], "--clear") == 0 && i + 1 < argc) {
      preparation.removals.emplace_back(argv[++i]);
    } else {
      std::fprintf(stderr, "rounds: unknown argument %s\n", argv[i]);
      return 2;
    }
  }
  std::vector<Timed> commands;
  // The loop above stops only at a "::" or at the end, so the first word seen here opens a command
  // and back() has an element to return.
  for (; i < argc; ++i) {
    if (std::strcmp(argv[i], "::") == 0) {
      if (i + 2 >= argc) return 2;  // a label and a command after every ::
      commands.push_back(Timed{argv[++i], {}, {}});
      continue;
    }
    commands.back().command.push_back(argv[i]);
  }
  if (commands.empty()) return 2;
  // Catches a label followed directly by the next "::", as in ":: a :: b cmd", where "a" has no
  // words. The null must be added after all words are collected, since it ends the list for
  // execvp.
  for (Timed& timed : commands) {
    if (timed.command.empty()) return 2;
    timed.command.push_back(nullptr);
  }
  const int null = OpenNull();
  if (null < 0) return 1;
  // Round 0 settles caches and is not counted.
  for (int round = 0; round <= runs; ++round) {
    for (Timed& timed : commands) {
      // Runs before each command, round 0 included, and outside the clock in RunOnce. With RUNS 5
      // and two commands there are 12 preparations and 12 runs, of which 10 are counted.
      if (!preparation.Run()) return 1;
      const double time = RunOnce(null, timed.command.data());
      if (time < 0) {
        std::fprintf(stderr, "%s (%s) failed\n", timed.label.c_str(), timed.command[0]);
        return 1;
      }
      if (round > 0) timed.times.push_back(time);
    }
  }
  for (const Timed& timed : commands)
    std::printf("%s %.1f\n", timed.label.c_str(), Median(timed.times));
  return 0;
}

}  // namespace

// The mode's result becomes the exit code: 0 when done, 1 when a file or a command failed, 2 for
// wrong arguments. The usage text is printed only here, so a mode that finds too few arguments
// returns 2 without it.
int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "table") == 0) return Table(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "time") == 0) return Time(argc, argv);
  if (argc >= 2 && std::strcmp(argv[1], "rounds") == 0) return Rounds(argc, argv);
  std::fprintf(stderr,
               "usage: ks_bench_report table --reader=F --operations=F --callgrind=D --startup=F"
               " [--commands=F] [--rollout=F]\n"
               "       ks_bench_report time RUNS COMMAND [ARGUMENTS...]\n"
               "       ks_bench_report rounds RUNS [--fresh FROM TO]... [--clear DIR]... "
               ":: LABEL COMMAND [ARGUMENTS...]...\n");
  return 2;
}
