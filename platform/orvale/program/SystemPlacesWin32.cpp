/*
 * Builds the default paths from environment variables, with fallbacks when those are unset or
 * empty, and asks Windows itself for the language.
 */
#include <windows.h>

#include <cstdlib>

#include "Language.h"
#include "SystemPlaces.h"

namespace orvale {

namespace {

std::string Setting(const char* name) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : std::string();
}

}  // namespace

std::string DefaultStorePath() {
  const std::string data = Setting("ProgramData");
  return (data.empty() ? std::string("C:\\ProgramData") : data) + "\\orvale\\system.json";
}

std::string UserBackupsFolder() {
  std::string base = Setting("LOCALAPPDATA");
  if (base.empty()) base = Setting("USERPROFILE") + "\\AppData\\Local";
  // The fallback above leaves base non-empty, so back() is valid.
  if (base.back() == '\\') base.pop_back();
  return base + "\\orvale\\backups";
}

uint32_t EnvironmentLanguage() {
  const LANGID language = GetUserDefaultUILanguage();
  // Zero means the call gave no language.
  return language ? language : kEnglish;
}

}  // namespace orvale
