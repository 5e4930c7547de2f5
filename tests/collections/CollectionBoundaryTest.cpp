/*
 * Checks how CollectionBoundary turns a callable's outcome into an HRESULT: returned statuses pass
 * through, bad_alloc and length_error become E_OUTOFMEMORY, a thrown status keeps its own code,
 * and an unrelated runtime_error becomes E_FAIL.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "collections/CollectionBoundary.h"
#include "support/StatusCodes.h"
#include "support/Status.h"

namespace {

TEST(CollectionBoundary, ExhaustedMemoryIsOutOfMemoryAndNothingEscapes) {
  EXPECT_EQ(CollectionBoundary([]() -> HRESULT { return S_FALSE; }), S_FALSE);
  EXPECT_EQ(CollectionBoundary([]() -> HRESULT { throw std::bad_alloc(); }), E_OUTOFMEMORY);
  EXPECT_EQ(CollectionBoundary([]() -> HRESULT { throw std::length_error("vector<T> too long"); }),
            E_OUTOFMEMORY);
  EXPECT_EQ(CollectionBoundary([]() -> HRESULT { ks::tvk::ThrowStatus(PC_E_ACCESS); }),
            PC_E_ACCESS);
  EXPECT_EQ(CollectionBoundary([]() -> HRESULT { throw std::runtime_error("other"); }), E_FAIL);
}

}  // namespace
