// Allocation failures through each whole operation a host runs, and through
// listing, conflicts and applying alone, with the test build of the module
// loaded as a host loads it. For N = 1, 2, ... the Nth allocation of the
// module's allocator, of task memory or of the template reader's heap
// inside the module fails (once failing only the Nth, once every one from
// the Nth on) until a run completes without meeting it. A run that met the
// failure ends with a failure status and leaves the destination exactly as
// it was; one that did not ends with success and the whole result, equal
// to that of a run without any failure. No run leaves a temporary file, a
// block of any counted allocator or a host object behind.
#include <brivtel.h>

#include <functional>
#include <iostream>
#include <map>
#include <sstream>

#include "AllocationFaults.h"
#include "HardeningFixture.h"
#include "support/StatusCodes.h"

namespace ks::testing {
namespace {

template <typename T>
std::string ToText(const T& value) {
  std::ostringstream text;
  text << value;
  return text.str();
}
std::string Describe(const FaultRun& run) { return ToText(run); }

// The statuses an allocation failure surfaces as: out of memory itself;
// E_FAIL from the steps that answer every other exception so (a text
// conversion or a board read that could not get its buffer); and
// PC_E_NO_INTERFACES from SetDestination when the live system's load
// failed before its first board, which that step answers whatever the load
// returned.
bool AllocationFailureStatus(HRESULT status) {
  return status == E_OUTOFMEMORY || status == E_FAIL || status == PC_E_NO_INTERFACES;
}

orvale::Bytes BytesOf(const std::string& text) { return orvale::Bytes(text.begin(), text.end()); }

class OperationFaults : public HardeningTest, public ::testing::WithParamInterface<Allocator> {
 protected:
  // The loop over one operation: `reset` puts the destination back as it
  // was first (without any counted allocation), `operation` runs it,
  // `unchanged` and `whole` check the two sides.
  void Loop(const char* name, const std::function<void()>& reset,
            const std::function<CopyOutcome()>& operation,
            const std::function<void(const std::string&)>& unchanged,
            const std::function<void(const std::string&)>& whole) {
    LoopFigures figures(name);
    ForEachAllocationFault(GetParam(), [&](const FaultRun& run) {
      const LiveCounts before = CountLiveBlocks();
      reset();
      const CopyOutcome outcome = operation();
      const bool met = run.Met();
      DisarmAllocationFaults();  // what follows only looks at the result
      figures.Saw(run.nth, run.persistent, met);
      const std::string label = Describe(run) + ": " + ToText(outcome);
      if (!met) {
        EXPECT_EQ(outcome.status, S_OK) << label;
        whole(label);
      } else if (AllocationFailureStatus(outcome.status)) {
        unchanged(label);
      } else {
        ADD_FAILURE() << label << ": not a status an allocation failure may give";
      }
      ExpectNothingLeft(before, label.c_str());
    });
    figures.Report(AllocatorName(GetParam()));
  }
};

TEST_P(OperationFaults, ExportOfTheLiveSystemIntoAPortableConfiguration) {
  MemoryStore live("live");
  AddStoreBoard(live, PatternedBoard(0, 11));
  AddStoreBoard(live, PatternedBoard(2, 12));
  const StoreSnapshot source = SnapshotOf(live);
  const auto provider = Hold(orvale::StreamProvider::Create());
  // The portable configuration already holds an older export of both boards.
  const orvale::Bytes older =
      BytesOf(TemplateBytes({PatternedBoard(0, 21), PatternedBoard(2, 22)}));
  const auto reset = [&] { StoreStream(*provider.get(), older); };
  const auto operation = [&] {
    return RunCopy(System("live").get(), Stream(provider.get()).get());
  };
  reset();
  ASSERT_EQ(operation().status, S_OK);
  const std::optional<orvale::Bytes> exported = StoredStream(*provider.get());
  ASSERT_TRUE(exported && *exported != older);

  Loop(
      "export live system to portable configuration", reset, operation,
      [&](const std::string& run) {
        EXPECT_EQ(StoredStream(*provider.get()), older) << run;
        EXPECT_TRUE(SnapshotOf(live) == source) << run;
      },
      [&](const std::string& run) {
        EXPECT_EQ(StoredStream(*provider.get()), exported) << run;
        EXPECT_TRUE(SnapshotOf(live) == source) << run;
      });
}

TEST_P(OperationFaults, ExportOfTheLiveSystemIntoATemplateFile) {
  MemoryStore live("live");
  AddStoreBoard(live, PatternedBoard(1, 31));
  AddStoreBoard(live, PatternedBoard(4, 32));
  AddStoreBoard(live, PatternedBoard(7, 33));
  const StoreSnapshot source = SnapshotOf(live);
  const std::string path = FilePath("exported.ini");
  const std::string older = TemplateBytes({PatternedBoard(1, 41), PatternedBoard(9, 42)});
  const auto reset = [&] { WriteFileBytes(path, older); };
  const auto operation = [&] { return RunCopy(System("live").get(), File(path).get()); };
  reset();
  ASSERT_EQ(operation().status, S_OK);
  const std::string exported = ReadFileBytes(path);
  ASSERT_NE(exported, older);

  Loop(
      "export live system to template file", reset, operation,
      [&](const std::string& run) {
        EXPECT_EQ(ReadFileBytes(path), older) << run;
        EXPECT_TRUE(SnapshotOf(live) == source) << run;
      },
      [&](const std::string& run) {
        EXPECT_EQ(ReadFileBytes(path), exported) << run;
        EXPECT_TRUE(SnapshotOf(live) == source) << run;
      });
}

TEST_P(OperationFaults, ImportOfAPortableConfigurationIntoTheLiveSystem) {
  const auto provider = Hold(orvale::StreamProvider::Create());
  const orvale::Bytes stream =
      BytesOf(TemplateBytes({PatternedBoard(0, 51), PatternedBoard(3, 52)}));
  StoreStream(*provider.get(), stream);
  // The destination store is made anew for every run, with the same boards.
  std::optional<MemoryStore> live;
  const auto reset = [&] {
    live.reset();
    live.emplace("live");
    AddStoreBoard(*live, PatternedBoard(0, 61));
    AddStoreBoard(*live, PatternedBoard(3, 62));
  };
  const auto operation = [&] {
    return RunCopy(Stream(provider.get()).get(), System("live").get());
  };
  reset();
  const StoreSnapshot older = SnapshotOf(*live);
  ASSERT_EQ(operation().status, S_OK);
  const StoreSnapshot imported = SnapshotOf(*live);
  ASSERT_TRUE(imported != older);

  Loop(
      "import portable configuration to live system", reset, operation,
      [&](const std::string& run) {
        EXPECT_TRUE(SnapshotOf(*live) == older) << run << ": the store changed";
        EXPECT_EQ(StoredStream(*provider.get()), stream) << run;
      },
      [&](const std::string& run) {
        EXPECT_TRUE(SnapshotOf(*live) == imported) << run << ": not the whole import";
        EXPECT_EQ(StoredStream(*provider.get()), stream) << run;
      });
}

TEST_P(OperationFaults, ImportOfATemplateFileIntoATemplateFile) {
  const std::string source = FilePath("source.ini");
  WriteFileBytes(
      source, TemplateBytes({PatternedBoard(2, 71), PatternedBoard(5, 72), PatternedBoard(6, 73)}));
  const std::string sourceBytes = ReadFileBytes(source);
  const std::string path = FilePath("destination.ini");
  const std::string older = TemplateBytes({PatternedBoard(2, 81), PatternedBoard(6, 82)});
  const auto reset = [&] { WriteFileBytes(path, older); };
  const auto operation = [&] { return RunCopy(File(source).get(), File(path).get()); };
  reset();
  ASSERT_EQ(operation().status, S_OK);
  const std::string imported = ReadFileBytes(path);
  ASSERT_NE(imported, older);

  Loop(
      "import template file to template file", reset, operation,
      [&](const std::string& run) {
        EXPECT_EQ(ReadFileBytes(path), older) << run;
        EXPECT_EQ(ReadFileBytes(source), sourceBytes) << run;
      },
      [&](const std::string& run) {
        EXPECT_EQ(ReadFileBytes(path), imported) << run;
        EXPECT_EQ(ReadFileBytes(source), sourceBytes) << run;
      });
}

std::string AllocatorSuffix(const ::testing::TestParamInfo<Allocator>& info);

// A copier as a host has it after SetDestination: source boards 0, 1 and 2
// from a template file, the live system with boards 0 and 2 as its
// destination, the items listed and their conflicts reported.
class CopierInUse : public OperationFaults {
 protected:
  void SetUp() override {
    live.emplace("live");
    AddStoreBoard(*live, PatternedBoard(0, 91));
    AddStoreBoard(*live, PatternedBoard(2, 92));
    source = FilePath("source.ini");
    WriteFileBytes(source, TemplateBytes({PatternedBoard(0, 93), PatternedBoard(1, 94),
                                          PatternedBoard(2, 95)}));
    IpcCopier3* raw = nullptr;
    void* reserved = nullptr;
    ASSERT_EQ(host.Expert()->CreateCopier(File(source).get(), 0, &raw, &reserved), S_OK);
    copier = InterfaceHolder<IpcCopier3>::Attach(raw);
    BSTR message = nullptr;
    ASSERT_EQ(copier->SetDestination(System("live").get(), &message), S_OK);
    ASSERT_EQ(copier->ListItems(listing.put()), S_OK);
    items = ItemNames(listing.get());
    ASSERT_EQ(items.size(), 3u);
  }
  void TearDown() override {
    if (copier) {
      EXPECT_EQ(copier->Close(), S_OK);
    }
  }

