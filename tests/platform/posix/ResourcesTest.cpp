// Strings and icons of a loaded module, found through its handle. The same
// expectations run against Windows (Wine).
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "TestFolders.h"
#include "TestRegistry.h"

namespace {

using ks::testing::Widen;

class Resources : public ::testing::Test {
 protected:
  void SetUp() override {
    probe =
        LoadLibraryExA((ks::testing::ExecutableFolder() + "layerprobe.dll").c_str(), nullptr, 0);
    ASSERT_NE(probe, nullptr);
  }
  void TearDown() override {
    if (probe) FreeLibrary(probe);
  }
  HMODULE probe = nullptr;
};

TEST_F(Resources, StringsAreCopiedAndTerminated) {
  WCHAR buffer[96];
  EXPECT_EQ(LoadStringW(probe, 7, buffer, 96), 15);
  EXPECT_EQ(std::basic_string<WCHAR>(buffer), Widen("GPIB interfaces"));

  // Texts beyond ASCII, with a character outside the basic plane, quotes,
  // a semicolon and a backslash.
  const std::basic_string<WCHAR> expected = Widen("Prüfgerät ✓ 𝄞 \"quoted\"; back\\slash");
  EXPECT_EQ(LoadStringW(probe, 8, buffer, 96), static_cast<int>(expected.size()));
  EXPECT_EQ(std::basic_string<WCHAR>(buffer), expected);

  // A short buffer takes what fits and a terminator.
  WCHAR small[6];
  EXPECT_EQ(LoadStringW(probe, 7, small, 6), 5);
  EXPECT_EQ(std::basic_string<WCHAR>(small), Widen("GPIB "));
}

TEST_F(Resources, SizeZeroLendsTheTextItself) {
  const WCHAR* text = nullptr;
  const int length = LoadStringW(probe, 7, reinterpret_cast<LPWSTR>(&text), 0);
  ASSERT_EQ(length, 15);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(std::basic_string<WCHAR>(text, 15), Widen("GPIB interfaces"));
}

TEST_F(Resources, MissingStringLeavesTheBuffer) {
  WCHAR buffer[8] = {'k', 'e', 'p', 't', 0};
  EXPECT_EQ(LoadStringW(probe, 99, buffer, 8), 0);
  EXPECT_EQ(std::basic_string<WCHAR>(buffer), Widen("kept"));
}

TEST_F(Resources, IconsAreSharedAndFoundOnlyWhereTheyAre) {
  HICON icon = LoadIconA(probe, MAKEINTRESOURCEA(5));
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(LoadIconA(probe, MAKEINTRESOURCEA(5)), icon) << "loading again shares the icon";
  EXPECT_EQ(LoadIconA(probe, MAKEINTRESOURCEA(6)), nullptr);
#if !defined(_WIN32)
  // Small integers, so that a 32-bit field holds one.
  EXPECT_LT(reinterpret_cast<UINT_PTR>(icon), UINT_PTR{0x10000});
#endif
}

}  // namespace
