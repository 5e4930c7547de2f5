// A store kept in a store file: what a missing file means, the JSON it
// writes and reads, atomic commits that a failure at any step leaves
// undone, discard, and corrupt files that are refused and left alone.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "StoreFiles.h"
#include "host/Identifiers.h"
#include "ovs/NamedStores.h"
#include "ovs/Store.h"
#include "support/WideText.h"

namespace {

using ks::testing::FileBytes;
using ks::testing::ResizeFile;
using ks::testing::StoreFolder;
using ks::testing::WriteBytes;
using ovs::Apply;
using ovs::CommitStep;
using ovs::ItemView;
using ovs::Store;
using ovs::Text;

// These three identifiers match the keys in kHandWritten: its item holds 0 under kNumber, 7 under
// kSpeed and the text "Bench" under kName. Tests that start from that document look its values up
// through these names, so the two have to change together.
constexpr uint32_t kNumber = 0x58C00013;
constexpr uint32_t kSpeed = 0x58C00049;
constexpr uint32_t kName = 0xB8C00048;

// kBoardA is the id of kHandWritten's one item: the first two bytes of the last member form the
// fourth group of the text, giving {0A0B0C0D-1112-1314-2122-232425262728}. kBoardB is not in that
// document, so adding it there makes a second item.
const GUID kBoardA = {0x0A0B0C0D, 0x1112, 0x1314, {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28}};
const GUID kBoardB = {0x3A3B3C3D, 0x4142, 0x4344, {0x51, 0x52, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58}};

// A store document as a person might write it: spacing the store would not
// write, so that a rewrite shows in the bytes.
const char kHandWritten[] =
    "{ \"version\": 1,\n"
    "  \"items\": [ { \"id\": \"{0a0b0c0d-1112-1314-2122-232425262728}\",\n"
    "                 \"class\": \"{DE003C84-A910-11D3-8C1D-0050049FD5A6}\",\n"
    "                 \"ints\": {\"0x58C00013\": 0, \"0x58c00049\": 7},\n"
    "                 \"texts\": {\"0xB8C00048\": \"Bench\"} } ] }\n";

// Builds the text for failure messages; the tests compare the items themselves. An item shows as
// the decimal Data1 of its id, so kBoardA reads "item 168496141:", and properties are decimal too,
// kNumber being 1488977939. The class is left out, so items that differ only in class or in the
// rest of the id look alike here.
std::string Describe(const std::vector<ItemView>& items) {
  std::string text;
  for (const ItemView& item : items) {
    text += "item " + std::to_string(item.id.Data1) + ":";
    for (const auto& [property, value] : item.properties) {
      text += " " + std::to_string(property) + "=";
      if (std::holds_alternative<int32_t>(value)) {
        text += std::to_string(std::get<int32_t>(value));
      } else if (const auto& t = std::get<std::optional<Text>>(value)) {
        text += "\"";
        // The loop goes by UTF-16 unit, so a surrogate pair comes out as two question marks.
        for (WCHAR c : *t) text += c < 0x80 ? static_cast<char>(c) : '?';
        text += "\"";
      } else {
        text += "null";
      }
    }
    text += "\n";
  }
  return text;
}

// Gtest builds a new fixture for each test, so each starts with its own folder and no store file.
// Stores declared in a test body are destroyed before the fixture, and so before the folder
// member.
class StoreFileTest : public ::testing::Test {
 protected:
  // Gives a separate open of the same path, which is how the tests see what is in the file rather
  // than what another open has pending. A failed open is recorded but does not end the test,
  // because gtest's ASSERT macros cannot be used in a function that returns a value.
  Store Open() {
    Store store;
    EXPECT_EQ(Store::OpenFile(folder.StorePath(), &store), S_OK) << ovs::LastErrorMessage();
    return store;
  }
  // Another open that does not wait for a lock.
  Store Impatient() {
    // With a timeout of 0, asking for a lock that another open holds is refused at once, so a test
    // can probe the lock without the default wait.
    Store store = Open();
    store.SetLockTimeout(0);
    return store;
  }