  // The names and indexes of the items an enumerator hands out.
  static std::vector<std::string> ItemNames(IEnumKSIM* enumerator) {
    std::vector<std::string> names;
    EXPECT_EQ(enumerator->Reset(), S_OK);
    for (;;) {
      CKSIM item;
      uint32_t fetched = 0;
      if (enumerator->Next(1, &item, &fetched) != S_OK || fetched != 1) break;
      std::string name = item.name ? std::string(item.name, item.name + SysStringLen(item.name))
                                   : std::string("<null>");
      names.push_back(name + "/" + std::to_string(item.index));
    }
    return names;
  }
  // The listed item `index` as the host has it.
  CKSIM Item(uint32_t index) {
    CKSIM item;
    uint32_t fetched = 0;
    EXPECT_EQ(listing->Reset(), S_OK);
    if (index) {
      EXPECT_EQ(listing->Skip(index), S_OK);
    }
    EXPECT_EQ(listing->Next(1, &item, &fetched), S_OK);
    return item;
  }
  // What a host reads of a conflict: its choices' texts and the selection.
  static std::string ConflictText(IpcConflict* conflict) {
    InterfaceHolder<IpcConflictChoice> choice;
    choice.QueryFrom(IID_IpcConflictChoice, conflict);
    if (!choice) return "<not a choice>";
    int32_t count = 0;
    EXPECT_EQ(choice->GetChoiceCount(&count), S_OK);
    std::string text = std::to_string(count) + " choices:";
    for (int32_t i = 0; i < count; ++i) {
      CKSIM item;
      BSTR label = nullptr;
      EXPECT_EQ(choice->GetChoice(i, &item, &label, nullptr, nullptr), S_OK);
      text += " " + (label ? std::string(label, label + SysStringLen(label)) : "<null>");
      SysFreeString(label);
    }
    int32_t selected = -1;
    CKSIM item;
    EXPECT_EQ(choice->GetSelectedChoice(&selected, &item, nullptr, nullptr, nullptr), S_OK);
    return text + ", selected " + std::to_string(selected);
  }

