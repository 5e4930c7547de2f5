/*
 * Checks the numeric values of the status codes and the two ways a status travels: thrown by
 * ThrowStatus or ThrowIfFailed, and turned back into a return value by CallBoundary. The boundary
 * passes on a thrown HRESULT unchanged and reports the other thrown types tried here as E_FAIL.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

#include "support/Exceptions.h"
#include "support/Status.h"
#include "support/StatusCodes.h"
#include "support/osdep/WinError.h"

using ks::tvk::CallBoundary;
using ks::tvk::ThrowIfFailed;
using ks::tvk::ThrowStatus;

namespace {

TEST(StatusCodes, HaveTheirFixedValues) {
  const struct {
    HRESULT status;
    uint32_t value;
  } table[] = {
      {S_OK, 0},
      {S_FALSE, 1},
      {E_FAIL, 0x80004005u},
      {E_OUTOFMEMORY, 0x8007000Eu},
      {E_INVALIDARG, 0x80070057u},
      {E_NOTIMPL, 0x80004001u},
      {E_NOINTERFACE, 0x80004002u},
      {E_POINTER, 0x80004003u},
      {E_ACCESSDENIED, 0x80070005u},
      {PC_E_TARGET_NOT_FOUND, 0x80040400u},
      {PC_E_ACCESS, 0x80040401u},
      {PC_E_CLASS_NOT_FOUND, 0x80040406u},
      {PC_E_UNSUPPORTED_TARGET, 0x80040412u},
      {PC_E_NO_CONFIGURATION, 0x80040414u},
      {PC_E_NO_ITEMS, 0x80040415u},
      {PC_E_NO_INTERFACES, 0x8004041Au},
      {PC_E_CANCELLED, 0x80040421u},
  };
  for (const auto& entry : table) EXPECT_EQ(static_cast<uint32_t>(entry.status), entry.value);
  static_assert(sizeof(HRESULT) == 4, "statuses are 32-bit");
}

TEST(Boundary, AThrownStatusReturnsItsValue) {
  // The lambda names its return type because its body has no return statement to deduce it from.
  EXPECT_EQ(CallBoundary([]() -> HRESULT { ThrowStatus(PC_E_ACCESS); }),
            static_cast<HRESULT>(0x80040401u));
  EXPECT_EQ(CallBoundary([]() -> HRESULT { return ThrowIfFailed(PC_E_CANCELLED); }),
            PC_E_CANCELLED);
}

TEST(Boundary, AnythingElseThrownReturnsEFail) {
  EXPECT_EQ(CallBoundary([]() -> HRESULT { throw std::bad_alloc(); }), E_FAIL);
  EXPECT_EQ(CallBoundary([]() -> HRESULT { throw std::length_error("vector<T> too long"); }),
            E_FAIL);
  EXPECT_EQ(CallBoundary([]() -> HRESULT { KS_THROW(ks::tvk::exception::InvalidLocale()); }),
            E_FAIL);
  // WinError(5) carries a status of its own, 0x80070005, but the boundary does not use it: the
  // result is still E_FAIL.
  EXPECT_EQ(CallBoundary([]() -> HRESULT { KS_THROW(ks::tvk::osdep::WinError(5)); }), E_FAIL);
  // A handler does not convert between integer types, so a thrown unsigned value is not caught as
  // an HRESULT, which is signed.
  EXPECT_EQ(CallBoundary([]() -> HRESULT { throw 42u; }), E_FAIL)
      << "only the status type counts as a thrown status";
}

TEST(Boundary, ANormalEndReturnsTheBodysStatus) {
  EXPECT_EQ(CallBoundary([] { return S_OK; }), S_OK);
  EXPECT_EQ(CallBoundary([] { return S_FALSE; }), S_FALSE);
  // A failure that is returned, not thrown, passes through the boundary unchanged too.
  EXPECT_EQ(CallBoundary([] { return PC_E_CANCELLED; }), PC_E_CANCELLED);
}

TEST(ThrowIfFailed, PassesSuccessesThrough) {
  // S_FALSE is 1, not negative and so a success; it must not be flattened to S_OK.
  EXPECT_EQ(ThrowIfFailed(S_FALSE), S_FALSE);
  int evaluations = 0;
  // The comma expression counts how often the argument is evaluated; the result has to be once.
  EXPECT_THROW(ThrowIfFailed((++evaluations, E_FAIL)), HRESULT);
  EXPECT_EQ(evaluations, 1);
}

}  // namespace
