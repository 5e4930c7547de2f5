// The boundary of the collections' host-facing methods: nothing they meet
// leaves them as an exception. Exhausted memory (a failed allocation, or a
// list that cannot grow any further) gives E_OUTOFMEMORY; a thrown status
// its value; anything else E_FAIL.
#pragma once

#include <windows.h>

#include <new>
#include <stdexcept>

#include "support/Status.h"

template <typename Body>
HRESULT CollectionBoundary(Body&& body) noexcept {
  return ks::tvk::CallBoundary([&]() -> HRESULT {
    try {
      return body();
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (const std::length_error&) {
      return E_OUTOFMEMORY;
    }
  });
}
