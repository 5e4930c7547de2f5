/*
 * Builds the store files that the benchmarks copy between, and counts afterwards how many
 * destination boards hold the setting of their source. Both writers start from an empty file, add
 * boards one at a time and commit once at the end. DestinationBoard alone decides a destination
 * board's identity, so the writer and the later count must be given the same mix.
 */
#include "BoardStores.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "board/BoardProperties.h"
#include "host/Identifiers.h"
#include "ovs/Store.h"

namespace ks::bench {
namespace {

// The identifying values of one board; the other settings follow from its
// number.
struct Identity {
  unsigned number;
  int32_t field227;  // -1: not set
  unsigned field106;
  unsigned field108;
};

// Widens char by char without decoding, which is enough for the plain ASCII texts built here.
ovs::Text Wide(const std::string& text) { return ovs::Text(text.begin(), text.end()); }

void Check(HRESULT status, const char* what) {
  if (FAILED(status)) {
    std::fprintf(stderr, "store: %s failed (0x%08X)\n", what, static_cast<unsigned>(status));
    std::exit(1);
  }
}

void AddBoard(ovs::Store& store, const Identity& board, unsigned seed) {
  const GUID id = ovs::Store::NewItemId();
  Check(store.AddItem(id, kGpibInterfaceClassId), "AddItem");
  const auto set = [&](uint32_t property, int32_t value) {
    Check(store.SetInt(id, property, value), "SetInt");
  };
  set(kPropertyBoardNumber, static_cast<int32_t>(board.number));
  set(kPropertyProp14, static_cast<int32_t>(board.field106));
  set(kPropertyProp4B, static_cast<int32_t>(board.field108));
  set(kPropertyProp57, board.field227);
  const uint32_t flags[] = {kPropertyProp47Flag, kPropertyProp4AFlag, kPropertyProp4DFlag,
                            kPropertyProp4EFlag, kPropertyProp4FFlag, kPropertyProp50Flag,
                            kPropertyProp56Flag, kPropertyProp58Flag};
  // Flag i is bit i of the seed: seed 5 (binary 101) sets the first and third flags and clears the
  // rest.
  for (size_t i = 0; i < std::size(flags); ++i)
    set(flags[i], static_cast<int32_t>((seed >> i) & 1));
  // kPropertyProp4C has to stay first: SettingOf recomputes the value at index 0, where the i * 13
  // term is zero.
  const uint32_t bytes[] = {kPropertyProp4C, kPropertyProp52, kPropertyProp53, kPropertyProp54,
                            kPropertyProp55, kPropertyProp59, kPropertyProp5A};
  for (size_t i = 0; i < std::size(bytes); ++i)
    set(bytes[i], static_cast<int32_t>((seed * 7 + i * 13) % 256));
  set(kPropertyProp49, static_cast<int32_t>(seed * 1000 + 17));
  Check(store.SetText(id, kPropertyNameText, Wide("Board " + std::to_string(board.number))),
        "SetText");
  Check(store.SetText(
            id, kPropertyAddressText,
            Wide("10.0." + std::to_string(seed % 256) + "." + std::to_string(board.number))),
        "SetText");
}

ovs::Store NewStoreFile(const std::string& path) {
  // Boards left from an earlier run would otherwise be loaded by OpenFile and mixed with the new
  // ones.
  std::remove(path.c_str());
  ovs::Store store;
  Check(ovs::Store::OpenFile(path, &store), "OpenFile");
  return store;
}

// A setting that differs between a source board and the destination board
// it pairs with: the first settings byte, by the board's seed.
int32_t SettingOf(unsigned seed) { return static_cast<int32_t>((seed * 7) % 256); }

// Destination board i: pairs with source board i by the rule the mix
// gives it. Source board i has number i, 227 = 1000 + i, 106 = i, 108 = i
// (i < 100); a value of 100 + i is held by no source board, a number of
// 100 + i neither.
Identity DestinationBoard(unsigned i, PairingMix mix) {
  // The cast relies on PairingRule having five enumerators counted from 0; board 7 gets rule 2,
  // Field106.
  const PairingRule rule =
      mix == PairingMix::LastRuleOnly ? PairingRule::Number : static_cast<PairingRule>(i % 5);
  // Starts with only the number matching; the switch then adds or removes matches. Board 7 under
  // Field106 ends as number 107, 106 = 7, 108 = 107. More than 100 boards would break this, as
  // source board 100 would hold the values given to destination board 0.
  Identity board{i, -1, 100 + i, 100 + i};
  switch (rule) {
    case PairingRule::Field227: board.field227 = static_cast<int32_t>(1000 + i); break;
    case PairingRule::Field106AndNumber: board.field106 = i; break;
    case PairingRule::Field106:
      board.number = 100 + i;
      board.field106 = i;
      break;
    case PairingRule::Field108:
      board.number = 100 + i;
      board.field108 = i;
      break;
    case PairingRule::Number: break;
  }
  return board;
}

}  // namespace

void WriteSourceStore(const std::string& path, unsigned boards) {
  ovs::Store store = NewStoreFile(path);
  for (unsigned i = 0; i < boards; ++i)
    AddBoard(store, Identity{i, static_cast<int32_t>(1000 + i), i, i}, i);
  Check(store.Commit(), "Commit");
}

void WriteDestinationStore(const std::string& path, unsigned boards, PairingMix mix) {
  ovs::Store store = NewStoreFile(path);
  // Seeds from 500 keep the first settings byte 172 away (mod 256) from the source's: board 3
  // starts with 193 where its source has 21, so a board that was not imported is not counted.
  for (unsigned i = 0; i < boards; ++i) AddBoard(store, DestinationBoard(i, mix), 500 + i);
  Check(store.Commit(), "Commit");
}

unsigned BoardsCarryingTheirSource(const std::string& path, unsigned boards, PairingMix mix) {
  ovs::Store store;
  Check(ovs::Store::OpenFile(path, &store), "OpenFile");
  unsigned carrying = 0;
  for (unsigned i = 0; i < boards; ++i) {
    // Looks the board up by the number it was written with, so one whose number changed in the
    // copy does not count.
    const unsigned number = DestinationBoard(i, mix).number;
    for (const ovs::ItemView& item : store.CommittedItems()) {
      const auto found = item.properties.find(kPropertyBoardNumber);
      if (found == item.properties.end() ||
          found->second != ovs::PropertyValue(static_cast<int32_t>(number)))
        continue;
      const auto setting = item.properties.find(kPropertyProp4C);
      if (setting != item.properties.end() && setting->second == ovs::PropertyValue(SettingOf(i)))
        ++carrying;
    }
  }
  return carrying;
}

}  // namespace ks::bench
