/*
 * Turns language text into the identifier the module is registered for. ParseLanguage is lenient
 * and gives English for an unknown name, while ParseLanguageOption takes just the four listed
 * languages and refuses the rest.
 */
#include "Language.h"

#include <windows.h>

#include <cstdlib>

namespace orvale {

std::optional<uint32_t> ParseLanguage(const std::string& text) {
  if (text.empty()) return std::nullopt;
  if (text.find_first_not_of("0123456789") == std::string::npos) {
    // Five digits are enough for 65535; 99999 passes here and fails the range test below.
    if (text.size() > 5) return std::nullopt;
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    if (value == 0 || value > 0xFFFF) return std::nullopt;
    return static_cast<uint32_t>(value);
  }
  std::string prefix = text.substr(0, 2);
  for (char& c : prefix)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  if (prefix == "ja") return 1041u;
  if (prefix == "ko") return 1042u;
  if (prefix == "zh") return 2052u;
  return kEnglish;
}

std::optional<uint32_t> ParseLanguageOption(const std::string& text) {
  for (const uint32_t language : {1033u, 1041u, 1042u, 2052u})
    if (text == std::to_string(language)) return language;
  std::string name = text.substr(0, 2);
  for (char& c : name)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // The two letters must be the whole text or be followed by a separator: ja_JP.UTF-8 has one at
  // index 2, while jav has none and is refused.
  const bool whole = text.size() == 2 || text.find_first_of("_-.@", 2) == 2;
  if (!whole) return std::nullopt;
  if (name == "en") return kEnglish;
  if (name == "ja") return 1041u;
  if (name == "ko") return 1042u;
  if (name == "zh") return 2052u;
  return std::nullopt;
}

}  // namespace orvale
