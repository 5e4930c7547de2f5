/*
 * Builds the backups folder and the language from environment variables, with fallbacks when those
 * are unset or empty.
 */
#include <pwd.h>
#include <unistd.h>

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

std::string DefaultStorePath() { return "/var/lib/orvale/system.json"; }

std::string UserBackupsFolder() {
  std::string base = Setting("XDG_STATE_HOME");
  if (base.empty()) {
    std::string home = Setting("HOME");
    if (home.empty()) {
      const struct passwd* user = ::getpwuid(::geteuid());
      home = user && user->pw_dir ? user->pw_dir : "/";
    }
    base = home + "/.local/state";
  }
  // base is not empty here, so back() is valid; "/state/" and "/state" give the same folder.
  if (base.back() == '/') base.pop_back();
  return base + "/orvale/backups";
}

uint32_t EnvironmentLanguage() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const std::string value = Setting(name);
    // The first variable that is set decides, even when ParseLanguage finds no language in it.
    if (!value.empty()) return ParseLanguage(value).value_or(kEnglish);
  }
  return kEnglish;
}

}  // namespace orvale
