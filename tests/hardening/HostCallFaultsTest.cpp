// Failures of the host's calls through whole operations, with the test
// build of the module loaded as a host loads it: each call of the host's
// own objects (target descriptions, stream provider and streams, the
// copier's sinks and conflict list) and each call into the live system's
// store fails at its Nth occurrence, for N = 1, 2, ... until the operation
// no longer reaches it; once failing only the Nth, once every one from the
// Nth on. A call whose answer the module relies on makes the operation end
// with a failure status and the destination exactly as before; a call
// whose answer it does not examine (the description, conflict and progress
// sinks, the conflict list's restart, a discard) changes nothing of the
// result.
#include <functional>
#include <iostream>
#include <map>
#include <sstream>

#include "HardeningFixture.h"
#include "orvale/HostControls.h"
#include "support/StatusCodes.h"

namespace ks::testing {
namespace {

using orvale::HostCall;

// The status the failing call answers: one no step of the module makes on
// its own, so that it can be told apart when the module passes it up.
constexpr HRESULT kInjected = E_ACCESSDENIED;

const char* HostCallName(HostCall call) {
  static const char* const names[] = {
      "GetKind",        "GetSystemName", "GetFilePath", "GetConfigurationText",
      "CreateStream",   "OpenStream",    "Read",        "Write",
      "Seek",           "Commit",        "Describe",    "ReportConflict",
      "ResetConflicts", "NextConflict",  "Applied"};
  return names[static_cast<int>(call)];
}

// Calls whose answer the module does not examine.
bool Unexamined(HostCall call) {
  return call == HostCall::Describe || call == HostCall::ReportConflict ||
         call == HostCall::ResetConflicts || call == HostCall::Applied;
}

// What the module answers when a host call it relies on fails: the call's
// own status passed up, or the status of the step that the failure stops
// (an unsupported target when the description cannot say its kind; E_FAIL
// from the steps that answer every other failure so; no configuration
// when its text cannot be had; no interfaces when the live system could
// not be loaded).
bool StatusOfAFailedCall(HRESULT status) {
  return status == kInjected || status == E_FAIL || status == PC_E_UNSUPPORTED_TARGET ||
         status == PC_E_NO_CONFIGURATION || status == PC_E_NO_ITEMS || status == PC_E_NO_INTERFACES;
}

std::string Hex(HRESULT status) {
  std::ostringstream text;
  text << "0x" << std::hex << static_cast<uint32_t>(status);
  return text.str();
}

class HostCallFaults : public HardeningTest {
 protected:
  // One operation with its places: `reset` puts the destination back,
  // `unchanged` and `whole` check it.
  struct Operation {
    std::function<void()> reset;
    std::function<CopyOutcome()> run;
    // With `discardRefused`, the module's discard was itself refused, so
    // the store may keep the changes pending; what was committed must
    // still be as before.
    std::function<bool(bool discardRefused)> unchanged;
    std::function<bool()> whole;
  };

  // Fails each host call at its Nth occurrence, for every call the
  // operation makes.
  void LoopOverHostCalls(const char* name, const Operation& operation) {
    for (int c = 0; c < static_cast<int>(HostCall::kCount); ++c) {
      const HostCall call = static_cast<HostCall>(c);
      unsigned long figures[2] = {0, 0};
      for (bool persistent : {false, true}) {
        for (unsigned long nth = 1;; ++nth) {
          const LiveCounts before = CountLiveBlocks();
          operation.reset();
          orvale::ClearCalls();
          // Every occurrence from the nth on: more than the operation makes.
          for (unsigned long at = nth; at <= (persistent ? nth + 64 : nth); ++at)
            orvale::FailCall(call, at, kInjected);
          const CopyOutcome outcome = operation.run();
          const bool met = orvale::Calls(call) >= nth;
          orvale::ClearFailures();
          std::ostringstream label;
          label << name << ": " << HostCallName(call) << " " << nth
                << (persistent ? " and every one after it" : "") << " failing: " << outcome;
          if (!met) {
            EXPECT_EQ(outcome.status, S_OK) << label.str();
            EXPECT_TRUE(operation.whole()) << label.str() << ": not the whole result";
          } else if (Unexamined(call)) {
            EXPECT_EQ(outcome.status, S_OK) << label.str() << ": the answer is not examined";
            EXPECT_TRUE(operation.whole()) << label.str() << ": not the whole result";
          } else {
            EXPECT_TRUE(StatusOfAFailedCall(outcome.status)) << label.str();
            EXPECT_TRUE(operation.unchanged(false)) << label.str() << ": the destination changed";
            ++statuses[std::string(HostCallName(call)) + " " + Hex(outcome.status)];
          }
          ExpectNothingLeft(before, label.str().c_str());
          if (!met) {
            figures[persistent] = nth;
            break;
          }
          ASSERT_LT(nth, 1000u);
        }
      }
      if (figures[0] > 1 || figures[1] > 1)
        Report(name, HostCallName(call), figures[0], figures[1]);
    }
  }

