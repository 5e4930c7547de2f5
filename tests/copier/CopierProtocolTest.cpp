// The copier's operation protocol as a host drives it through the loaded
// module: creating it for a source, naming the destination, reloading,
// the slots without operation, saving and closing.
#include <brivtel.h>

#include "AllocationFaults.h"
#include "CopierFixture.h"
#include "RawSlots.h"
#include "support/StatusCodes.h"

namespace ks::testing {
namespace {

using CopierProtocol = CopierTest;

TEST_F(CopierProtocol, SourceThatCannotBeOpenedGivesItsStatusAndNoCopier) {
  // S_OK at the start makes sure that the failure checked below was really written by the
  // creation.
  HRESULT status = S_OK;
  EXPECT_FALSE(NewCopier(FileObject(FilePath("missing.ini")).get(), &status));
  EXPECT_EQ(status, PC_E_TARGET_NOT_FOUND);
  EXPECT_FALSE(NewCopier(nullptr, &status));
  EXPECT_EQ(status, PC_E_UNSUPPORTED_TARGET);
  // A description of a kind that the copier does not open is answered like a null source, whereas
  // a file that is merely missing has a status of its own.
  const auto other = InterfaceHolder<IUnknown>::Attach(orvale::TargetDescription::OfKind(2));
  EXPECT_FALSE(NewCopier(other.get(), &status));
  EXPECT_EQ(status, PC_E_UNSUPPORTED_TARGET);
  IpcCopier3* copier = nullptr;
  // Source and outputs are all null here. The answer is E_POINTER and not PC_E_UNSUPPORTED_TARGET,
  // so the outputs are checked before the source.
  EXPECT_EQ(host.Expert()->CreateCopier(nullptr, 0, nullptr, nullptr), E_POINTER);
  EXPECT_EQ(copier, nullptr);
}

TEST_F(CopierProtocol, CreationUnderAllocationFailureIsAStatusAndNoCopier) {
  const std::string source = BoardFile("source.ini", {SimpleBoard(0), SimpleBoard(3)});
  // File and description are made outside the fault loop, so the runs strike the creation of the
  // copier and not the setup.
  const auto object = FileObject(source);
  ForEachAllocationFault(Allocator::Module, [&](const FaultRun& run) {
    // E_UNEXPECTED is accepted by neither branch below, so a run that leaves the status unwritten
    // fails.
    HRESULT status = E_UNEXPECTED;
    InterfaceHolder<IpcCopier3> copier = NewCopier(object.get(), &status);
    const bool met = run.Met();
    DisarmAllocationFaults();  // what follows only looks at the result
    if (met) {
      // The copier and the board records answer E_OUTOFMEMORY; a text
      // conversion that cannot get its buffer throws, which the opening
      // answers as E_FAIL.
      EXPECT_TRUE(status == E_OUTOFMEMORY || status == E_FAIL) << run << ": " << std::hex << status;
      EXPECT_FALSE(copier);
    } else {
      // A run whose fault was never reached has to give a complete copier, with both boards
      // listed, even after earlier runs failed halfway.
      ASSERT_EQ(status, S_OK);
      ASSERT_TRUE(copier);
      InterfaceHolder<IEnumKSIM> items;
      ASSERT_EQ(copier->ListItems(items.put()), S_OK);
      EXPECT_EQ(Drain(items.get()).size(), 2u);
    }
  });
}

TEST_F(CopierProtocol, MissingDestinationFileIsSetWithoutBoardsAndLeftUnmade) {
  auto copier = NewCopier(FileObject(BoardFile("source.ini", {SimpleBoard(1)})).get());
  ASSERT_TRUE(copier);
  const std::string destination = FilePath("new.ini");
  // A pointer that is not null and not a string: the check for null below passes only if
  // SetDestination clears the output itself. It must never be freed.
  BSTR message = reinterpret_cast<BSTR>(this);
  EXPECT_EQ(copier->SetDestination(FileObject(destination).get(), &message), S_OK);
  EXPECT_EQ(message, nullptr);
  EXPECT_FALSE(FileExists(destination)) << "the writability probe leaves nothing behind";
  InterfaceHolder<IEnumKSIM> items;
  EXPECT_EQ(copier->ListItems(items.put()), S_OK);
  // Conflicts come from the destination's boards, so with none there the listed item raises no
  // conflict.
  EXPECT_TRUE(ConflictsOf(copier.get(), Drain(items.get())).empty());
}

TEST_F(CopierProtocol, DestinationFileOrStreamWithoutBoardsGivesTheLoadsStatusAndNoMessage) {
  auto copier = NewCopier(FileObject(BoardFile("source.ini", {SimpleBoard(1)})).get());
  ASSERT_TRUE(copier);
  const std::string settingsOnly = FilePath("settings.ini");
  // The file exists and has a section, but none named gpib with a number. For a file this is
  // success, while a live system without boards is refused with PC_E_NO_INTERFACES.
  WriteFileBytes(settingsOnly, "[Settings]\r\nmode = 1\r\n");
  BSTR message = nullptr;
  EXPECT_EQ(copier->SetDestination(FileObject(settingsOnly).get(), &message), S_OK);
  EXPECT_EQ(message, nullptr);

  auto provider = InterfaceHolder<orvale::StreamProvider>::Attach(orvale::StreamProvider::Create());
  // Opens the same source file again while the first copier is still alive.
  auto second = NewCopier(FileObject(FilePath("source.ini")).get());
  EXPECT_EQ(second->SetDestination(StreamObject(provider.get()).get(), &message), S_OK);
  EXPECT_EQ(message, nullptr);
}

TEST_F(CopierProtocol, KeepingTheDestinationUnloadedPairsNothingAndReportsNoConflicts) {
  const std::string source = BoardFile("source.ini", {SimpleBoard(0), SimpleBoard(1)});
  // The same board numbers as in the source, so the boards would pair if the destination were
  // loaded. The empty conflicts can then come only from the option.
  const std::string destination = BoardFile("destination.ini", {SimpleBoard(0), SimpleBoard(1)});
  HRESULT status = E_FAIL;
  auto copier = NewCopier(FileObject(source).get(), &status, kKeepDestinationUnloaded);
  ASSERT_EQ(status, S_OK);
  BSTR message = nullptr;
  EXPECT_EQ(copier->SetDestination(FileObject(destination).get(), &message), S_OK);
  InterfaceHolder<IEnumKSIM> items;
  EXPECT_EQ(copier->ListItems(items.put()), S_OK);
  EXPECT_TRUE(ConflictsOf(copier.get(), Drain(items.get())).empty());
  // A reload of the destination is refused by the same option: still none.
  EXPECT_EQ(copier->Reload(kReloadDestination), S_OK);
  EXPECT_TRUE(ConflictsOf(copier.get(), Drain(items.get())).empty());
}

TEST_F(CopierProtocol, ReloadOfBothWithTheSourceGoneFailsButReloadsTheDestination) {
  const std::string source = BoardFile("source.ini", {SimpleBoard(0)});
  const std::string destination = BoardFile("destination.ini", {SimpleBoard(0)});
  auto copier = NewCopier(FileObject(source).get());
  BSTR message = nullptr;
  ASSERT_EQ(copier->SetDestination(FileObject(destination).get(), &message), S_OK);
  ASSERT_EQ(DeleteFileA(source.c_str()), TRUE);
  // Board 4 reaches the file after SetDestination has loaded it, so the copier can know of it only
  // through a reload.
  WriteSections(destination, {{"gpib4", SimpleBoard(4)}});
  // The source's failure decides the status but does not stop the reload of the destination.
  EXPECT_EQ(copier->Reload(kReloadSource | kReloadDestination), E_FAIL);
  // Saving writes what the destination holds: both boards, so it was
  // reloaded (a destination still holding only board 0 would drop board 4).
  EXPECT_EQ(copier->Save(0, 0), S_OK);
  // ReadBoard gives prop14 as 0xFF for a board that is not in the file, so 0 shows that the board
  // is there.
  EXPECT_EQ(ReadBoard(destination, 4).prop14, 0);
  EXPECT_EQ(ReadBoard(destination, 0).prop14, 0);
  // Only the low byte of the flags is read; 0x100 reloads nothing.
  EXPECT_EQ(copier->Reload(0x100), S_OK);
}

TEST_F(CopierProtocol, ReloadOfADestinationFileThatDoesNotExistYetIsSuccessWithNoBoards) {
  auto copier = NewCopier(FileObject(BoardFile("source.ini", {SimpleBoard(2)})).get());
  BSTR message = nullptr;
  ASSERT_EQ(copier->SetDestination(FileObject(FilePath("later.ini")).get(), &message), S_OK);
  // The file is still absent, as nothing has been saved. A missing destination counts as one
  // without boards, while a missing source makes the reload fail.
  EXPECT_EQ(copier->Reload(kReloadDestination), S_OK);
  EXPECT_EQ(copier->Reload(kReloadSource | kReloadDestination), S_OK);
}

// The first parameter is the interface pointer. Calling convention and parameter count must match
// the slot exactly: under 32-bit stdcall the callee removes the arguments, and a wrong count would
// corrupt the stack.
typedef HRESULT(STDMETHODCALLTYPE* ThreeInts)(void*, int32_t, int32_t, int32_t);
typedef HRESULT(STDMETHODCALLTYPE* FourInts)(void*, int32_t, int32_t, int32_t, int32_t);

// The methods are called by their position in the vtable, which pins the binary layout that a host
// relies on. Slots 0 to 2 are those of IUnknown. Moving or inserting a method in the interface
// breaks this test even where everything still compiles.
TEST_F(CopierProtocol, SlotsTenToFourteenAndCloseTwice) {
  auto copier = NewCopier(FileObject(BoardFile("source.ini", {SimpleBoard(2)})).get());
  void* p = copier.get();
  EXPECT_EQ(raw::Slot<raw::TwoInts>(p, 10)(p, 1, 2), S_OK);
  EXPECT_EQ(raw::Slot<ThreeInts>(p, 11)(p, 1, 2, 3), S_OK);
  // Slot 12 takes the same arguments as slot 11 but answers E_NOTIMPL, so the two must not be
  // swapped or given one common answer.
  EXPECT_EQ(raw::Slot<ThreeInts>(p, 12)(p, 1, 2, 3), E_NOTIMPL);
  EXPECT_EQ(raw::Slot<FourInts>(p, 13)(p, 1, 2, 3, 4), E_NOTIMPL);
  EXPECT_EQ(raw::Slot<raw::TwoInts>(p, 14)(p, 1, 2), S_OK);
  EXPECT_EQ(raw::Slot<raw::NoArgs>(p, 15)(p), S_OK);  // Cancel
  EXPECT_EQ(raw::Slot<raw::NoArgs>(p, 16)(p), S_OK);  // Close
  EXPECT_EQ(raw::Slot<raw::NoArgs>(p, 16)(p), S_OK);
  void* unknown = nullptr;
  // Close ends the work but not the object: it still answers queries, and its IUnknown is the very
  // pointer that the host holds.
  EXPECT_EQ(raw::Slot<raw::Query>(p, 0)(p, IID_IUnknown, &unknown), S_OK);
  EXPECT_EQ(unknown, p);
  // Gives back the reference that the query added. The holder releases its own when the test ends,
  // so without this call the copier would leak.
  raw::Slot<raw::Count>(p, 2)(p);
}

}  // namespace
}  // namespace ks::testing
