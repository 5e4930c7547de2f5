// The copier the module hands to the host for one copy operation, and the
// host's objects that the copier calls while describing items, reporting
// conflicts and applying the user's choices. Every method is __stdcall on
// 32-bit Windows; slots count QueryInterface, AddRef and Release as 0 to 2.
// The host's objects are called through the pointers the host passes; the
// module never asks them for an interface.
#pragma once

#include <windows.h>

#include <cstdint>

#include "host/CollectionInterfaces.h"

// {309F4C18-6E11-47C0-9C56-367A93B07CFF}
inline constexpr IID IID_IpcCopier3 = {
    0x309F4C18, 0x6E11, 0x47C0, {0x9C, 0x56, 0x36, 0x7A, 0x93, 0xB0, 0x7C, 0xFF}};

// Options of CreateCopier: open the destination without loading it.
inline constexpr uint32_t kKeepDestinationUnloaded = 0x00100000u;
// Flags of Reload.
inline constexpr uint32_t kReloadSource = 0x1u;
inline constexpr uint32_t kReloadDestination = 0x2u;

// Only the module implements it; every method is noexcept, so no
// exception can reach the host through one.
struct IpcCopier3 : IUnknown {
  // Slot 3: one item per source board, in an enumerator with one reference
  // for the caller; pairs the source's boards with the destination's.
  virtual HRESULT STDMETHODCALLTYPE ListItems(IEnumKSIM** out) noexcept = 0;
  // Slot 4: a label for `item`, given to the description sink's slot 3.
  virtual HRESULT STDMETHODCALLTYPE DescribeItem(const CKSIM* item, IUnknown* sink) noexcept = 0;
  // Slot 5: opens (and loads) the destination; `message` receives a text for
  // the user on a refusal (a BSTR the caller frees) or stays null.
  virtual HRESULT STDMETHODCALLTYPE SetDestination(IUnknown* destination,
                                                   BSTR* message) noexcept = 0;
  // Slot 6: the conflict of `item`, given to the conflict sink's slot 3.
  virtual HRESULT STDMETHODCALLTYPE GetConflicts(const CKSIM* item, IUnknown* sink) noexcept = 0;
  // Slot 7: loads the source (bit 0x1) and the destination (bit 0x2) again.
  virtual HRESULT STDMETHODCALLTYPE Reload(uint32_t flags) noexcept = 0;
  // Slot 8: applies the resolved conflicts (or, without destination boards,
  // the items as they are) to the destination in memory.
  virtual HRESULT STDMETHODCALLTYPE ApplyChoices(IEnumKSIM* items, IUnknown* conflicts, int32_t,
                                                 IUnknown* progress, int32_t) noexcept = 0;
  // Slot 9: writes the destination.
  virtual HRESULT STDMETHODCALLTYPE Save(int32_t, int32_t) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Slot10(int32_t, int32_t) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Slot11(int32_t, int32_t, int32_t) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Slot12(int32_t, int32_t, int32_t) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Slot13(int32_t, int32_t, int32_t, int32_t) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Slot14(int32_t, int32_t) noexcept = 0;
  // Slot 15: asks the long operations to stop; permanent for the copier.
  virtual HRESULT STDMETHODCALLTYPE Cancel() noexcept = 0;
  // Slot 16: ends the operation (finalises the services it initialised).
  virtual HRESULT STDMETHODCALLTYPE Close() noexcept = 0;
};

// The second argument of DescribeItem.
struct IpcDescriptionSink : IUnknown {
  // Slot 3: the label (the same BSTR twice, which the sink keeps or frees),
  // the provider's icon and the copier's own item (the module's; not kept).
  virtual HRESULT STDMETHODCALLTYPE Describe(BSTR label, HICON icon, const CKSIM* owner,
                                             BSTR sameLabel, int32_t reserved) = 0;
};

// The second argument of GetConflicts.
struct IpcConflictSink : IUnknown {
  // Slot 3: a conflict (or null); the sink takes over its reference.
  virtual HRESULT STDMETHODCALLTYPE Report(IpcConflict* conflict) = 0;
};

// The second argument of ApplyChoices: the conflicts as the user resolved
// them.
struct IpcConflictEnumerator : IUnknown {
  // Slot 3: back to the first conflict.
  virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
  // Slot 4: up to `count` conflicts, each with one reference for the
  // caller; `fetched` receives how many. S_FALSE at the end.
  virtual HRESULT STDMETHODCALLTYPE Next(uint32_t count, IpcConflict** out, uint32_t* fetched) = 0;
};

// The fourth argument of ApplyChoices.
struct IpcProgressSink : IUnknown {
  // Slot 3: one item applied: its source item and the destination item it
  // went to (null when the destination had no boards to choose from).
  virtual HRESULT STDMETHODCALLTYPE Applied(const CKSIM* source, const CKSIM* destination) = 0;
};
