// Live-system store files (JSON, of the configuration services' store) for
// the whole-operation benchmarks: a source system of n boards, and
// destination systems whose boards pair with the source's by a chosen rule
// of the pairing cascade.
#pragma once

#include <string>

namespace ks::bench {

// The rule by which a destination board pairs with its source board. Each
// destination board is built so that every earlier rule fails for it.
enum class PairingRule {
  Field227,           // the identifying numbers at 227
  Field106AndNumber,  // byte 106 and the board number
  Field106,           // byte 106 alone (the board numbers differ)
  Field108,           // byte 108
  Number,             // the board number only: the last rule
};

// Which rule pairs each board: one after the other (board i by rule i mod
// 5), or the last rule for all.
enum class PairingMix { EveryRule, LastRuleOnly };

// Writes a store file of `boards` source boards (numbers 0 to n - 1) at
// `path`, replacing what is there.
void WriteSourceStore(const std::string& path, unsigned boards);
// Writes a store file of `boards` destination boards at `path`, board i
// pairing with source board i by the rule the mix gives it.
void WriteDestinationStore(const std::string& path, unsigned boards, PairingMix mix);
// How many boards of that destination store carry the settings of the
// source board they pair with (all of them after a whole import).
unsigned BoardsCarryingTheirSource(const std::string& path, unsigned boards, PairingMix mix);

}  // namespace ks::bench
