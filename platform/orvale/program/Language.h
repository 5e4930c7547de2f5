// The language orvale registers the module for: --lang (a language
// identifier such as 1041, or a name such as "ja" or "ja_JP.UTF-8"), else
// the environment's: natively LC_ALL, LC_MESSAGES or LANG (the first that is
// set), on Windows the user's interface language.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace orvale {

inline constexpr uint32_t kEnglish = 1033;

// ja -> 1041, ko -> 1042, zh -> 2052, any other name -> 1033; a number is
// taken as it is. nullopt for an empty or malformed text.
std::optional<uint32_t> ParseLanguage(const std::string& text);
uint32_t EnvironmentLanguage();

}  // namespace orvale