  StoreFolder folder;
};

TEST_F(StoreFileTest, AMissingFileIsAnEmptyStoreThatTheFirstChangingCommitCreates) {
  Store store = Open();
  EXPECT_TRUE(store.Items().empty());
  // A commit with nothing pending succeeds without creating the file, so looking at a store that
  // does not exist leaves no trace.
  EXPECT_EQ(store.Commit(), S_OK);
  EXPECT_FALSE(FileBytes(folder.StorePath())) << "nothing changed, nothing written";

  ASSERT_EQ(store.AddItem(kBoardA, kGpibInterfaceClassId), S_OK);
  ASSERT_EQ(store.SetInt(kBoardA, kNumber, 2), S_OK);
  // The lock comes with the first change, not with the open, and the commit gives it up again.
  EXPECT_TRUE(store.HoldsLock());
  ASSERT_EQ(store.Commit(), S_OK);
  EXPECT_FALSE(store.HoldsLock());
  // The lock file stays in the folder after the lock is released, so its presence does not mean
  // that the store is locked.
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"system.json", "system.json.lock"}));

  Store again = Open();
  ASSERT_EQ(again.Items().size(), 1u);
  EXPECT_EQ(again.Items()[0].id, kBoardA);
  EXPECT_EQ(again.Items()[0].itemClass, kGpibInterfaceClassId);
  EXPECT_EQ(again.Value(kBoardA, kNumber), ovs::PropertyValue(int32_t{2}));
}

TEST_F(StoreFileTest, EveryPropertyKindSurvivesTheFileWhichAPersonCanRead) {
  Store store = Open();
  ASSERT_EQ(store.AddItem(kBoardA, kGpibInterfaceClassId), S_OK);
  ASSERT_EQ(store.AddItem(kBoardB, kProviderDataId), S_OK);
  // The values cover zero, a negative number and both ends of the 32-bit range. The property
  // 0xFFFFFFFF would show an identifier that was treated as signed somewhere on the way to the
  // file or back.
  const struct {
    uint32_t property;
    int32_t value;
  } ints[] = {{1, 0},
              {2, -1},
              {3, std::numeric_limits<int32_t>::min()},
              {4, std::numeric_limits<int32_t>::max()},
              {0xFFFFFFFF, 5}};
  for (const auto& i : ints) ASSERT_EQ(store.SetInt(kBoardA, i.property, i.value), S_OK);
  // A null text and an empty one are different values and have to stay so: the file shows null for
  // 0x10 and "" for 0x11.
  ASSERT_EQ(store.SetNullText(kBoardA, 0x10), S_OK);
  ASSERT_EQ(store.SetText(kBoardA, 0x11, Text()), S_OK);
  // The text mixes characters of two and three bytes in UTF-8 with a quote, a backslash and a
  // newline, which JSON has to escape.
  ASSERT_EQ(store.SetText(kBoardA, 0x12, WSTR("Pr\u00FCfplatz \u03A9 \u8A08\u6E2C \"q\" \\ \n")),
            S_OK);
  // A character outside the basic plane: a surrogate pair.
  ASSERT_EQ(store.SetText(kBoardA, 0x13, Text{0xD83D, 0xDE00}), S_OK);
  ASSERT_EQ(store.SetText(kBoardB, kName, WSTR("second")), S_OK);
  ASSERT_EQ(store.Commit(), S_OK);

  Store again = Open();
  EXPECT_TRUE(again.Items() == store.Items()) << "read:\n"
                                              << Describe(again.Items()) << "written:\n"
                                              << Describe(store.Items());

  const std::string document = FileBytes(folder.StorePath()).value_or("");
  // Keys are expected as eight upper-case hex digits, so property 2 is looked for as "0x00000002".
  // Characters beyond ASCII are expected as plain UTF-8, not as escapes. The literal is split
  // after \xBC because a hex escape takes every hex digit that follows, and the "f" of the next
  // word would become part of it.
  for (const char* shown :
       {"\"version\": 1", "\"id\": \"{0A0B0C0D-1112-1314-2122-232425262728}\"",
        "\"class\": \"{DE003C84-A910-11D3-8C1D-0050049FD5A6}\"", "\"0x00000002\": -1",
        "\"0xFFFFFFFF\": 5", "\"0x00000010\": null", "\"0x00000011\": \"\"",
        "Pr\xC3\xBC"
        "fplatz \xCE\xA9 \xE8\xA8\x88\xE6\xB8\xAC \\\"q\\\" \\\\ \\n",
        "\xF0\x9F\x98\x80"})
    EXPECT_NE(document.find(shown), std::string::npos) << shown << " in\n" << document;
}

