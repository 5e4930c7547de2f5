// What the hardening tests share: the test build of the module loaded and
// registered as a host has it, the live system through the real services
// library over in-memory stores, the whole copy operation as a host runs
// it, snapshots of every place a copy can write (store, template file,
// stream), the checks of one fault run, and the figures of a loop.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "../board/TargetFixtures.h"
#include "LeakCheck.h"
#include "MemoryStore.h"
#include "ModuleHost.h"
#include "TestRegistry.h"
#include "TestingModule.h"
#include "core/InterfaceHolder.h"
#include "host/CopierInterfaces.h"
#include "orvale/CopierSinks.h"
#include "orvale/StreamProvider.h"

namespace ks::testing {

// A store's committed items without their identifiers, in the store's
// order, and whether it holds changes not committed.
struct StoreSnapshot {
  struct Item {
    GUID itemClass;
    ovs::Properties properties;
  };
  std::vector<Item> committed;
  bool pending = false;
};
StoreSnapshot SnapshotOf(MemoryStore& store);
bool operator==(const StoreSnapshot& a, const StoreSnapshot& b);
inline bool operator!=(const StoreSnapshot& a, const StoreSnapshot& b) { return !(a == b); }

// The statuses and calls of one copy operation as a host runs it.
struct CopyOutcome {
  HRESULT status = E_UNEXPECTED;
  // The step that answered `status` ("CreateCopier", "SetDestination", ...;
  // "done" when every step succeeded).
  const char* step = "";
  size_t items = 0;      // items listed
  size_t conflicts = 0;  // conflicts reported
  size_t applied = 0;    // progress steps
};
::std::ostream& operator<<(::std::ostream& out, const CopyOutcome& outcome);

// The highest N of each form of a fault loop that an operation needed:
// the N of its first run that did not meet the failure. Report() prints
// them on standard output and records them as test properties.
class LoopFigures {
 public:
  explicit LoopFigures(std::string name) : name_(std::move(name)) {}
  // Counts one run of the loop.
  void Saw(unsigned long nth, bool persistent, bool met);
  void Report(const char* allocator) const;

 private:
  std::string name_;
  unsigned long once_ = 0;
  unsigned long onward_ = 0;
};

class HardeningTest : public TargetTest {
 protected:
  HardeningTest();
  ~HardeningTest() override;

  // The local live system whose configuration is the in-memory store `name`.
  InterfaceHolder<IUnknown> System(const std::string& name);
  InterfaceHolder<IUnknown> File(const std::string& path);
  InterfaceHolder<IUnknown> Stream(orvale::StreamProvider* provider);

  // The whole copy operation as a host runs it: CreateCopier, then
  // SetDestination, ListItems, DescribeItem and GetConflicts of every item,
  // ApplyChoices with the preselected pairing and a progress sink, Save;
  // Close whenever a copier was made. Stops at the first failing step.
  CopyOutcome RunCopy(IUnknown* source, IUnknown* destination);

  // Checks that the run left nothing behind: no temporary file in the
  // system's temporary folder or beside the files, and every allocator and
  // the host's objects at the counts of `before`.
  void ExpectNothingLeft(const LiveCounts& before, const char* run);

  // The bytes of a stream stored under the provider data identifier.
  static std::optional<orvale::Bytes> StoredStream(orvale::StreamProvider& provider);
  static void StoreStream(orvale::StreamProvider& provider,
                          const std::optional<orvale::Bytes>& bytes);

  // A template file's bytes (written by the driver stand-in) for `boards`.
  std::string TemplateBytes(const std::vector<BoardTemplate>& boards);

  TestMachineRegistry registry;
  ModuleHost host{kEnglish, TestingModulePath()};

 private:
  // A copier of another live system that stays open for the whole test,
  // as a host keeps one open, so that the configuration services stay
  // initialised and loaded between runs. The binding remembers a first
  // load that failed for as long as the module stays loaded, and natively
  // the registry read of that load takes task memory: a task-memory
  // failure met there would otherwise fail every run after it.
  MemoryStore keeperStore_{"hardening-keeper"};
  InterfaceHolder<IpcCopier3> keeper_;
};

}  // namespace ks::testing
