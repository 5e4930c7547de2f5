/*
 * Turns a code-page name into its number, ruling out null before strcmp compares the exact
 * spellings.
 */
#include "CodePage.h"

#include <cstring>

#include "support/Exceptions.h"

namespace ks::tvk::osdep {

UINT _GetCodePageID(const char* name) {
  if (!name || name[0] == '\0') return CP_ACP;
  if (std::strcmp(name, "US-ASCII") == 0) return 20127;
  if (std::strcmp(name, "cp932") == 0) return 932;
  KS_THROW(exception::InvalidLocale());
}

}  // namespace ks::tvk::osdep
