// The storage that a document's records and texts are cut from: pieces
// stay where they were cut and intact across many chunks, large pieces get
// a chunk of their own, and a refused chunk fails only the piece that
// needed it; runs grow and are then kept whole, copied when small, their
// own block when large.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "AllocationFaults.h"
#include "templatefile/TemplateHeapControls.h"
#include "templatefile/TemplateStorage.h"

namespace {

using ks::testing::Allocator;
using ks::testing::FaultRun;
using ks::testing::ForEachAllocationFault;

// Texts, raw records and number runs are cut from a storage that SetUp initialises afresh, and
// contents are mostly compared only after later cuts, so a piece that moved or was overwritten
// shows up. The two tests that inject allocation failures build a local storage inside the
// callback instead, because the callback runs once per fault and must start from nothing each
// time. Numbers reach the storage in two steps: they are appended to a run with Extend, then
// KeepRun hands the finished run over. A run and a storage are released separately, since either
// may still own blocks.
class TemplateStorageTest : public ::testing::Test {
 protected:
  void SetUp() override { TemplateStorage_Init(&storage); }
  void TearDown() override { TemplateStorage_Release(&storage); }
  TemplateStorage storage;
};

// Text number i: its length varies from 0 to 40 bytes.
std::string TextNumber(size_t i) { return std::string(i % 41, static_cast<char>('a' + i % 26)); }

// Text lengths cycle through 0 to 40, so the cut position is often unaligned when the next record
// is taken; the remainder check shows that Take realigns it. Number 41 is an empty text, which
// must still give a non-null pointer.
TEST_F(TemplateStorageTest, PiecesStayIntactAndInPlaceAcrossChunks) {
  const long before = TemplateHeap_LiveBlocks();
  std::vector<const char*> texts;
  std::vector<uint64_t*> records;
  for (size_t i = 0; i < 5000; ++i) {
    const std::string text = TextNumber(i);
    char* copy = TemplateStorage_CopyText(&storage, text.data(), text.size());
    ASSERT_NE(copy, nullptr);
    texts.push_back(copy);
    uint64_t* record = static_cast<uint64_t*>(TemplateStorage_Take(&storage, sizeof(uint64_t) * 3));
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(record) % alignof(void*), 0u) << i;
    record[0] = record[1] = record[2] = i;
    records.push_back(record);
  }
  for (size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(texts[i], TextNumber(i)) << i;
    EXPECT_EQ(records[i][0] + records[i][1] + records[i][2], 3 * i) << i;
  }
  EXPECT_LT(TemplateHeap_LiveBlocks() - before, 20) << "a chunk holds many pieces";
  // TearDown releases the same storage again, so Release has to leave it in a state where a second
  // call is harmless.
  TemplateStorage_Release(&storage);
  EXPECT_EQ(TemplateHeap_LiveBlocks(), before) << "every chunk is freed";
}

TEST_F(TemplateStorageTest, APieceLargerThanTheNextChunkGetsAChunkThatHoldsIt) {
  for (size_t length : {5000u, 3000u, 9000u, 16000u}) {
    const std::string text(length, 'm');
    char* copy = TemplateStorage_CopyText(&storage, text.data(), text.size());
    ASSERT_NE(copy, nullptr) << length;
    EXPECT_EQ(copy, text) << length;
    // A one-byte text after each long one shows that the storage can still be cut.
    EXPECT_STREQ(TemplateStorage_CopyText(&storage, "z", 1), "z") << length;
  }
}

TEST_F(TemplateStorageTest, ALargePieceHasItsOwnChunkAndTheCurrentOneIsStillCut) {
  char* small = TemplateStorage_CopyText(&storage, "ab", 2);
  ASSERT_NE(small, nullptr);
  const std::string large(100000, 'x');
  char* big = TemplateStorage_CopyText(&storage, large.data(), large.size());
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(std::string(big), large);
  char* next = TemplateStorage_CopyText(&storage, "cd", 2);
  ASSERT_NE(next, nullptr);
  // "ab" takes three bytes with its terminator, and texts are not padded for alignment, so the
  // next one starts at small + 3.
  EXPECT_EQ(next, small + 3) << "cut right after the small text, in the same chunk";
  char* room = TemplateStorage_NewText(&storage, 3);
  ASSERT_NE(room, nullptr);
  // NewText is given the length without the terminator: for 3 it provides four bytes and sets the
  // last to zero.
  EXPECT_EQ(room[3], '\0');
  EXPECT_STREQ(small, "ab");
  EXPECT_STREQ(next, "cd");
  // Adding the terminator to SIZE_MAX would wrap to 0, so the size must be refused before anything
  // is read from the source.
  EXPECT_EQ(TemplateStorage_CopyText(&storage, "", SIZE_MAX), nullptr);
  EXPECT_EQ(TemplateStorage_Take(&storage, SIZE_MAX), nullptr);
}