TEST_F(StoreFileTest, AnUnpairedSurrogateIsWrittenAsTheReplacementCharacter) {
  Store store = Open();
  ASSERT_EQ(store.AddItem(kBoardA, kGpibInterfaceClassId), S_OK);
  // UTF-8 has no form for a lone surrogate, so this text does not survive unchanged: 0xD800 is
  // read back as 0xFFFD, while its neighbours stay as they were.
  ASSERT_EQ(store.SetText(kBoardA, kName, Text{'a', 0xD800, 'b'}), S_OK);
  ASSERT_EQ(store.Commit(), S_OK);
  EXPECT_EQ(Open().Value(kBoardA, kName),
            ovs::PropertyValue(std::optional<Text>(Text{'a', 0xFFFD, 'b'})));
}

TEST_F(StoreFileTest, AFailureAtAnyCommitStepLeavesTheOldFileByteForByte) {
  // Each step is paired with the word its failure message has to contain, so that a message tells
  // at which step the commit stopped.
  const struct {
    CommitStep step;
    const char* named;
  } cases[] = {
      {CommitStep::CreateTemporary, "creating"}, {CommitStep::Write, "writing"},
      {CommitStep::Flush, "flushing"},           {CommitStep::Close, "closing"},
      {CommitStep::Rename, "renaming"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.named);
    // The second commit of the previous round rewrote the file, so each round puts the
    // hand-written bytes back before it opens the store.
    WriteBytes(folder.StorePath(), kHandWritten);
    Store store = Open();
    IOvsConfiguration* configuration = store.NewConfiguration();
    IOvsItem* item = nullptr;
    ASSERT_EQ(configuration->OpenItem(kBoardA, &item), S_OK);
    ASSERT_EQ(item->SetInt(kSpeed, 8), S_OK);

    const HRESULT injected = static_cast<HRESULT>(0x80070070u);
    // The commit has to hand back this very code. The failure strikes one commit only: the second
    // one below succeeds without anything being reset.
    store.FailCommitStep(c.step, injected);
    EXPECT_EQ(configuration->Commit(0, 0), injected);
    EXPECT_EQ(FileBytes(folder.StorePath()), std::string(kHandWritten));
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"system.json", "system.json.lock"}))
        << "no temporary file is left";
    const std::string message = ovs::LastErrorMessage();
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // message begins with the path.
    EXPECT_EQ(message.rfind(folder.StorePath(), 0), 0u) << message;
    EXPECT_NE(message.find(c.named), std::string::npos) << message;

    // The change is still pending, under the lock, and a second commit
    // makes it.
    EXPECT_TRUE(store.HasUncommittedChanges());
    EXPECT_EQ(Impatient().LockForChanges(), ovs::kStoreLocked);
    EXPECT_EQ(configuration->Commit(0, 0), S_OK);
    EXPECT_EQ(Open().Value(kBoardA, kSpeed), ovs::PropertyValue(int32_t{8}));
    EXPECT_EQ(Open().Value(kBoardA, kName), ovs::PropertyValue(std::optional<Text>(WSTR("Bench"))));
    // Both references have to be given back before the count is read, since it is expected to be 0
    // only then.
    item->Release();
    configuration->Release();
    EXPECT_EQ(store.LiveObjects(), 0);
  }
}

TEST_F(StoreFileTest, DiscardDropsEveryChangeWritesNothingAndReleasesTheLock) {
  WriteBytes(folder.StorePath(), kHandWritten);
  Store store = Open();
  // A copy taken before any change, against which the discarded store is compared as a whole.
  const std::vector<ItemView> before = store.Items();
  IOvsConfiguration* configuration = store.NewConfiguration();
  IOvsItem* item = nullptr;
  ASSERT_EQ(configuration->OpenItem(kBoardA, &item), S_OK);
  // Changes made through the item object and directly on the store are pending together, and one
  // discard has to undo them all: a changed int, a changed text, an added item and a removed
  // property.
  ASSERT_EQ(item->SetInt(kSpeed, 9), S_OK);
  ASSERT_EQ(item->SetText(kName, nullptr), S_OK);
  ASSERT_EQ(store.AddItem(kBoardB, kGpibInterfaceClassId), S_OK);
  ASSERT_EQ(store.RemoveProperty(kBoardA, kNumber), S_OK);
  EXPECT_TRUE(store.HasUncommittedChanges());

  EXPECT_EQ(configuration->Discard(), S_OK);
  EXPECT_FALSE(store.HasUncommittedChanges());
  EXPECT_TRUE(store.Items() == before) << Describe(store.Items());
  EXPECT_FALSE(store.HoldsLock());
  EXPECT_EQ(Impatient().LockForChanges(), S_OK) << "another open may change the store now";

  // After the discard nothing is pending, so this commit succeeds and leaves the hand-written
  // spacing in place, which a rewrite would have lost.
  EXPECT_EQ(configuration->Commit(0, 0), S_OK);
  EXPECT_EQ(FileBytes(folder.StorePath()), std::string(kHandWritten)) << "nothing was written";
  item->Release();
  configuration->Release();
}

