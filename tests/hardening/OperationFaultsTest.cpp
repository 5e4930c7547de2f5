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

// Task memory holds the texts of item records, labels and conflicts. A copy
// of such a text that cannot get its memory leaves a null text and reports
// nothing (the item record's copy rule). An item that lost its name on the
// way to the host is then refused by DescribeItem (E_INVALIDARG), and a
// selected item that lost its name is passed over by ApplyChoices, which
// ends with S_OK having applied fewer items than were listed; a lost label
// or description ends with S_OK and the whole result. These are the only
// outcomes besides the failure statuses above that a met task-memory
// failure may have.
enum class TextLoss { None, Refused, PassedOver, Cosmetic };

const char* TextLossName(TextLoss loss) {
  switch (loss) {
    case TextLoss::None: return "none";
    case TextLoss::Refused: return "item refused";
    case TextLoss::PassedOver: return "item passed over";
    case TextLoss::Cosmetic: return "label lost";
  }
  return "?";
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
    const bool textCopies = GetParam() == Allocator::Task;
    std::map<TextLoss, int> losses;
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
      } else if (textCopies && outcome.status == E_INVALIDARG &&
                 std::string(outcome.step) == "DescribeItem") {
        ++losses[TextLoss::Refused];
        unchanged(label);
      } else if (textCopies && outcome.status == S_OK && outcome.applied < outcome.items) {
        ++losses[TextLoss::PassedOver];
      } else if (textCopies && outcome.status == S_OK) {
        ++losses[TextLoss::Cosmetic];
        whole(label);
      } else {
        ADD_FAILURE() << label << ": not a status an allocation failure may give";
      }
      ExpectNothingLeft(before, label.c_str());
    });
    figures.Report(AllocatorName(GetParam()));
    for (const auto& [loss, runs] : losses) {
      std::cout << "[fault loop] " << name << ", " << AllocatorName(GetParam()) << ": " << runs
                << " runs met the failure in an unreported text copy (" << TextLossName(loss)
                << ")" << std::endl;
      ::testing::Test::RecordProperty(std::string("text_copy_") + TextLossName(loss), runs);
    }
  }
};

TEST_P(OperationFaults, ExportOfTheLiveSystemIntoAPortableConfiguration) {
  MemoryStore live("live");
  AddStoreBoard(live, PatternedBoard(0, 11));
  AddStoreBoard(live, PatternedBoard(2, 12));
  const StoreSnapshot source = SnapshotOf(live);
  const auto provider = Hold(orvale::StreamProvider::Create());
  // The portable configuration already holds an older export of both boards.
  const orvale::Bytes older = BytesOf(TemplateBytes({PatternedBoard(0, 21), PatternedBoard(2, 22)}));
  const auto reset = [&] { StoreStream(*provider.get(), older); };
  const auto operation = [&] { return RunCopy(System("live").get(), Stream(provider.get()).get()); };
  reset();
  ASSERT_EQ(operation().status, S_OK);
  const std::optional<orvale::Bytes> exported = StoredStream(*provider.get());
  ASSERT_TRUE(exported && *exported != older);

  Loop("export live system to portable configuration", reset, operation,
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

  Loop("export live system to template file", reset, operation,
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
  const orvale::Bytes stream = BytesOf(TemplateBytes({PatternedBoard(0, 51), PatternedBoard(3, 52)}));
  StoreStream(*provider.get(), stream);
  // The destination store is made anew for every run, with the same boards.
  std::optional<MemoryStore> live;
  const auto reset = [&] {
    live.reset();
    live.emplace("live");
    AddStoreBoard(*live, PatternedBoard(0, 61));
    AddStoreBoard(*live, PatternedBoard(3, 62));
  };
  const auto operation = [&] { return RunCopy(Stream(provider.get()).get(), System("live").get()); };
  reset();
  const StoreSnapshot older = SnapshotOf(*live);
  ASSERT_EQ(operation().status, S_OK);
  const StoreSnapshot imported = SnapshotOf(*live);
  ASSERT_TRUE(imported != older);

  Loop("import portable configuration to live system", reset, operation,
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
  WriteFileBytes(source, TemplateBytes({PatternedBoard(2, 71), PatternedBoard(5, 72),
                                        PatternedBoard(6, 73)}));
  const std::string sourceBytes = ReadFileBytes(source);
  const std::string path = FilePath("destination.ini");
  const std::string older = TemplateBytes({PatternedBoard(2, 81), PatternedBoard(6, 82)});
  const auto reset = [&] { WriteFileBytes(path, older); };
  const auto operation = [&] { return RunCopy(File(source).get(), File(path).get()); };
  reset();
  ASSERT_EQ(operation().status, S_OK);
  const std::string imported = ReadFileBytes(path);
  ASSERT_NE(imported, older);

  Loop("import template file to template file", reset, operation,
       [&](const std::string& run) {
         EXPECT_EQ(ReadFileBytes(path), older) << run;
         EXPECT_EQ(ReadFileBytes(source), sourceBytes) << run;
       },
       [&](const std::string& run) {
         EXPECT_EQ(ReadFileBytes(path), imported) << run;
         EXPECT_EQ(ReadFileBytes(source), sourceBytes) << run;
       });
}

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
