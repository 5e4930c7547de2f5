// GUIDs as the host writes them in its files: "{XXXXXXXX-XXXX-XXXX-XXXX-
// XXXXXXXXXXXX}", upper-case hex digits.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace orvale {

std::string GuidToText(const GUID& guid);
// Braces required; hex digits of either case. nullopt for anything else.
std::optional<GUID> GuidFromText(const std::string& text);

}  // namespace orvale
