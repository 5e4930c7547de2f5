/*
 * Looks up an interface by walking an entry table from the top until one entry settles the
 * request. An offset entry becomes a pointer by adding its byte distance to the object; a function
 * entry works out its own answer. ChainToMap is such a function and reenters the walk on a
 * base-class part with that part's table, so the order of entries decides which answer wins.
 */
#include "InterfaceMap.h"

#include <cassert>
#include <cstring>

namespace {

bool SameIid(const IID& a, const IID& b) { return std::memcmp(&a, &b, sizeof(IID)) == 0; }

HRESULT AnswerAt(void* object, uintptr_t offset, void** out) {
  IUnknown* answer = reinterpret_cast<IUnknown*>(static_cast<char*>(object) + offset);
  answer->AddRef();
  *out = answer;
  return S_OK;
}

}  // namespace

HRESULT QueryThroughMap(void* object, const InterfaceMapEntry* map, REFIID iid, void** out) {
  assert(object != nullptr);
  assert(map != nullptr && map[0].kind == kEntryOffset);
  if (!out) return E_POINTER;
  *out = nullptr;
  if (SameIid(iid, IID_IUnknown)) return AnswerAt(object, map[0].value, out);
  for (const InterfaceMapEntry* entry = map; entry->kind != kEntryEnd; ++entry) {
    const bool blind = entry->iid == nullptr;
    if (!blind && !SameIid(*entry->iid, iid)) continue;
    if (entry->kind == kEntryOffset) {
      assert(!blind);
      return AnswerAt(object, entry->value, out);
    }
    const InterfaceEntryFn fn = reinterpret_cast<InterfaceEntryFn>(entry->kind);
    const HRESULT status = fn(object, iid, out, entry->value);
    if (status == S_OK) return S_OK;
    // Failure of a blind entry lets the walk go on, whereas an entry that names the identifier
    // ends it with its own status.
    if (!blind && FAILED(status)) return status;
  }
  return E_NOINTERFACE;
}

HRESULT ChainToMap(void* object, REFIID iid, void** out, uintptr_t chainData) {
  const ChainData* chain = reinterpret_cast<const ChainData*>(chainData);
  void* target = static_cast<char*>(object) + chain->offset;
  const InterfaceMapEntry* map = chain->getMap();
  assert(target != nullptr);
  assert(map != nullptr && map[0].kind == kEntryOffset);
  return QueryThroughMap(target, map, iid, out);
}
