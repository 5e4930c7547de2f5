/*
 * Exercises CovpcConflictChoice, a conflict that offers a list of items, each with a label, an
 * icon and flags, and remembers one selected item. The selection is stored as a copy of an item
 * and not as an index, so the selected index and the flags it adds come from looking that item up
 * in the list. The object carries two interface tables that both contain the conflict operations,
 * and the tests call it through either one, by method and by slot number. Several objects may
 * share one list until one of them adds to it. The allocation tests require each operation to
 * succeed whole or to report E_OUTOFMEMORY without leaving a partial result.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <string>

#include "RawSlots.h"
#include "ItemFixtures.h"
#include "collections/CovpcConflictChoice.h"
#include "core/InterfaceHolder.h"

using namespace fixtures;
using ks::testing::Allocator;

namespace {

namespace raw = ks::testing::raw;

const GUID kTypeId = {0x2244D69F, 0x75F1, 0x451E, {0xBE, 0x57, 0x1C, 0x9E, 0xC8, 0xAD, 0xD6, 0xDA}};
// None of the tests hands in this number, so finding it in an out value afterwards means that the
// call did not write there.
constexpr int32_t kUntouched = 0x5EED;

// What one GetChoice or GetSelectedChoice call delivered; untouched outs
// keep their sentinels.
struct Delivered {
  HRESULT status = E_FAIL;
  int32_t index = kUntouched;
  WideString name;
  WideString label;
  int32_t icon = kUntouched;
  int32_t flags = kUntouched;
};

class ConflictChoice : public ::testing::Test {
 protected:
  void SetUp() override {
    object = MakeObject<CovpcConflictChoice>();
    ASSERT_NE(object, nullptr);
    choice = object;
    // IpcConflict is a base of both halves of the object, so a direct conversion would be
    // ambiguous. Going through CovpcConflict picks the table at the object's start.
    conflict = static_cast<CovpcConflict*>(object);
  }
  void TearDown() override {
    // TearDown also runs after a failed assertion in SetUp, when there may be no object to
    // release.
    if (object) object->Release();
  }

  // Boards "GPIB<n>" labelled "GPIB<n> (board)", icon 146 + n, flags 1 << n.
  void AddBoards(int count) {
    for (int n = 0; n < count; ++n) {
      CKSIM item = Board(n);
      const WideString label = Name(n) + WSTR(" (board)");
      // Each entry has a flag bit of its own, so a combined flags value reveals which entry
      // contributed to it.
      ASSERT_EQ(choice->AddChoice(&item, label.c_str(), 146 + n, 1 << n), S_OK);
    }
  }
  static WideString Name(int n) {
    WideString name = WSTR("GPIB");
    // The digits are plain ASCII, so widening them one at a time keeps their values.
    for (char c : std::to_string(n)) name.push_back(static_cast<WCHAR>(c));
    return name;
  }
  static CKSIM Board(int n) { return MakeItem(Name(n).c_str(), n); }

  Delivered Choice(int32_t index) {
    Delivered d;
    // The record starts out as "held". Afterwards that name means the call left it alone, while
    // "<null>" means the call emptied it.
    CKSIM item = MakeItem(WSTR("held"), 99);
    BSTR text = nullptr;
    d.status = choice->GetChoice(index, &item, &text, &d.icon, &d.flags);
    d.name = NameOf(item);
    d.label = TextOf(text);
    // The call hands the label over to the caller, so it is freed here once its text has been
    // taken.
    SysFreeString(text);
    return d;
  }
  Delivered Selected() {
    Delivered d;
    CKSIM item = MakeItem(WSTR("held"), 99);
    BSTR text = nullptr;
    d.status = choice->GetSelectedChoice(&d.index, &item, &text, &d.icon, &d.flags);
    d.name = NameOf(item);
    d.label = TextOf(text);
    SysFreeString(text);
    return d;
  }
  int32_t Count() {
    int32_t count = -1;
    EXPECT_EQ(choice->GetChoiceCount(&count), S_OK);
    return count;
  }
  // Takes the interface pointer as an argument so that the same check can run through either
  // table.
  int32_t Flags(IpcConflict* through) {
    int32_t flags = kUntouched;
    EXPECT_EQ(through->GetFlags(&flags), S_OK);
    return flags;
  }
  // An empty entry is a success that writes every out. The nulls and zeros differ from "held" and
  // from the sentinel, so a call that wrote nothing cannot pass.
  static void ExpectEmptyEntry(const Delivered& d) {
    EXPECT_EQ(d.status, S_OK);
    EXPECT_EQ(d.name, WSTR("<null>"));
    EXPECT_EQ(d.label, WSTR("<null>"));
    EXPECT_EQ(d.icon, 0);
    EXPECT_EQ(d.flags, 0);
  }

  // Holds the fixture's single reference. The two interface pointers below point into the same
  // object and add none of their own.
  CKSComObject<CovpcConflictChoice>* object = nullptr;
  IpcConflictChoice* choice = nullptr;  // the second table
  IpcConflict* conflict = nullptr;      // the table at the object's start
};

TEST_F(ConflictChoice, NewObjectHasNoChoicesAndNoSelection) {
  // The arguments are the item, the type, the type id, the description, the parameter and the
  // conflict's own flags, here 0x10.
  object->Init(nullptr, 1, kTypeId, nullptr, 0, 0x10);
  EXPECT_EQ(Count(), 0);
  // Index -1 is accepted and stands for no choice, so it delivers the empty entry. Index 0 is an
  // error as long as the list is empty.
  ExpectEmptyEntry(Choice(-1));
  EXPECT_EQ(Choice(0).status, E_INVALIDARG);
  Delivered selected = Selected();
  EXPECT_EQ(selected.index, -1);
  ExpectEmptyEntry(selected);
  EXPECT_EQ(choice->IsResolved(), S_FALSE);
  EXPECT_EQ(Flags(choice), 0x10);
}

TEST_F(ConflictChoice, SelectedSecondOfThree) {
  object->Init(nullptr, 1, kTypeId, nullptr, 0, 0x10);
  AddBoards(3);
  EXPECT_EQ(Count(), 3);
  CKSIM second = Board(1);
  EXPECT_EQ(choice->SelectChoice(&second, 0), S_OK);
  Delivered selected = Selected();
  EXPECT_EQ(selected.status, S_OK);
  EXPECT_EQ(selected.index, 1);
  EXPECT_EQ(selected.name, WSTR("GPIB1"));
  EXPECT_EQ(selected.label, WSTR("GPIB1 (board)"));
  EXPECT_EQ(selected.icon, 147);
  EXPECT_EQ(selected.flags, 2);
  EXPECT_EQ(choice->IsResolved(), S_OK);
  // The conflict's own 0x10 combined with the selected entry's 1 << 1 gives 0x12.
  EXPECT_EQ(Flags(choice), 0x12);

  Delivered third = Choice(2);
  EXPECT_EQ(third.status, S_OK);
  EXPECT_EQ(third.name, WSTR("GPIB2"));
  EXPECT_EQ(third.label, WSTR("GPIB2 (board)"));
  EXPECT_EQ(third.icon, 148);
  EXPECT_EQ(third.flags, 4);
}

TEST_F(ConflictChoice, BadIndexGivesInvalidArgAndWritesNothing) {
  EXPECT_EQ(Choice(0).status, E_INVALIDARG);
  AddBoards(3);
  // With three entries the accepted indexes run from -1 to 2. The values -2 and 3 lie just outside
  // on either side, and the two extremes would expose arithmetic that overflows.
  for (int32_t index : {-2, 3, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(index);
    Delivered d = Choice(index);
    EXPECT_EQ(d.status, E_INVALIDARG);
    EXPECT_EQ(d.name, WSTR("held"));
    EXPECT_EQ(d.label, WSTR("<null>"));
    EXPECT_EQ(d.icon, kUntouched);
    EXPECT_EQ(d.flags, kUntouched);
  }
  // Each out pointer may be null, and a valid index still succeeds.
  EXPECT_EQ(choice->GetChoice(1, nullptr, nullptr, nullptr, nullptr), S_OK);
}

TEST_F(ConflictChoice, SelectionThatNoEntryHolds) {
  object->Init(nullptr, 1, kTypeId, nullptr, 0, 0x10);
  AddBoards(2);
  CKSIM stranger = Board(7);
  // SelectChoice does not require the item to be in the list. The conflict then counts as
  // resolved, but the lookup finds no entry, so the index is -1 and the flags stay at the
  // conflict's own 0x10.
  ASSERT_EQ(choice->SelectChoice(&stranger, 0), S_OK);
  EXPECT_EQ(choice->IsResolved(), S_OK);
  Delivered selected = Selected();
  EXPECT_EQ(selected.index, -1);
  ExpectEmptyEntry(selected);
  EXPECT_EQ(Flags(choice), 0x10);
}

TEST_F(ConflictChoice, NullOrEmptySelectionCountsAsNone) {
  AddBoards(2);
  CKSIM empty;
  // This entry equals the empty selection made below. A lookup that did not rule out an empty
  // selection first would report index 2 and add the flag 8.
  ASSERT_EQ(choice->AddChoice(&empty, WSTR("empty"), 0, 8), S_OK);
  CKSIM first = Board(0);
  ASSERT_EQ(choice->SelectChoice(&first, 0), S_OK);
  EXPECT_EQ(choice->IsResolved(), S_OK);
  ASSERT_EQ(choice->SelectChoice(nullptr, 0), S_OK);
  EXPECT_EQ(choice->IsResolved(), S_FALSE);
  EXPECT_EQ(Selected().index, -1);

  // GUID_NULL identifiers, no name, index 0: no selection, even though an
  // entry holds an equal item.
  ASSERT_EQ(choice->SelectChoice(&empty, 0), S_OK);
  EXPECT_EQ(choice->IsResolved(), S_FALSE);
  EXPECT_EQ(Selected().index, -1);
  EXPECT_EQ(Flags(choice), 0);
}

TEST_F(ConflictChoice, EqualItemsSelectTheLowestIndex) {
  CKSIM other = Board(0);
  CKSIM twin = Board(1);
  GiveExtra(twin, 1, 0x11);
  CKSIM twinAgain = Board(1);
  GiveExtra(twinAgain, 2, 0x22);
  ASSERT_EQ(choice->AddChoice(&other, WSTR("a"), 0, 1), S_OK);
  ASSERT_EQ(choice->AddChoice(&twin, WSTR("b"), 0, 2), S_OK);
  ASSERT_EQ(choice->AddChoice(&twinAgain, WSTR("c"), 0, 4), S_OK);
  // The selection is made with the third item, but the lookup goes by equality and stops at the
  // first match. It reports entry 1, and the flags are 2, neither 4 nor 6.
  ASSERT_EQ(choice->SelectChoice(&twinAgain, 0), S_OK);
  Delivered selected = Selected();
  EXPECT_EQ(selected.index, 1) << "items that differ only in their extra arrays are equal";
  EXPECT_EQ(selected.label, WSTR("b"));
  EXPECT_EQ(Flags(choice), 2);
}

TEST_F(ConflictChoice, AddChoiceKeepsItsOwnCopies) {
  CKSIM item = Board(3);
  WideString label = WSTR("GPIB3 (bus)");
  ASSERT_EQ(choice->AddChoice(&item, label.c_str(), 146, 2), S_OK);
  // The caller's item is emptied and its label overwritten before anything is read back, so an
  // entry that pointed into the caller's memory would show it.
  item.Clear();
  label.assign(label.size(), 'x');
  CKSIM unnamed = Board(4);
  ASSERT_EQ(choice->AddChoice(&unnamed, nullptr, 146, 2), S_OK);
  Delivered first = Choice(0);
  EXPECT_EQ(first.name, WSTR("GPIB3"));
  EXPECT_EQ(first.label, WSTR("GPIB3 (bus)"));
  Delivered second = Choice(1);
  EXPECT_EQ(second.status, S_OK);
  EXPECT_EQ(second.label, WSTR("<null>")) << "a null text is a null label";
}

TEST_F(ConflictChoice, NullPointersGiveEPointerAndChangeNothing) {
  EXPECT_EQ(choice->GetChoiceCount(nullptr), E_POINTER);
  EXPECT_EQ(choice->GetFlags(nullptr), E_POINTER);
  EXPECT_EQ(choice->AddChoice(nullptr, WSTR("label"), 0, 0), E_POINTER);
  // The count proves that the refused AddChoice had not already appended an entry before it
  // noticed the null item.
  EXPECT_EQ(Count(), 0);
  int32_t index = kUntouched;
  EXPECT_EQ(choice->GetSelectedChoice(&index, nullptr, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(index, -1);
}

TEST_F(ConflictChoice, InterfaceRequestsThroughBothTablePointers) {
  EXPECT_NE(static_cast<void*>(choice), static_cast<void*>(conflict));
  EXPECT_EQ(static_cast<void*>(conflict), static_cast<void*>(object)) << "conflict part first";
  // COM requires that asking any interface of an object for IUnknown gives the same pointer. Here
  // that pointer is the choice table, even when the question goes through the conflict table at
  // the object's start.
  for (IUnknown* through : {static_cast<IUnknown*>(conflict), static_cast<IUnknown*>(choice)}) {
    InterfaceHolder<IUnknown> unknown;
    unknown.QueryFrom(IID_IUnknown, through);
    EXPECT_EQ(static_cast<void*>(unknown.p), static_cast<void*>(choice));
    InterfaceHolder<IpcConflictChoice> asChoice;
    asChoice.QueryFrom(IID_IpcConflictChoice, through);
    EXPECT_EQ(asChoice.p, choice);
    InterfaceHolder<IpcConflict> asConflict;
    asConflict.QueryFrom(IID_IpcConflict, through);
    EXPECT_EQ(asConflict.p, conflict) << "through the chain to the conflict's map";
    // Starts with a pointer that is not null, so the check below proves that a refused request
    // clears the out pointer.
    void* none = through;
    EXPECT_EQ(through->QueryInterface(IID_IEnumKSIM, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    // One reference belongs to the fixture and three to the holders above. The refused request
    // must not have added another.
    EXPECT_EQ(object->refCount, 4);
  }
  EXPECT_TRUE(SameObject(conflict, choice));
  // The holders gave up their references at the end of each round, and SameObject must not leave
  // any behind either.
  EXPECT_EQ(object->refCount, 1);
}

// The ten conflict operations, the replaced ones included, behave the same
// whichever table pointer the host calls them through.
TEST_F(ConflictChoice, ConflictOperationsAreTheSameThroughBothTables) {
  CKSIM item = Board(5);
  object->Init(&item, 1, kTypeId, WSTR("Use source settings for"), 3, 0x100);
  AddBoards(2);
  IpcConflict* second = choice;
  IpcConflict* pointers[] = {conflict, second};
  for (int round = 0; round < 2; ++round) {
    IpcConflict* through = pointers[round];
    // What is set through one table is read back through the other, which shows that both work on
    // the same state.
    IpcConflict* elsewhere = pointers[1 - round];
    SCOPED_TRACE(round == 0 ? "first table" : "second table");
    CKSIM out;
    EXPECT_EQ(through->GetItem(&out), S_OK);
    EXPECT_EQ(NameOf(out), WSTR("GPIB5"));
    int32_t value = 0;
    EXPECT_EQ(through->GetType(&value), S_OK);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(through->GetParam(&value), S_OK);
    EXPECT_EQ(value, 3);
    BstrHolder text;
    EXPECT_EQ(through->GetDescription(text.put()), S_OK);
    EXPECT_EQ(TextOf(text.p), WSTR("Use source settings for"));

    // The round number goes into the id and the tag, so the second round cannot pass on values
    // left over from the first.
    const GUID id = {0xA0 + static_cast<uint32_t>(round), 1, 2, {3}};
    EXPECT_EQ(through->SetTypeId(id), S_OK);
    GUID back{};
    EXPECT_EQ(elsewhere->GetTypeId(&back), S_OK);
    EXPECT_EQ(back, id);
    EXPECT_EQ(through->SetTag(40 + round), S_OK);
    EXPECT_EQ(elsewhere->GetTag(&value), S_OK);
    EXPECT_EQ(value, 40 + round);

    CKSIM board = Board(1);
    ASSERT_EQ(choice->SelectChoice(&board, 0), S_OK);
    EXPECT_EQ(through->IsResolved(), S_OK);
    // The conflict's own 0x100 combined with board 1's flag 2 gives 0x102. Once the selection is
    // withdrawn, only 0x100 remains.
    EXPECT_EQ(Flags(through), 0x102);
    ASSERT_EQ(choice->SelectChoice(nullptr, 0), S_OK);
    EXPECT_EQ(through->IsResolved(), S_FALSE);
    EXPECT_EQ(Flags(through), 0x100);
  }
}

TEST_F(ConflictChoice, AddChoiceUnderAllocationFailureAppendsAllOrNothing) {
  CKSIM item = Board(2);
  GiveExtra(item, 2, 0x33);
  for (Allocator allocator : {Allocator::Module, Allocator::Task}) {
    ks::testing::ForEachAllocationFault(allocator, [&](const ks::testing::FaultRun& run) {
      // The list is kept from run to run and grows with each success, so every run compares with
      // its own starting count.
      const size_t before = object->ChoiceCount();
      const HRESULT status = choice->AddChoice(&item, WSTR("GPIB2 (board)"), 146, 2);
      if (run.Met()) {
        EXPECT_EQ(status, E_OUTOFMEMORY) << run;
        EXPECT_EQ(object->ChoiceCount(), before);
        // Leaves this run only; the checks below need an entry that was really added.
        return;
      }
      ASSERT_EQ(status, S_OK) << run;
      ASSERT_EQ(object->ChoiceCount(), before + 1);
      const ConflictChoiceEntry& added = *object->Choice(before);
      EXPECT_EQ(ExtraBytes(added.item), ExtraBytes(item));
      EXPECT_EQ(NameOf(added.item), NameOf(item));
      EXPECT_EQ(TextOf(added.text), WSTR("GPIB2 (board)"));
    });
  }
  // Makes sure that at least one run got as far as adding, so the test cannot pass on failures
  // alone.
  EXPECT_GT(Count(), 0);
}

// Conflict choices that share one list each see only their own changes: an
// AddChoice on one copies the list first, and a copy that cannot be made
// (or that would lose a name or label) leaves both as they were.
TEST_F(ConflictChoice, SharedListIsCopiedBeforeItChanges) {
  AddBoards(3);
  CKSComObject<CovpcConflictChoice>* other = MakeObject<CovpcConflictChoice>();
  ASSERT_NE(other, nullptr);
  other->ShareChoices(object->choices.get());
  ASSERT_EQ(other->choices.get(), object->choices.get());
  CKSIM item = Board(7);
  for (Allocator allocator : {Allocator::Module, Allocator::Task}) {
    ks::testing::ForEachAllocationFault(allocator, [&](const ks::testing::FaultRun& run) {
      // A successful run leaves this object with a list of its own. Sharing again puts every run
      // back in the state where an add has to copy the list first.
      other->ShareChoices(object->choices.get());
      const HRESULT status = other->AddChoice(&item, WSTR("GPIB7 (board)"), 7, 0);
      // Noted right after the call, so the answer is about AddChoice and not about allocations
      // made by the checks that follow.
      const bool met = run.Met();
      // Read without copying: the failure may still be armed.
      const size_t otherCount = other->ChoiceCount();
      ASSERT_EQ(object->ChoiceCount(), 3u) << "the other holder's change never shows here";
      for (int n = 0; n < 3; ++n) EXPECT_EQ(NameOf(object->Choice(n)->item), Name(n)) << run;
      if (met && status == E_OUTOFMEMORY) {
        EXPECT_EQ(otherCount, 3u) << run;
        EXPECT_EQ(other->choices.get(), object->choices.get())
            << "still shared: nothing was copied";
        return;
      }
      ASSERT_EQ(status, S_OK) << run;
      ASSERT_EQ(otherCount, 4u);
      EXPECT_NE(other->choices.get(), object->choices.get());
      for (int n = 0; n < 3; ++n) {
        EXPECT_EQ(NameOf(other->Choice(n)->item), Name(n)) << run;
        EXPECT_EQ(TextOf(other->Choice(n)->text), Name(n) + WSTR(" (board)")) << run;
      }
      if (!met) {
        EXPECT_EQ(NameOf(other->Choice(3)->item), WSTR("GPIB7"));
      }
    });
  }
  // A list held alone grows in place.
  ConflictChoiceList* own = other->choices.get();
  ASSERT_EQ(static_cast<IpcConflictChoice*>(other)->AddChoice(&item, nullptr, 0, 0), S_OK);
  EXPECT_EQ(other->choices.get(), own);
  other->Release();
  // The fixture's object still has its three entries after the other object has grown its list,
  // been released and gone.
  EXPECT_EQ(Count(), 3);
}

// Copies into the caller's records or the selection that cannot be made
// give E_OUTOFMEMORY and leave the record empty.
TEST_F(ConflictChoice, CopiesThatFailGiveOutOfMemory) {
  CKSIM item = Board(0);
  GiveExtra(item, 1, 0);
  ASSERT_EQ(choice->AddChoice(&item, WSTR("label"), 1, 2), S_OK);
  ASSERT_EQ(choice->SelectChoice(&item, 0), S_OK);
#if defined(_WIN32) && !defined(_WIN64)
  // The count times 16 no longer fits in 32 bits, so every copy of this entry fails without any
  // fault being armed.
  object->Choice(0)->item.extraCount = 0x10000001u;  // too large to copy on this build
  CKSIM out = MakeItem(WSTR("held"), 1);
  BSTR text = nullptr;
  EXPECT_EQ(choice->GetChoice(0, &out, &text, nullptr, nullptr), E_OUTOFMEMORY);
  ExpectEmpty(out);
  EXPECT_EQ(text, nullptr) << "nothing after the failed copy is written";
  EXPECT_EQ(choice->GetSelectedChoice(nullptr, &out, nullptr, nullptr, nullptr), E_OUTOFMEMORY);
  // A valid selection was in place before this call. The failure does not bring it back: the
  // conflict ends up unresolved.
  EXPECT_EQ(choice->SelectChoice(&object->Choice(0)->item, 0), E_OUTOFMEMORY);
  EXPECT_EQ(choice->IsResolved(), S_FALSE) << "a failed selection selects nothing";
  // The count must match the real one-element block again before the entry is copied in the runs
  // below.
  object->Choice(0)->item.extraCount = 1;
  ASSERT_EQ(choice->SelectChoice(&item, 0), S_OK);
#endif
  ks::testing::ForEachAllocationFault(Allocator::Task, [&](const ks::testing::FaultRun& run) {
    CKSIM out;
    int32_t index = kUntouched;
    const HRESULT status = choice->GetSelectedChoice(&index, &out, nullptr, nullptr, nullptr);
    // The index is delivered before the item is copied, so it is 0 even in the runs where that
    // copy fails.
    EXPECT_EQ(index, 0);
    ExpectWholeCopyOutcome(run, status, out, item);
  });
  // The record and its label together: a label that cannot be copied takes
  // the record back.
  ks::testing::ForEachAllocationFault(Allocator::Task, [&](const ks::testing::FaultRun& run) {
    CKSIM out;
    BSTR text = nullptr;
    int32_t icon = kUntouched;
    // The outs are filled in order: the record, then the label, then the icon. A failure at either
    // of the first two must therefore leave the icon at its sentinel.
    const HRESULT status = choice->GetChoice(0, &out, &text, &icon, nullptr);
    ExpectWholeCopyOutcome(run, status, out, item);
    if (run.Met()) {
      EXPECT_EQ(text, nullptr);
      EXPECT_EQ(icon, kUntouched) << "nothing after the failed copy is written";
    } else {
      EXPECT_EQ(TextOf(text), WSTR("label"));
      EXPECT_EQ(icon, 1);
    }
    // In the failed runs the text is null, which SysFreeString accepts and ignores.
    SysFreeString(text);
  });
  ks::testing::ForEachAllocationFault(Allocator::Task, [&](const ks::testing::FaultRun& run) {
    const HRESULT status = choice->SelectChoice(&item, 0);
    // A selection that lost its name would stand for another item.
    ExpectWholeCopyOutcome(run, status, object->selected, item);
    EXPECT_EQ(choice->IsResolved(), run.Met() ? S_FALSE : S_OK) << run;
  });
}

// These types describe the methods as a caller sees them through the raw table: the interface
// pointer becomes an explicit first argument. The calling convention must match the methods' own,
// or a 32-bit caller would leave the stack unbalanced.
typedef HRESULT(STDMETHODCALLTYPE* RawGetItem)(void*, CKSIM*);
typedef HRESULT(STDMETHODCALLTYPE* RawGetChoice)(void*, int32_t, CKSIM*, BSTR*, int32_t*, int32_t*);
typedef HRESULT(STDMETHODCALLTYPE* RawGetSelected)(void*, int32_t*, CKSIM*, BSTR*, int32_t*,
                                                   int32_t*);
typedef HRESULT(STDMETHODCALLTYPE* RawSelect)(void*, const CKSIM*, int32_t);
typedef HRESULT(STDMETHODCALLTYPE* RawAdd)(void*, const CKSIM*, const WCHAR*, int32_t, int32_t);

// Slots 0 to 12 of a table that carries the conflict operations.
void ExpectConflictSlots(void* p, void* unknownAnswer) {
  // Slots 1 and 2 are AddRef and Release, and their answers of 2 and then 1 require that the
  // object has exactly one reference on entry. Calling by number makes the test fail if the order
  // of the methods changes, which a call by name would not notice.
  EXPECT_EQ(raw::Slot<raw::Count>(p, 1)(p), 2u);
  EXPECT_EQ(raw::Slot<raw::Count>(p, 2)(p), 1u);
  void* unknown = nullptr;
  EXPECT_EQ(raw::Slot<raw::Query>(p, 0)(p, IID_IUnknown, &unknown), S_OK);
  EXPECT_EQ(unknown, unknownAnswer);
  // Gives back the reference that the query just took. It is released through p, since both tables
  // share one count.
  EXPECT_EQ(raw::Slot<raw::Count>(p, 2)(p), 1u);
  CKSIM out;
  EXPECT_EQ(raw::Slot<RawGetItem>(p, 3)(p, &out), S_OK);
  EXPECT_EQ(NameOf(out), WSTR("GPIB9"));
  int32_t value = 0;
  EXPECT_EQ(raw::Slot<raw::GetInt>(p, 4)(p, &value), S_OK);
  EXPECT_EQ(value, 1);
  // The answer is S_OK only because the caller has already made a selection.
  EXPECT_EQ(raw::Slot<raw::NoArgs>(p, 5)(p), S_OK) << "the replaced IsResolved";
  BstrHolder text;
  EXPECT_EQ(raw::Slot<raw::GetText>(p, 6)(p, text.put()), S_OK);
  EXPECT_EQ(TextOf(text.p), WSTR("text"));
  EXPECT_EQ(raw::Slot<raw::GetInt>(p, 7)(p, &value), S_OK);
  EXPECT_EQ(value, 3);
  // The setter in slot 9 runs before the getter in slot 8. Init stored kNullGuid, so on the first
  // pass kTypeId can only have come from this call.
  EXPECT_EQ(raw::Slot<raw::SetGuid>(p, 9)(p, kTypeId), S_OK);
  GUID id{};
  EXPECT_EQ(raw::Slot<raw::GetGuid>(p, 8)(p, &id), S_OK);
  EXPECT_EQ(id, kTypeId);
  EXPECT_EQ(raw::Slot<raw::GetInt>(p, 10)(p, &value), S_OK);
  // The conflict's own 0x100 combined with board 0's flag 1 gives 0x101.
  EXPECT_EQ(value, 0x101) << "the replaced GetFlags";
  EXPECT_EQ(raw::Slot<raw::SetInt>(p, 12)(p, 77), S_OK);
  EXPECT_EQ(raw::Slot<raw::GetInt>(p, 11)(p, &value), S_OK);
  EXPECT_EQ(value, 77);
}

TEST_F(ConflictChoice, RawSlotsOfBothTables) {
  CKSIM item = Board(9);
  object->Init(&item, 1, kNullGuid, WSTR("text"), 3, 0x100);
  AddBoards(1);
  CKSIM first = Board(0);
  ASSERT_EQ(choice->SelectChoice(&first, 0), S_OK);
  {
    SCOPED_TRACE("first table");
    // The first table is called, but the answer expected for IUnknown is the second table's
    // address.
    ExpectConflictSlots(conflict, choice);
  }
  SCOPED_TRACE("second table");
  void* p = choice;
  ExpectConflictSlots(p, choice);

  CKSIM board = Board(1);
  // Slots 13 to 17 are the choice operations, and they follow the conflict operations in the
  // second table. They are called out of order because the count, the selection and the lookups
  // need this entry first.
  EXPECT_EQ(raw::Slot<RawAdd>(p, 17)(p, &board, WSTR("GPIB1 (board)"), 147, 2), S_OK);
  int32_t count = 0;
  EXPECT_EQ(raw::Slot<raw::GetInt>(p, 13)(p, &count), S_OK);
  // One entry came from AddBoards and one from the raw call above.
  EXPECT_EQ(count, 2);
  EXPECT_EQ(raw::Slot<RawSelect>(p, 16)(p, &board, 0), S_OK);
  int32_t index = kUntouched, icon = 0, flags = 0;
  CKSIM out;
  EXPECT_EQ(raw::Slot<RawGetSelected>(p, 15)(p, &index, &out, nullptr, &icon, &flags), S_OK);
  EXPECT_EQ(index, 1);
  EXPECT_EQ(icon, 147);
  EXPECT_EQ(flags, 2);
  BstrHolder label;
  // The record still holds the item from the previous call, and the label goes to an empty holder
  // that frees it at the end of the test.
  EXPECT_EQ(raw::Slot<RawGetChoice>(p, 14)(p, 1, &out, label.put(), nullptr, nullptr), S_OK);
  EXPECT_EQ(TextOf(label.p), WSTR("GPIB1 (board)"));
  EXPECT_EQ(NameOf(out), WSTR("GPIB1"));
}

}  // namespace