TEST_F(StoreFileTest, ItemsAddedAndRemovedThroughTheStoreReachTheFileAtCommit) {
  WriteBytes(folder.StorePath(), kHandWritten);
  Store store = Open();
  ASSERT_EQ(store.AddItem(kBoardB, kGpibInterfaceClassId), S_OK);
  ASSERT_EQ(store.SetInt(kBoardB, kNumber, 1), S_OK);
  ASSERT_EQ(store.RemoveItem(kBoardA), S_OK);
  // These two refusals concern only the call itself: the changes already pending stay good and the
  // commit below still succeeds. A failure to lock or to read the store is different, as it makes
  // the later commit fail too.
  EXPECT_EQ(store.AddItem(kBoardB, kGpibInterfaceClassId), E_INVALIDARG) << "already there";
  EXPECT_EQ(store.SetInt(kBoardA, kNumber, 1), ovs::kNoSuchItem) << "removed";
  EXPECT_EQ(Open().Items().size(), 1u) << "not before the commit";
  ASSERT_EQ(store.Commit(), S_OK);
  const std::vector<ItemView> items = Open().Items();
  ASSERT_EQ(items.size(), 1u);
  // The file holds one item before and after the commit, kBoardA first and kBoardB then, so the
  // count alone would not show that the change arrived.
  EXPECT_EQ(items[0].id, kBoardB);
  EXPECT_EQ(store.ItemCount(), 1u) << "the removed item is gone for good";
}

