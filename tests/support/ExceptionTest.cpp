/*
 * Checks the exception classes: their fixed texts and statuses, WinError's translation of a system
 * error number, and the stamping of file and line by KS_THROW. WinError is tested both with a
 * given number and with the thread's last error. Its message is compared with ExpectedText, which
 * asks the system for the same text and trims it in the same way, so the tests do not depend on
 * the system's language.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "support/Exceptions.h"
#include "support/osdep/WinError.h"

using ks::tvk::exception::Exception;
using ks::tvk::exception::InvalidLocale;
using ks::tvk::osdep::OSException;
using ks::tvk::osdep::WinError;

namespace {

// The system's own text for `number`, as WinError is to present it: ending
// one character before the first carriage return.
std::string ExpectedText(DWORD number) {
  char* text = nullptr;
  // With FORMAT_MESSAGE_ALLOCATE_BUFFER the system allocates the text and stores its address
  // through the cast pointer; LocalFree releases it below.
  if (FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_IGNORE_INSERTS |
                         FORMAT_MESSAGE_FROM_SYSTEM,
                     nullptr, number, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr) == 0)
    return "Unknown error";
  std::string result(text);
  LocalFree(text);
  const size_t cr = result.find('\r');
  // For "Denied.\r\n" the carriage return is at 7, so the text is cut at 6 and loses its full
  // stop. A return at 0 is handled apart, as 0 - 1 would wrap around.
  if (cr != std::string::npos) result.erase(cr == 0 ? 0 : cr - 1);
  return result;
}

TEST(Exceptions, BaseClassesAnswerTheirFixedTexts) {
  const Exception base;
  EXPECT_STREQ(base.what(), "unspecified exception");
  EXPECT_EQ(base.status(), -1);
  EXPECT_EQ(base.line, 0);
  EXPECT_EQ(base.file, nullptr);

  const InvalidLocale locale;
  EXPECT_STREQ(locale.what(), "Invalid locale");
  EXPECT_EQ(static_cast<uint32_t>(locale.status()), 0x8ABC7024u);

  const OSException os;
  EXPECT_STREQ(os.what(), "Unknown error");
  EXPECT_EQ(os.status(), 42);
  EXPECT_EQ(os.errorNumber(), 0u);
}

TEST(WinError, ReadsTheThreadsLastErrorAndTheSystemText) {
  // Has to come directly before the construction, since another system call in between could
  // change the thread's last error.
  SetLastError(ERROR_FILE_NOT_FOUND);
  const WinError e;
  EXPECT_EQ(e.errorNumber(), 2u);
  EXPECT_EQ(e.status(), 7);
  const std::string text = e.what();
  EXPECT_EQ(text, ExpectedText(2));
  EXPECT_EQ(text.find('\r'), std::string::npos);
  EXPECT_NE(text.back(), '.') << "the full stop before the line end is dropped";
}

TEST(WinError, NumberWithoutSystemTextKeepsUnknownError) {
  // Without a system text, both the message and the status are those of a plain OSException.
  const WinError e(0x2345678);
  EXPECT_STREQ(e.what(), "Unknown error");
  EXPECT_EQ(e.status(), 42);
}

// Several errors can share a status: 2, 3 and 15 give 7. Numbers without a status of their own,
// such as 12345, give 42.
TEST(WinError, MapsErrorNumbersToLibraryStatuses) {
  const struct {
    DWORD error;
    int32_t status;
  } map[] = {
      {0, 0},  {2, 7},    {3, 7},      {15, 7},  {4, 11},    {5, static_cast<int32_t>(0x80070005u)},
      {6, 1},  {87, 1},   {8, 2},      {14, 2},  {11, 23},   {16, 8},
      {19, 8}, {32, 8},   {33, 8},     {20, 37}, {23, -508}, {38, 4},
      {39, 9}, {80, -98}, {12345, 42}, {1, 42},
  };
  for (const auto& entry : map)
    EXPECT_EQ(WinError(entry.error).status(), entry.status) << "error " << entry.error;
}

TEST(WinError, CopiesOwnTheirMessage) {
  WinError original(ERROR_ACCESS_DENIED);
  original.line = 7;
  const WinError copy(original);
  // The pointers must differ: with a shared buffer, destroying one object would leave the other
  // with a dangling message.
  EXPECT_NE(copy.what(), original.what()) << "separate buffers";
  EXPECT_STREQ(copy.what(), original.what());
  EXPECT_EQ(copy.errorNumber(), 5u);
  EXPECT_EQ(copy.line, 7);
}

TEST(Exceptions, ThrowSitesStampACopy) {
  // KS_THROW is given a named object here, so the test can see afterwards that its line is still
  // 0.
  const InvalidLocale unstamped;
  try {
    KS_THROW(unstamped);
  } catch (const Exception& e) {
    EXPECT_GT(e.line, 0);
    ASSERT_NE(e.file, nullptr);
    EXPECT_STREQ(e.what(), "Invalid locale") << "thrown as its own class";
  }
  EXPECT_EQ(unstamped.line, 0);
  try {
    // Number, status and message have to survive the copying that a throw involves.
    KS_THROW(WinError(ERROR_ACCESS_DENIED));
  } catch (const OSException& e) {
    EXPECT_EQ(e.errorNumber(), 5u);
    EXPECT_EQ(e.status(), static_cast<int32_t>(0x80070005u));
    EXPECT_EQ(std::string(e.what()), ExpectedText(5));
  }
}

}  // namespace