  // Fails the Nth call into the store of all its calls.
  void LoopOverStoreCalls(const char* name, MemoryStore*& store, const Operation& operation) {
    unsigned long figures[2] = {0, 0};
    for (bool persistent : {false, true}) {
      for (unsigned long nth = 1;; ++nth) {
        const LiveCounts before = CountLiveBlocks();
        operation.reset();
        store->ClearObservations();
        store->FailNthCall(nth, persistent, kInjected);
        const CopyOutcome outcome = operation.run();
        const bool met = store->TotalCalls() >= nth;
        store->ClearFailures();
        std::ostringstream label;
        label << name << ": store call " << nth << (persistent ? " and every one after it" : "")
              << " failing: " << outcome;
        if (!met) {
          EXPECT_EQ(outcome.status, S_OK) << label.str();
          EXPECT_TRUE(operation.whole()) << label.str() << ": not the whole result";
        } else if (SUCCEEDED(outcome.status)) {
          // Only a discard after another failure may fail unexamined, and
          // then the operation has failed already: success means the run
          // completed without meeting a call it relies on.
          ADD_FAILURE() << label.str() << ": succeeded although a store call failed";
        } else {
          EXPECT_TRUE(StatusOfAFailedCall(outcome.status)) << label.str();
          const bool discardRefused = persistent && store->Calls(StoreCall::Discard) > 0;
          EXPECT_TRUE(operation.unchanged(discardRefused))
              << label.str() << ": the destination changed";
          ++statuses[std::string("store ") + Hex(outcome.status)];
        }
        ExpectNothingLeft(before, label.str().c_str());
        if (!met) {
          figures[persistent] = nth;
          break;
        }
        ASSERT_LT(nth, 10000u);
      }
    }
    Report(name, "store calls", figures[0], figures[1]);
  }

  void Report(const char* name, const char* call, unsigned long once, unsigned long onward) {
    std::cout << "[call loop] " << name << ", " << call << ": completed at N=" << once
              << " failing only the Nth, N=" << onward << " failing every one from the Nth on"
              << std::endl;
    std::string key = std::string(name) + "." + call;
    for (char& c : key)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.') c = '_';
    RecordProperty(key + ".once", std::to_string(once));
    RecordProperty(key + ".onward", std::to_string(onward));
  }

  void ReportStatuses() {
    for (const auto& [what, runs] : statuses)
      std::cout << "[call loop] " << runs << " runs ended with " << what << std::endl;
  }

  std::map<std::string, int> statuses;
};

orvale::Bytes BytesOf(const std::string& text) { return orvale::Bytes(text.begin(), text.end()); }

TEST_F(HostCallFaults, ExportOfTheLiveSystemIntoAPortableConfiguration) {
  MemoryStore live("live");
  AddStoreBoard(live, PatternedBoard(0, 11));
  AddStoreBoard(live, PatternedBoard(2, 12));
  const StoreSnapshot source = SnapshotOf(live);
  const auto provider = Hold(orvale::StreamProvider::Create());
  const orvale::Bytes older =
      BytesOf(TemplateBytes({PatternedBoard(0, 21), PatternedBoard(2, 22)}));
  std::optional<orvale::Bytes> exported;
  const Operation operation{
      [&] { StoreStream(*provider.get(), older); },
      [&] { return RunCopy(System("live").get(), Stream(provider.get()).get()); },
      [&](bool) { return StoredStream(*provider.get()) == older && SnapshotOf(live) == source; },
      [&] { return StoredStream(*provider.get()) == exported && SnapshotOf(live) == source; }};
  operation.reset();
  ASSERT_EQ(operation.run().status, S_OK);
  exported = StoredStream(*provider.get());
  ASSERT_TRUE(exported && *exported != older);

  LoopOverHostCalls("export live system to portable configuration", operation);
  MemoryStore* store = &live;
  LoopOverStoreCalls("export live system to portable configuration", store, operation);
  ReportStatuses();
}

TEST_F(HostCallFaults, ImportOfAPortableConfigurationIntoTheLiveSystem) {
  const auto provider = Hold(orvale::StreamProvider::Create());
  const orvale::Bytes stream =
      BytesOf(TemplateBytes({PatternedBoard(0, 51), PatternedBoard(3, 52)}));
  StoreStream(*provider.get(), stream);
  std::optional<MemoryStore> live;
  MemoryStore* store = nullptr;
  StoreSnapshot older;
  StoreSnapshot imported;
  const Operation operation{
      [&] {
        live.reset();
        live.emplace("live");
        AddStoreBoard(*live, PatternedBoard(0, 61));
        AddStoreBoard(*live, PatternedBoard(3, 62));
        store = &*live;
      },
      [&] { return RunCopy(Stream(provider.get()).get(), System("live").get()); },
      [&](bool discardRefused) {
        StoreSnapshot now = SnapshotOf(*live);
        if (discardRefused) now.pending = false;
        return now == older && StoredStream(*provider.get()) == stream;
      },
      [&] { return SnapshotOf(*live) == imported && StoredStream(*provider.get()) == stream; }};
  operation.reset();
  older = SnapshotOf(*live);
  ASSERT_EQ(operation.run().status, S_OK);
  imported = SnapshotOf(*live);
  ASSERT_TRUE(imported != older);

  LoopOverHostCalls("import portable configuration to live system", operation);
  LoopOverStoreCalls("import portable configuration to live system", store, operation);
  ReportStatuses();
}

TEST_F(HostCallFaults, ImportOfAPortableConfigurationIntoATemplateFile) {
  const auto provider = Hold(orvale::StreamProvider::Create());
  const orvale::Bytes stream =
      BytesOf(TemplateBytes({PatternedBoard(1, 71), PatternedBoard(4, 72)}));
  StoreStream(*provider.get(), stream);
  const std::string path = FilePath("destination.ini");
  const std::string older = TemplateBytes({PatternedBoard(1, 81)});
  std::string imported;
  const Operation operation{[&] { WriteFileBytes(path, older); },
                            [&] { return RunCopy(Stream(provider.get()).get(), File(path).get()); },
                            [&](bool) { return ReadFileBytes(path) == older; },
                            [&] { return ReadFileBytes(path) == imported; }};
  operation.reset();
  ASSERT_EQ(operation.run().status, S_OK);
  imported = ReadFileBytes(path);
  ASSERT_NE(imported, older);

  LoopOverHostCalls("import portable configuration to template file", operation);
  ReportStatuses();
}

}  // namespace
}  // namespace ks::testing
