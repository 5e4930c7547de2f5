// The listing and the pairing cascade, seen as a host sees them: the items
// of the source's boards, and which destination board each conflict
// preselects.
#include <cstring>

#include "CopierFixture.h"
#include "host/Identifiers.h"
#include "support/StatusCodes.h"

namespace ks::testing {
namespace {

using CopierMatching = CopierTest;

// Starts from SimpleBoard and overrides just the three fields that, with the board number, drive
// the pairing in these cases. prop57 is the identifying number, where -1 on both sides does not
// count as a match. prop14 is the byte the case titles call field 106, and prop4B is field 108.
BoardTemplate Board(uint8_t number, int32_t prop57, uint8_t prop14, uint8_t prop4B) {
  BoardTemplate board = SimpleBoard(number);
  board.prop57 = prop57;
  board.prop14 = prop14;
  board.prop4B = prop4B;
  return board;
}

// The index of the destination choice each source item preselects (-1 for
// none), in the order of the items.
std::vector<int32_t> Preselections(const std::vector<IpcConflict*>& conflicts) {
  std::vector<int32_t> selected;
  for (IpcConflict* conflict : conflicts) {
    InterfaceHolder<IpcConflictChoice> choice;
    choice.QueryFrom(IID_IpcConflictChoice, conflict);
    // -2 is neither a position nor the -1 of an unpaired item, so a conflict that lacks the choice
    // interface cannot pass for an unpaired one.
    int32_t index = -2;
    if (choice) choice->GetSelectedChoice(&index, nullptr, nullptr, nullptr, nullptr);
    selected.push_back(index);
  }
  return selected;
}

// One row of the table. Give each row at least one destination board: a destination without boards
// raises no conflicts, and the result would then be empty instead of one entry per source board.
struct Cascade {
  const char* what;
  std::vector<BoardTemplate> source;
  std::vector<BoardTemplate> destination;
  std::vector<int32_t> preselected;  // per source board, the destination choice
};

// Each rule is tried over all source boards before the next rule starts, and a destination board
// taken once is not offered again. In the fourth case source 1 (number 2) takes destination 0 by
// field 106 with number. Source 0 is then left with destination 1 by field 106 alone, giving {1,
// 0}. A cascade run to its end for one source at a time would give {0, 1}.
TEST_F(CopierMatching, TheCascadePairsByTheFirstRuleThatHoldsInBoardOrder) {
  const Cascade cases[] = {
      {"identifying numbers crosswise",
       {Board(0, 5, 1, 0xFF), Board(1, 7, 2, 0xFF)},
       {Board(0, 7, 3, 0xFF), Board(1, 5, 4, 0xFF)},
       {1, 0}},
      {"no number matches: field 106 pairs the first source, the second stays unpaired",
       {Board(0, -1, 9, 0xFF), Board(1, -1, 9, 0xFF)},
       {Board(2, -1, 9, 0xFF)},
       {0, -1}},
      {"only the board numbers agree",
       {Board(0, -1, 1, 0xFF), Board(1, -1, 2, 0xFF)},
       {Board(0, -1, 3, 0xFF), Board(1, -1, 4, 0xFF)},
       {0, 1}},
      {"field 106 with the number comes before field 106 alone",
       {Board(1, -1, 6, 0xFF), Board(2, -1, 6, 0xFF)},
       {Board(2, -1, 6, 0xFF), Board(3, -1, 6, 0xFF)},
       {1, 0}},
      {"field 108 when 227 and 106 differ",
       {Board(0, -1, 1, 40), Board(1, -1, 2, 41)},
       {Board(0, -1, 3, 41), Board(1, -1, 4, 40)},
       {1, 0}},
      {"field 106 comes before field 108: byte 106 matches one board, byte 108 another",
       {Board(0, -1, 5, 40)},
       {Board(1, -1, 6, 40), Board(2, -1, 5, 41)},
       {1}},
      {"two boards satisfy one rule: the one of the lowest position is taken",
       {Board(0, -1, 5, 0xFF)},
       {Board(1, -1, 5, 0xFF), Board(2, -1, 5, 0xFF)},
       {0}},
      {"a source board that matches nothing stays unpaired",
       {Board(0, 1, 1, 1), Board(7, 2, 2, 2)},
       {Board(0, 1, 5, 5), Board(1, 3, 6, 6)},
       {0, -1}},
  };
  int n = 0;
  for (const Cascade& c : cases) {
    SCOPED_TRACE(c.what);
    // Numbered names (s0 and d0, then s1 and d1) keep the cases from sharing template files.
    const std::string tag = std::to_string(n++);
    auto copier = NewCopier(FileObject(BoardFile("s" + tag, c.source)).get());
    ASSERT_TRUE(copier);
    BSTR message = nullptr;
    ASSERT_EQ(
        copier->SetDestination(FileObject(BoardFile("d" + tag, c.destination)).get(), &message),
        S_OK);
    InterfaceHolder<IEnumKSIM> items;
    ASSERT_EQ(copier->ListItems(items.put()), S_OK);
    EXPECT_EQ(Preselections(ConflictsOf(copier.get(), Drain(items.get()))), c.preselected);
  }
}

// The file holds boards 7, 0, 12 and the listing gives 0, 7, 12: the order is numeric by board
// number, neither the order of the file nor that of the names as text, which would put GPIB12
// before GPIB7.
TEST_F(CopierMatching, ItemsNameTheSourceBoardsInOrder) {
  auto copier = NewCopier(
      FileObject(BoardFile("s", {SimpleBoard(7), SimpleBoard(0), SimpleBoard(12)})).get());
  InterfaceHolder<IEnumKSIM> listing;
  ASSERT_EQ(copier->ListItems(listing.put()), S_OK);
  const std::vector<CKSIM> items = Drain(listing.get());
  ASSERT_EQ(items.size(), 3u);
  const char* names[] = {"GPIB0", "GPIB7", "GPIB12"};
  const GUID none{};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(TextOf(items[i].name), Wide(names[i]));
    // The index is the position in the listing, not the board number: GPIB12 has index 2.
    EXPECT_EQ(items[i].index, i);
    EXPECT_EQ(std::memcmp(&items[i].classId, &kGpibInterfaceClassId, sizeof(GUID)), 0);
    EXPECT_EQ(std::memcmp(&items[i].itemId, &none, sizeof(GUID)), 0);
    EXPECT_EQ(items[i].extraCount, 0u);
  }
  // A second listing rebuilds the items; without a destination nothing pairs.
  InterfaceHolder<IEnumKSIM> again;
  EXPECT_EQ(copier->ListItems(again.put()), S_OK);
  // Still three and not six: a new listing does not add to the items of the earlier one.
  EXPECT_EQ(Drain(again.get()).size(), 3u);
  EXPECT_EQ(copier->ListItems(nullptr), E_POINTER);
}

TEST_F(CopierMatching, CancelBeforeTheListingKeepsTheFirstItemAndReportsTheCancel) {
  auto copier =
      NewCopier(FileObject(BoardFile("s", {SimpleBoard(4), SimpleBoard(5), SimpleBoard(6)})).get());
  ASSERT_EQ(copier->Cancel(), S_OK);
  InterfaceHolder<IEnumKSIM> listing;
  // The enumerator is handed out together with the failing status, so a caller has to release it
  // in this case too. The cancel is remembered from before the call and seen while the first item
  // is handled, which leaves one item of three.
  EXPECT_EQ(copier->ListItems(listing.put()), PC_E_CANCELLED);
  const std::vector<CKSIM> items = Drain(listing.get());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(TextOf(items[0].name), Wide("GPIB4"));
}

}  // namespace
}  // namespace ks::testing
