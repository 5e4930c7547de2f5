// Cancel from another thread while the host's thread lists items or applies
// choices: the cancel flag is the one thing of a copier that two threads
// touch. And the conflicts of one copier, which share its choices, used and
// released on threads of their own. Under ThreadSanitizer these show that
// neither is a race.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "CopierFixture.h"
#include "support/StatusCodes.h"

namespace ks::testing {
namespace {

using CopierThreads = CopierTest;

std::vector<BoardTemplate> ManyBoards(int count) {
  std::vector<BoardTemplate> boards;
  for (int i = 0; i < count; ++i) boards.push_back(SimpleBoard(static_cast<uint8_t>(i)));
  return boards;
}

// The cancel arrives at some point of the listing: either after it (the
// whole listing, S_OK) or during it (PC_E_CANCELLED, the items up to the
// one during which it was seen); a listing after it is cancelled at once.
TEST_F(CopierThreads, CancelFromAnotherThreadDuringAListing) {
  auto copier = NewCopier(FileObject(BoardFile("source.ini", ManyBoards(100))).get());
  ASSERT_TRUE(copier);
  std::atomic<bool> go{false};
  std::thread canceller([&] {
    while (!go.load()) std::this_thread::yield();
    EXPECT_EQ(copier->Cancel(), S_OK);
  });
  go.store(true);
  InterfaceHolder<IEnumKSIM> items;
  const HRESULT status = copier->ListItems(items.put());
  canceller.join();
  const size_t listed = Drain(items.get()).size();
  if (status == S_OK) {
    EXPECT_EQ(listed, 100u);
  } else {
    EXPECT_EQ(status, PC_E_CANCELLED);
    EXPECT_GE(listed, 1u);
    EXPECT_LE(listed, 100u);
  }
  InterfaceHolder<IEnumKSIM> again;
  EXPECT_EQ(copier->ListItems(again.put()), PC_E_CANCELLED);
  EXPECT_EQ(Drain(again.get()).size(), 1u) << "the item during which the cancel was seen";
  copier->Close();
}

// The progress sink hands each step to another thread, which cancels at the
// second step and waits until it has; the copy finishes that item and stops.
TEST_F(CopierThreads, CancelFromAnotherThreadDuringAnApply) {
  auto copier = NewCopier(FileObject(BoardFile("source.ini", ManyBoards(5))).get());
  ASSERT_TRUE(copier);
  BSTR message = nullptr;
  ASSERT_EQ(copier->SetDestination(FileObject(FilePath("new.ini")).get(), &message), S_OK);
  InterfaceHolder<IEnumKSIM> items;
  ASSERT_EQ(copier->ListItems(items.put()), S_OK);

  std::mutex mutex;
  std::condition_variable changed;
  int stepsSeen = 0;
  bool cancelled = false;
  std::thread canceller([&] {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return stepsSeen >= 2; });
    EXPECT_EQ(copier->Cancel(), S_OK);
    cancelled = true;
    changed.notify_all();
  });
  auto progress = InterfaceHolder<orvale::ProgressSink>::Attach(orvale::ProgressSink::Create());
  progress->onStep = [&](const orvale::ProgressSink::Step&) {
    std::unique_lock<std::mutex> lock(mutex);
    ++stepsSeen;
    changed.notify_all();
    if (stepsSeen == 2) changed.wait(lock, [&] { return cancelled; });
  };
  EXPECT_EQ(copier->ApplyChoices(items.get(), nullptr, 0, progress.get(), 0), PC_E_CANCELLED);
  canceller.join();
  EXPECT_EQ(progress->steps.size(), 2u)
      << "the item being applied is finished, then the copy stops";
  copier->Close();
}

}  // namespace
// Each conflict goes to a thread of its own, which adds a choice (a copy of
// the shared list), reads it back and releases the conflict, while the
// host's thread closes and releases the copier.
TEST_F(CopierThreads, ConflictsThatShareChoicesLiveOnThreadsOfTheirOwn) {
  auto copier = NewCopier(FileObject(BoardFile("source.ini", ManyBoards(8))).get());
  ASSERT_TRUE(copier);
  BSTR message = nullptr;
  ASSERT_EQ(
      copier->SetDestination(FileObject(BoardFile("held.ini", ManyBoards(8))).get(), &message),
      S_OK);
  InterfaceHolder<IEnumKSIM> items;
  ASSERT_EQ(copier->ListItems(items.put()), S_OK);
  std::vector<InterfaceHolder<IpcConflictChoice>> held;
  for (IpcConflict* conflict : ConflictsOf(copier.get(), Drain(items.get()))) {
    held.emplace_back();
    held.back().QueryFrom(IID_IpcConflictChoice, conflict);
    ASSERT_TRUE(held.back());
  }
  ASSERT_EQ(held.size(), 8u);
  for (IpcConflict* conflict : conflicts->conflicts) conflict->Release();
  conflicts->conflicts.clear();
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (const auto& choice : held) {
    threads.emplace_back([&go, mine = choice]() mutable {
      while (!go.load()) std::this_thread::yield();
      CKSIM extra;
      EXPECT_EQ(mine->GetChoice(0, &extra, nullptr, nullptr, nullptr), S_OK);
      EXPECT_EQ(mine->AddChoice(&extra, nullptr, 0, 0), S_OK);
      int32_t count = 0;
      EXPECT_EQ(mine->GetChoiceCount(&count), S_OK);
      EXPECT_EQ(count, 9);
      mine.ReleaseAndClear();
    });
  }
  held.clear();  // the threads' references are now the only ones
  go.store(true);
  copier->Close();
  copier.ReleaseAndClear();
  for (std::thread& thread : threads) thread.join();
}

}  // namespace ks::testing
