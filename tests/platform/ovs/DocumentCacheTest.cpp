// Store documents are parsed once per process for the same bytes: every
// open of those bytes (and of the bytes a commit wrote) shares the items,
// the file is still read at each open so that another writer's change is
// seen, and a change made through one open stays in that open.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <thread>
#include <vector>

#include "StoreFiles.h"
#include "host/Identifiers.h"
#include "hostkit/Utf8.h"
#include "ovs/NamedStores.h"
#include "ovs/Store.h"

namespace {

using ks::testing::FileBytes;
using ks::testing::StoreFolder;
using ks::testing::WriteBytes;
using ovs::Apply;
using ovs::PropertyValue;
using ovs::Store;

constexpr uint32_t kSpeed = 0x58C00049;
const GUID kBoard = {0x0A0B0C0D, 0x1112, 0x1314, {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28}};

// A store document of one board whose speed is `speed` (documents of
// different speeds are different bytes).
std::string Document(int speed) {
  return "{\"version\": 1, \"items\": [{\"id\": \"{0A0B0C0D-1112-1314-2122-232425262728}\", "
         "\"class\": \"{DE003C84-A910-11D3-8C1D-0050049FD5A6}\", \"ints\": {\"0x58C00049\": " +
         std::to_string(speed) + "}}]}\n";
}

PropertyValue Speed(int speed) { return PropertyValue(int32_t{speed}); }

class DocumentCacheTest : public ::testing::Test {
 protected:
  Store Open(const std::string& path) {
    Store store;
    EXPECT_EQ(Store::OpenFile(path, &store), S_OK) << ovs::LastErrorMessage();
    return store;
  }
  Store Open() { return Open(folder.StorePath()); }

  // A speed no other test of this process wrote.
  static int Unique() {
    static int next = 710000;
    return ++next;
  }

  StoreFolder folder;
};

TEST_F(DocumentCacheTest, TheSameBytesAreParsedOnceForEveryOpen) {
  const int speed = Unique();
  WriteBytes(folder.StorePath(), Document(speed));
  const unsigned long before = Store::DocumentsParsed();
  Store first = Open();
  Store given;
  ASSERT_EQ(Store::OpenFile(folder.StorePath(), FileBytes(folder.StorePath()), &given), S_OK);
  Store named;
  const std::basic_string<WCHAR> text = hostkit::Utf16FromUtf8(folder.StorePath());
  ASSERT_EQ(ovs::OpenStore(text.c_str(), &named), S_OK);
  EXPECT_EQ(Store::DocumentsParsed() - before, 1u);
  for (Store* store : {&first, &given, &named})
    EXPECT_EQ(store->Value(kBoard, kSpeed), Speed(speed));

  // What a commit writes is not parsed when it is opened.
  ASSERT_EQ(first.SetInt(kBoard, kSpeed, speed + 1), S_OK);
  ASSERT_EQ(first.Commit(), S_OK);
  EXPECT_EQ(Open().Value(kBoard, kSpeed), Speed(speed + 1));
  EXPECT_EQ(Store::DocumentsParsed() - before, 1u);

  // The file is read at every open: another writer's bytes are parsed.
  WriteBytes(folder.StorePath(), Document(speed + 2));
  EXPECT_EQ(Open().Value(kBoard, kSpeed), Speed(speed + 2));
  EXPECT_EQ(Store::DocumentsParsed() - before, 2u);
}

TEST_F(DocumentCacheTest, AChangeStaysInTheOpenThatMadeIt) {
  const int speed = Unique();
  WriteBytes(folder.StorePath(), Document(speed));
  Store changed = Open();
  Store other = Open();

  // Through the store's own interface, pending and at once, and through
  // an item as the module changes it.
  ASSERT_EQ(changed.SetInt(kBoard, kSpeed, 1), S_OK);
  EXPECT_EQ(other.Value(kBoard, kSpeed), Speed(speed));
  ASSERT_EQ(changed.Discard(), S_OK);
  EXPECT_EQ(changed.Value(kBoard, kSpeed), Speed(speed)) << "the discard brings back the file's";
  ASSERT_EQ(changed.SetInt(kBoard, kSpeed, 2, Apply::AtOnce), S_OK);
  EXPECT_FALSE(changed.HasUncommittedChanges());
  EXPECT_EQ(changed.CommittedValue(kBoard, kSpeed), Speed(2));
  IOvsItem* item = other.NewItem(kBoard);
  ASSERT_NE(item, nullptr);
  ASSERT_EQ(item->SetInt(kSpeed, 3), S_OK);
  item->Release();
  EXPECT_EQ(changed.Value(kBoard, kSpeed), Speed(2));
  EXPECT_EQ(other.CommittedValue(kBoard, kSpeed), Speed(speed));
  ASSERT_EQ(other.Discard(), S_OK);

  // Neither open's change reached the document the next open shares.
  EXPECT_EQ(Open().Value(kBoard, kSpeed), Speed(speed));
  EXPECT_EQ(FileBytes(folder.StorePath()), Document(speed));
}

TEST_F(DocumentCacheTest, OnlyTheLastFewDocumentsAreKept) {
  std::vector<std::string> paths;
  for (int i = 0; i < 8; ++i) {
    paths.push_back(folder.Folder() + "store" + std::to_string(i) + ".json");
    WriteBytes(paths.back(), Document(Unique()));
    Open(paths.back());
  }
  const unsigned long before = Store::DocumentsParsed();
  Open(paths.back());
  EXPECT_EQ(Store::DocumentsParsed() - before, 0u) << "the last one is kept";
  Open(paths.front());
  EXPECT_EQ(Store::DocumentsParsed() - before, 1u) << "the first one went";
}

// Opens of the same bytes in threads of their own, each changing its open:
// every thread sees the file's value and its own changes, never another's.
TEST_F(DocumentCacheTest, OpensInSeparateThreadsShareTheItemsSafely) {
  const int speed = Unique();
  WriteBytes(folder.StorePath(), Document(speed));
  constexpr int kThreads = 4;
  std::vector<int> failures(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 25; ++round) {
        Store store;
        if (FAILED(Store::OpenFile(folder.StorePath(), &store)) ||
            store.Value(kBoard, kSpeed) != Speed(speed)) {
          ++failures[t];
          continue;
        }
        store.SetInt(kBoard, kSpeed, t * 100 + round, Apply::AtOnce);
        if (store.Value(kBoard, kSpeed) != Speed(t * 100 + round)) ++failures[t];
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) EXPECT_EQ(failures[t], 0) << "thread " << t;
  EXPECT_EQ(Open().Value(kBoard, kSpeed), Speed(speed));
}

}  // namespace
