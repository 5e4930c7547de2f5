// The module's own failure codes (facility 4, from 0x80040400 upwards). The
// standard codes (S_OK, E_FAIL, E_OUTOFMEMORY, ...) keep their system names
// from <windows.h>.
#pragma once

#include <windows.h>

// The template file named by a target does not exist.
constexpr HRESULT PC_E_TARGET_NOT_FOUND = static_cast<HRESULT>(0x80040400u);
// The target may not or cannot be written or read.
constexpr HRESULT PC_E_ACCESS = static_cast<HRESULT>(0x80040401u);
// The portable configuration holds no data stream for the identifier.
constexpr HRESULT PC_E_CLASS_NOT_FOUND = static_cast<HRESULT>(0x80040406u);
// The object offered as a source or destination is no known target kind.
constexpr HRESULT PC_E_UNSUPPORTED_TARGET = static_cast<HRESULT>(0x80040412u);
// The configuration services returned no configuration object.
constexpr HRESULT PC_E_NO_CONFIGURATION = static_cast<HRESULT>(0x80040414u);
// The host did not supply the item collection of the GPIB class.
constexpr HRESULT PC_E_NO_ITEMS = static_cast<HRESULT>(0x80040415u);
// An import into a live system without GPIB interfaces was refused.
constexpr HRESULT PC_E_NO_INTERFACES = static_cast<HRESULT>(0x8004041Au);
// The operation stopped early because the host cancelled it.
constexpr HRESULT PC_E_CANCELLED = static_cast<HRESULT>(0x80040421u);
