// Reading the registry: what a reader of string and number values meets.
// The common expectations run against Windows (Wine) too.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "TestRegistry.h"

#if !defined(_WIN32)
#include <ks_posix/testing_calls.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using ks::testing::TestMachineRegistry;
using ks::testing::Widen;

// Fills a registry through a test helper, reads it back with the Win32 calls and checks status,
// type, size and content. The fixture's tests share one set of values and one key handle, which a
// test opens itself and TearDown closes. Off Windows, further tests work on the file behind the
// registry: its text syntax, the owner and mode it needs to be read, and calls made to fail on
// purpose. Some change the file's mode, owner or an environment variable step by step, so the
// order of lines within a test matters.
const char kKey[] = "SOFTWARE\\KsPosixTest\\Reader";

// Gives each test the same four values, one per kind of read: text with a letter beyond ASCII, a
// number, raw bytes and the key's default value.
class RegistryRead : public ::testing::Test {
 protected:
  void SetUp() override {
    registry.SetString(kKey, "Folder", "C:\\Program Files\\Prüfung\\");
    // Four different bytes, so a swapped byte order would show.
    registry.SetDword(kKey, "Number", 0x01020304);
    // Six bytes, more than a DWORD can hold, for the read that must not fit.
    registry.SetRaw(kKey, "Bytes", REG_BINARY, {1, 2, 3, 4, 5, 6});
    registry.SetString(kKey, "", "the default");
  }
  void TearDown() override {
    // Still null when a test opened nothing or its open failed.
    if (key) {
      EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    }
  }

  // Stores the handle in the fixture for TearDown to close. Call it once per test, as a second
  // call would overwrite the first handle and leave it open.
  HKEY Open(const char* path = kKey) {
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key), ERROR_SUCCESS) << path;
    return key;
  }

  TestMachineRegistry registry;
  HKEY key = nullptr;
};

TEST_F(RegistryRead, WideStringWithItsTerminatorAndType) {
  Open();
  WCHAR buffer[64] = {};
  DWORD type = 0;
  // In and out: it enters as the buffer's size in bytes, not characters, and returns as the bytes
  // stored.
  DWORD size = sizeof buffer;
  ASSERT_EQ(RegQueryValueExW(key, Widen("Folder").c_str(), nullptr, &type,
                             reinterpret_cast<BYTE*>(buffer), &size),
            ERROR_SUCCESS);
  const std::basic_string<WCHAR> expected = Widen("C:\\Program Files\\Prüfung\\");
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // The terminator counts: 25 characters and one NUL, at two bytes each, make 52.
  EXPECT_EQ(size, (expected.size() + 1) * sizeof(WCHAR));
  EXPECT_EQ(std::basic_string<WCHAR>(buffer), expected);
}