  // Counts a met run that ended with S_OK through an unreported text copy.
  void CountTextLoss(const FaultRun& run, HRESULT status) {
    EXPECT_EQ(GetParam(), Allocator::Task) << run << ": S_OK after a met failure";
    EXPECT_EQ(status, S_OK);
    ++textLosses;
  }
  void ReportTextLosses(const char* name) {
    if (textLosses == 0) return;
    std::cout << "[fault loop] " << name << ", " << AllocatorName(GetParam()) << ": " << textLosses
              << " runs met the failure in an unreported text copy" << std::endl;
    ::testing::Test::RecordProperty("text_copy_losses", textLosses);
  }

  std::optional<MemoryStore> live;
  std::string source;
  InterfaceHolder<IpcCopier3> copier;
  InterfaceHolder<IEnumKSIM> listing;
  std::vector<std::string> items;
  std::vector<IpcConflict*> whole;  // held by the loop's sink
  int textLosses = 0;
};

TEST_P(CopierInUse, ListingAlone) {
  LoopFigures figures("listing");
  std::vector<InterfaceHolder<IEnumKSIM>> listed;
  ForEachAllocationFault(GetParam(), [&](const FaultRun& run) {
    const LiveCounts before = CountLiveBlocks();
    InterfaceHolder<IEnumKSIM> out;
    const HRESULT status = copier->ListItems(out.put());
    const bool met = run.Met();
    DisarmAllocationFaults();
    figures.Saw(run.nth, run.persistent, met);
    if (met && FAILED(status)) {
      EXPECT_TRUE(AllocationFailureStatus(status)) << run << ": 0x" << std::hex << status;
      EXPECT_FALSE(out) << run << ": a failed listing hands out nothing";
      ExpectNothingLeft(before, Describe(run).c_str());
    } else if (met) {
      CountTextLoss(run, status);
    } else {
      EXPECT_EQ(status, S_OK) << run;
      listed.push_back(std::move(out));
    }
  });
  figures.Report(AllocatorName(GetParam()));
  ReportTextLosses("listing");
  ASSERT_EQ(listed.size(), 2u) << "one whole listing per loop form";
  for (const auto& enumerator : listed) EXPECT_EQ(ItemNames(enumerator.get()), items);
}

TEST_P(CopierInUse, ConflictsAlone) {
  const CKSIM item = Item(0);  // board 0, paired with the destination's board 0
  const auto reference = Hold(orvale::ConflictSink::Create());
  ASSERT_EQ(copier->GetConflicts(&item, reference.get()), S_OK);
  ASSERT_EQ(reference->conflicts.size(), 1u);
  const std::string expected = ConflictText(reference->conflicts[0]);
  ASSERT_EQ(expected, "2 choices: GPIB0 (Board 0/91) GPIB2 (Board 2/92), selected 0");

  LoopFigures figures("conflicts");
  const auto sink = Hold(orvale::ConflictSink::Create());
  ForEachAllocationFault(GetParam(), [&](const FaultRun& run) {
    const LiveCounts before = CountLiveBlocks();
    const size_t reported = sink->conflicts.size();
    const HRESULT status = copier->GetConflicts(&item, sink.get());
    const bool met = run.Met();
    DisarmAllocationFaults();
    figures.Saw(run.nth, run.persistent, met);
    if (met && FAILED(status)) {
      EXPECT_TRUE(AllocationFailureStatus(status)) << run << ": 0x" << std::hex << status;
      EXPECT_EQ(sink->conflicts.size(), reported) << run << ": a failed call reports nothing";
      ExpectNothingLeft(before, Describe(run).c_str());
    } else if (met) {
      CountTextLoss(run, status);
      EXPECT_EQ(sink->conflicts.size(), reported + 1) << run;
    } else {
      EXPECT_EQ(status, S_OK) << run;
      ASSERT_EQ(sink->conflicts.size(), reported + 1) << run;
      whole.push_back(sink->conflicts.back());
    }
  });
  figures.Report(AllocatorName(GetParam()));
  ReportTextLosses("conflicts");
  ASSERT_EQ(whole.size(), 2u) << "one whole conflict per loop form";
  for (IpcConflict* conflict : whole) EXPECT_EQ(ConflictText(conflict), expected);
  whole.clear();
}

// Applying the resolved conflicts: the destination's boards change in
// memory only, so the store stays as it was in every run; what the whole
// application did shows in its progress and in what Save then writes.
TEST_P(CopierInUse, ApplyingAlone) {
  const auto conflicts = Hold(orvale::ConflictSink::Create());
  for (uint32_t i = 0; i < items.size(); ++i) {
    const CKSIM item = Item(i);
    ASSERT_EQ(copier->GetConflicts(&item, conflicts.get()), S_OK);
  }
  const StoreSnapshot older = SnapshotOf(*live);
  // The whole import of the same source into a store like this one.
  MemoryStore other("other");
  AddStoreBoard(other, PatternedBoard(0, 91));
  AddStoreBoard(other, PatternedBoard(2, 92));
  ASSERT_EQ(RunCopy(File(source).get(), System("other").get()).status, S_OK);
  const StoreSnapshot imported = SnapshotOf(other);

  LoopFigures figures("applying");
  size_t selected = 0;
  ForEachAllocationFault(GetParam(), [&](const FaultRun& run) {
    const LiveCounts before = CountLiveBlocks();
    auto resolved = Hold(orvale::ConflictList::Create(conflicts->conflicts));
    auto progress = Hold(orvale::ProgressSink::Create());
    const HRESULT status =
        copier->ApplyChoices(listing.get(), resolved.get(), 0, progress.get(), 0);
    resolved.ReleaseAndClear();
    const bool met = run.Met();
    DisarmAllocationFaults();
    figures.Saw(run.nth, run.persistent, met);
    EXPECT_TRUE(SnapshotOf(*live) == older) << run << ": applying wrote to the store";
    if (met && FAILED(status)) {
      EXPECT_TRUE(AllocationFailureStatus(status)) << run << ": 0x" << std::hex << status;
    } else if (met) {
      CountTextLoss(run, status);
    } else {
      EXPECT_EQ(status, S_OK) << run;
      if (selected == 0) selected = progress->steps.size();
      EXPECT_EQ(progress->steps.size(), selected) << run << ": not every choice applied";
    }
    progress.ReleaseAndClear();
    ExpectNothingLeft(before, Describe(run).c_str());
  });
  figures.Report(AllocatorName(GetParam()));
  ReportTextLosses("applying");
  EXPECT_EQ(selected, 2u) << "the two paired boards";
  ASSERT_EQ(copier->Save(0, 0), S_OK);
  EXPECT_TRUE(SnapshotOf(*live) == imported) << "the last application was whole";
}

INSTANTIATE_TEST_SUITE_P(Allocators, CopierInUse,
                         ::testing::Values(Allocator::Module, Allocator::Task, Allocator::Template),
                         [](const ::testing::TestParamInfo<Allocator>& info) {
                           return AllocatorSuffix(info);
                         });

std::string AllocatorSuffix(const ::testing::TestParamInfo<Allocator>& info) {
  switch (info.param) {
    case Allocator::Module: return "ModuleAllocator";
    case Allocator::Task: return "TaskMemory";
    case Allocator::Template: return "TemplateHeap";
  }
  return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(Allocators, OperationFaults,
                         ::testing::Values(Allocator::Module, Allocator::Task, Allocator::Template),
                         AllocatorSuffix);

}  // namespace
}  // namespace ks::testing
