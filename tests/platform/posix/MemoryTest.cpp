// Task memory and counted wide strings.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>

#if !defined(_WIN32)
#include <ks_posix/testing.h>
#endif

#include "WideLiteral.h"

namespace {

// Checks the COM allocators: strings that carry their own length, and task memory blocks that can
// grow. Each test frees what it allocates, which the last one relies on when it compares counts of
// live allocations. The tests built off Windows also look at the length stored in front of a
// string and force single allocations to fail.
TEST(Bstr, CopiesAndCounts) {
  BSTR text = SysAllocString(W("GPIB0"));
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(SysStringLen(text), 5u);
  // Five units of two bytes each; the terminator is not counted.
  EXPECT_EQ(SysStringByteLen(text), 10u);
  EXPECT_EQ(text[5], 0);
  SysFreeString(text);

  EXPECT_EQ(SysAllocString(nullptr), nullptr);
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);

  BSTR empty = SysAllocString(W(""));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(SysStringLen(empty), 0u);
  SysFreeString(empty);

  // A counted string may hold NULs; its length is the count.
  const WCHAR parts[] = {'a', 0, 'b'};
  // The explicit count of 3 carries the copy past the NUL in the middle, where SysAllocString
  // would stop after 'a'.
  BSTR counted = SysAllocStringLen(parts, 3);
  EXPECT_EQ(SysStringLen(counted), 3u);
  EXPECT_EQ(counted[2], 'b');
  SysFreeString(counted);
}

TEST(TaskMemory, ReallocatesAndFrees) {
  char* block = static_cast<char*>(CoTaskMemAlloc(4));
  ASSERT_NE(block, nullptr);
  std::memcpy(block, "abc", 4);
  block = static_cast<char*>(CoTaskMemRealloc(block, 4096));
  ASSERT_NE(block, nullptr);
  EXPECT_STREQ(block, "abc") << "a grown block keeps its content";
  // The block is gone after this call, so freeing it again would be a double free.
  EXPECT_EQ(CoTaskMemRealloc(block, 0), nullptr) << "reallocating to zero frees";
  CoTaskMemFree(nullptr);
}

#if !defined(_WIN32)
TEST(LayerLayout, BstrCarriesItsByteLengthBeforeTheUnits) {
  BSTR text = SysAllocString(u"abc");
  uint32_t length;
  // The four bytes before the text hold its length in bytes: 3 units of 2 bytes give 6.
  std::memcpy(&length, reinterpret_cast<char*>(text) - 4, 4);
  EXPECT_EQ(length, 6u);
  SysFreeString(text);
}

TEST(LayerLayout, CountsAndFailsItsAllocations) {
  // Taken as a baseline, since other allocations may already be live in the process.
  const long live = KsPosixLiveAllocations();
  KsPosixFailAllocation(1, 0);
  EXPECT_EQ(SysAllocString(u"x"), nullptr);
  void* block = CoTaskMemAlloc(1);
  EXPECT_EQ(KsPosixLiveAllocations(), live + 1);
  KsPosixFailAllocation(1, 0);
  // The result goes unassigned because the old block stays valid after a failure and must still be
  // freed.
  EXPECT_EQ(CoTaskMemRealloc(block, 100), nullptr);
  EXPECT_EQ(KsPosixLiveAllocations(), live + 1) << "a failed reallocation keeps the block";
  CoTaskMemFree(block);
  EXPECT_EQ(KsPosixLiveAllocations(), live);
}
#endif

}  // namespace
