// GUIDs as text in the registry form "{01234567-89AB-CDEF-0123-456789ABCDEF}".
#pragma once

#include <windows.h>

#include <string>

namespace ovs {

// Upper-case hex digits in braces.
std::string GuidToText(const GUID& guid);

// Reads the braced form (hex digits of either case, nothing before or
// after); false, with `guid` untouched, for anything else.
bool GuidFromText(const std::string& text, GUID* guid);

}  // namespace ovs
