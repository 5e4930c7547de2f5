// Two opens of one store file that want to change it: the second waits for
// the first's commit and builds on it, or, when its wait runs out, changes
// nothing at all; the store never holds half of each.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>

#include "LockHolder.h"
#include "StoreFiles.h"
#include "host/Identifiers.h"
#include "ovs/NamedStores.h"
#include "ovs/Store.h"

namespace {

using ks::testing::FileBytes;
using ks::testing::kHolderProperties;
using ks::testing::LockHolder;
using ks::testing::StoreFolder;
using ovs::PropertyValue;
using ovs::Store;

const GUID kBoard = {0x5A5B5C5D, 0x6162, 0x6364, {0x71, 0x72, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78}};

class StoreLockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // One board whose properties 1 to kHolderProperties are 0.
    Store store = Open();
    ASSERT_EQ(store.AddItem(kBoard, kGpibInterfaceClassId), S_OK);
    for (uint32_t property = 1; property <= kHolderProperties; ++property)
      ASSERT_EQ(store.SetInt(kBoard, property, 0), S_OK);
    ASSERT_EQ(store.Commit(), S_OK);
  }

  Store Open(unsigned long lockTimeoutMs = 20000) {
    Store store;
    EXPECT_EQ(Store::OpenFile(folder.StorePath(), &store), S_OK) << ovs::LastErrorMessage();
    store.SetLockTimeout(lockTimeoutMs);
    return store;
  }

  static PropertyValue Int(int32_t value) { return PropertyValue(value); }

  StoreFolder folder;
};

TEST_F(StoreLockTest, AnOpenThatCannotTakeTheLockInTimeChangesNothing) {
  Store first = Open();
  ASSERT_EQ(first.SetInt(kBoard, 1, 100), S_OK);

  Store second = Open(50);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(second.SetInt(kBoard, 2, 200), ovs::kStoreLocked);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50)) << "it waited";
  const std::string message = ovs::LastErrorMessage();
  EXPECT_EQ(message.rfind(folder.StorePath() + ": ", 0), 0u) << message;
  EXPECT_NE(message.find("another open"), std::string::npos) << message;

  ASSERT_EQ(first.Commit(), S_OK);
  const auto committed = FileBytes(folder.StorePath());
  // The lock is free now, but the lost change keeps the second open's
  // changes refused, and its commit writes nothing.
  EXPECT_EQ(second.SetInt(kBoard, 3, 300), ovs::kStoreLocked);
  EXPECT_EQ(second.Commit(), ovs::kStoreLocked);
  EXPECT_EQ(FileBytes(folder.StorePath()), committed);
  EXPECT_FALSE(second.HasUncommittedChanges());

  // Dropped, it starts again from the first open's commit.
  ASSERT_EQ(second.SetInt(kBoard, 4, 400), S_OK);
  EXPECT_EQ(second.Value(kBoard, 1), Int(100));
  ASSERT_EQ(second.Commit(), S_OK);
  Store reader = Open();
  EXPECT_EQ(reader.Value(kBoard, 1), Int(100));
  EXPECT_EQ(reader.Value(kBoard, 2), Int(0));
  EXPECT_EQ(reader.Value(kBoard, 3), Int(0));
  EXPECT_EQ(reader.Value(kBoard, 4), Int(400));
}

TEST_F(StoreLockTest, TwoOpensInOneProcessExcludeEachOtherThroughTheConfiguration) {
  Store first = Open();
  Store second = Open(0);
  IOvsConfiguration* configuration = second.NewConfiguration();
  IOvsItem* item = nullptr;
  ASSERT_EQ(configuration->OpenItem(kBoard, &item), S_OK);
  ASSERT_EQ(first.LockForChanges(), S_OK);
  EXPECT_EQ(item->SetInt(1, 5), ovs::kStoreLocked);
  EXPECT_EQ(configuration->Commit(0, 0), ovs::kStoreLocked);
  // Releasing the store releases the lock: closing without a commit
  // drops the changes.
  ASSERT_EQ(first.SetInt(kBoard, 1, 7), S_OK);
  first = Open();
  EXPECT_EQ(item->SetInt(1, 6), S_OK);
  EXPECT_EQ(configuration->Commit(0, 0), S_OK);
  EXPECT_EQ(Open().Value(kBoard, 1), Int(6));
  item->Release();
  configuration->Release();
}

TEST_F(StoreLockTest, ASecondProcessWaitsForTheFirstsCommitAndBuildsOnIt) {
  LockHolder holder(folder.StorePath());
  ASSERT_TRUE(holder.WaitUntilHeld()) << "exit code " << holder.Wait();

  // Across processes the lock holds too.
  EXPECT_EQ(Open(0).SetInt(kBoard, 2, 2), ovs::kStoreLocked);

  // Opened before the holder's commit, so it read the old store; its first
  // change waits for that commit and reads the store again.
  Store patient = Open();
  EXPECT_EQ(patient.Value(kBoard, 3), Int(0));
  holder.Go();
  ASSERT_EQ(patient.SetInt(kBoard, 2, 2), S_OK) << ovs::LastErrorMessage();
  for (uint32_t property = 1; property <= kHolderProperties; ++property)
    EXPECT_EQ(patient.Value(kBoard, property), Int(property == 2 ? 2 : 1))
        << "the whole of the holder's commit is there at the first change: " << property;
  for (uint32_t property = 4; property <= kHolderProperties; property += 2)
    ASSERT_EQ(patient.SetInt(kBoard, property, 2), S_OK);
  ASSERT_EQ(patient.Commit(), S_OK);
  EXPECT_EQ(holder.Wait(), 0);

  Store reader = Open();
  for (uint32_t property = 1; property <= kHolderProperties; ++property)
    EXPECT_EQ(reader.Value(kBoard, property), Int(property % 2 == 0 ? 2 : 1)) << property;
}

}  // namespace
