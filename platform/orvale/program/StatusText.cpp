/*
 * Builds the words for a status from two independent parts, a name looked up in a fixed table and
 * the value in hex, so that a status without an entry can still be identified by its number.
 */
#include "StatusText.h"

#include <cstdint>
#include <cstdio>

namespace orvale {

namespace {

struct Known {
  // Unsigned, as failure codes such as 0x80004005 do not fit a signed 32-bit number.
  uint32_t value;
  const char* name;
};

constexpr Known kKnown[] = {
    {0x00000000u, "S_OK"},
    {0x00000001u, "S_FALSE"},
    {0x80004001u, "E_NOTIMPL"},
    {0x80004002u, "E_NOINTERFACE"},
    {0x80004003u, "E_POINTER"},
    {0x80004004u, "E_ABORT"},
    {0x80004005u, "E_FAIL"},
    {0x8000FFFFu, "E_UNEXPECTED"},
    {0x80070002u, "HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)"},
    {0x80070003u, "HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND)"},
    {0x80070005u, "E_ACCESSDENIED"},
    {0x8007000Du, "HRESULT_FROM_WIN32(ERROR_INVALID_DATA)"},
    {0x8007000Eu, "E_OUTOFMEMORY"},
    {0x80070020u, "HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)"},
    {0x80070021u, "HRESULT_FROM_WIN32(ERROR_LOCK_VIOLATION)"},
    {0x80070057u, "E_INVALIDARG"},
    {0x80070070u, "HRESULT_FROM_WIN32(ERROR_DISK_FULL)"},
    {0x80040400u, "PC_E_TARGET_NOT_FOUND"},
    {0x80040401u, "PC_E_ACCESS"},
    {0x80040406u, "PC_E_CLASS_NOT_FOUND"},
    {0x80040412u, "PC_E_UNSUPPORTED_TARGET"},
    {0x80040414u, "PC_E_NO_CONFIGURATION"},
    {0x80040415u, "PC_E_NO_ITEMS"},
    {0x8004041Au, "PC_E_NO_INTERFACES"},
    {0x80040421u, "PC_E_CANCELLED"},
};

}  // namespace

std::string StatusName(HRESULT status) {
  // The cast turns the negative HRESULT of a failure into the unsigned form the table holds.
  for (const Known& known : kKnown)
    if (known.value == static_cast<uint32_t>(status)) return known.name;
  return "HRESULT";
}

std::string StatusValue(HRESULT status) {
  // "0x", eight digits and the NUL take 11 of the 16 bytes.
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(status));
  return text;
}

std::string StatusInWords(HRESULT status) {
  // E_FAIL gives "E_FAIL (0x80004005)"; a value not in the table, such as 0x80040499, gives
  // "HRESULT (0x80040499)".
  return StatusName(status) + " (" + StatusValue(status) + ")";
}

}  // namespace orvale
