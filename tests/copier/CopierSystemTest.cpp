// The copier with the live system as source or destination, as a host runs
// it through the loaded module: the module finds the configuration
// services (ovs.dll) through the registry and opens in-memory stores by
// name, which the test fills and reads.
#include <brivtel.h>

#include <cstring>
#include <optional>

#include "CopierFixture.h"
#include "MemoryStore.h"
#include "NotAdministratorScope.h"
#include "TestFolders.h"
#include "TestRegistry.h"
#include "board/BoardItem.h"
#include "host/Identifiers.h"
#include "support/Status.h"
#include "support/StatusCodes.h"

namespace ks::testing {
namespace {

const char kInstallationKey[] = "Software\\Kestrune\\Orvale";
const char kPolicyKey[] = "SOFTWARE\\Kestrune\\KS-488.2M";
const char kPolicyValue[] = "RequireAdminToModifyOVS";

// Bytes of the record that the store does not keep.
const size_t kUnstoredBytes[] = {109, 110, 217, 218, 220, 221, 223, 226, 231};

// The record as the store keeps it: what a board that went through the
// store holds (texts up to their terminators, the unstored bytes cleared).
BoardTemplate AsStored(const BoardTemplate& record) {
  BoardTemplate stored;
  std::memset(&stored, 0, sizeof stored);
  InitBoardTemplate(&stored);
  unsigned char* to = reinterpret_cast<unsigned char*>(&stored);
  const unsigned char* from = reinterpret_cast<const unsigned char*>(&record);
  for (size_t i = 0; i < sizeof record; ++i) {
    bool unstored = false;
    for (size_t at : kUnstoredBytes) unstored = unstored || at == i;
    if (!unstored) to[i] = from[i];
  }
  std::memset(stored.nameText, 0, sizeof stored.nameText);
  std::memset(stored.addressText, 0, sizeof stored.addressText);
  std::strcpy(stored.nameText, record.nameText);
  std::strcpy(stored.addressText, record.addressText);
  // Flags come back as 1 only when the value was 1 (225: when not 0).
  for (size_t at : {0, 107, 112, 113, 114, 115, 232}) to[at] = to[at] == 1 ? 1 : 0;
  to[225] = to[225] != 0 ? 1 : 0;
  return stored;
}

// The board of `number` as the store holds it (committed or working), read
// the way the live system is read; nullopt when there is none.
std::optional<BoardTemplate> StoredBoard(MemoryStore& store, uint8_t number) {
  InterfaceHolder<IOvsConfiguration> configuration = store.Configuration();
  InterfaceHolder<IOvsItem> item =
      InterfaceHolder<IOvsItem>::Attach(FindBoardItem(configuration.get(), number));
  if (!item) return std::nullopt;
  BoardTemplate record;
  std::memset(&record, 0, sizeof record);
  InitBoardTemplate(&record);
  std::memset(record.nameText, 0, sizeof record.nameText);
  std::memset(record.addressText, 0, sizeof record.addressText);
  if (FAILED(ks::tvk::CallBoundary([&] { return ReadBoardFromItem(item.get(), &record); })))
    return std::nullopt;
  return record;
}

// A board with texts that are clean to compare after a trip through the
// store (nothing after the terminators).
BoardTemplate StoreBoard(uint8_t number, unsigned seed) {
  return AsStored(PatternedBoard(number, seed));
}

class CopierSystem : public CopierTest {
 protected:
  CopierSystem() {
    registry.SetString(kInstallationKey, "SelfRegisteredOvsPath",
                       ExecutableFolder() + "ovs" + PathSeparator());
  }
  // The local live system whose configuration is the store `name`.
  InterfaceHolder<IUnknown> System(const std::string& name,
                                   std::optional<std::string> systemName = std::nullopt) {
    orvale::TargetDescription::Text shown;
    if (systemName) shown = Wide(*systemName);
    return InterfaceHolder<IUnknown>::Attach(
        orvale::TargetDescription::ForSystem(shown, Wide("memory:" + name)));
  }
  static bool ServicesLoaded() { return GetModuleHandleA("ovs.dll") != nullptr; }