TEST_F(TemplateStorageTest, ARefusedChunkFailsOnlyThePieceThatNeededIt) {
  ForEachAllocationFault(Allocator::Template, [&](const FaultRun& run) {
    TemplateStorage local;
    TemplateStorage_Init(&local);
    std::vector<std::pair<const char*, std::string>> kept;
    bool failed = false;
    for (size_t i = 0; i < 400 && !failed; ++i) {
      // Numbers 99, 199, 299 and 399 gain 20,000 bytes, so refusals can hit large pieces as well
      // as small ones; number 99 is 17 + 20,000 bytes long.
      const std::string text = TextNumber(i) + (i % 100 == 99 ? std::string(20000, 'L') : "");
      const char* copy = TemplateStorage_CopyText(&local, text.data(), text.size());
      if (copy)
        kept.emplace_back(copy, text);
      else
        failed = true;
    }
    // A refusal that was met must surface as a null from CopyText, never be swallowed.
    if (run.Met()) {
      EXPECT_TRUE(failed) << run;
    } else {
      EXPECT_FALSE(failed) << run;
      EXPECT_EQ(kept.size(), 400u) << run;
    }
    for (const auto& [copy, text] : kept) EXPECT_EQ(copy, text) << run;
    // What was cut before the refusal is still there, and once the heap
    // gives again, cutting goes on.
    if (!run.persistent) {
      EXPECT_NE(TemplateStorage_CopyText(&local, "after", 5), nullptr) << run;
    }
    TemplateStorage_Release(&local);
  });
}

// A run of n numbers 0..n-1, kept in the storage: where they are.
const uint64_t* KeepNumbers(TemplateStorage* storage, TemplateStorageRun* run, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    uint64_t* room = static_cast<uint64_t*>(TemplateStorageRun_Extend(run, sizeof(uint64_t)));
    if (!room) return nullptr;
    *room = i;
  }
  return static_cast<const uint64_t*>(TemplateStorage_KeepRun(storage, run));
}

bool HoldsNumbers(const uint64_t* kept, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (kept[i] != i) return false;
  return true;
}

TEST_F(TemplateStorageTest, RunsAreKeptWholeAndInPlace) {
  TemplateStorageRun run;
  TemplateStorageRun_Init(&run);
  EXPECT_EQ(TemplateStorage_KeepRun(&storage, &run), nullptr) << "an empty run keeps nothing";
  const long before = TemplateHeap_LiveBlocks();
  // Small runs are copied and their block serves the next one; a large one
  // (100,000 numbers) becomes a chunk of the storage and the run starts anew.
  std::vector<std::pair<const uint64_t*, size_t>> kept;
  // The sizes are 24, 4,000, 800,000 and 56 bytes; the last small run comes after the large one to
  // show that the run works again once its block was given away.
  for (size_t n : {3u, 500u, 100000u, 7u}) {
    const uint64_t* numbers = KeepNumbers(&storage, &run, n);
    ASSERT_NE(numbers, nullptr) << n;
    // KeepRun empties the run, otherwise the next round would append after the old numbers.
    EXPECT_EQ(run.used, 0u) << n;
    kept.emplace_back(numbers, n);
    // Cutting a text between runs would overwrite the tail of a kept run whose size had not been
    // fully accounted for.
    ASSERT_NE(TemplateStorage_CopyText(&storage, "between", 7), nullptr);
  }
  for (const auto& [numbers, n] : kept) EXPECT_TRUE(HoldsNumbers(numbers, n)) << n;
  // Index 2 is the 100,000-number run, the one whose block is taken over rather than copied.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(kept[2].first) % alignof(void*), 0u);
  // The run goes first while the storage still holds the large block: releasing the run must not
  // free what it handed over.
  TemplateStorageRun_Release(&run);
  TemplateStorage_Release(&storage);
  EXPECT_EQ(TemplateHeap_LiveBlocks(), before) << "every block is freed";
}

TEST_F(TemplateStorageTest, ARefusedRunLeavesWhatItHeld) {
  for (size_t n : {200u, 5000u}) {
    ForEachAllocationFault(Allocator::Template, [&](const FaultRun& run) {
      TemplateStorage local;
      TemplateStorage_Init(&local);
      TemplateStorageRun numbers;
      TemplateStorageRun_Init(&numbers);
      size_t added = 0;
      // On a refusal `added` is the count of numbers accepted so far, which is also the index of
      // the one refused.
      for (; added < n; ++added) {
        uint64_t* room =
            static_cast<uint64_t*>(TemplateStorageRun_Extend(&numbers, sizeof(uint64_t)));
        if (!room) break;
        *room = added;
      }
      // A refused Extend must not advance `used`, which counts bytes: 200 accepted numbers make
      // 1,600.
      EXPECT_EQ(numbers.used, added * sizeof(uint64_t)) << n << ", " << run;
      // This also runs after a refused Extend, so a partial run may be kept successfully when the
      // fault hits only once.
      const uint64_t* kept =
          static_cast<const uint64_t*>(TemplateStorage_KeepRun(&local, &numbers));
      if (run.Met()) {
        EXPECT_TRUE(added < n || !kept) << n << ", " << run;
        // With nothing added, null is the normal answer for an empty run and there are no bytes to
        // compare.
        if (!kept && added > 0) {
          EXPECT_TRUE(
              HoldsNumbers(static_cast<const uint64_t*>(TemplateStorageRun_Bytes(&numbers)), added))
              << n << ", " << run;
        }
      } else {
        ASSERT_NE(kept, nullptr) << n << ", " << run;
        EXPECT_TRUE(HoldsNumbers(kept, n)) << n << ", " << run;
      }
      TemplateStorageRun_Release(&numbers);
      TemplateStorage_Release(&local);
    });
  }
}

}  // namespace
