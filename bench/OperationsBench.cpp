// Whole operations through the module as a host runs them, for 1, 10 and
// 100 boards: export of a live system (a store file of the configuration
// services) into a portable configuration (the host's stream provider);
// import of that portable configuration into a live system whose boards
// pair by every rule of the cascade in turn, or only by the last; import
// of it into a new template file. Each case reports its time, and the
// module allocator's peak of live bytes during the operation and the
// blocks it left live after it.
//
//   ks_bench_operations [--data=DIR] [benchmark flags]
//   ks_bench_operations [--data=DIR] --once=NAME
//
// --once runs the case NAME (e.g. import-live/last-rule/100) once to warm
// up and once more with callgrind's collection switched on around it
// (run under valgrind --tool=callgrind --collect-atstart=no).
#include <benchmark/benchmark.h>
#include <kspalu.h>
#include <sys/stat.h>
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchHost.h"
#include "BoardStores.h"
#include "CopyOperation.h"
#include "ServicesRegistry.h"
#include "orvale/StreamProvider.h"
#include "orvale/TargetDescription.h"

namespace {

using ks::bench::PairingMix;
using orvale::StreamProvider;
using orvale::TargetDescription;

const unsigned kBoardCounts[] = {1, 10, 100};

TargetDescription::Text Wide(const std::string& text) {
  return std::basic_string<WCHAR>(text.begin(), text.end());
}

std::string ReadBytes(const std::string& path) {
  std::string bytes;
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    char block[65536];
    size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, got);
    std::fclose(file);
  }
  return bytes;
}

void WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) std::abort();
  std::fclose(file);
}

// Releases a host object that came with one reference.
struct Releaser {
  void operator()(IUnknown* object) const {
    if (object) object->Release();
  }
};
using Held = std::unique_ptr<IUnknown, Releaser>;

Held System(const std::string& storePath) {
  return Held(TargetDescription::ForSystem(std::nullopt, Wide(storePath)));
}

// One case: what to do before each operation (not timed), the operation
// itself, and a check of its result after the first one.
struct Case {
  std::string name;
  std::function<void()> prepare;
  std::function<HRESULT(size_t* items)> operate;
  std::function<bool()> check;
};

// What the host holds for the cases: the module, the stores and the
// portable configurations exported from the source systems.
class Cases {
 public:
  Cases(const std::string& data, IpcExpert3* expert) : data_(data), expert_(expert) {
    mkdir(data.c_str(), 0755);
    for (unsigned boards : kBoardCounts) AddCases(boards);
  }
  const std::vector<Case>& All() const { return cases_; }
  const Case* Find(const std::string& name) const {
    for (const Case& c : cases_)
      if (c.name == name) return &c;
    return nullptr;
  }

 private:
  void AddCases(unsigned boards) {
    const std::string n = std::to_string(boards);
    const std::string source = data_ + "/source-" + n + ".json";
    ks::bench::WriteSourceStore(source, boards);

    // The portable configuration of the source system, exported once for
    // the imports.
    StreamProvider* exported = StreamProvider::Create();
    providers_.emplace_back(exported);
    {
      const Held system = System(source);
      if (FAILED(ks::bench::RunCopy(expert_, system.get(), exported))) {
        std::fprintf(stderr, "export of %u boards failed\n", boards);
        std::exit(1);
      }
    }

    cases_.push_back(Case{"export/" + n, [] {},
                          [this, source](size_t* items) {
                            const Held system = System(source);
                            const Held portable(StreamProvider::Create());
                            return ks::bench::RunCopy(expert_, system.get(), portable.get(), items);
                          },
                          [] { return true; }});

    for (const auto& [label, mix] : {std::pair{"every-rule", PairingMix::EveryRule},
                                     std::pair{"last-rule", PairingMix::LastRuleOnly}}) {
      const std::string destination = data_ + "/destination-" + n + "-" + label + ".json";
      ks::bench::WriteDestinationStore(destination, boards, mix);
      const std::string pristine = ReadBytes(destination);
      const PairingMix kind = mix;
      cases_.push_back(Case{std::string("import-live/") + label + "/" + n,
                            [destination, pristine] { WriteBytes(destination, pristine); },
                            [this, exported, destination](size_t* items) {
                              const Held system = System(destination);
                              return ks::bench::RunCopy(expert_, exported, system.get(), items);
                            },
                            [destination, boards, kind] {
                              return ks::bench::BoardsCarryingTheirSource(destination, boards,
                                                                          kind) == boards;
                            }});
    }

    const std::string file = data_ + "/imported-" + n + ".ini";
    cases_.push_back(Case{"import-template/" + n, [file] { std::remove(file.c_str()); },
                          [this, exported, file](size_t* items) {
                            const Held target(TargetDescription::ForFile(file.c_str()));
                            return ks::bench::RunCopy(expert_, exported, target.get(), items);
                          },
                          [file, boards] {
                            // One section per board.
                            const std::string text = ReadBytes(file);
                            unsigned sections = 0;
                            for (size_t at = 0; (at = text.find("[gpib", at)) != std::string::npos;
                                 ++at)
                              ++sections;
                            return sections == boards;
                          }});
  }

