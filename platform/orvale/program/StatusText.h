// Statuses in words, as orvale reports them: the name of a status the
// module, the store or the system answers, and its value as eight hex
// digits ("PC_E_NO_INTERFACES (0x8004041A)").
#pragma once

#include <windows.h>

#include <string>

namespace orvale {

// The status's name; "HRESULT" for one this table does not know.
std::string StatusName(HRESULT status);
// "0x" and eight upper-case hex digits.
std::string StatusValue(HRESULT status);
// "NAME (0x........)".
std::string StatusInWords(HRESULT status);

}  // namespace orvale