TEST_F(StoreFileTest, ACorruptStoreIsRefusedWithAMessageAndLeftAsItWas) {
  // Each document is paired with a fragment of the message it must give, which names the place of
  // the fault. Values are compared by meaning, not spelling: "0x1" and "0x00000001" are one
  // property and so given twice, and the same GUID in lower case is a duplicate id. 2147483648 is
  // one more than the largest 32-bit signed integer.
  const struct {
    const char* document;
    const char* problem;
  } cases[] = {
      {"", "not valid JSON"},
      {"{\"version\": 1, \"items\": [", "not valid JSON: parse error at line 1"},
      {"\xEF\xBB\xBF{\"version\": 1, \"items\": [{\"id\": \"\xFF\"}]}", "not valid JSON"},
      {"[]", "not a JSON object but an array"},
      {"{\"version\": 1, \"items\": [{\"id\": {\"a\": 1}}]}",
       "items[0].id: an object is not a GUID"},
      {"{\"items\": []}", "no \"version\""},
      {"{\"version\": 2, \"items\": []}", "\"version\" is 2"},
      {"{\"version\": 1}", "no \"items\""},
      {"{\"version\": 1, \"items\": {}}", "\"items\" is not an array"},
      {"{\"version\": 1, \"items\": [], \"itmes\": []}", "unknown key \"itmes\""},
      {"{\"version\": 1, \"items\": [7]}", "items[0]: not an object"},
      {"{\"version\": 1, \"items\": [{\"class\": \"{DE003C84-A910-11D3-8C1D-0050049FD5A6}\"}]}",
       "items[0]: no \"id\""},
      {"{\"version\": 1, \"items\": [{\"id\": \"board\", \"class\": "
       "\"{DE003C84-A910-11D3-8C1D-0050049FD5A6}\"}]}",
       "items[0].id: \"board\" is not a GUID"},
      {"{\"version\": 1, \"items\": [{\"id\": \"{0A0B0C0D-1112-1314-2122-232425262728}\", "
       "\"class\": \"DE003C84-A910-11D3-8C1D-0050049FD5A6\"}]}",
       "items[0].class"},
      {"{\"version\": 1, \"items\": [{\"id\": \"{0A0B0C0D-1112-1314-2122-232425262728}\", "
       "\"class\": \"{DE003C84-A910-11D3-8C1D-0050049FD5A6}\", \"int\": {}}]}",
       "items[0]: unknown key \"int\""},
      {"{\"version\": 1, \"items\": [{\"id\": \"{0A0B0C0D-1112-1314-2122-232425262728}\", "
       "\"class\": \"{DE003C84-A910-11D3-8C1D-0050049FD5A6}\", \"ints\": {\"speed\": 1}}]}",
       "items[0].ints: \"speed\" is not a property identifier"},
      {"{\"version\": 1, \"items\": [{\"id\": \"{0A0B0C0D-1112-1314-2122-232425262728}\", "
       "\"class\": \"{DE003C84-A910-11D3-8C1D-0050049FD5A6}\", \"ints\": {\"0x1\": 2147483648}}]}",
       "items[0].ints.0x1: 2147483648 is not a 32-bit signed integer"},
      {"{\"version\": 1, \"items\": [{\"id\": \"{0A0B0C0D-1112-1314-2122-232425262728}\", "
       "\"class\": \"{DE003C84-A910-11D3-8C1D-0050049FD5A6}\", \"ints\": {\"0x1\": 1.5}}]}",
       "items[0].ints.0x1: 1.5 is not an integer"},
      {"{\"version\": 1, \"items\": [{\"id\": \"{0A0B0C0D-1112-1314-2122-232425262728}\", "
       "\"class\": \"{DE003C84-A910-11D3-8C1D-0050049FD5A6}\", \"texts\": {\"0x1\": 3}}]}",
       "items[0].texts.0x1: 3 is neither a string nor null"},
      {"{\"version\": 1, \"items\": [{\"id\": \"{0A0B0C0D-1112-1314-2122-232425262728}\", "
       "\"class\": \"{DE003C84-A910-11D3-8C1D-0050049FD5A6}\", \"ints\": {\"0x1\": 3}, "
       "\"texts\": {\"0x00000001\": \"x\"}}]}",
       "items[0]: property 0x00000001 is given twice"},
      {"{\"version\": 1, \"items\": ["
       "{\"id\": \"{0A0B0C0D-1112-1314-2122-232425262728}\", \"class\": "
       "\"{DE003C84-A910-11D3-8C1D-0050049FD5A6}\"},"
       "{\"id\": \"{0a0b0c0d-1112-1314-2122-232425262728}\", \"class\": "
       "\"{DE003C84-A910-11D3-8C1D-0050049FD5A6}\"}]}",
       "items[1].id {0A0B0C0D-1112-1314-2122-232425262728} is already the id of items[0]"},
  };
  // Nesting without bound is refused without a deep descent.
  const std::string nested = std::string(100000, '[') + std::string(100000, ']');
  // The nested document is built at run time, so it goes into this list of strings and not into
  // the table of literals.
  std::vector<std::pair<std::string, std::string>> all = {
      {nested, "not a JSON object but an array"}};
  for (const auto& c : cases) all.emplace_back(c.document, c.problem);
  for (const auto& [document, problem] : all) {
    // The nested document is 200000 characters long, so the trace shows only the beginning.
    SCOPED_TRACE(document.substr(0, 200));
    WriteBytes(folder.StorePath(), document);
    // Both names refer to the same store at first. Had the failed open put another store into the
    // out parameter, SameStore would tell them apart.
    Store kept;
    Store out = kept;
    EXPECT_EQ(Store::OpenFile(folder.StorePath(), &out), ovs::kStoreCorrupt);
    EXPECT_TRUE(out.SameStore(kept)) << "the out store is left alone";
    const std::string message = ovs::LastErrorMessage();
    EXPECT_EQ(message.rfind(folder.StorePath() + ": ", 0), 0u) << message;
    EXPECT_NE(message.find(problem), std::string::npos) << message;
    EXPECT_EQ(FileBytes(folder.StorePath()), document);
    // No lock file appears, because opening a store to read it does not create one.
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"system.json"});
  }
}