TEST_F(RegistryRead, SizeOnlyThenTooSmallThenMissing) {
  Open();
  DWORD size = 0;
  DWORD type = 0;
  // Null data answers the size.
  ASSERT_EQ(RegQueryValueExW(key, Widen("Folder").c_str(), nullptr, &type, nullptr, &size),
            ERROR_SUCCESS);
  // Kept aside because the following calls overwrite size.
  const DWORD needed = size;
  EXPECT_EQ(needed, (Widen("C:\\Program Files\\Prüfung\\").size() + 1) * sizeof(WCHAR));
  // A buffer one byte short gives ERROR_MORE_DATA and the size needed.
  BYTE small[128];
  size = needed - 1;
  EXPECT_EQ(RegQueryValueExW(key, Widen("Folder").c_str(), nullptr, &type, small, &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, needed);
  // Missing values and keys.
  size = sizeof small;
  // The type and size arguments are valid and the buffer has room, so the missing name alone
  // decides the status.
  EXPECT_EQ(RegQueryValueExA(key, "Absent", nullptr, &type, small, &size), ERROR_FILE_NOT_FOUND);
  HKEY absent = nullptr;
  EXPECT_EQ(
      RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\KsPosixTest\\Nothing", 0, KEY_READ, &absent),
      ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryRead, NumbersAndBytesComeAsStored) {
  Open();
  DWORD number = 0;
  DWORD type = 0;
  DWORD size = sizeof number;
  ASSERT_EQ(
      RegQueryValueExA(key, "Number", nullptr, &type, reinterpret_cast<BYTE*>(&number), &size),
      ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(number, 0x01020304u);

  // Six bytes do not fit a 32-bit number.
  size = sizeof number;
  // The call is told of 4 bytes and changes size to 6, which is why size is set again before the
  // next read.
  EXPECT_EQ(RegQueryValueExA(key, "Bytes", nullptr, &type, reinterpret_cast<BYTE*>(&number), &size),
            ERROR_MORE_DATA);
  EXPECT_EQ(size, 6u);
  BYTE bytes[8] = {};
  size = sizeof bytes;
  ASSERT_EQ(RegQueryValueExA(key, "Bytes", nullptr, &type, bytes, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(bytes[5], 6);
}

TEST_F(RegistryRead, NarrowStringsInTheAnsiCodePage) {
  Open();
  char buffer[64] = {};
  DWORD size = sizeof buffer;
  DWORD type = 0;
  ASSERT_EQ(RegQueryValueExA(key, "Folder", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
  // Counts bytes, not letters: the ü takes one byte in code page 1252 and two in UTF-8, so the
  // size differs by platform while this relation holds on both.
  EXPECT_EQ(size, std::strlen(buffer) + 1);
#if defined(_WIN32)
  EXPECT_STREQ(buffer,
               "C:\\Program Files\\Pr\xFC"
               "fung\\");  // code page 1252
#else
  EXPECT_STREQ(buffer, "C:\\Program Files\\Prüfung\\");  // UTF-8
#endif
}

TEST_F(RegistryRead, NamesIgnoreCaseAndParentsExist) {
  // The key was stored in mixed case, so this open succeeds only if each part of the path is
  // compared without regard to case.
  Open("software\\ksposixtest\\READER");
  DWORD number = 0;
  DWORD size = sizeof number;
  EXPECT_EQ(
      RegQueryValueExA(key, "NUMBER", nullptr, nullptr, reinterpret_cast<BYTE*>(&number), &size),
      ERROR_SUCCESS);
  EXPECT_EQ(number, 0x01020304u);

  // A key that only holds another key, and a key opened below an open key.
  HKEY parent = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\KsPosixTest", 0, KEY_READ, &parent),
            ERROR_SUCCESS);
  HKEY child = nullptr;
  // The path is relative to the parent handle, and the right to query values is enough for the
  // read below.
  ASSERT_EQ(RegOpenKeyExW(parent, Widen("Reader").c_str(), 0, KEY_QUERY_VALUE, &child),
            ERROR_SUCCESS);
  WCHAR text[32] = {};
  size = sizeof text;
  // The unnamed value, by a null name.
  EXPECT_EQ(
      RegQueryValueExW(child, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
      ERROR_SUCCESS);
  EXPECT_EQ(std::basic_string<WCHAR>(text), Widen("the default"));
  EXPECT_EQ(RegCloseKey(child), ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(parent), ERROR_SUCCESS);
}

#if !defined(_WIN32)

// The file's format, written by hand as a person would.
TEST(RegistryFile, ReadsWhatAPersonWrites) {
  TestMachineRegistry registry;
  if (!ks::testing::MachineRegistryAvailable()) return;
  registry.WriteFileText(
      "Windows Registry Editor Version 5.00\r\n"
      "; a comment\r\n"
      "# another\r\n"
      "[SOFTWARE\\Vendor\\Product]\r\n"
      "  \"Path\" = \"C:\\\\Tools\\\\\"  \r\n"
      "\"Quote\"=\"say \\\"hi\\\"\"\r\n"
      "\"Count\"=dword:0000002A\r\n"
      "\"Count\"=dword:0000002b\r\n"  // the later one wins
      "\"Multi\"=hex(7):41,00,00,00,00,00\r\n"
      "\"Broken\"=dword:\r\n"  // ignored
      "not a value line\r\n"
      "[SOFTWARE\\Vendor\\Other]\r\n"
      "\"Path\"=\"elsewhere\"\r\n");
  HKEY key = nullptr;
  // The section headers in the text name no root key, yet the sections are found under
  // HKEY_LOCAL_MACHINE.
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor\\Product", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  char text[32] = {};
  DWORD size = sizeof text;
  ASSERT_EQ(RegQueryValueExA(key, "Path", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
            ERROR_SUCCESS);
  // Blanks around the line and the equals sign are dropped, and each doubled backslash in the file
  // becomes one. The Path of the other section must not leak in here.
  EXPECT_STREQ(text, "C:\\Tools\\");
  size = sizeof text;
  ASSERT_EQ(RegQueryValueExA(key, "Quote", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
            ERROR_SUCCESS);
  // In the file the inner quotes are escaped with a backslash, so they do not end the value.
  EXPECT_STREQ(text, "say \"hi\"");
  DWORD number = 0;
  size = sizeof number;
  ASSERT_EQ(
      RegQueryValueExA(key, "Count", nullptr, nullptr, reinterpret_cast<BYTE*>(&number), &size),
      ERROR_SUCCESS);
  // The first line gives 0x2A and the second 0x2b, so 0x2B also shows that hex digits may be in
  // either case.
  EXPECT_EQ(number, 0x2Bu);
  DWORD type = 0;
  size = 0;
  ASSERT_EQ(RegQueryValueExW(key, Widen("Multi").c_str(), nullptr, &type, nullptr, &size),
            ERROR_SUCCESS);
  EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
  // hex(7) lists raw bytes, with 7 as the value type: 41,00 is the letter A in UTF-16, followed by
  // two NUL units, six bytes in all.
  EXPECT_EQ(size, 6u);
  // A line that cannot be parsed leaves no value behind, and the valid lines around it still
  // count.
  EXPECT_EQ(RegQueryValueExA(key, "Broken", nullptr, nullptr, nullptr, &size),
            ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

// Machine policy must not be forgeable: only a file owned by root and
// writable by no one else is read.
TEST(RegistryFile, ReadsOnlyAFileNoOtherUserCouldHaveWritten) {
  TestMachineRegistry registry;
  if (!ks::testing::MachineRegistryAvailable()) return;
  registry.SetDword("SOFTWARE\\Vendor", "Policy", 0);
  const char* path = registry.FilePath().c_str();
  struct Case {
    mode_t mode;
    LONG expected;
  };
  // Modes are octal. 0644 only lets others read and passes; 0620 and 0660 let the group write,
  // 0602 and 0666 everyone else, and these are refused.
  for (const Case& c : {Case{0600, ERROR_SUCCESS}, Case{0644, ERROR_SUCCESS},
                        Case{0620, ERROR_ACCESS_DENIED}, Case{0660, ERROR_ACCESS_DENIED},
                        Case{0602, ERROR_ACCESS_DENIED}, Case{0666, ERROR_ACCESS_DENIED}}) {
    ASSERT_EQ(chmod(path, c.mode), 0);
    HKEY key = nullptr;
    // Opened anew after each chmod: the answer must follow the file's present mode, not one seen
    // at an earlier open.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor", 0, KEY_READ, &key), c.expected)
        << std::oct << c.mode;
    if (key) RegCloseKey(key);
  }
  ASSERT_EQ(chmod(path, 0600), 0);
  // A missing file is an empty registry.
  ASSERT_EQ(unlink(path), 0);
  HKEY key = nullptr;
  // A missing file answers as a missing key would, unlike a refused file, which gives
  // ERROR_ACCESS_DENIED.
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor", 0, KEY_READ, &key),
            ERROR_FILE_NOT_FOUND);
}

// Opens SOFTWARE\Vendor under `root` as the user "nobody" (65534), in a
// child process; the exit code is the status.
void ExpectOpenedAsNobody(HKEY root, LONG expected, const char* what) {
  // The child process keeps the change of user away from the test itself, which could not get root
  // back. The group goes first, since setgid needs the rights that setuid gives up. 99 marks a
  // failed change of user, apart from the expected statuses 0 and 5, and _exit leaves without
  // running the exit handlers inherited from the parent.
  EXPECT_EXIT(
      {
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(99);
        HKEY key = nullptr;
        const LONG status = RegOpenKeyExA(root, "SOFTWARE\\Vendor", 0, KEY_READ, &key);
        _exit(static_cast<int>(status));
      },
      ::testing::ExitedWithCode(static_cast<int>(expected)), "")
      << what;
}

// The machine's file must be root's: one that another user owns is
// refused, for root and for that user alike, however closed its mode; a
// user's own file may stand for that user's registry only.
TEST(RegistryFile, TheMachinesFileIsRootsAndTheUsersMayBeTheirOwn) {
  // Checked before anything is created, because giving a file to another user takes root's rights.
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to hand the files to another user";
  TestMachineRegistry registry;
  registry.SetDword("SOFTWARE\\Vendor", "RequireAdminToModifyOVS", 0);
  const char* path = registry.FilePath().c_str();
  ASSERT_EQ(chmod(path, 0644), 0);
  // Shows first that nobody can reach and read the file at all, so the refusals below come from
  // its owner and not from the path.
  ExpectOpenedAsNobody(HKEY_LOCAL_MACHINE, ERROR_SUCCESS, "root's 0644 file, read by nobody");
  ASSERT_EQ(chown(path, 65534, 65534), 0);
  // None of these modes lets group or others write, so the owner alone is the reason for the
  // refusal.
  for (const mode_t mode : {0600, 0644, 0400}) {
    ASSERT_EQ(chmod(path, mode), 0);
    HKEY key = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor", 0, KEY_READ, &key),
              ERROR_ACCESS_DENIED)
        << "nobody's file, read by root, mode " << std::oct << mode;
    ExpectOpenedAsNobody(HKEY_LOCAL_MACHINE, ERROR_ACCESS_DENIED, "nobody's own file");
  }
  ASSERT_EQ(chown(path, 0, 0), 0);

  // The same text behind HKEY_CURRENT_USER: the user's own file counts for
  // them, another user's does not.
  const char* saved = std::getenv("KSPOSIX_HKCU_FILE");
  // Copied before setenv, which may invalidate the text that getenv points to; later, saved is
  // only compared with null.
  const std::string restore = saved ? saved : "";
  setenv("KSPOSIX_HKCU_FILE", path, 1);
  ASSERT_EQ(chmod(path, 0600), 0);
  ASSERT_EQ(chown(path, 65534, 65534), 0);
  // The same owner and mode were refused under HKEY_LOCAL_MACHINE above, so the root key decides
  // which owners count.
  ExpectOpenedAsNobody(HKEY_CURRENT_USER, ERROR_SUCCESS, "nobody's own user file");
  HKEY key = nullptr;
  // Root could read the bytes whatever the mode, so this refusal comes from the ownership rule and
  // not from the file system.
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Vendor", 0, KEY_READ, &key),
            ERROR_ACCESS_DENIED)
      << "another user's file for root";
  ASSERT_EQ(chown(path, 0, 0), 0);
  ASSERT_EQ(chmod(path, 0644), 0);
  // A user's registry may come from a file of the user's own or from one of root's; mode 0644 is
  // needed here for nobody to read it.
  ExpectOpenedAsNobody(HKEY_CURRENT_USER, ERROR_SUCCESS, "root's file for nobody");
  ASSERT_EQ(chmod(path, 0664), 0);
  // The owner is still root, but 0664 adds write access for the group, and that is enough to
  // refuse it.
  ExpectOpenedAsNobody(HKEY_CURRENT_USER, ERROR_ACCESS_DENIED, "a file others may write");
  ASSERT_EQ(chmod(path, 0600), 0);
  if (saved)
    setenv("KSPOSIX_HKCU_FILE", restore.c_str(), 1);
  else
    unsetenv("KSPOSIX_HKCU_FILE");
}

TEST(RegistryFile, ReadOnlyHandlesAndCheckedClose) {
  TestMachineRegistry registry;
  if (!ks::testing::MachineRegistryAvailable()) return;
  registry.CreateKey("SOFTWARE\\Vendor");
  HKEY key = nullptr;
  // The key exists, so the refusal is about the write access asked for: these handles are for
  // reading.
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor", 0, KEY_SET_VALUE, &key),
            ERROR_ACCESS_DENIED);
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
  // The handle's value is unchanged after the first close, so a closed handle must be recognized
  // and refused.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
  // A predefined root key was not opened by the caller, yet closing it counts as success.
  EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
  DWORD size = 0;
  // The closed handle is reported, rather than the value x that was never stored.
  EXPECT_EQ(RegQueryValueExA(key, "x", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
}

TEST(RegistryFile, ChosenCallsFail) {
  TestMachineRegistry registry;
  if (!ks::testing::MachineRegistryAvailable()) return;
  registry.SetDword("SOFTWARE\\Vendor", "Policy", 1);
  // The counter may already include calls from earlier tests, so only the difference is compared.
  const unsigned long before = KsPosixCallCount("RegOpenKeyExA");
  // The 2 counts calls from here on: the first open succeeds, the second fails with
  // ERROR_ACCESS_DENIED and the third succeeds again.
  ASSERT_TRUE(KsPosixFailCall("RegOpenKeyExA", 2, 0));
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  RegCloseKey(key);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor", 0, KEY_READ, &key),
            ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Vendor", 0, KEY_READ, &key),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // The call that was made to fail is counted too, hence three.
  EXPECT_EQ(KsPosixCallCount("RegOpenKeyExA") - before, 3u);
  // A name that is not known is refused, which is why the tests assert the result when they arm a
  // failure: a misspelt name would otherwise go unnoticed.
  EXPECT_FALSE(KsPosixFailCall("NoSuchCall", 1, 0));
  KsPosixDisarmCallFailures();
}

#endif

}  // namespace
