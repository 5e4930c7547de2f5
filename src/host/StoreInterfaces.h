// The host's configuration store as the module calls it: the configuration
// object of a system, its queries, the enumerators they yield and the items
// with their properties.
//
// Slots are numbered from 0 (QueryInterface, AddRef, Release); every method
// is __stdcall on 32-bit Windows and the table holds the slots in their
// numbered order. Slots the module never calls are declared as placeholders
// (ReservedN) so that the ones it calls land at their numbers; a host that
// implements an interface overrides what it serves, and a placeholder that
// is not overridden answers E_NOTIMPL.
#pragma once

#include <windows.h>

#include <cstdint>

struct IOvsQuery;
struct IOvsIdEnumerator;
struct IOvsItem;
struct IOvsItemEnumerator;

// A query over the items of one class; conditions narrow it.
struct IOvsQuery : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved3() { return E_NOTIMPL; }
  // Slot 4: adds the condition "int property `property` equals `value`".
  virtual HRESULT STDMETHODCALLTYPE AddCondition(uint32_t property, int32_t value) = 0;
};

// The identifiers (16 bytes each) of the items a query found.
struct IOvsIdEnumerator : IUnknown {
  // Slot 3: up to `count` identifiers into `ids`; S_OK when all `count`
  // were delivered, S_FALSE when fewer (none at the end). `fetched` may be
  // null.
  virtual HRESULT STDMETHODCALLTYPE Next(uint32_t count, GUID* ids, uint32_t* fetched) = 0;
};

// One item of the store: its properties are 32-bit integers or wide texts,
// named by 32-bit property identifiers.
struct IOvsItem : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved3() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved4() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved5() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved6() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved7() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved8() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved9() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved10() { return E_NOTIMPL; }
  // Slot 11: sets an int property.
  virtual HRESULT STDMETHODCALLTYPE SetInt(uint32_t property, int32_t value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved12() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved13() { return E_NOTIMPL; }
  // Slot 14: sets a text property; the text stays the caller's (the item
  // copies it).
  virtual HRESULT STDMETHODCALLTYPE SetText(uint32_t property, const WCHAR* text) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved15() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved16() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved17() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved18() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved19() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved20() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved21() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved22() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved23() { return E_NOTIMPL; }
  // Slot 24: reads an int property.
  virtual HRESULT STDMETHODCALLTYPE GetInt(uint32_t property, int32_t* value) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved25() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved26() { return E_NOTIMPL; }
  // Slot 27: reads a text property into a NUL-terminated wide text in task
  // memory (null allowed), which the caller frees with CoTaskMemFree.
  virtual HRESULT STDMETHODCALLTYPE GetText(uint32_t property, WCHAR** text) = 0;
};

// The items a query over the item listing found, as counted objects.
struct IOvsItemEnumerator : IUnknown {
  // Slot 3: up to `count` items into `items`, each with one reference for
  // the caller; S_OK when all `count` were delivered, S_FALSE when fewer.
  // `fetched` may be null.
  virtual HRESULT STDMETHODCALLTYPE Next(uint32_t count, IOvsItem** items, uint32_t* fetched) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved4() { return E_NOTIMPL; }
  // Slot 5: starts again from the first item.
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
};

// The configuration object of one system, as the configuration services
// hand it out (ovsGetConfiguration). Property changes made through its items
// become permanent at Commit and are dropped by Discard.
struct IOvsConfiguration : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved3() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved4() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved5() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved6() { return E_NOTIMPL; }
  // Slot 7: a query over the items of `itemClass` (the module passes 1, 0),
  // with one reference for the caller.
  virtual HRESULT STDMETHODCALLTYPE CreateQuery(GUID itemClass, int32_t first, int32_t second,
                                                IOvsQuery** query) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved8() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved9() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved10() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved11() { return E_NOTIMPL; }
  // Slot 12: makes every property change permanent (the module passes 0, 0).
  virtual HRESULT STDMETHODCALLTYPE Commit(int32_t first, int32_t second) = 0;
  // Slot 13: drops every property change since the last commit.
  virtual HRESULT STDMETHODCALLTYPE Discard() = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved14() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved15() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved16() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved17() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved18() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved19() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved20() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved21() { return E_NOTIMPL; }
  // Slot 22: opens the item with identifier `itemId`, with one reference for
  // the caller.
  virtual HRESULT STDMETHODCALLTYPE OpenItem(GUID itemId, IOvsItem** item) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved23() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved24() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved25() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved26() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved27() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved28() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved29() { return E_NOTIMPL; }
  // Slot 30: runs `query` (the caller keeps its reference) and answers the
  // identifiers of the items found, with one reference for the caller.
  virtual HRESULT STDMETHODCALLTYPE RunQuery(IOvsQuery* query, IOvsIdEnumerator** ids) = 0;
};

// The configuration's item listing: the same queries, answering the items
// themselves. {B83F43E3-9303-11D4-AA5D-005004D131EE}
inline constexpr IID IID_IOvsItemListing = {
    0xB83F43E3, 0x9303, 0x11D4, {0xAA, 0x5D, 0x00, 0x50, 0x04, 0xD1, 0x31, 0xEE}};

struct IOvsItemListing : IUnknown {
  // Slot 3: runs `query` (the caller keeps its reference) and answers its
  // items, with one reference for the caller.
  virtual HRESULT STDMETHODCALLTYPE RunQuery(IOvsQuery* query, IOvsItemEnumerator** items) = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved4() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved5() { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved6() { return E_NOTIMPL; }
  // Slot 7: as the configuration's slot 7.
  virtual HRESULT STDMETHODCALLTYPE CreateQuery(GUID itemClass, int32_t first, int32_t second,
                                                IOvsQuery** query) = 0;
};