TEST_F(StoreFileTest, AStoreCorruptedAfterOpeningRefusesChangesAndIsNotOverwritten) {
  WriteBytes(folder.StorePath(), kHandWritten);
  Store store = Open();
  WriteBytes(folder.StorePath(), "{\"version\": 1, \"items\": [");
  // The open store still has good items in memory, but its first change reads the file again and
  // so meets the damage.
  EXPECT_EQ(store.SetInt(kBoardA, kSpeed, 1), ovs::kStoreCorrupt);
  EXPECT_NE(ovs::LastErrorMessage().find("not valid JSON"), std::string::npos);
  EXPECT_EQ(store.SetInt(kBoardA, kSpeed, 2), ovs::kStoreCorrupt) << "refused until dropped";
  EXPECT_FALSE(store.HoldsLock());
  // The commit reports the failure that the changes met and drops them, after which nothing is
  // pending. The damaged bytes stay in the file for someone to look at.
  EXPECT_EQ(store.Commit(), ovs::kStoreCorrupt);
  EXPECT_EQ(FileBytes(folder.StorePath()), std::string("{\"version\": 1, \"items\": ["));
  EXPECT_FALSE(store.HasUncommittedChanges());
}

TEST_F(StoreFileTest, AStoreFileLargerThanTheLimitIsRefusedAndLeftAsItWas) {
  // The limit is spelled out in this message, so a change of kMaxStoreFileBytes needs a change
  // here as well.
  const std::string tooLarge = folder.StorePath() + ": larger than the 64 MiB a store file may be";
  // Up to the limit the file is read (and here is no JSON); one byte more
  // and it is refused by its size.
  ResizeFile(folder.StorePath(), ovs::kMaxStoreFileBytes);
  Store out;
  EXPECT_EQ(Store::OpenFile(folder.StorePath(), &out), ovs::kStoreCorrupt);
  EXPECT_NE(ovs::LastErrorMessage().find("not valid JSON"), std::string::npos);
  ResizeFile(folder.StorePath(), ovs::kMaxStoreFileBytes + 1);
  const Store kept;
  // Makes the out store the same as kept, so that the check below can tell whether the refused
  // open replaced it.
  out = kept;
  EXPECT_EQ(Store::OpenFile(folder.StorePath(), &out), ovs::kStoreTooLarge);
  EXPECT_EQ(ovs::LastErrorMessage(), tooLarge);
  EXPECT_TRUE(out.SameStore(kept)) << "the out store is left alone";

  // A store that grows past the limit after it was opened refuses changes
  // and is not overwritten.
  WriteBytes(folder.StorePath(), kHandWritten);
  Store store = Open();
  // The hand-written document is still at the start of the file, followed by zeros. The error is
  // the one for size, not for bad JSON, so the size is checked before the contents are parsed.
  ResizeFile(folder.StorePath(), ovs::kMaxStoreFileBytes + 1);
  EXPECT_EQ(store.SetInt(kBoardA, kSpeed, 1), ovs::kStoreTooLarge);
  EXPECT_EQ(ovs::LastErrorMessage(), tooLarge);
  EXPECT_EQ(store.Commit(), ovs::kStoreTooLarge);
  // The unchanged size shows that the commit wrote nothing, without reading more than 64 MiB back.
  EXPECT_EQ(std::filesystem::file_size(folder.StorePath()), ovs::kMaxStoreFileBytes + 1);
  EXPECT_EQ(folder.Names(), (std::vector<std::string>{"system.json", "system.json.lock"}));

#if !defined(_WIN32)
  // A device is no store: refused at once, never read to the limit.
  EXPECT_EQ(Store::OpenFile("/dev/zero", &out), static_cast<HRESULT>(0x800700DEu));
  EXPECT_EQ(ovs::LastErrorMessage(),
            "/dev/zero: is not a regular file (a device, a FIFO or a socket)");
#endif
}

TEST_F(StoreFileTest, AFolderInTheStoresPlaceCannotBeRead) {
  // The name is appended without a separator because the folder's path already ends in one, as
  // StorePath also relies on.
  const std::string path = folder.Folder() + "store";
  std::filesystem::create_directory(path);
  Store out;
  // A folder must not pass for a missing file, which would open as an empty store. Only failure is
  // required of the code, while the message is checked in full.
  EXPECT_TRUE(FAILED(Store::OpenFile(path, &out)));
  EXPECT_EQ(ovs::LastErrorMessage(), path + ": is a folder, not a file");
}

}  // namespace
