/*
 * Loads a library on construction and frees it on destruction, recording problems as gtest
 * expectations. These do not stop the test, so module_ can stay null and later lookups then answer
 * null.
 */
#include "FreshModule.h"

#include <gtest/gtest.h>

#include "TestFolders.h"

namespace ks::testing {

FreshModule::FreshModule(const std::string& fileName) : fileName_(fileName) {
  EXPECT_EQ(GetModuleHandleA(fileName.c_str()), nullptr)
      << fileName << ": an earlier copy is still loaded";
  module_ = LoadLibraryExA((ExecutableFolder() + fileName).c_str(), nullptr, 0);
  EXPECT_NE(module_, nullptr) << fileName << ": error " << GetLastError();
}

FreshModule::~FreshModule() {
  if (module_) FreeLibrary(module_);
  // FreeLibrary drops one reference; finding the name afterwards means another reference keeps the
  // library loaded.
  EXPECT_EQ(GetModuleHandleA(fileName_.c_str()), nullptr) << fileName_ << " must unload";
}

void* FreshModule::ResolveAddress(const char* name) const {
  void* address = module_ ? reinterpret_cast<void*>(GetProcAddress(module_, name)) : nullptr;
  EXPECT_NE(address, nullptr) << fileName_ << " exports no " << name;
  return address;
}

}  // namespace ks::testing
