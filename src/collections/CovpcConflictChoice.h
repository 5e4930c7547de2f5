// The conflict-choice object: a conflict that offers a list of alternatives
// and remembers which one is selected. The conflict part stands at the
// object's start (IpcConflict); the IpcConflictChoice table pointer follows
// it, and both tables reach the same ten IpcConflict operations.
//
// QueryInterface answers IpcConflictChoice and IUnknown with the second
// table pointer, and IpcConflict, through a chain to the conflict's map,
// with the pointer at the start.
#pragma once

#include <windows.h>

#include <cstdint>

#include "CKSIM.h"
#include "ConflictChoiceEntry.h"
#include "ConflictChoiceList.h"
#include "CovpcConflict.h"
#include "core/InterfaceHolder.h"
#include "core/InterfaceMap.h"
#include "host/CollectionInterfaces.h"

class CovpcConflictChoice : public CovpcConflict, public IpcConflictChoice {
 public:
  CovpcConflictChoice() noexcept = default;
  // Releases the list of alternatives (its last holder frees every entry
  // in list order), clears the selection, then the conflict part goes.
  ~CovpcConflictChoice() override;

  // IpcConflict, one final overrider for both tables: the conflict's own
  // operations, except IsResolved and GetFlags.
  HRESULT STDMETHODCALLTYPE GetItem(CKSIM* item) noexcept override;
  HRESULT STDMETHODCALLTYPE GetType(int32_t* type) noexcept override;
  // S_OK when something is selected (the selection differs from the empty
  // record), S_FALSE otherwise.
  HRESULT STDMETHODCALLTYPE IsResolved() noexcept override;
  HRESULT STDMETHODCALLTYPE GetDescription(BSTR* description) noexcept override;
  HRESULT STDMETHODCALLTYPE GetParam(int32_t* param) noexcept override;
  HRESULT STDMETHODCALLTYPE GetTypeId(GUID* typeId) noexcept override;
  HRESULT STDMETHODCALLTYPE SetTypeId(GUID typeId) noexcept override;
  // The conflict's flags ORed with those of the selected entry, if any.
  HRESULT STDMETHODCALLTYPE GetFlags(int32_t* flags) noexcept override;
  HRESULT STDMETHODCALLTYPE GetTag(int32_t* tag) noexcept override;
  HRESULT STDMETHODCALLTYPE SetTag(int32_t tag) noexcept override;

  // IpcConflictChoice. Null out pointers of GetChoiceCount and a null item
  // of AddChoice give E_POINTER; a record, name, label or list that cannot
  // be copied or grown gives E_OUTOFMEMORY (a caller's record and label are
  // then left empty, SelectChoice selects nothing and AddChoice appends
  // nothing). AddChoice on a list that other conflict
  // choices share first makes this object a copy of its own.
  HRESULT STDMETHODCALLTYPE GetChoiceCount(int32_t* count) noexcept override;
  HRESULT STDMETHODCALLTYPE GetChoice(int32_t index, CKSIM* item, BSTR* text, int32_t* icon,
                                      int32_t* flags) noexcept override;
  HRESULT STDMETHODCALLTYPE GetSelectedChoice(int32_t* index, CKSIM* item, BSTR* text,
                                              int32_t* icon, int32_t* flags) noexcept override;
  HRESULT STDMETHODCALLTYPE SelectChoice(const CKSIM* item, int32_t reserved) noexcept override;
  HRESULT STDMETHODCALLTYPE AddChoice(const CKSIM* item, const WCHAR* text, int32_t icon,
                                      int32_t flags) noexcept override;

  static const InterfaceMapEntry* GetInterfaceMap();

  // The index of the first entry whose item equals the selection; -1 when
  // nothing is selected or no entry holds the selected item.
  int32_t SelectedIndex() const noexcept;

  // The number of alternatives, and the one at `index` (below the count).
  size_t ChoiceCount() const noexcept { return choices ? choices->size() : 0; }
  ConflictChoiceEntry* Choice(size_t index) const noexcept { return (*choices.get())[index]; }
  // Offers the alternatives of `list` (taking a reference to it) in place of
  // this object's own; null offers none.
  void ShareChoices(ConflictChoiceList* list) noexcept { choices.Set(list); }

  // The alternatives in the order they were added, possibly shared with
  // other conflict choices; null while there are none.
  InterfaceHolder<ConflictChoiceList> choices;
  // The item of the selected choice; the empty record when none.
  CKSIM selected;
};
