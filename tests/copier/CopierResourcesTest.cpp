// The copier's texts: loaded into zeroed buffers, so a string that cannot
// be loaded gives an empty message, never uninitialised text.
#include <gtest/gtest.h>
#include <windows.h>

#include "TestFolders.h"
#include "copier/CopierResources.h"
#include "core/ModuleHandles.h"

namespace {

TEST(CopierResources, AStringThatCannotBeLoadedIsEmpty) {
  const HMODULE saved = resourceModule;
  resourceModule = nullptr;  // before Register
  WCHAR text[kResourceTextSize];
  for (WCHAR& unit : text) unit = 'x';
  LoadResourceText(kStringNoInterfaces, text);
  EXPECT_EQ(text[0], 0);
  BSTR message = LoadResourceMessage(kStringNoPermission);
  ASSERT_NE(message, nullptr);
  EXPECT_EQ(SysStringLen(message), 0u);
  SysFreeString(message);

  // A module without the string: the test executable itself.
  resourceModule = GetModuleHandleA(nullptr);
  for (WCHAR& unit : text) unit = 'x';
  LoadResourceText(kStringNoInterfaces, text);
  EXPECT_EQ(text[0], 0);
  resourceModule = saved;
}

}  // namespace
