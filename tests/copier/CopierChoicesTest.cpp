// Describing items, their conflicts, and applying the user's choices, as a
// host drives them through the loaded module.
#include <brivtel.h>

#include <cstring>

#include "AllocationFaults.h"
#include "CopierFixture.h"
#include "LeakCheck.h"
#include "orvale/HostControls.h"
#include "support/StatusCodes.h"

namespace ks::testing {
namespace {

using CopierChoices = CopierTest;

// {2244D69F-75F1-451E-BE57-1C9EC8ADD6DA}
constexpr GUID kConflictTypeId = {
    0x2244D69F, 0x75F1, 0x451E, {0xBE, 0x57, 0x1C, 0x9E, 0xC8, 0xAD, 0xD6, 0xDA}};
// {445BED7A-A46D-419A-83AF-EB9A5F6E63ED}
constexpr GUID kUnnamedSourceItemId = {
    0x445BED7A, 0xA46D, 0x419A, {0x83, 0xAF, 0xEB, 0x9A, 0x5F, 0x6E, 0x63, 0xED}};

// Sets the number the pairing looks at first: a source and a destination board that share a
// prop57, such as 77, pair up even when their board numbers differ.
BoardTemplate Board(uint8_t number, int32_t prop57) {
  BoardTemplate board = SimpleBoard(number);
  board.prop57 = prop57;
  return board;
}

// A conflict of the host's own that is no conflict choice.
class PlainConflict : public IpcConflict {
 public:
  // Knows two interfaces, so a query for IID_IpcConflictChoice gets E_NOINTERFACE and a null
  // pointer. That makes it a valid conflict which offers no choices.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (std::memcmp(&iid, &IID_IUnknown, sizeof(GUID)) == 0 ||
        std::memcmp(&iid, &IID_IpcConflict, sizeof(GUID)) == 0) {
      *out = this;
      // The pointer handed out is a counted reference, which the caller must release for the count
      // to come back to its start.
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  // Reaching zero deletes nothing, because the object lives on the test's stack. The count is kept
  // so that the test can compare it afterwards.
  ULONG STDMETHODCALLTYPE Release() override { return --references; }
  HRESULT STDMETHODCALLTYPE GetItem(CKSIM* item) override {
    *item = CKSIM();
    item->name = SysAllocString(Wide("GPIB0").c_str());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetType(int32_t*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsResolved() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetDescription(BSTR*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetParam(int32_t*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeId(GUID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetTypeId(GUID) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetFlags(int32_t*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTag(int32_t*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetTag(int32_t) override { return E_NOTIMPL; }
  // Starts at one for the test itself; balanced AddRef and Release calls therefore leave exactly
  // one.
  ULONG references = 1;
};

// A list of item records of the host's own, handed back to the copier.
class HostItems : public IEnumKSIM {
 public:
  explicit HostItems(std::vector<CKSIM> items) : items_(std::move(items)) {}
  // Refuses even IUnknown, so the list can be used through the pointer passed in and through no
  // other interface.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Fixed answers instead of a count: the test's stack owns the list, and a Release must not
  // destroy it.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  // Copies records out until `count` is met or the list ends; S_FALSE tells that fewer came. With
  // four records read one at a time, the fifth call sets `fetched` to 0 and answers S_FALSE. Array
  // entries past `fetched` are left as they were, so a caller must look at `fetched` before using
  // them.
  HRESULT STDMETHODCALLTYPE Next(uint32_t count, CKSIM* array, uint32_t* fetched) override {
    if (!fetched) return E_POINTER;
    *fetched = 0;
    while (*fetched < count && next_ < items_.size()) array[(*fetched)++] = items_[next_++];
    return *fetched == count ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Skip(uint32_t) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reset() override {
    // Next copies the records rather than moving them out, so a walk after a rewind yields the
    // same names and indexes again.
    next_ = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumKSIM**) override { return E_NOTIMPL; }

 private:
  std::vector<CKSIM> items_;
  size_t next_ = 0;
};

// A null `name` gives a record whose BSTR is null, which is a case of its own beside names that
// are too short. The index is stored unchecked, so that tests can build records pointing outside a
// source.
CKSIM ItemNamed(const char* name, int32_t index) {
  CKSIM item;
  item.name = name ? SysAllocString(Wide(name).c_str()) : nullptr;
  item.index = index;
  return item;
}

// A copier from a file of `source` boards to a file of `destination` boards
// (none: a file that does not exist yet), listed.
struct Operation {
  // Declared first so that it is destroyed last: the records and the listing that came from the
  // copier go before it.
  InterfaceHolder<IpcCopier3> copier;
  InterfaceHolder<IEnumKSIM> listing;
  std::vector<CKSIM> items;
  // Kept so that a test can read the boards back from the file after Save, without asking the
  // copier.
  std::string destinationPath;
};

// Takes an operation as far as its listing, the point where the tests start to differ. The sinks
// belong to the fixture rather than to an operation, so what they record adds up when one test
// prepares several copiers.
class CopierChoicesTest : public CopierTest {
 protected:
  // With no destination boards no file is written and just the path is given, so the copier meets
  // a destination that does not exist yet. Failures here are reported with EXPECT, since ASSERT
  // cannot be used in a function that returns a value.
  Operation Prepare(const std::vector<BoardTemplate>& source,
                    const std::vector<BoardTemplate>& destination) {
    Operation op;
    // Numbers the files so that operations within a test do not share any. The first call makes
    // source0.ini and destination0.ini, a name the test of shared choices relies on.
    const std::string tag = std::to_string(prepared_++);
    op.copier = NewCopier(FileObject(BoardFile("source" + tag + ".ini", source)).get());
    EXPECT_TRUE(op.copier);
    op.destinationPath = destination.empty() ? FilePath("destination" + tag + ".ini")
                                             : BoardFile("destination" + tag + ".ini", destination);
    BSTR message = nullptr;
    EXPECT_EQ(op.copier->SetDestination(FileObject(op.destinationPath).get(), &message), S_OK);
    EXPECT_EQ(op.copier->ListItems(op.listing.put()), S_OK);
    // This leaves the listing at its end. Tests pass the same listing on to ApplyChoices and
    // expect its items to be applied, so they depend on ApplyChoices walking it from the start.
    op.items = Drain(op.listing.get());
    return op;
  }
  // Create hands over a reference and Attach takes it without adding one, so the holder's release
  // is the one that balances it.
  InterfaceHolder<orvale::DescriptionSink> descriptions =
      InterfaceHolder<orvale::DescriptionSink>::Attach(orvale::DescriptionSink::Create());
  InterfaceHolder<orvale::ProgressSink> progress =
      InterfaceHolder<orvale::ProgressSink>::Attach(orvale::ProgressSink::Create());

 private:
  int prepared_ = 0;
};

// The label joins the item's name and the board's text: board 0 with "ABC" becomes "GPIB0 (ABC)".
// The second board is there so that the source has more than the one described.
TEST_F(CopierChoicesTest, DescriptionIsTheBoardLabelWithTheCopiersOwnItem) {
  Operation op = Prepare({SimpleBoard(0, "ABC"), SimpleBoard(9, "Bench")}, {});
  ASSERT_EQ(op.copier->DescribeItem(&op.items[0], descriptions.get()), S_OK);
  ASSERT_EQ(descriptions->descriptions.size(), 1u);
  const auto& d = descriptions->descriptions[0];
  EXPECT_EQ(d.label, Wide("GPIB0 (ABC)"));
  EXPECT_TRUE(d.sameLabelTwice);
  EXPECT_NE(d.icon, nullptr);
  EXPECT_EQ(d.reserved, 0);
  // A file source: the unnamed source's item.
  EXPECT_EQ(std::memcmp(&d.owner.itemId, &kUnnamedSourceItemId, sizeof(GUID)), 0);
  EXPECT_EQ(d.owner.index, 0);
  EXPECT_FALSE(d.owner.name);
}

// DescribeItem must find both the name and the index good. The source holds two boards, so 0 and 1
// are the indexes in range, and a held name such as GPIB0 is still refused at 2 or -1.
TEST_F(CopierChoicesTest, ItemsThatNameNoSourceBoardAreInvalid) {
  Operation op = Prepare({SimpleBoard(0), SimpleBoard(1)}, {});
  struct Case {
    const char* name;
    int32_t index;
  };
  // Board 3 is not held; indexes outside the source; names that carry no
  // board number at all.
  const Case cases[] = {{"GPIB3", 0}, {"GPIB0", 2},   {"GPIB0", -1}, {nullptr, 0},
                        {"GPI", 0},   {"GPIB256", 0}, {"GPIB-1", 1}, {"GPIB4294967296", 0}};
  // The large numbers are picked for how they would wrap: 256 cut to a byte and 4294967296 cut to
  // 32 bits both give 0, a board the source does hold. Parsing must notice the overflow, or these
  // names would pass for GPIB0.
  for (const Case& c : cases) {
    CKSIM item = ItemNamed(c.name, c.index);
    EXPECT_EQ(op.copier->DescribeItem(&item, descriptions.get()), E_INVALIDARG)
        << (c.name ? c.name : "null") << " at " << c.index;
  }
  // A refused item must not reach the sink, not even as an empty description.
  EXPECT_TRUE(descriptions->descriptions.empty());
  EXPECT_EQ(op.copier->DescribeItem(nullptr, descriptions.get()), E_INVALIDARG);
  EXPECT_EQ(op.copier->DescribeItem(&op.items[0], nullptr), E_INVALIDARG);
  EXPECT_EQ(op.copier->GetConflicts(nullptr, conflicts.get()), E_INVALIDARG);
}

// The shared 77 pairs source board 5 with destination board 1. That board stands second in the
// destination, so a copier that merely preselected the first choice would answer 0 here and not 1.
TEST_F(CopierChoicesTest, ConflictOffersEveryDestinationBoardWithThePairedOneSelected) {
  Operation op = Prepare({Board(5, 77)}, {SimpleBoard(0, "First"), Board(1, 77)});
  const std::vector<IpcConflict*> reported = ConflictsOf(op.copier.get(), op.items);
  ASSERT_EQ(reported.size(), 1u);
  InterfaceHolder<IpcConflictChoice> choice;
  choice.QueryFrom(IID_IpcConflictChoice, reported[0]);
  ASSERT_TRUE(choice);
  BSTR description = nullptr;
  ASSERT_EQ(choice->GetDescription(&description), S_OK);
  EXPECT_EQ(TextOf(description), Wide("Use source settings for"));
  SysFreeString(description);
  int32_t type = 0;
  choice->GetType(&type);
  EXPECT_EQ(type, 1);
  GUID typeId{};
  choice->GetTypeId(&typeId);
  EXPECT_EQ(std::memcmp(&typeId, &kConflictTypeId, sizeof(GUID)), 0);
  // The conflict's own item is the source board, while the items of its choices are destination
  // boards.
  CKSIM conflictItem;
  choice->GetItem(&conflictItem);
  EXPECT_EQ(TextOf(conflictItem.name), Wide("GPIB5"));

  int32_t count = 0;
  ASSERT_EQ(choice->GetChoiceCount(&count), S_OK);
  ASSERT_EQ(count, 2);
  // "Bench" is the text SimpleBoard gives a board when the test passes none.
  const char* labels[] = {"GPIB0 (First)", "GPIB1 (Bench)"};
  for (int32_t i = 0; i < 2; ++i) {
    CKSIM item;
    BSTR text = nullptr;
    int32_t icon = 0;
    int32_t flags = 0;
    ASSERT_EQ(choice->GetChoice(i, &item, &text, &icon, &flags), S_OK);
    EXPECT_EQ(TextOf(text), Wide(labels[i]));
    EXPECT_EQ(TextOf(item.name), Wide(i == 0 ? "GPIB0" : "GPIB1"));
    // The index is the board's position in the destination, which is also the order in which the
    // choices are offered.
    EXPECT_EQ(item.index, i);
    EXPECT_NE(icon, 0);
    EXPECT_EQ(flags, 2);
    // Each text returned by GetChoice is the caller's to free.
    SysFreeString(text);
  }
  // Starts at a value that is no index, so an output left unwritten cannot pass for a selection.
  // The null arguments below show that a host may leave out the outputs it does not want.
  int32_t selected = -1;
  CKSIM selectedItem;
  ASSERT_EQ(choice->GetSelectedChoice(&selected, &selectedItem, nullptr, nullptr, nullptr), S_OK);
  EXPECT_EQ(selected, 1);
  EXPECT_EQ(TextOf(selectedItem.name), Wide("GPIB1"));
  // The preselected pairing already counts as resolved: a host that accepts it can hand the
  // conflict back without calling SelectChoice. CopierTest::Import works this way.
  EXPECT_EQ(choice->IsResolved(), S_OK);
}

// Every conflict offers the same destination boards, and the copier makes
// those choices once for all of them; still each conflict is the host's
// own: a choice added to or selected in one shows in no other, and once the
// destination is reloaded new conflicts offer its boards as they are now.
TEST_F(CopierChoicesTest, ConflictsShareTheDestinationsChoicesYetStayApart) {
  Operation op = Prepare({Board(0, 70), Board(1, 71), Board(2, 72)},
                         {SimpleBoard(4, "Four"), SimpleBoard(5, "Five")});
  const std::vector<IpcConflict*> reported = ConflictsOf(op.copier.get(), op.items);
  ASSERT_EQ(reported.size(), 3u);
  std::vector<InterfaceHolder<IpcConflictChoice>> choice(3);
  for (size_t i = 0; i < 3; ++i) {
    choice[i].QueryFrom(IID_IpcConflictChoice, reported[i]);
    ASSERT_TRUE(choice[i]);
  }
  const auto count = [](IpcConflictChoice* c) {
    int32_t n = -1;
    EXPECT_EQ(c->GetChoiceCount(&n), S_OK);
    return n;
  };
  // The text is copied into a WideText before the BSTR is freed, so the returned value stays
  // valid.
  const auto label = [](IpcConflictChoice* c, int32_t i) {
    BSTR text = nullptr;
    EXPECT_EQ(c->GetChoice(i, nullptr, &text, nullptr, nullptr), S_OK);
    const WideText read = TextOf(text);
    SysFreeString(text);
    return read;
  };
  const auto selected = [](IpcConflictChoice* c) {
    int32_t index = -2;
    EXPECT_EQ(c->GetSelectedChoice(&index, nullptr, nullptr, nullptr, nullptr), S_OK);
    return index;
  };
  // Which board the pairing picks for this conflict does not matter here, so the test records it
  // and later checks that it has not moved.
  const int32_t before = selected(choice[2].get());

  // Neither file holds a board 9, so this entry can come from the host alone. It is appended
  // behind the two destination boards, at index 2.
  CKSIM extra = ItemNamed("GPIB9", 9);
  ASSERT_EQ(choice[0]->AddChoice(&extra, Wide("GPIB9 (host)").c_str(), 0, 0), S_OK);
  // SelectChoice takes an item, not a position, so the item of choice 1 (GPIB5) is fetched first
  // and then passed back.
  CKSIM five;
  ASSERT_EQ(choice[1]->GetChoice(1, &five, nullptr, nullptr, nullptr), S_OK);
  ASSERT_EQ(choice[1]->SelectChoice(&five, 0), S_OK);
  // The added entry makes three choices in the first conflict; the other two must still count two,
  // although all three began from the same list.
  EXPECT_EQ(count(choice[0].get()), 3);
  EXPECT_EQ(label(choice[0].get(), 2), Wide("GPIB9 (host)"));
  EXPECT_EQ(count(choice[1].get()), 2);
  EXPECT_EQ(count(choice[2].get()), 2);
  EXPECT_EQ(selected(choice[1].get()), 1);
  EXPECT_EQ(selected(choice[2].get()), before);

  // This is the file Prepare made for the first operation, now written with another text for board
  // 4. The copier takes the new boards up through Reload, which has to drop the choices made for
  // the old ones.
  BoardFile("destination0.ini", {SimpleBoard(4, "Renamed"), SimpleBoard(5, "Five")});
  ASSERT_EQ(op.copier->Reload(kReloadDestination), S_OK);
  const std::vector<IpcConflict*> again = ConflictsOf(op.copier.get(), {op.items[0]});
  ASSERT_EQ(again.size(), 1u);
  InterfaceHolder<IpcConflictChoice> fresh;
  fresh.QueryFrom(IID_IpcConflictChoice, again[0]);
  ASSERT_TRUE(fresh);
  EXPECT_EQ(label(fresh.get(), 0), Wide("GPIB4 (Renamed)"));
  EXPECT_EQ(label(choice[2].get(), 0), Wide("GPIB4 (Four)")) << "a held conflict keeps its own";
}

// The module's memory for the conflicts of n items over n destination
// boards grows with n, not with n squared: a host holds every conflict at
// once before it applies them.
TEST_F(CopierChoicesTest, ConflictsOfManyBoardsTakeMemoryInProportion) {
  std::vector<BoardTemplate> boards;
  for (uint8_t n = 0; n < 40; ++n) boards.push_back(Board(n, 100 + n));
  Operation op = Prepare(boards, boards);
  // Counted after Prepare, so that the boards, the copier and its listing do not weigh in. The
  // conflicts sink still holds the conflicts when the second count is taken.
  const long before = CountLiveBlocks().moduleBlocks;
  const std::vector<IpcConflict*> reported = ConflictsOf(op.copier.get(), op.items);
  ASSERT_EQ(reported.size(), 40u);
  const long held = CountLiveBlocks().moduleBlocks - before;
  EXPECT_LT(held, 4 * 40) << "module blocks held by 40 conflicts of 40 boards";
}

// Without destination boards each item is copied under its own number, and
// the progress sink hears of each with no destination item.
TEST_F(CopierChoicesTest, EmptyDestinationTakesEveryItemUnderItsOwnNumber) {
  const BoardTemplate zero = PatternedBoard(0, 11);
  const BoardTemplate three = PatternedBoard(3, 12);
  Operation op = Prepare({zero, three}, {});
  EXPECT_TRUE(ConflictsOf(op.copier.get(), op.items).empty());
  // No conflict list is needed here because the destination has no boards; the walk follows the
  // listing instead. With destination boards, the same null list is answered with E_INVALIDARG.
  ASSERT_EQ(op.copier->ApplyChoices(op.listing.get(), nullptr, 0, progress.get(), 0), S_OK);
  ASSERT_EQ(progress->steps.size(), 2u);
  EXPECT_EQ(progress->steps[0].source.name, Wide("GPIB0"));
  EXPECT_FALSE(progress->steps[0].destination);
  EXPECT_EQ(progress->steps[1].source.name, Wide("GPIB3"));
  ASSERT_EQ(op.copier->Save(0, 0), S_OK);
  EXPECT_TRUE(SameBytes(ReadBoard(op.destinationPath, 0), zero));
  EXPECT_TRUE(SameBytes(ReadBoard(op.destinationPath, 3), three));
}

TEST_F(CopierChoicesTest, CancelDuringTheCopyFinishesTheCurrentItemAndStops) {
  Operation op = Prepare({SimpleBoard(0), SimpleBoard(1), SimpleBoard(2)}, {});
  IpcCopier3* copier = op.copier.get();
  // Cancel arrives from inside ApplyChoices, while it reports the first of three items. The copier
  // is captured as a plain pointer, so the sink, which outlives the operation, adds no reference
  // to it.
  progress->onStep = [copier](const orvale::ProgressSink::Step&) { copier->Cancel(); };
  EXPECT_EQ(op.copier->ApplyChoices(op.listing.get(), nullptr, 0, progress.get(), 0),
            PC_E_CANCELLED);
  ASSERT_EQ(progress->steps.size(), 1u);
  // Cancelling does not discard what was already applied: Save still writes board 0. For board 1
  // ReadBoard finds no section, and prop14 keeps the kNoBoard it was initialized with.
  ASSERT_EQ(op.copier->Save(0, 0), S_OK);
  EXPECT_EQ(ReadBoard(op.destinationPath, 0).prop14, 0);
  EXPECT_EQ(ReadBoard(op.destinationPath, 1).prop14, kNoBoard) << "never applied";
}

// A resolved conflict writes the source board over the chosen destination
// board, which keeps its number and identity fields.
TEST_F(CopierChoicesTest, ChosenDestinationBoardKeepsItsIdentityAndTakesEverythingElse) {
  const BoardTemplate source = PatternedBoard(2, 21);
  const BoardTemplate target = PatternedBoard(0, 22);
  Operation op = Prepare({source}, {target, PatternedBoard(5, 23)});
  const std::vector<IpcConflict*> reported = ConflictsOf(op.copier.get(), op.items);
  ASSERT_EQ(reported.size(), 1u);
  InterfaceHolder<IpcConflictChoice> choice;
  choice.QueryFrom(IID_IpcConflictChoice, reported[0]);
  CKSIM first;
  ASSERT_EQ(choice->GetChoice(0, &first, nullptr, nullptr, nullptr), S_OK);
  // Selecting explicitly makes the outcome independent of the pairing. `choice` and reported[0]
  // are the same conflict, so the list built from `reported` below carries this selection.
  ASSERT_EQ(choice->SelectChoice(&first, 0), S_OK);
  auto resolved =
      InterfaceHolder<orvale::ConflictList>::Attach(orvale::ConflictList::Create(reported));
  ASSERT_EQ(op.copier->ApplyChoices(op.listing.get(), resolved.get(), 0, progress.get(), 0), S_OK);
  ASSERT_EQ(progress->steps.size(), 1u);
  ASSERT_TRUE(progress->steps[0].destination);
  EXPECT_EQ(progress->steps[0].destination->name, Wide("GPIB0"));
  ASSERT_EQ(op.copier->Save(0, 0), S_OK);

  // Begins as the source board and takes back the fields the destination board keeps; the number
  // thus changes from 2 to 0.
  BoardTemplate expected = source;
  expected.boardNumber = 0;
  expected.prop49 = target.prop49;
  expected.prop14 = target.prop14;
  expected.prop57 = target.prop57;
  expected.prop4B = target.prop4B;
  // Copies up to and including the terminator. Bytes behind it stay the source's, and SameBytes
  // compares those too, so copying the whole array would expect a different record.
  std::memcpy(expected.nameText, target.nameText, std::strlen(target.nameText) + 1);
  std::memcpy(expected.addressText, target.addressText, std::strlen(target.addressText) + 1);
  const BoardTemplate written = ReadBoard(op.destinationPath, 0);
  EXPECT_TRUE(SameBytes(written, expected)) << DescribeDifference(written, expected);
  // The destination board that was not chosen must come through Save unchanged.
  EXPECT_TRUE(SameBytes(ReadBoard(op.destinationPath, 5), PatternedBoard(5, 23)));
}

// Conflicts that are null, not conflict choices, or left without a
// selection change nothing and are not reported; the walk goes on.
TEST_F(CopierChoicesTest, ConflictsThatCannotBeAppliedArePassedOver) {
  Operation op = Prepare({SimpleBoard(0), SimpleBoard(1)}, {SimpleBoard(0), SimpleBoard(1)});
  std::vector<IpcConflict*> reported = ConflictsOf(op.copier.get(), op.items);
  ASSERT_EQ(reported.size(), 2u);
  InterfaceHolder<IpcConflictChoice> unselected;
  unselected.QueryFrom(IID_IpcConflictChoice, reported[0]);
  // A null item clears the preselected pairing, which leaves the conflict unresolved.
  ASSERT_EQ(unselected->SelectChoice(nullptr, 0), S_OK);
  PlainConflict plain;
  // The one conflict that can be applied stands last, so its step proves that the walk got past
  // the three before it.
  std::vector<IpcConflict*> handedBack = {nullptr, &plain, reported[0], reported[1]};
  auto resolved =
      InterfaceHolder<orvale::ConflictList>::Attach(orvale::ConflictList::Create(handedBack));
  ASSERT_EQ(op.copier->ApplyChoices(op.listing.get(), resolved.get(), 0, progress.get(), 0), S_OK);
  ASSERT_EQ(progress->steps.size(), 1u) << "only the resolved conflict is applied";
  EXPECT_EQ(progress->steps[0].source.name, Wide("GPIB1"));
  // The list must let go of its conflicts before the count is read, or a reference it still held
  // would be taken for a leak.
  resolved.ReleaseAndClear();
  EXPECT_EQ(plain.references, 1u) << "every reference handed out came back";
}

// Items whose names carry no board number (null, cut, out of range) are
// passed over: nothing is written for them, never a board of a number cut
// to a byte.
TEST_F(CopierChoicesTest, ItemsThatNameNoBoardAreNotApplied) {
  Operation op = Prepare({PatternedBoard(0, 5)}, {});
  std::vector<CKSIM> records;
  records.push_back(ItemNamed("GPIB300", 0));
  records.push_back(ItemNamed(nullptr, 0));
  records.push_back(ItemNamed("GP", 0));
  // The good record comes last to show that the three before it did not end the walk.
  records.push_back(ItemNamed("GPIB0", 0));
  HostItems items(std::move(records));
  EXPECT_EQ(op.copier->ApplyChoices(&items, nullptr, 0, progress.get(), 0), S_OK);
  ASSERT_EQ(progress->steps.size(), 1u);
  EXPECT_EQ(progress->steps[0].source.name, Wide("GPIB0"));
  ASSERT_EQ(op.copier->Save(0, 0), S_OK);
  EXPECT_TRUE(SameBytes(ReadBoard(op.destinationPath, 0), PatternedBoard(0, 5)));
  EXPECT_EQ(ReadBoard(op.destinationPath, 44).prop14, kNoBoard) << "300 is not cut to 44";
  EXPECT_EQ(op.copier->ApplyChoices(nullptr, nullptr, 0, nullptr, 0), E_INVALIDARG);
}

// The failure is set for the second fetch, so the walk has begun when it strikes. ApplyChoices
// must pass the list's own status on and not take it for the end of the list.
TEST_F(CopierChoicesTest, FailingConflictListEndsTheApplyWithItsStatus) {
  Operation op = Prepare({SimpleBoard(0), SimpleBoard(1)}, {SimpleBoard(0), SimpleBoard(1)});
  std::vector<IpcConflict*> reported = ConflictsOf(op.copier.get(), op.items);
  auto resolved =
      InterfaceHolder<orvale::ConflictList>::Attach(orvale::ConflictList::Create(reported));
  orvale::FailCall(orvale::HostCall::NextConflict, 2, E_ACCESSDENIED);
  EXPECT_EQ(op.copier->ApplyChoices(op.listing.get(), resolved.get(), 0, nullptr, 0),
            E_ACCESSDENIED);
  // Failures are set outside the copier and the list, so they are cleared before the next call can
  // run into one.
  orvale::ClearFailures();
  // Without a conflict list there is nothing to apply from.
  EXPECT_EQ(op.copier->ApplyChoices(op.listing.get(), nullptr, 0, nullptr, 0), E_INVALIDARG);
}

TEST_F(CopierChoicesTest, ItemsHandedBackWithForeignIndexesChangeNothing) {
  Operation op = Prepare({SimpleBoard(0)}, {});
  // An item whose name is a board but whose index is outside the source.
  CKSIM stray = ItemNamed("GPIB0", 5);
  // With nothing to conflict with, GetConflicts answers S_OK even for index 5. DescribeItem has to
  // look the board up and therefore refuses the same item.
  EXPECT_EQ(op.copier->GetConflicts(&stray, conflicts.get()), S_OK) << "no destination boards";
  EXPECT_EQ(op.copier->DescribeItem(&stray, descriptions.get()), E_INVALIDARG);

  Operation second = Prepare({SimpleBoard(0)}, {SimpleBoard(0)});
  // One destination board is enough for the index to matter: 5 lies outside a source of one board.
  EXPECT_EQ(second.copier->GetConflicts(&stray, conflicts.get()), E_INVALIDARG);
  // A conflict of another copier whose destination item lies outside this
  // destination.
  Operation three = Prepare({SimpleBoard(0)}, {SimpleBoard(0), SimpleBoard(1), SimpleBoard(2)});
  std::vector<IpcConflict*> foreign = ConflictsOf(three.copier.get(), three.items);
  InterfaceHolder<IpcConflictChoice> choice;
  choice.QueryFrom(IID_IpcConflictChoice, foreign[0]);
  CKSIM last;
  // The third choice has destination index 2, valid for the copier that made it. The copier it is
  // handed to has a single destination board, at index 0.
  ASSERT_EQ(choice->GetChoice(2, &last, nullptr, nullptr, nullptr), S_OK);
  ASSERT_EQ(choice->SelectChoice(&last, 0), S_OK);
  auto handedBack =
      InterfaceHolder<orvale::ConflictList>::Attach(orvale::ConflictList::Create(foreign));
  EXPECT_EQ(
      second.copier->ApplyChoices(second.listing.get(), handedBack.get(), 0, progress.get(), 0),
      E_INVALIDARG);
  // The index is refused before the step is reported. The empty sink also means that the step
  // counted below comes from the last ApplyChoices call.
  EXPECT_TRUE(progress->steps.empty());

  // Another copier's listing: its later items lie outside this source. The
  // first is applied, the first stray one stops the walk.
  Operation wider = Prepare({SimpleBoard(0), SimpleBoard(1), SimpleBoard(2)}, {});
  // The listing carries indexes 0, 1 and 2 while this source has one board, so index 1 is the one
  // that ends the walk.
  EXPECT_EQ(op.copier->ApplyChoices(wider.listing.get(), nullptr, 0, progress.get(), 0),
            E_INVALIDARG);
  EXPECT_EQ(progress->steps.size(), 1u);
}

}  // namespace
}  // namespace ks::testing
