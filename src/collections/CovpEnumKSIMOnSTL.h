// The item enumerator: hands the records of an item vector to the host
// through IEnumKSIM, in batches, with skipping, rewinding and cloning.
//
// An enumerator filled by its creator owns its vector and destroys it (the
// records and the vector object) with itself. A clone owns no vector: it
// holds a counted reference to the enumerator it was cloned from, so the
// vector outlives every clone, through any chain of clones. The vector is
// complete before an enumerator is given it and never changes afterwards:
// the enumerator keeps pointers into its storage.
#pragma once

#include <windows.h>

#include <cstdint>

#include "CKSIM.h"
#include "CollectionBoundary.h"
#include "ItemVector.h"
#include "core/ComObject.h"
#include "core/ComObjectRoot.h"
#include "core/InterfaceHolder.h"
#include "core/InterfaceMap.h"
#include "host/CollectionInterfaces.h"

// How an element of the vector becomes the caller's record: for a vector of
// CKSIM, the deep copy (the caller's record first loses what it held).
template <typename Vector>
struct CovpStdKSIMExtractor {
  using Element = typename Vector::value_type;
  static void Extract(CKSIM& to, const Element& from) { CopyWholeRecord(to, from); }
};

template <typename Vector, typename Extractor>
class CovpEnumKSIMOnSTL : public CKSComObjectRootEx<CKSComMultiThreadModelNoCS>, public IEnumKSIM {
 public:
  using Element = typename Vector::value_type;

  CovpEnumKSIMOnSTL() = default;
  CovpEnumKSIMOnSTL(const CovpEnumKSIMOnSTL&) = delete;
  CovpEnumKSIMOnSTL& operator=(const CovpEnumKSIMOnSTL&) = delete;

  virtual ~CovpEnumKSIMOnSTL() {
    if (ownsItems && items) delete items;
    items = nullptr;
    owner.ReleaseAndClear();
  }

  // Fills a new enumerator: it walks `vector` from its first record. With
  // `owns` it destroys the vector with itself; `keepAlive` (AddRefed, may be
  // null) is held until then.
  void Init(Vector* vector, bool owns, IUnknown* keepAlive) noexcept {
    items = vector;
    ownsItems = owns;
    owner.Set(keepAlive);
    first = vector ? vector->begin() : nullptr;
    last = vector ? vector->end() : nullptr;
    current = first;
  }

  // Copies up to `count` whole records (names included) into `array`. A
  // copy that fails leaves the call without effect on the position: the
  // records it delivered are
  // emptied again, 0 is stored in `fetched` and E_OUTOFMEMORY returned.
  HRESULT STDMETHODCALLTYPE Next(uint32_t count, CKSIM* array,
                                 uint32_t* fetched) noexcept override {
    return CollectionBoundary([&]() -> HRESULT {
      // A count of 0 asks for nothing: no array is needed.
      if (!array && count > 0) return E_POINTER;
      Element* const start = current;
      uint32_t n = 0;
      try {
        while (n < count && current != last) {
          Extractor::Extract(array[n], *current);
          ++current;
          ++n;
        }
      } catch (...) {
        for (uint32_t i = 0; i < n; ++i) array[i].Clear();
        current = start;
        if (fetched) *fetched = 0;
        throw;
      }
      if (fetched) *fetched = n;
      return n == count ? S_OK : S_FALSE;
    });
  }

  HRESULT STDMETHODCALLTYPE Skip(uint32_t count) noexcept override {
    return CollectionBoundary([&]() -> HRESULT {
      uint32_t n = 0;
      while (n < count && current != last) {
        ++current;
        ++n;
      }
      return n == count ? S_OK : S_FALSE;
    });
  }

  HRESULT STDMETHODCALLTYPE Reset() noexcept override {
    return CollectionBoundary([&]() -> HRESULT {
      current = first;
      return S_OK;
    });
  }

  // The clone starts at the first record, whatever this one's position, and
  // keeps this enumerator (and so the vector) alive.
  HRESULT STDMETHODCALLTYPE Clone(IEnumKSIM** out) noexcept override {
    return CollectionBoundary([&]() -> HRESULT {
      if (!out) return E_POINTER;
      InterfaceHolder<IUnknown> self;
      self.QueryFrom(IID_IUnknown, static_cast<IEnumKSIM*>(this));
      const InterfaceHolder<CKSComObject<CovpEnumKSIMOnSTL>> clone = MakeHeld<CovpEnumKSIMOnSTL>();
      clone->Init(items, false, self.get());
      *out = HandOut<IEnumKSIM>(clone, IID_IEnumKSIM);
      return S_OK;
    });
  }

  static const InterfaceMapEntry* GetInterfaceMap() {
    static const InterfaceMapEntry map[] = {
        OffsetEntry(IID_IEnumKSIM, InterfaceOffset<IEnumKSIM, CovpEnumKSIMOnSTL>()),
        EndEntry(),
    };
    return map;
  }

  // Keeps alive the object that owns `items` when this one does not.
  InterfaceHolder<IUnknown> owner;
  // The records enumerated; may be null.
  Vector* items = nullptr;
  // Whether this enumerator destroys `items` with itself.
  bool ownsItems = false;
  // The first record, one past the last, and the next to hand out.
  Element* first = nullptr;
  Element* last = nullptr;
  Element* current = nullptr;
};

// The enumerator of the module's item vectors.
using CovpEnumKSIM = CovpEnumKSIMOnSTL<ItemVector, CovpStdKSIMExtractor<ItemVector>>;