  std::string data_;
  IpcExpert3* expert_;
  std::vector<Case> cases_;
  std::vector<Held> providers_;
};

// The module allocator over one operation: the peak of live bytes above
// what was live before it, and the blocks it left live.
struct ModuleMemory {
  size_t peakBytes = 0;
  long blocksLeft = 0;
};

HRESULT Operate(const Case& c, ModuleMemory* memory, size_t* items) {
  const long blocks = kspaluLiveBlocks();
  const size_t bytes = kspaluLiveBytes();
  kspaluResetPeakBytes();
  const HRESULT status = c.operate(items);
  const size_t peak = kspaluPeakBytes() - bytes;
  if (peak > memory->peakBytes) memory->peakBytes = peak;
  const long left = kspaluLiveBlocks() - blocks;
  if (left != 0) memory->blocksLeft = left;
  return status;
}

void Run(benchmark::State& state, const Case* c) {
  ModuleMemory memory;
  size_t items = 0;
  bool checked = false;
  for (auto _ : state) {
    state.PauseTiming();
    c->prepare();
    state.ResumeTiming();
    const HRESULT status = Operate(*c, &memory, &items);
    if (FAILED(status)) {
      state.SkipWithError(("the operation failed, status " + std::to_string(status)).c_str());
      break;
    }
    if (!checked) {
      state.PauseTiming();
      checked = true;
      if (!c->check()) {
        state.SkipWithError("the operation's result is not what it should be");
        break;
      }
      state.ResumeTiming();
    }
  }
  state.counters["items"] = static_cast<double>(items);
  state.counters["module_peak_bytes"] = static_cast<double>(memory.peakBytes);
  state.counters["module_blocks_left"] = static_cast<double>(memory.blocksLeft);
  state.counters["module_live_blocks"] = static_cast<double>(kspaluLiveBlocks());
}

// --once: the case once to warm up, then once under callgrind's collection.
int RunOnce(const Cases& cases, const std::string& name) {
  const Case* c = cases.Find(name);
  if (!c) {
    std::fprintf(stderr, "no case %s\n", name.c_str());
    return 2;
  }
  ModuleMemory memory;
  size_t items = 0;
  c->prepare();
  if (FAILED(Operate(*c, &memory, &items))) return 1;
  c->prepare();
  CALLGRIND_TOGGLE_COLLECT;
  const HRESULT status = Operate(*c, &memory, &items);
  CALLGRIND_TOGGLE_COLLECT;
  if (FAILED(status) || !c->check()) return 1;
  std::printf("%s: %zu items, module peak %zu bytes, %ld blocks left\n", name.c_str(), items,
              memory.peakBytes, memory.blocksLeft);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string data = "bench-data/operations";
  std::string once;
  std::vector<char*> rest{argv[0]};
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--data=", 7) == 0)
      data = argv[i] + 7;
    else if (std::strncmp(argv[i], "--once=", 7) == 0)
      once = argv[i] + 7;
    else
      rest.push_back(argv[i]);
  }
  const std::string folder = ks::bench::ExecutableFolder();
  const ks::bench::ServicesRegistry registry(folder + "ovs/");
  const ks::bench::BenchHost host(folder + "ksGPIBpc.pce");
  if (!host.ok()) {
    std::fprintf(stderr, "the module did not load and register\n");
    return 1;
  }
  const Cases cases(data, host.Expert());
  if (!once.empty()) return RunOnce(cases, once);

  for (const Case& c : cases.All())
    benchmark::RegisterBenchmark(c.name.c_str(), &Run, &c)
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(3)
        ->ReportAggregatesOnly(true);
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
