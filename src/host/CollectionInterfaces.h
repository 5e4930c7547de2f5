// The interfaces through which the host reads the module's item lists,
// conflicts and conflict choices. Every method is __stdcall on 32-bit
// Windows; the slots are numbered from 0 with the three of IUnknown, and the
// declarations below keep them in that order.
#pragma once

#include <windows.h>

#include <cstdint>

// The host's item record (collections/CKSIM.h). Declared here only by name,
// so that the host boundary does not depend on the collections library.
struct CKSIM;

// {827D9992-2923-4779-8F59-4282FE78D4F5}
inline constexpr IID IID_IEnumKSIM = {
    0x827D9992, 0x2923, 0x4779, {0x8F, 0x59, 0x42, 0x82, 0xFE, 0x78, 0xD4, 0xF5}};
// {692E2665-28E0-4928-93CF-77674C14CA70}
inline constexpr IID IID_IpcConflict = {
    0x692E2665, 0x28E0, 0x4928, {0x93, 0xCF, 0x77, 0x67, 0x4C, 0x14, 0xCA, 0x70}};
// {2C8EC7F6-65D0-4376-A3DF-184D916B7DA9}
inline constexpr IID IID_IpcConflictChoice = {
    0x2C8EC7F6, 0x65D0, 0x4376, {0xA3, 0xDF, 0x18, 0x4D, 0x91, 0x6B, 0x7D, 0xA9}};

// A list of item records handed to the host.
struct IEnumKSIM : IUnknown {
  // Slot 3: deep copies of up to `count` records into the caller's records
  // (which first lose what they held). S_OK when `count` were delivered,
  // S_FALSE when fewer; `fetched` may be null.
  virtual HRESULT STDMETHODCALLTYPE Next(uint32_t count, CKSIM* array, uint32_t* fetched) = 0;
  // Slot 4: passes over up to `count` records; S_FALSE when fewer remained.
  virtual HRESULT STDMETHODCALLTYPE Skip(uint32_t count) = 0;
  // Slot 5: back to the first record.
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  // Slot 6: a new enumerator over the same records, at the first one, with
  // one reference for the caller.
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumKSIM** out) = 0;
};

// One item about which the user has to decide something.
struct IpcConflict : IUnknown {
  // Slot 3: a deep copy of the item into the caller's record (which first
  // loses what it held).
  virtual HRESULT STDMETHODCALLTYPE GetItem(CKSIM* item) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetType(int32_t* type) = 0;  // slot 4
  virtual HRESULT STDMETHODCALLTYPE IsResolved() = 0;            // slot 5
  // Slot 6: a new BSTR copy of the description (or null); the caller frees it.
  virtual HRESULT STDMETHODCALLTYPE GetDescription(BSTR* description) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetParam(int32_t* param) = 0;  // slot 7
  virtual HRESULT STDMETHODCALLTYPE GetTypeId(GUID* typeId) = 0;   // slot 8
  // Slot 9: the GUID travels by value, 16 bytes of the argument list.
  virtual HRESULT STDMETHODCALLTYPE SetTypeId(GUID typeId) = 0;
  virtual HRESULT STDMETHODCALLTYPE GetFlags(int32_t* flags) = 0;  // slot 10
  // Slot 11: `tag` may be null.
  virtual HRESULT STDMETHODCALLTYPE GetTag(int32_t* tag) = 0;
  virtual HRESULT STDMETHODCALLTYPE SetTag(int32_t tag) = 0;  // slot 12
};

// A conflict that offers a list of alternatives and remembers the selected
// one. Slots 0 to 12 are those of IpcConflict.
struct IpcConflictChoice : IpcConflict {
  virtual HRESULT STDMETHODCALLTYPE GetChoiceCount(int32_t* count) = 0;  // slot 13
  // Slot 14: index -1 is the empty choice; each out pointer may be null; the
  // caller frees the text. E_INVALIDARG for an index that names no choice.
  virtual HRESULT STDMETHODCALLTYPE GetChoice(int32_t index, CKSIM* item, BSTR* text, int32_t* icon,
                                              int32_t* flags) = 0;
  // Slot 15: the selected choice and its index (-1 when none).
  virtual HRESULT STDMETHODCALLTYPE GetSelectedChoice(int32_t* index, CKSIM* item, BSTR* text,
                                                      int32_t* icon, int32_t* flags) = 0;
  // Slot 16: selects the choice whose item equals `item`; null clears the
  // selection. The second argument is ignored.
  virtual HRESULT STDMETHODCALLTYPE SelectChoice(const CKSIM* item, int32_t reserved) = 0;
  // Slot 17: appends a choice; the object keeps its own copies of the item
  // and the text (which may be null).
  virtual HRESULT STDMETHODCALLTYPE AddChoice(const CKSIM* item, const WCHAR* text, int32_t icon,
                                              int32_t flags) = 0;
};
