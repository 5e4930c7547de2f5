// An import into the live system by a user who is not an administrator is
// refused with the module's string 153, unless the machine's policy
// (RequireAdminToModifyOVS) is 0. Natively orvale runs as another user
// than root (nobody, through setpriv, when the tests run as root; a test
// that does not run as root is no administrator itself). In both builds
// orvale's command core also runs in-process as a user who is not an
// administrator (a restricted token on Windows).
#include <windows.h>

#include "NotAdministratorScope.h"
#include "OrvaleFixture.h"
#include "../ovs/StoreFiles.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace ks::testing {
namespace {

using Json = nlohmann::json;

#if !defined(_WIN32)

// The machine's registry (root's) names the services and holds the policy.
class OrvaleAsAnotherUser : public OrvaleTest {
 protected:
  // Everything the other user needs: the folder and its files readable and
  // writable (the store is replaced by a rename, beside its lock file), the
  // registry file readable (it stays root's and writable by root only).
  void OpenUp() {
    chmod(folder.Path().c_str(), 0777);
    for (const std::string& name : FolderNames(folder.Path())) chmod(Path(name).c_str(), 0666);
    chmod(registry.FilePath().c_str(), 0644);
  }

  ChildResult AsUser(const std::vector<std::string>& arguments,
                     std::vector<std::string> environment = {}) {
    return Orvale(arguments, AsNobody(std::move(environment)));
  }
};

TEST_F(OrvaleAsAnotherUser, IsRefusedUnlessThePolicyAllows) {
  TwoStations();
  const std::optional<std::string> store = FileBytes(Path("second.json"));
  OpenUp();
  const std::vector<std::string> import = {"import",  Path("station.kce"), "--yes",
                                           "--store", Path("second.json"), "--json"};
  const ChildResult refused = AsUser(import);
  EXPECT_EQ(refused.status, 1) << refused.Both();
  EXPECT_NE(refused.err.find(kNoPermission), std::string::npos) << refused.err;
  EXPECT_NE(refused.err.find("PC_E_ACCESS (0x80040401)"), std::string::npos);
  EXPECT_EQ(Document(refused)["message"], kNoPermission);
  EXPECT_EQ(FileBytes(Path("second.json")), store);

  for (DWORD required : {1u, 5u}) {
    registry.SetDword(kPolicyKey, kPolicyValue, required);
    OpenUp();
    EXPECT_EQ(AsUser(import).status, 1) << "policy " << required;
    EXPECT_EQ(FileBytes(Path("second.json")), store);
  }

  registry.SetDword(kPolicyKey, kPolicyValue, 0);
  OpenUp();
  const ChildResult allowed = AsUser(import);
  EXPECT_EQ(allowed.status, 0) << allowed.Both();
  EXPECT_EQ(Document(allowed)["changed"], true);
  EXPECT_EQ(StoreInt(Path("second.json"), 3, "0x58C00053"), 4);
}

// A machine's registry file that another user could have written counts for
// nothing: neither its services nor its policy.
TEST_F(OrvaleAsAnotherUser, AnUntrustedMachineRegistryGrantsNothing) {
  TwoStations();
  registry.SetDword(kPolicyKey, kPolicyValue, 0);
  OpenUp();
  chmod(registry.FilePath().c_str(), 0666);
  const std::optional<std::string> store = FileBytes(Path("second.json"));
  const ChildResult refused =
      AsUser({"import", Path("station.kce"), "--yes", "--store", Path("second.json")});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("the configuration services are not registered"), std::string::npos)
      << refused.err;
  EXPECT_EQ(FileBytes(Path("second.json")), store);
  chmod(registry.FilePath().c_str(), 0600);
}

// The machine's policy is not the user's to set: a file of the user's own
// as the machine's registry, naming the services and allowing every user,
// is not read.
TEST_F(OrvaleAsAnotherUser, AMachineRegistryOfTheUsersOwnIsNotTrusted) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root, to run orvale as another user";
  TwoStations();
  OpenUp();
  const std::string own = Path("own.reg");
  WriteBytes(own, "REGEDIT4\n[" + std::string(kInstallationKey) +
                      "]\n\"SelfRegisteredOvsPath\"=\"" + ExecutableFolder() + "ovs/\"\n[" +
                      kPolicyKey + "]\n\"" + kPolicyValue + "\"=dword:00000000\n");
  ASSERT_EQ(chown(own.c_str(), NobodyUid(), -1), 0);
  chmod(own.c_str(), 0600);
  const std::optional<std::string> store = FileBytes(Path("second.json"));
  const ChildResult refused =
      AsUser({"import", Path("station.kce"), "--yes", "--store", Path("second.json")},
             {"KSPOSIX_HKLM_FILE=" + own});
  EXPECT_EQ(refused.status, 1) << refused.Both();
  EXPECT_EQ(FileBytes(Path("second.json")), store);
}

#endif

// orvale's command core in this process, as a user who is not an
// administrator.
using OrvaleInProcess = OrvaleTest;

TEST_F(OrvaleInProcess, ANonAdministratorIsRefusedUnlessThePolicyAllows) {
  TwoStations();
  const std::optional<std::string> store = FileBytes(Path("second.json"));
  const std::vector<std::string> import = {"import", Path("station.kce"), "--yes", "--store",
                                           Path("second.json")};
  {
    NotAdministratorScope user;
    const ChildResult refused = OrvaleHere(import);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(kNoPermission), std::string::npos) << refused.err;
    EXPECT_NE(refused.err.find("PC_E_ACCESS (0x80040401)"), std::string::npos);
    // Dry runs are refused alike: they check what the import would do.
    std::vector<std::string> dry = import;
    dry.push_back("--dry-run");
    EXPECT_EQ(OrvaleHere(dry).status, 1);
  }
  EXPECT_EQ(FileBytes(Path("second.json")), store);

  registry.SetDword(kPolicyKey, kPolicyValue, 0);
  {
    NotAdministratorScope user;
    const ChildResult allowed = OrvaleHere(import);
    EXPECT_EQ(allowed.status, 0) << allowed.err;
    EXPECT_NE(allowed.out.find("applied GPIB0 (Bench A) -> GPIB3 (Rack 3)"), std::string::npos)
        << allowed.out;
  }
  EXPECT_EQ(StoreInt(Path("second.json"), 3, "0x58C00053"), 4);
}

}  // namespace
}  // namespace ks::testing
