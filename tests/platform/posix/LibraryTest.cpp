// Loading a library by path, resolving its entry points, its path and
// handle, and freeing it. The same expectations run against Windows (Wine).
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "TestFolders.h"

#if !defined(_WIN32)
#include <ks_posix/testing_calls.h>
#endif

namespace {

using ks::testing::ExecutableFolder;
using ks::testing::PathSeparator;

// Loads the probe library from the test program's folder and checks its life step by step: load,
// entry lookup, path and handle queries, release. The reference count belongs to the whole
// process, so the tests pair their successful loads with FreeLibrary; a leftover reference would
// spoil the checks that the library is gone. Off Windows, two more tests cover a handle used after
// its release and a load made to fail on purpose.
typedef int (*AnswerFn)();

std::string ProbePath() { return ExecutableFolder() + "layerprobe.dll"; }

TEST(Library, LoadsByPathAndResolvesByName) {
  const std::string path = ProbePath();
  // With this flag the search for the library's own dependencies starts in its folder; Windows
  // defines that for absolute paths only.
  HMODULE probe = LoadLibraryExA(path.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  ASSERT_NE(probe, nullptr) << path;
  // The step through void* keeps compilers from warning about a cast between unrelated function
  // types.
  AnswerFn answer = reinterpret_cast<AnswerFn>(
      reinterpret_cast<void*>(GetProcAddress(probe, "LayerProbeAnswer")));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(), 42);
  // Cleared first, so the code read below can only come from the failed lookup.
  SetLastError(0);
  EXPECT_EQ(GetProcAddress(probe, "NoSuchEntry"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));

  // Its own path, with the build's separator; its handle by name and from
  // an address inside it.
  char name[MAX_PATH] = {};
  // The answer counts characters without the terminator, so it can serve directly as the string's
  // length.
  const DWORD length = GetModuleFileNameA(probe, name, MAX_PATH);
  EXPECT_EQ(std::string(name, length), path);
  EXPECT_EQ(name[path.rfind(PathSeparator())], PathSeparator());
  EXPECT_EQ(GetModuleHandleA("layerprobe.dll"), probe);
  EXPECT_EQ(GetModuleHandleA("LAYERPROBE.DLL"), probe);
  HMODULE fromAddress = nullptr;
  // UNCHANGED_REFCOUNT keeps this query from adding a reference; without it the single FreeLibrary
  // below would not unload the library.
  ASSERT_TRUE(GetModuleHandleExA(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCSTR>(reinterpret_cast<void*>(answer)), &fromAddress));
  EXPECT_EQ(fromAddress, probe);

  EXPECT_TRUE(FreeLibrary(probe));
  EXPECT_EQ(GetModuleHandleA("layerprobe.dll"), nullptr) << "the last reference unloads it";
}

TEST(Library, CountsReferences) {
  const std::string path = ProbePath();
  HMODULE first = LoadLibraryExA(path.c_str(), nullptr, 0);
  // Loading the same path again gives the same handle and raises the count to two, so it takes two
  // frees to unload.
  HMODULE second = LoadLibraryExA(path.c_str(), nullptr, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(second, first);
  EXPECT_TRUE(FreeLibrary(first));
  EXPECT_EQ(GetModuleHandleA("layerprobe.dll"), first) << "one reference is left";
  EXPECT_TRUE(FreeLibrary(second));
  EXPECT_EQ(GetModuleHandleA("layerprobe.dll"), nullptr);
}

TEST(Library, WideAndMissing) {
  const std::string path = ProbePath();
  std::basic_string<WCHAR> wide(path.begin(), path.end());  // the path is ASCII
  HMODULE probe = LoadLibraryExW(wide.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  ASSERT_NE(probe, nullptr);
  EXPECT_TRUE(FreeLibrary(probe));

  const std::string missing = ExecutableFolder() + "no-such-library.dll";
  SetLastError(0);
  EXPECT_EQ(LoadLibraryExA(missing.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(Library, ModulePathCutToTheBuffer) {
  HMODULE probe = LoadLibraryExA(ProbePath().c_str(), nullptr, 0);
  ASSERT_NE(probe, nullptr);
  char name[8];
  // The filler makes a terminator at the end provable: a zero there must have been written by the
  // call.
  std::memset(name, 'x', sizeof name);
  SetLastError(0);
  // A cut path answers the full buffer size: with 8 characters of room, 7 of the path are kept and
  // the answer is 8, not 7.
  EXPECT_EQ(GetModuleFileNameA(probe, name, sizeof name), sizeof name);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(std::string(name, sizeof name - 1), ProbePath().substr(0, sizeof name - 1));
#if !defined(_WIN32)
  // Terminated, as since Windows Vista; Wine, like Windows XP, leaves the
  // last character unterminated, so a caller must go by the answer.
  EXPECT_EQ(name[sizeof name - 1], '\0');
#endif
  FreeLibrary(probe);
}

#if !defined(_WIN32)
TEST(Library, FreedAndUnknownHandlesAreRefused) {
  HMODULE probe = LoadLibraryExA(ProbePath().c_str(), nullptr, 0);
  ASSERT_NE(probe, nullptr);
  EXPECT_TRUE(FreeLibrary(probe));
  // The handle's value is unchanged but no longer names a loaded library, so this free, the lookup
  // and the path query must each fail.
  EXPECT_FALSE(FreeLibrary(probe));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  EXPECT_EQ(GetProcAddress(probe, "LayerProbeAnswer"), nullptr);
  char name[MAX_PATH];
  EXPECT_EQ(GetModuleFileNameA(probe, name, MAX_PATH), 0u);
}

TEST(Library, ChosenLoadFails) {
  // The 1 picks the next call; the load after it succeeds again.
  ASSERT_TRUE(KsPosixFailCall("LoadLibraryExA", 1, 0));
  EXPECT_EQ(LoadLibraryExA(ProbePath().c_str(), nullptr, 0), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  HMODULE probe = LoadLibraryExA(ProbePath().c_str(), nullptr, 0);
  EXPECT_NE(probe, nullptr) << "only the chosen call fails";
  FreeLibrary(probe);
  // Disarmed so that no failure setting reaches a later test in the same process.
  KsPosixDisarmCallFailures();
}
#endif

}  // namespace
