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
// --lang as a person gives it: one of the provider's languages only (1033
// or en, 1041 or ja, 1042 or ko, 2052 or zh, also as a locale such as
// ja_JP.UTF-8); nullopt for anything else.
std::optional<uint32_t> ParseLanguageOption(const std::string& text);
// The languages --lang takes, for messages.
inline constexpr char kLanguages[] = "1033 or en, 1041 or ja, 1042 or ko, 2052 or zh";

}  // namespace orvale
