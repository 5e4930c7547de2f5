// The conflict object: tells the host that one item cannot simply be copied
// and carries what the host needs to ask the user (the item, a description,
// a type GUID, a type number and three 32-bit values), through IpcConflict.
// In the module a conflict lives as the base part of a conflict choice.
#pragma once

#include <windows.h>

#include <cstdint>

#include "CKSIM.h"
#include "core/ComObjectRoot.h"
#include "core/InterfaceMap.h"
#include "host/CollectionInterfaces.h"

class CovpcConflict : public CKSComObjectRootEx<CKSComMultiThreadModelNoCS>, public IpcConflict {
 public:
  CovpcConflict() noexcept = default;
  CovpcConflict(const CovpcConflict&) = delete;
  CovpcConflict& operator=(const CovpcConflict&) = delete;
  // Frees the description and clears the item.
  virtual ~CovpcConflict();

  // Sets the conflict's values; called once, right after creation. The item
  // is deep-copied (a null item counts as the empty record) and the text
  // copied (null for a null text or a failed copy). Throws std::bad_alloc
  // when the item cannot be copied; the item is then the empty record.
  void Init(const CKSIM* item, int32_t type, GUID typeId, const WCHAR* description, int32_t param,
            int32_t flags);

  // IpcConflict. A null out pointer gives E_POINTER (GetTag: S_OK), and
  // nothing is written; GetItem gives E_OUTOFMEMORY and an empty record
  // when the item or its name cannot be copied, GetDescription E_OUTOFMEMORY
  // and null when the text cannot be.
  HRESULT STDMETHODCALLTYPE GetItem(CKSIM* item) noexcept override;
  HRESULT STDMETHODCALLTYPE GetType(int32_t* type) noexcept override;
  HRESULT STDMETHODCALLTYPE IsResolved() noexcept override;
  HRESULT STDMETHODCALLTYPE GetDescription(BSTR* description) noexcept override;
  HRESULT STDMETHODCALLTYPE GetParam(int32_t* param) noexcept override;
  HRESULT STDMETHODCALLTYPE GetTypeId(GUID* typeId) noexcept override;
  HRESULT STDMETHODCALLTYPE SetTypeId(GUID typeId) noexcept override;
  HRESULT STDMETHODCALLTYPE GetFlags(int32_t* flags) noexcept override;
  HRESULT STDMETHODCALLTYPE GetTag(int32_t* tag) noexcept override;
  HRESULT STDMETHODCALLTYPE SetTag(int32_t tag) noexcept override;

  static const InterfaceMapEntry* GetInterfaceMap();

  // The item the conflict is about; owned.
  CKSIM item;
  // A GUID the host reads and may replace.
  GUID typeId = {};
  // A number the host reads.
  int32_t type = 2;
  // Text of the conflict; owned; may be null.
  BSTR description = nullptr;
  // Values the host reads.
  int32_t param = 0;
  int32_t flags = 0;
  // A value only the host writes and reads.
  int32_t tag = 0;
};
