// The resources of the module and its satellites, as LoadStringW and
// LoadIconA find them through the module handle.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "TestFolders.h"
#include "TestRegistry.h"

namespace {

using ks::testing::ExecutableFolder;
using ks::testing::Widen;

// Checks string, icon and version resources by loading the built binaries from the test
// executable's folder. One table drives the string and icon tests: each row pairs a binary with
// its expected texts, and the row's file name also decides whether an icon must be found. The
// version test, built on Windows only, reads the module's file from disk instead of loading it.
struct ModuleStrings {
  const char* file;
  const char* texts[3];  // 151, 152, 153, UTF-8
};

const ModuleStrings kModules[] = {
    {"ksGPIBpc.pce",
     {"Use source settings for",
      "Cannot import GPIB settings to system with no GPIB interfaces present.",
      "Cannot import GPIB settings due to insufficient permissions."}},
    {"ksGPIBpcjpn.dll",
     {"コピー元の設定を適用する先",
      "GPIB インターフェイスが存在しないシステムには GPIB 設定をインポートできません。",
      "権限が不足しているため、GPIB 設定をインポートできません。"}},
    {"ksGPIBpckor.dll",
     {"원본 설정을 적용할 대상",
      "GPIB 인터페이스가 없는 시스템으로는 GPIB 설정을 가져올 수 없습니다.",
      "권한이 부족하여 GPIB 설정을 가져올 수 없습니다."}},
    {"ksGPIBpcchs.dll",
     {"将源设置应用于", "无法将 GPIB 设置导入到没有 GPIB 接口的系统。",
      "权限不足，无法导入 GPIB 设置。"}},
};

TEST(ModuleResources, StringsInEveryLanguageFitTheirBuffers) {
  for (const ModuleStrings& m : kModules) {
    SCOPED_TRACE(m.file);
    HMODULE module = LoadLibraryExA((ExecutableFolder() + m.file).c_str(), nullptr, 0);
    ASSERT_NE(module, nullptr);
    for (UINT i = 0; i < 3; ++i) {
      // The copier loads them into buffers of 96 wide characters.
      WCHAR buffer[96] = {};
      // The position in `texts` gives the identifier, so i = 2 loads string 153. A missing string
      // returns 0 and leaves the zeroed buffer empty, which fails both comparisons below.
      const int length = LoadStringW(module, 151 + i, buffer, 96);
      const std::basic_string<WCHAR> expected = Widen(m.texts[i]);
      EXPECT_EQ(std::basic_string<WCHAR>(buffer), expected) << 151 + i;
      EXPECT_EQ(length, static_cast<int>(expected.size()));
      // LoadStringW cuts a long text to 95 characters plus the terminator, so a result of 95 could
      // be a cut text; only a shorter one is surely whole.
      EXPECT_LT(length, 95) << "not cut by the copier's buffer";
    }
    FreeLibrary(module);
  }
}

TEST(ModuleResources, OnlyTheModuleCarriesTheIcon) {
  for (const ModuleStrings& m : kModules) {
    SCOPED_TRACE(m.file);
    HMODULE module = LoadLibraryExA((ExecutableFolder() + m.file).c_str(), nullptr, 0);
    ASSERT_NE(module, nullptr);
    const bool isModule = std::string(m.file) == "ksGPIBpc.pce";
    // The comparison works both ways: a satellite that has icon 146 fails just as a module without
    // it does.
    EXPECT_EQ(LoadIconA(module, MAKEINTRESOURCEA(146)) != nullptr, isModule);
    FreeLibrary(module);
  }
}

#if defined(_WIN32)
TEST(ModuleResources, VersionNamesTheProduct) {
  const std::string path = ExecutableFolder() + "ksGPIBpc.pce";
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  ASSERT_GT(size, 0u);
  std::string block(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoA(path.c_str(), 0, size, &block[0]));
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedSize = 0;
  // The root query returns a pointer into `block`, so `block` must outlive `fixed` and nothing is
  // freed separately.
  ASSERT_TRUE(VerQueryValueA(&block[0], "\\", reinterpret_cast<void**>(&fixed), &fixedSize));
  // Each DWORD packs two version parts, high word first: 2 and 7 here, 3 and 0 below, giving
  // 2.7.3.0.
  EXPECT_EQ(fixed->dwFileVersionMS, (2u << 16) | 7u);
  EXPECT_EQ(fixed->dwFileVersionLS, (3u << 16) | 0u);
  EXPECT_EQ(fixed->dwProductVersionMS, (2u << 16) | 7u);
  EXPECT_EQ(fixed->dwProductVersionLS, (3u << 16) | 0u);
  char* product = nullptr;
  UINT productLength = 0;
  // The key 040904B0 is language 0x0409, US English, followed by code page 0x04B0, which is 1200,
  // Unicode.
  ASSERT_TRUE(VerQueryValueA(&block[0], "\\StringFileInfo\\040904B0\\ProductName",
                             reinterpret_cast<void**>(&product), &productLength));
  EXPECT_STREQ(product, "KS-488.2");
}
#endif

}  // namespace
