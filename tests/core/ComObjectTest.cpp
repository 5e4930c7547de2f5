/*
 * Checks how counted objects are created, shared and destroyed, using a small widget class.
 * CreateObject hands out an object with count zero, so its taker adds the first reference, while
 * the tests that start from MakeObject already hold one. Destruction is seen through static
 * counters that outlive each test, so the tests compare with a value read beforehand instead of
 * with zero.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "AllocationFaults.h"
#include "TestObjects.h"

namespace {

TEST(CreateObject, HandsOutTheObjectWithCountZero) {
  CKSComObject<CTestWidget>* widget = nullptr;
  ASSERT_EQ(CreateObject<CTestWidget>(&widget), S_OK);
  ASSERT_NE(widget, nullptr);
  EXPECT_EQ(widget->refCount, 0);
  EXPECT_EQ(widget->AddRef(), 1u);
  EXPECT_EQ(widget->Release(), 0u);
}

TEST(CreateObject, ExhaustedAllocatorGivesOutOfMemoryAndNull) {
  ks::testing::FaultScope fault(ks::testing::Allocator::Module, 1, false);
  // The non-null start value proves that a failing CreateObject writes null itself.
  CKSComObject<CTestWidget>* widget = reinterpret_cast<CKSComObject<CTestWidget>*>(1);
  EXPECT_EQ(CreateObject<CTestWidget>(&widget), E_OUTOFMEMORY);
  EXPECT_EQ(widget, nullptr);
}

TEST(CreateObject, ThrowingConstructorIsUndone) {
  CTestWidget::throwInConstructor = true;
  CKSComObject<CTestWidget>* widget = reinterpret_cast<CKSComObject<CTestWidget>*>(1);
  const HRESULT status = CreateObject<CTestWidget>(&widget);
  // Reset before the checks, because the flag is static and would make every later widget
  // construction throw.
  CTestWidget::throwInConstructor = false;
  EXPECT_EQ(status, E_OUTOFMEMORY);
  EXPECT_EQ(widget, nullptr);
  // The leak check sees the object's memory returned to the allocator.
}

TEST(Release, DestroysAtZeroAfterSettingTheCountToOne) {
  CKSComObject<CTestWidget>* widget = MakeObject<CTestWidget>();
  ASSERT_NE(widget, nullptr);
  const int destroyed = Destructions::count;
  EXPECT_EQ(widget->AddRef(), 2u);
  EXPECT_EQ(widget->Release(), 1u);
  EXPECT_EQ(Destructions::count, destroyed);
  EXPECT_EQ(widget->Release(), 0u);
  EXPECT_EQ(Destructions::count, destroyed + 1);
  EXPECT_EQ(Destructions::lastRefCount, 1) << "the completion sets the count before T goes";
}

TEST(Counting, IsAtomicAcrossThreads) {
  CKSComObject<CTestWidget>* widget = MakeObject<CTestWidget>();
  ASSERT_NE(widget, nullptr);
  const int destroyed = Destructions::count;
  constexpr int kThreads = 8;
  constexpr int kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([widget] {
      for (int i = 0; i < kRounds; ++i) widget->AddRef();
      // A thread releases only what it added itself, so the count stays at one or more and the
      // widget survives the race.
      for (int i = 0; i < kRounds; ++i) widget->Release();
      widget->AddRef();
    });
  for (auto& t : threads) t.join();
  // MakeObject's reference plus one kept by each thread gives 1 + 8 = 9.
  EXPECT_EQ(widget->refCount, 1 + kThreads);
  for (int t = 0; t < kThreads; ++t) widget->Release();
  EXPECT_EQ(Destructions::count, destroyed);
  EXPECT_EQ(widget->Release(), 0u);
  EXPECT_EQ(Destructions::count, destroyed + 1);
}

}  // namespace