  TestMachineRegistry registry;
};

TEST_F(CopierSystem, LiveSystemWithoutBoardsRefusesTheImportWithItsMessage) {
  MemoryStore empty("empty");
  auto copier = NewCopier(FileObject(BoardFile("source.ini", {SimpleBoard(0)})).get());
  BSTR message = nullptr;
  EXPECT_EQ(copier->SetDestination(System("empty").get(), &message), PC_E_NO_INTERFACES);
  EXPECT_EQ(TextOf(message),
            Wide("Cannot import GPIB settings to system with no GPIB interfaces present."));
  SysFreeString(message);
  copier->Close();
}

TEST_F(CopierSystem, TheMessageComesInTheLanguageOfTheRegistration) {
  ModuleHost japanese(1041);
  HMODULE satellite = LoadLibraryExA((ExecutableFolder() + "ksGPIBpcjpn.dll").c_str(), nullptr,
                                     LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(satellite, nullptr);
  WCHAR expected[96] = {};
  ASSERT_GT(LoadStringW(satellite, 152, expected, 96), 0);
  FreeLibrary(satellite);

  MemoryStore empty("empty");
  IpcCopier3* raw = nullptr;
  void* reserved = nullptr;
  ASSERT_EQ(japanese.Expert()->CreateCopier(
                FileObject(BoardFile("source.ini", {SimpleBoard(0)})).get(), 0, &raw, &reserved),
            S_OK);
  auto copier = InterfaceHolder<IpcCopier3>::Attach(raw);
  BSTR message = nullptr;
  EXPECT_EQ(copier->SetDestination(System("empty").get(), &message), PC_E_NO_INTERFACES);
  EXPECT_EQ(TextOf(message), WideText(expected));
  SysFreeString(message);
  copier->Close();
}

TEST_F(CopierSystem, AUserWhoMayNotModifyTheSystemIsRefusedUnlessThePolicyAllows) {
  MemoryStore live("live");
  AddStoreBoard(live, StoreBoard(0, 1));
  const std::string source = BoardFile("source.ini", {SimpleBoard(0)});
  {
    NotAdministratorScope user;
    auto copier = NewCopier(FileObject(source).get());
    BSTR message = nullptr;
    EXPECT_EQ(copier->SetDestination(System("live").get(), &message), PC_E_ACCESS);
    EXPECT_EQ(TextOf(message),
              Wide("Cannot import GPIB settings due to insufficient permissions."));
    SysFreeString(message);
    // A named remote system is not the user's to be refused.
    BSTR none = nullptr;
    EXPECT_EQ(copier->SetDestination(System("live", "REMOTE").get(), &none), S_OK);
    EXPECT_EQ(none, nullptr);
    copier->Close();
  }
  registry.SetDword(kPolicyKey, kPolicyValue, 0);
  NotAdministratorScope user;
  // The policy's answers are kept per loaded module: a new host loads it anew.
  ModuleHost fresh;
  IpcCopier3* raw = nullptr;
  void* reserved = nullptr;
  ASSERT_EQ(fresh.Expert()->CreateCopier(FileObject(source).get(), 0, &raw, &reserved), S_OK);
  auto copier = InterfaceHolder<IpcCopier3>::Attach(raw);
  BSTR message = nullptr;
  EXPECT_EQ(copier->SetDestination(System("live").get(), &message), S_OK);
  EXPECT_EQ(message, nullptr);
  copier->Close();
}

// Close releases the configurations, then finalises the services once; a
// second Close does nothing, so another copier's services stay up.
TEST_F(CopierSystem, CloseFinalisesTheServicesOnceAfterReleasingTheConfigurations) {
  MemoryStore live("live");
  AddStoreBoard(live, StoreBoard(0, 1));
  auto first = NewCopier(System("live").get());
  auto second = NewCopier(System("live").get());
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(ServicesLoaded());
  EXPECT_EQ(first->Close(), S_OK);
  EXPECT_EQ(first->Close(), S_OK);
  EXPECT_TRUE(ServicesLoaded()) << "the second copier still holds its initialisation";
  InterfaceHolder<IEnumKSIM> items;
  EXPECT_EQ(second->ListItems(items.put()), S_OK);
  EXPECT_EQ(Drain(items.get()).size(), 1u);
  EXPECT_EQ(second->Close(), S_OK);
  EXPECT_EQ(live.LiveObjects(), 0) << "every configuration is released by Close";
  EXPECT_FALSE(ServicesLoaded()) << "the last Close finalised and unloaded the services";
}

// A source that opens (and initialises the services) but cannot be loaded:
// the copier is not handed out, and what it initialised is finished.
TEST_F(CopierSystem, ACopierWhoseInitFailsFinishesTheServicesItInitialised) {
  MemoryStore live("live");
  AddStoreBoard(live, StoreBoard(0, 1));
  live.OfferItemListing(false);
  HRESULT status = S_OK;
  EXPECT_FALSE(NewCopier(System("live").get(), &status));
  EXPECT_EQ(status, PC_E_NO_ITEMS);
  EXPECT_EQ(live.LiveObjects(), 0);
  EXPECT_FALSE(ServicesLoaded());
}

// Live system -> portable configuration -> another live system whose boards
// are numbered differently: each board arrives on the board the pairing
// chose, keeps that board's number and identity, and the store is
// committed once.
TEST_F(CopierSystem, LiveSystemThroughAStreamIntoAnotherLiveSystem) {
  MemoryStore first("first");
  BoardTemplate a = StoreBoard(0, 51);
  BoardTemplate b = StoreBoard(1, 52);
  a.prop57 = 1001;
  b.prop57 = 1002;
  AddStoreBoard(first, a);
  AddStoreBoard(first, b);
  auto provider = InterfaceHolder<orvale::StreamProvider>::Attach(orvale::StreamProvider::Create());
  ASSERT_EQ(Import(System("first").get(), StreamObject(provider.get()).get()), S_OK);
  EXPECT_EQ(first.Calls(ovs::StoreCall::Commit), 0u) << "an export writes nothing to the source";

  MemoryStore second("second");
  BoardTemplate x = StoreBoard(3, 61);
  BoardTemplate y = StoreBoard(5, 62);
  x.prop57 = 1002;  // pairs with b
  y.prop57 = 1001;  // pairs with a
  AddStoreBoard(second, x);
  AddStoreBoard(second, y);
  second.ClearObservations();
  ASSERT_EQ(Import(StreamObject(provider.get()).get(), System("second").get()), S_OK);
  EXPECT_EQ(second.Calls(ovs::StoreCall::Commit), 1u);
  EXPECT_FALSE(second.HasUncommittedChanges());

  const auto expectOnto = [&](const BoardTemplate& from, const BoardTemplate& onto) {
    BoardTemplate expected = from;
    expected.boardNumber = onto.boardNumber;
    expected.prop49 = onto.prop49;
    expected.prop14 = onto.prop14;
    expected.prop57 = onto.prop57;
    expected.prop4B = onto.prop4B;
    std::memcpy(expected.nameText, onto.nameText, sizeof expected.nameText);
    std::memcpy(expected.addressText, onto.addressText, sizeof expected.addressText);
    const std::optional<BoardTemplate> arrived = StoredBoard(second, onto.boardNumber);
    ASSERT_TRUE(arrived);
    EXPECT_TRUE(SameBytes(*arrived, AsStored(expected)))
        << DescribeDifference(*arrived, AsStored(expected));
  };
  expectOnto(a, y);
  expectOnto(b, x);
}

TEST_F(CopierSystem, LiveSystemIntoATemplateFileAndATemplateFileIntoTheLiveSystem) {
  MemoryStore live("live");
  const BoardTemplate boards[] = {StoreBoard(0, 71), StoreBoard(2, 72)};
  for (const BoardTemplate& board : boards) AddStoreBoard(live, board);
  const std::string exported = FilePath("exported.ini");
  ASSERT_EQ(Import(System("live").get(), FileObject(exported).get()), S_OK);
  for (const BoardTemplate& board : boards)
    EXPECT_TRUE(SameBytes(AsStored(ReadBoard(exported, board.boardNumber)), board));

  // Into another system with the same board numbers: paired by number.
  MemoryStore other("other");
  const BoardTemplate held[] = {StoreBoard(0, 81), StoreBoard(2, 82)};
  for (const BoardTemplate& board : held) AddStoreBoard(other, board);
  ASSERT_EQ(Import(FileObject(exported).get(), System("other").get()), S_OK);
  EXPECT_EQ(other.Calls(ovs::StoreCall::Commit), 1u);
  for (int i = 0; i < 2; ++i) {
    const std::optional<BoardTemplate> arrived = StoredBoard(other, held[i].boardNumber);
    ASSERT_TRUE(arrived);
    EXPECT_EQ(arrived->prop5A, boards[i].prop5A) << "settings came from the file";
    EXPECT_STREQ(arrived->nameText, held[i].nameText) << "identity stayed the system's";
  }
}

// A save that meets a failing property write commits nothing.
TEST_F(CopierSystem, AFailedSaveIntoTheLiveSystemCommitsNothing) {
  MemoryStore live("live");
  const BoardTemplate held = StoreBoard(0, 91);
  const GUID id = AddStoreBoard(live, held);
  live.ClearObservations();
  live.FailCall(ovs::StoreCall::SetInt, 5, E_ACCESSDENIED);
  EXPECT_EQ(
      Import(FileObject(BoardFile("source.ini", {SimpleBoard(0)})).get(), System("live").get()),
      E_ACCESSDENIED);
  EXPECT_EQ(live.Calls(ovs::StoreCall::Commit), 0u);
  EXPECT_FALSE(live.HasUncommittedChanges()) << "the changes were discarded";
  EXPECT_EQ(live.CommittedInt(id, 0x58C0005A), held.prop5A);
}

}  // namespace
}  // namespace ks::testing
