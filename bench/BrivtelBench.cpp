// The driver's configuration library (brivtel.dll) on a template file of
// 100, 500 and 2,000 sections, the way the module uses it: every section
// written one call at a time into a new file (a save), and every section
// read one call at a time (a load): once from a file new to the library
// (written by someone else since, so read and parsed anew) and once from a
// file it holds a copy of. Each case reports its time, the sections per
// second and the files the library parsed whole per run; time per section
// that stays flat from 100 to 2,000 sections is a load linear in the size.
//
//   ks_bench_brivtel [--data=DIR] [benchmark flags]
#include <benchmark/benchmark.h>
#include <brivtel.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr size_t kRecordBytes = 235;
const int kSectionCounts[] = {100, 500, 2000};

struct Record {
  unsigned char bytes[kRecordBytes];
  BoardTemplate* get() { return reinterpret_cast<BoardTemplate*>(bytes); }
};

std::vector<Record> Records(int count) {
  std::mt19937 random(7);
  std::vector<Record> records(static_cast<size_t>(count));
  for (Record& record : records)
    for (unsigned char& byte : record.bytes) byte = static_cast<unsigned char>(random());
  return records;
}

std::string SectionName(int i) { return "gpib" + std::to_string(i); }

std::string data = "bench-data/brivtel";

std::string FileFor(const char* what, int sections) {
  return data + "/" + what + "-" + std::to_string(sections) + ".tpl";
}

// A file of `sections` sections written by the library.
bool WriteFile(const std::string& path, std::vector<Record>& records) {
  std::remove(path.c_str());
  for (size_t i = 0; i < records.size(); ++i)
    if (!SetBoardTemplate(SectionName(static_cast<int>(i)).c_str(), records[i].get(), 0,
                          path.c_str()))
      return false;
  return true;
}

// Dates the file anew, a different moment every time and long enough ago to
// count as settled: to the library it is a file it has not read.
void Redate(const std::string& path) {
  static long step = 0;
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  clock_gettime(CLOCK_REALTIME, &times[1]);
  times[1].tv_sec -= 3600;
  times[1].tv_nsec = (++step % 999999) * 1000 + 1;
  utimensat(AT_FDCWD, path.c_str(), times, 0);
}

void Report(benchmark::State& state, int sections, unsigned long parses) {
  state.counters["sections"] = benchmark::Counter(static_cast<double>(sections),
                                                  benchmark::Counter::kIsIterationInvariantRate);
  state.counters["parses_per_run"] =
      static_cast<double>(parses) / static_cast<double>(state.iterations());
}

void WriteEverySection(benchmark::State& state) {
  const int sections = static_cast<int>(state.range(0));
  std::vector<Record> records = Records(sections);
  const std::string path = FileFor("write", sections);
  const unsigned long before = brivtelFileParses();
  for (auto _ : state) {
    if (!WriteFile(path, records)) {
      state.SkipWithError("a section could not be written");
      break;
    }
  }
  Report(state, sections, brivtelFileParses() - before);
}

void ReadEverySection(benchmark::State& state, bool newToTheLibrary) {
  const int sections = static_cast<int>(state.range(0));
  std::vector<Record> records = Records(sections);
  const std::string path = FileFor(newToTheLibrary ? "read-new" : "read-kept", sections);
  if (!WriteFile(path, records)) {
    state.SkipWithError("the file could not be written");
    return;
  }
  Redate(path);
  unsigned long parses = 0;
  bool checked = false;
  for (auto _ : state) {
    if (newToTheLibrary) {
      state.PauseTiming();
      Redate(path);
      state.ResumeTiming();
    }
    const unsigned long before = brivtelFileParses();
    for (int i = 0; i < sections; ++i) {
      Record read{};
      if (!GetBoardTemplate(SectionName(i).c_str(), read.get(), path.c_str())) {
        state.SkipWithError("a section could not be read");
        return;
      }
      if (!checked &&
          std::memcmp(read.bytes, records[static_cast<size_t>(i)].bytes, kRecordBytes) != 0) {
        state.SkipWithError("a section read back is not what was written");
        return;
      }
    }
    checked = true;
    parses += brivtelFileParses() - before;
  }
  Report(state, sections, parses);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--data=", 7) == 0)
      data = argv[i] + 7;
    else
      rest.push_back(argv[i]);
  }
  std::error_code error;
  std::filesystem::create_directories(data, error);
  for (const int sections : kSectionCounts) {
    benchmark::RegisterBenchmark("brivtel/write-every-section", &WriteEverySection)
        ->Arg(sections)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("brivtel/read-every-section/new-file",
                                 [](benchmark::State& state) { ReadEverySection(state, true); })
        ->Arg(sections)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("brivtel/read-every-section/kept-file",
                                 [](benchmark::State& state) { ReadEverySection(state, false); })
        ->Arg(sections)
        ->Unit(benchmark::kMillisecond);
  }
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
