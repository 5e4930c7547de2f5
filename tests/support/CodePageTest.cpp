/*
 * Checks the lookup from code page name to number: listed names give their number, an empty or
 * null name gives 0, and others throw InvalidLocale.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "support/Exceptions.h"
#include "support/osdep/CodePage.h"

using ks::tvk::exception::InvalidLocale;
using ks::tvk::osdep::_GetCodePageID;

namespace {

TEST(CodePage, KnownNamesMatchExactly) {
  EXPECT_EQ(_GetCodePageID(""), 0u);
  EXPECT_EQ(_GetCodePageID(nullptr), 0u);
  EXPECT_EQ(_GetCodePageID("US-ASCII"), 20127u);
  EXPECT_EQ(_GetCodePageID("cp932"), 932u);
}

TEST(CodePage, AnyOtherNameIsAnInvalidLocaleStampedWithItsThrowSite) {
  // These names differ from known ones by letter case or one blank, so the lookup may neither fold
  // case nor trim.
  for (const char* name : {"us-ascii", "CP932", "cp932 ", " cp932", "US-ASCII ", "utf-8"}) {
    try {
      _GetCodePageID(name);
      ADD_FAILURE() << "no exception for '" << name << "'";
    } catch (const InvalidLocale& e) {
      EXPECT_STREQ(e.what(), "Invalid locale");
      EXPECT_GT(e.line, 0);
      ASSERT_NE(e.file, nullptr);
      // The stamp has to name the source of the lookup, not this test.
      EXPECT_NE(std::strstr(e.file, "CodePage"), nullptr) << e.file;
    }
  }
}

}  // namespace
