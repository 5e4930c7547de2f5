/*
 * Brings up a module, its expert and the registration, then checks on teardown that the references
 * balance. The expert goes first, while the module's code is still loaded, and the recorders'
 * counts are read after that.
 */
#include "ModuleHost.h"

#include <gtest/gtest.h>

#include "TestFolders.h"

namespace ks::testing {

std::string BuiltModulePath() { return ExecutableFolder() + "ksGPIBpc.pce"; }

ModuleHost::ModuleHost(uint32_t languageId, const std::string& modulePath)
    : module_(modulePath), expert_(module_.NewExpert()) {
  EXPECT_NE(expert_, nullptr) << modulePath << ": no expert";
  if (expert_) {
    EXPECT_EQ(expert_->Register(&registrar, languageId, &provider), S_OK);
  }
}

ModuleHost::~ModuleHost() {
  if (expert_) {
    EXPECT_EQ(ReleaseExpert(), 0u) << "the host's reference is the expert's last";
  }
  EXPECT_EQ(registrar.count, 1) << "a registrar reference is kept";
  EXPECT_EQ(provider.count, 1) << "a provider reference is kept";
  EXPECT_EQ(naming.count, 1) << "a naming reference is kept";
}

ULONG ModuleHost::ReleaseExpert() {
  if (!expert_) return 0;
  const ULONG left = expert_->Release();
  // Cleared so that the destructor, after an early release by the test, does not release a second
  // time.
  expert_ = nullptr;
  return left;
}

}  // namespace ks::testing
