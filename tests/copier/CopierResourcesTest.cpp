// The copier's texts: loaded into zeroed buffers, so a string that cannot
// be loaded gives an empty message, never uninitialised text.
#include <gtest/gtest.h>
#include <windows.h>

#include "TestFolders.h"
#include "core/ModuleHandles.h"
#include "core/ModuleResources.h"

namespace {

// Puts `module` in place of the resource module that Register chose, and
// the chosen one back when the scope ends, however the test leaves it.
class ResourceModuleOverride {
 public:
  explicit ResourceModuleOverride(HMODULE module) : saved_(resourceModule) {
    resourceModule = module;
  }
  ~ResourceModuleOverride() { resourceModule = saved_; }
  ResourceModuleOverride(const ResourceModuleOverride&) = delete;
  ResourceModuleOverride& operator=(const ResourceModuleOverride&) = delete;

 private:
  HMODULE saved_;
};

TEST(CopierResources, AStringThatCannotBeLoadedIsEmpty) {
  WCHAR text[kResourceTextSize];
  {
    const ResourceModuleOverride beforeRegister(nullptr);
    for (WCHAR& unit : text) unit = 'x';
    LoadResourceText(kStringNoInterfaces, text);
    EXPECT_EQ(text[0], 0);
    BSTR message = LoadResourceMessage(kStringNoPermission);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(SysStringLen(message), 0u);
    SysFreeString(message);
  }
  // A module without the string: the test executable itself.
  const ResourceModuleOverride withoutStrings(GetModuleHandleA(nullptr));
  for (WCHAR& unit : text) unit = 'x';
  LoadResourceText(kStringNoInterfaces, text);
  EXPECT_EQ(text[0], 0);
}

}  // namespace
