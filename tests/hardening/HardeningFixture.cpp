/*
 * Runs one whole copy the way a host does and gives the fault tests the means to judge it. A test
 * takes snapshots or bytes of the destination, RunCopy drives a copier from creation to Close and
 * records the last step's status, and ExpectNothingLeft compares the live counts with those taken
 * before the run. The fixture's constructor opens a keeper copier that must outlive each run, and
 * LoopFigures notes the first N at which a fault was no longer met.
 */
#include "HardeningFixture.h"

#include <brivtel.h>

#include <cstring>
#include <iostream>

#include "TestFolders.h"
#include "host/Identifiers.h"
#include "orvale/TargetDescription.h"

namespace ks::testing {

namespace {

const char kInstallationKey[] = "Software\\Kestrune\\Orvale";

// Widens each char by itself, with no decoding, so the result is right for ASCII names only.
orvale::WideText WideAscii(const std::string& ascii) {
  return orvale::WideText(ascii.begin(), ascii.end());
}

}  // namespace

// Leaves item identifiers out, so a store rebuilt with the same boards can equal an earlier
// snapshot.
StoreSnapshot SnapshotOf(MemoryStore& store) {
  StoreSnapshot snapshot;
  for (const ovs::ItemView& item : store.Model().CommittedItems())
    snapshot.committed.push_back({item.itemClass, item.properties});
  snapshot.pending = store.HasUncommittedChanges();
  return snapshot;
}

bool operator==(const StoreSnapshot& a, const StoreSnapshot& b) {
  if (a.pending != b.pending || a.committed.size() != b.committed.size()) return false;
  for (size_t i = 0; i < a.committed.size(); ++i) {
    // Items are compared by position, so the same items in another order count as a difference.
    // The size check above keeps the index valid for b.
    if (std::memcmp(&a.committed[i].itemClass, &b.committed[i].itemClass, sizeof(GUID)) != 0 ||
        a.committed[i].properties != b.committed[i].properties)
      return false;
  }
  return true;
}

::std::ostream& operator<<(::std::ostream& out, const CopyOutcome& outcome) {
  // Going through uint32_t stops a negative HRESULT from being sign-extended where long has 64
  // bits: E_ACCESSDENIED prints as 0x80070005. Hex sticks to the stream, so dec is restored before
  // the counts.
  return out << outcome.step << " answered 0x" << std::hex
             << static_cast<unsigned long>(static_cast<uint32_t>(outcome.status)) << std::dec
             << " (" << outcome.items << " items, " << outcome.conflicts << " conflicts, "
             << outcome.applied << " applied)";
}

void LoopFigures::Saw(unsigned long nth, bool persistent, bool met) {
  unsigned long& figure = persistent ? onward_ : once_;
  // Zero means not yet set, so nth must start at 1. With runs 1 and 2 met and run 3 not, the
  // figure becomes 3 and later runs leave it alone.
  if (!met && figure == 0) figure = nth;
}

void LoopFigures::Report(const char* allocator) const {
  std::cout << "[fault loop] " << name_ << ", " << allocator << ": completed at N=" << once_
            << " failing only the Nth, N=" << onward_ << " failing every one from the Nth on"
            << std::endl;
  std::string key = name_ + "." + allocator;
  for (char& c : key)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.') c = '_';
  ::testing::Test::RecordProperty(key + ".once", std::to_string(once_));
  ::testing::Test::RecordProperty(key + ".onward", std::to_string(onward_));
}

HardeningTest::HardeningTest() {
  // Must be set before CreateCopier below, whose load of the services reads the registry.
  registry.SetString(kInstallationKey, "SelfRegisteredOvsPath",
                     ExecutableFolder() + "ovs" + PathSeparator());
  AddStoreBoard(keeperStore_, SimpleBoard(0));
  IpcCopier3* copier = nullptr;
  void* reserved = nullptr;
  EXPECT_EQ(host.Expert()->CreateCopier(System("hardening-keeper").get(), 0, &copier, &reserved),
            S_OK);
  keeper_ = InterfaceHolder<IpcCopier3>::Attach(copier);
}

// Closes in the body, while the store and the module host still exist; keeper_ is declared last
// and so is released before them. It is empty if creation failed.
HardeningTest::~HardeningTest() {
  if (keeper_) {
    EXPECT_EQ(keeper_->Close(), S_OK);
  }
}

InterfaceHolder<IUnknown> HardeningTest::System(const std::string& name) {
  return InterfaceHolder<IUnknown>::Attach(
      orvale::TargetDescription::ForSystem(std::nullopt, WideAscii("memory:" + name)));
}

InterfaceHolder<IUnknown> HardeningTest::File(const std::string& path) {
  return InterfaceHolder<IUnknown>::Attach(orvale::TargetDescription::ForFile(path.c_str()));
}

InterfaceHolder<IUnknown> HardeningTest::Stream(orvale::StreamProvider* provider) {
  InterfaceHolder<IUnknown> object;
  object.Set(provider);
  return object;
}

CopyOutcome HardeningTest::RunCopy(IUnknown* source, IUnknown* destination) {
  CopyOutcome outcome;
  // Records every step, successful or not, and returns true on failure, so the outcome names the
  // step at which the run stopped.
  const auto answer = [&](const char* step, HRESULT status) {
    outcome.step = step;
    outcome.status = status;
    return FAILED(status);
  };
  IpcCopier3* raw = nullptr;
  void* reserved = nullptr;
  if (answer("CreateCopier", host.Expert()->CreateCopier(source, 0, &raw, &reserved))) {
    EXPECT_EQ(raw, nullptr) << "a failed creation hands out no copier";
    return outcome;
  }
  const auto copier = InterfaceHolder<IpcCopier3>::Attach(raw);
  const auto description = Hold(orvale::DescriptionSink::Create());
  const auto conflicts = Hold(orvale::ConflictSink::Create());
  const auto progress = Hold(orvale::ProgressSink::Create());
  // Called at once, so that a return inside skips only the remaining steps and Close below still
  // runs.
  [&] {
    BSTR message = nullptr;
    const HRESULT set = copier->SetDestination(destination, &message);
    // Freed before the status is looked at, so a failing step leaks no message; SysFreeString
    // accepts null.
    SysFreeString(message);
    if (answer("SetDestination", set)) return;
    InterfaceHolder<IEnumKSIM> listing;
    if (answer("ListItems", copier->ListItems(listing.put()))) return;
    if (!listing) {
      answer("ListItems", E_POINTER);
      return;
    }
    std::vector<CKSIM> items;
    for (;;) {
      CKSIM item;
      uint32_t fetched = 0;
      const HRESULT next = listing->Next(1, &item, &fetched);
      if (answer("Next", next)) return;
      // S_FALSE, the usual end of an enumeration, is no failure and ends the loop here.
      if (next != S_OK || fetched != 1) break;
      items.push_back(std::move(item));
    }
    outcome.items = items.size();
    for (const CKSIM& item : items) {
      if (answer("DescribeItem", copier->DescribeItem(&item, description.get()))) return;
      if (answer("GetConflicts", copier->GetConflicts(&item, conflicts.get()))) return;
    }
    outcome.conflicts = conflicts->conflicts.size();
    const auto resolved = Hold(orvale::ConflictList::Create(conflicts->conflicts));
    // The listing is handed over as the loop left it, read to its end.
    if (answer("ApplyChoices",
               copier->ApplyChoices(listing.get(), resolved.get(), 0, progress.get(), 0)))
      return;
    outcome.applied = progress->steps.size();
    if (answer("Save", copier->Save(0, 0))) return;
    answer("done", S_OK);
  }();
  EXPECT_EQ(copier->Close(), S_OK);
  return outcome;
}

// The counts must be taken before the run's setup, as anything still held since then is reported.
// Failures are non-fatal, so one run lists all its leftovers.
void HardeningTest::ExpectNothingLeft(const LiveCounts& before, const char* run) {
  for (const std::string& name : TemporaryFilesIn(SystemTemp()))
    ADD_FAILURE() << run << ": temporary file left in the temporary folder: " << name;
  for (const std::string& name : TemporaryFilesIn(Files()))
    ADD_FAILURE() << run << ": temporary file left beside the files: " << name;
  for (const std::string& leak : DescribeLeaks(before, CountLiveBlocks()))
    ADD_FAILURE() << run << ": " << leak;
}

std::optional<orvale::Bytes> HardeningTest::StoredStream(orvale::StreamProvider& provider) {
  return provider.Stored(kProviderDataId);
}

// Accepts what StoredStream returned: nullopt removes the stream, whereas empty bytes store an
// empty one.
void HardeningTest::StoreStream(orvale::StreamProvider& provider,
                                const std::optional<orvale::Bytes>& bytes) {
  if (bytes)
    provider.Store(kProviderDataId, *bytes);
  else
    provider.Remove(kProviderDataId);
}

std::string HardeningTest::TemplateBytes(const std::vector<BoardTemplate>& boards) {
  // A fixed name that is overwritten and then deleted, so a test must not keep its own file under
  // it.
  const std::string path = FilePath("made.ini");
  std::vector<std::pair<std::string, BoardTemplate>> sections;
  for (const BoardTemplate& board : boards)
    sections.emplace_back("gpib" + std::to_string(board.boardNumber), board);
  WriteSections(path, sections);
  const std::string bytes = ReadFileBytes(path);
  DeleteFileA(path.c_str());
  return bytes;
}

}  // namespace ks::testing
