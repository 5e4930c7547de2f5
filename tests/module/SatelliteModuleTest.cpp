// Choosing the module that serves the strings for a language.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "TestFolders.h"
#include "core/SatelliteModule.h"

namespace {

using ks::testing::ExecutableFolder;

TEST(SatelliteModule, FileNamesByLanguage) {
  EXPECT_STREQ(SatelliteFileName(1041), "ksGPIBpcjpn.dll");
  EXPECT_STREQ(SatelliteFileName(1042), "ksGPIBpckor.dll");
  EXPECT_STREQ(SatelliteFileName(2052), "ksGPIBpcchs.dll");
  // 0x10411 is 0x10000 + 1041, so a lookup that looked at the low 16 bits alone would wrongly
  // answer the Japanese file. 1028 shares its primary language, 4, with 2052 and still gets no
  // name.
  for (uint32_t other : {0u, 1033u, 1031u, 1028u, 0x10411u})
    EXPECT_EQ(SatelliteFileName(other), nullptr);
}

// The module's folder and the satellite's name in a fixed buffer.
TEST(SatelliteModule, ComposesOnlyWhatFits) {
  const char s = ks::testing::PathSeparator();
  const std::string folder = std::string("x") + s + "plug" + s;  // 7 characters
  const std::string module = folder + "ksGPIBpc.pce";
  struct Case {
    const char* what;
    std::string path;
    DWORD length;      // as GetModuleFileNameA answered
    DWORD bufferSize;  // of its buffer
    size_t outSize;
    bool composes;
  };
  const DWORD n = static_cast<DWORD>(module.size());
  // 7 characters of folder, 15 of file name and the terminator make 23, so an outSize of 22 must
  // be refused.
  const size_t exact = folder.size() + std::strlen("ksGPIBpcjpn.dll") + 1;
  // GetModuleFileNameA answers 0 on failure and the buffer size when it had to cut the path.
  // "Module path cut short" therefore passes 19 for both numbers, and the answer must be false
  // although the string itself is whole.
  const Case cases[] = {
      {"fits", module, n, 260, 260, true},
      {"fits exactly", module, n, 260, exact, true},
      {"one short", module, n, 260, exact - 1, false},
      {"module path cut short", module, n, n, 260, false},
      {"module path failed", module, 0, 260, 260, false},
      {"no separator", "ksGPIBpc.pce", 12, 260, 260, false},
      {"the other separator only", std::string("x") + (s == '/' ? '\\' : '/') + "m.pce", 7, 260,
       260, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char out[300];
    // The fill lets the failing cases show that not even an empty string was stored in out.
    std::memset(out, '#', sizeof out);
    const bool composed = ComposeSatellitePath(c.path.c_str(), c.length, c.bufferSize,
                                               "ksGPIBpcjpn.dll", out, c.outSize);
    EXPECT_EQ(composed, c.composes);
    if (composed) {
      EXPECT_EQ(std::string(out), folder + "ksGPIBpcjpn.dll");
    } else {
      EXPECT_EQ(out[0], '#') << "nothing written";
    }
  }
  // The folder ends at the last separator.
  char out[64];
  const std::string nested = std::string("a") + s + "b" + s + "c.pce";
  ASSERT_TRUE(ComposeSatellitePath(nested.c_str(), static_cast<DWORD>(nested.size()), 260, "s.dll",
                                   out, sizeof out));
  EXPECT_EQ(std::string(out), std::string("a") + s + "b" + s + "s.dll");
}

TEST(SatelliteModule, LoadsBesideTheModuleOrFallsBackToIt) {
  ks::testing::TempFolder temp;
  const std::string withSatellite = temp.MakeFolder("with");
  const std::string without = temp.MakeFolder("without");
  for (const std::string& folder : {withSatellite, without})
    ks::testing::CopyFileTo(ExecutableFolder() + "layerprobe.dll", folder + "layerprobe.dll");
  ks::testing::CopyFileTo(ExecutableFolder() + "ksGPIBpcjpn.dll",
                          withSatellite + "ksGPIBpcjpn.dll");

  HMODULE module = LoadLibraryExA((withSatellite + "layerprobe.dll").c_str(), nullptr, 0);
  ASSERT_NE(module, nullptr);
  HMODULE satellite = LoadResourceModule(module, 1041);
  EXPECT_NE(satellite, module);
  EXPECT_EQ(satellite, GetModuleHandleA("ksGPIBpcjpn.dll"));
  // A satellite carries a load of its own that has to be given back. In the fallback the handle is
  // the module itself, and freeing it here would use up the reference that the calls below still
  // need.
  if (satellite && satellite != module) FreeLibrary(satellite);
  // Two ways into the fallback: 1033 has no satellite name at all, while 1042 has one whose file
  // is not in this folder.
  EXPECT_EQ(LoadResourceModule(module, 1033), module);
  EXPECT_EQ(LoadResourceModule(module, 1042), module) << "no Korean satellite there";
  FreeLibrary(module);

  module = LoadLibraryExA((without + "layerprobe.dll").c_str(), nullptr, 0);
  ASSERT_NE(module, nullptr);
  EXPECT_EQ(LoadResourceModule(module, 1041), module);
  // This relies on the satellite of the first half having been freed. It also shows that the copy
  // beside the test executable, from which the first folder was filled, was not picked up in place
  // of the one missing here.
  EXPECT_EQ(GetModuleHandleA("ksGPIBpcjpn.dll"), nullptr);
  FreeLibrary(module);
}

}  // namespace
