// Table-driven interface lookup.
//
// Each component class has a static, ordered table of entries that drives
// QueryInterface. An entry names the interface it answers (or none, for a
// blind entry that is tried for every identifier) and either the byte
// distance from the object's start to that interface's table pointer (an
// offset entry) or a function that answers for it (a function entry). The
// first entry of every table is an offset entry; it also answers IUnknown.
#pragma once

#include <windows.h>

#include <cstdint>

// (object, identifier, out pointer, entry value) -> status
typedef HRESULT (*InterfaceEntryFn)(void* object, REFIID iid, void** out, uintptr_t value);

struct InterfaceMapEntry {
  // The identifier answered, or null for a blind entry.
  const IID* iid;
  // Offset entry: distance to the interface's table pointer. Function entry:
  // the value handed to the function.
  uintptr_t value;
  // kEntryOffset, kEntryEnd, or the address of an InterfaceEntryFn.
  uintptr_t kind;
};

constexpr uintptr_t kEntryEnd = 0;
constexpr uintptr_t kEntryOffset = 1;

// What a ChainToMap entry's value points at: where the base-class part
// starts and which table answers for it.
struct ChainData {
  int32_t offset;
  const InterfaceMapEntry* (*getMap)();
};

// The lookup over `map` for the object starting at `object`; E_POINTER for a
// null out pointer, E_NOINTERFACE (and a null out) when nothing answers.
HRESULT QueryThroughMap(void* object, const InterfaceMapEntry* map, REFIID iid, void** out);

// Entry function that consults a base-class part's table; `chainData` is the
// address of a ChainData.
HRESULT ChainToMap(void* object, REFIID iid, void** out, uintptr_t chainData);

// Distance from the start of a Class to its Interface part (a non-virtual
// base), for offset entries.
template <typename Interface, typename Class>
uintptr_t InterfaceOffset() {
  // Any suitably aligned non-null address works: the cast only adjusts it.
  constexpr uintptr_t kProbe = 0x1000;
  Class* probe = reinterpret_cast<Class*>(kProbe);
  return reinterpret_cast<uintptr_t>(static_cast<Interface*>(probe)) - kProbe;
}

inline InterfaceMapEntry OffsetEntry(const IID& iid, uintptr_t offset) {
  return InterfaceMapEntry{&iid, offset, kEntryOffset};
}
inline InterfaceMapEntry FunctionEntry(const IID* iid, InterfaceEntryFn fn, uintptr_t value) {
  return InterfaceMapEntry{iid, value, reinterpret_cast<uintptr_t>(fn)};
}
inline InterfaceMapEntry ChainEntry(const ChainData& chain) {
  return FunctionEntry(nullptr, &ChainToMap, reinterpret_cast<uintptr_t>(&chain));
}
inline InterfaceMapEntry EndEntry() { return InterfaceMapEntry{nullptr, 0, kEntryEnd}; }
