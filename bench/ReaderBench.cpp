// The template reader against its peers on the same generated files, in one
// run: TemplateDocument_ReadFile building its whole document; libinih's
// ini_parse with a callback that stores nothing; INIReader, which stores
// every entry; a bare memchr line count over the file (the limit). Each
// case also runs once in a child process of its own, whose peak resident
// set is the case's peak memory; the "process" case is that child doing
// nothing, the floor of every other.
//
//   ks_bench_reader [--data=DIR] [--sizes=4k,1m,64m] [benchmark flags]
#include <INIReader.h>
#include <benchmark/benchmark.h>
#include <ini.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "ChildPeak.h"
#include "TemplateGenerator.h"
#include "templatefile/TemplateDocument.h"

namespace {

using ks::bench::GeneratedTemplate;

constexpr uint64_t kSeed = 13;

// Each reader answers a count that depends on the whole input, so nothing
// can be left out.
size_t ReadOurs(const char* path) {
  TemplateDocument* document = TemplateDocument_Create(0);
  if (!document || TemplateDocument_ReadFile(document, path) != TPL_OK) std::abort();
  size_t entries = 0;
  const int32_t sections = TemplateDocument_SectionCount(document);
  for (int32_t i = 1; i <= sections; ++i)
    entries +=
        static_cast<size_t>(TemplateSection_EntryCount(TemplateDocument_Section(document, i)));
  TemplateDocument_Free(document);
  return entries;
}

int CountEntry(void* user, const char*, const char*, const char*) {
  ++*static_cast<size_t*>(user);
  return 1;
}

size_t ReadInih(const char* path) {
  size_t entries = 0;
  if (ini_parse(path, &CountEntry, &entries) != 0) std::abort();
  return entries;
}

size_t ReadIniReader(const char* path) {
  INIReader reader(path);
  if (reader.ParseError() != 0) std::abort();
  return 1;
}

size_t CountLines(const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (!file) std::abort();
  static char block[1 << 16];
  size_t lines = 0;
  size_t got = 0;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
    const char* p = block;
    const char* end = block + got;
    while ((p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p))))) {
      ++lines;
      ++p;
    }
  }
  std::fclose(file);
  return lines;
}

size_t DoNothing(const char*) { return 0; }

struct Reader {
  const char* name;
  size_t (*read)(const char* path);
};

const Reader kReaders[] = {
    {"ours", &ReadOurs},     {"inih", &ReadInih},     {"INIReader", &ReadIniReader},
    {"memchr", &CountLines}, {"process", &DoNothing},
};

const Reader* FindReader(const std::string& name) {
  for (const Reader& reader : kReaders)
    if (name == reader.name) return &reader;
  return nullptr;
}

struct Size {
  const char* label;
  size_t bytes;
};
const Size kSizes[] = {{"4k", 4u << 10}, {"1m", 1u << 20}, {"64m", 64u << 20}};

void Run(benchmark::State& state, const Reader* reader, std::string path, GeneratedTemplate file) {
  size_t bytes = 0;
  {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) std::abort();
    bytes = static_cast<size_t>(info.st_size);
  }
  for (auto _ : state) benchmark::DoNotOptimize(reader->read(path.c_str()));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["entries"] = static_cast<double>(file.entries);
  // Once per case, whatever the number of repetitions.
  static std::map<std::string, double> peaks;
  const std::string key = std::string(reader->name) + " " + path;
  if (!peaks.count(key)) peaks[key] = ks::bench::ChildPeakBytes({"--peak", reader->name, path});
  state.counters["peak_bytes"] = peaks[key];
}

std::vector<std::string> Split(const std::string& list) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t comma; (comma = list.find(',', start)) != std::string::npos; start = comma + 1)
    parts.push_back(list.substr(start, comma - start));
  parts.push_back(list.substr(start));
  return parts;
}

}  // namespace

int main(int argc, char** argv) {
  // A child of a peak measurement: one read, nothing printed.
  if (argc == 4 && std::strcmp(argv[1], "--peak") == 0) {
    const Reader* reader = FindReader(argv[2]);
    if (!reader) return 2;
    benchmark::DoNotOptimize(reader->read(argv[3]));
    ks::bench::ReportOwnPeak();
    return 0;
  }
  std::string data = "bench-data";
  std::string sizes = "4k,1m,64m";
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--data=", 7) == 0)
      data = argv[i] + 7;
    else if (std::strncmp(argv[i], "--sizes=", 8) == 0)
      sizes = argv[i] + 8;
    else
      rest.push_back(argv[i]);
  }
  mkdir(data.c_str(), 0755);
  for (const std::string& label : Split(sizes)) {
    const Size* size = nullptr;
    for (const Size& known : kSizes)
      if (label == known.label) size = &known;
    if (!size) {
      std::fprintf(stderr, "unknown size %s (4k, 1m, 64m)\n", label.c_str());
      return 2;
    }
    const std::string path = data + "/template-" + size->label + ".tpl";
    GeneratedTemplate file = ks::bench::EnsureTemplateFile(path, size->bytes, kSeed);
    for (const Reader& reader : kReaders) {
      benchmark::internal::Benchmark* case_ = benchmark::RegisterBenchmark(
          ("read/" + std::string(size->label) + "/" + reader.name).c_str(), &Run, &reader, path,
          file);
      case_->Unit(benchmark::kMillisecond)->Repetitions(3)->ReportAggregatesOnly(true);
      if (size->bytes >= (64u << 20)) case_->Iterations(1);
    }
  }
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
