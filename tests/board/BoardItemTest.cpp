// Reading a board record from its store item, writing it back, and finding
// the item of a board number, against the in-memory store.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "AllocationFaults.h"
#include "MemoryStore.h"
#include "board/BoardItem.h"
#include "board/BoardProperties.h"
#include "support/Status.h"
#include "support/WideText.h"

namespace {

using ks::testing::Allocator;
using ks::testing::FaultRun;
using ks::testing::ForEachAllocationFault;
using ks::testing::MemoryStore;
using ks::testing::StoreCall;
using ks::tvk::WideString;

// One step of the store's order: the property, and whether it goes through the text calls
// (GetText, SetText) or the integer ones.
struct StoredProperty {
  uint32_t property;
  bool text;
};

// The store's order of the board's properties, for reading and writing.
const std::vector<StoredProperty> kStoreOrder = {
    {kPropertyBoardNumber, false}, {kPropertyProp14, false},     {kPropertyProp47Flag, false},
    {kPropertyNameText, true},     {kPropertyProp49, false},     {kPropertyProp4AFlag, false},
    {kPropertyProp4B, false},      {kPropertyProp4C, false},     {kPropertyProp4DFlag, false},
    {kPropertyProp4EFlag, false},  {kPropertyProp4FFlag, false}, {kPropertyProp50Flag, false},
    {kPropertyAddressText, true},  {kPropertyProp52, false},     {kPropertyProp53, false},
    {kPropertyProp54, false},      {kPropertyProp55, false},     {kPropertyProp56Flag, false},
    {kPropertyProp57, false},      {kPropertyProp58Flag, false}, {kPropertyProp59, false},
    {kPropertyProp5A, false},
};

// Offsets of the bytes that are not in the store.
const size_t kUnstoredBytes[] = {109, 110, 217, 218, 220, 221, 223, 226, 231};

// The record as raw bytes, for checks that name a place by its offset.
unsigned char* Bytes(BoardTemplate& record) { return reinterpret_cast<unsigned char*>(&record); }

// A record with defaults and a recognisable pattern everywhere else.
BoardTemplate PatternedRecord(unsigned char fill) {
  BoardTemplate record;
  // The fill goes first, since InitBoardTemplate lays its defaults over it. Bytes it does not
  // write keep the fill and so show later whether a read touched them.
  std::memset(&record, fill, sizeof record);
  InitBoardTemplate(&record);
  return record;
}

// Each test gets a store of its own. Holders local to a test body are gone before TearDown runs,
// so an object still alive there has a reference that nobody released.
class BoardItemTest : public ::testing::Test {
 protected:
  void TearDown() override { EXPECT_EQ(store.LiveObjects(), 0) << "store objects leaked"; }

  // An item of board `number` whose every property holds a distinct value.
  GUID AddFullBoard(int32_t number) {
    const GUID id = store.AddItem();
    // Only integers use up a value, texts do not: boardNumber gets 0x10, prop14 0x11, prop47Flag
    // 0x12 and, after the name, prop49 0x13. Tests below rely on this numbering.
    int32_t value = 0x10;
    for (const StoredProperty& p : kStoreOrder) {
      if (p.text)
        store.SetText(id, p.property,
                      p.property == kPropertyNameText ? WSTR("Bench 1") : WSTR("10.0.0.7"));
      else
        store.SetInt(id, p.property, value++);
    }
    // Replaces the 0x10 and 0x11 given in the loop; the later properties keep the values they were
    // counted to.
    store.SetInt(id, kPropertyBoardNumber, number);
    store.SetInt(id, kPropertyProp14, 0);
    return id;
  }

  // ReadBoardFromItem reports a failure by throwing, so the tests call it through CallBoundary and
  // compare the status that gives. WriteBoardToItem answers a status itself and is called
  // directly.
  HRESULT Read(const GUID& id, BoardTemplate* record) {
    InterfaceHolder<IOvsItem> item = store.Item(id);
    return ks::tvk::CallBoundary([&] { return ReadBoardFromItem(item.get(), record); });
  }

  MemoryStore store;
};

TEST_F(BoardItemTest, ReadAsksEveryPropertyInOrderAndStoresEachField) {
  const GUID id = AddFullBoard(3);
  // A value with four different bytes and a negative one show that these two fields take all 32
  // bits, where others keep only the low byte.
  store.SetInt(id, kPropertyProp49, 0x12345678);
  store.SetInt(id, kPropertyProp57, -5);
  // Setting up the item used the store too; the requests checked below must be those of the read
  // alone.
  store.ClearObservations();
  BoardTemplate record = PatternedRecord(0xAA);
  ASSERT_EQ(Read(id, &record), S_OK);

  const auto& requests = store.PropertyRequests();
  ASSERT_EQ(requests.size(), kStoreOrder.size());
  for (size_t i = 0; i < kStoreOrder.size(); ++i) {
    EXPECT_EQ(requests[i].property, kStoreOrder[i].property) << "request " << i;
    EXPECT_EQ(requests[i].call, kStoreOrder[i].text ? StoreCall::GetText : StoreCall::GetInt);
  }
  EXPECT_EQ(record.boardNumber, 3);
  EXPECT_EQ(record.prop14, 0);
  EXPECT_STREQ(record.nameText, "Bench 1");
  EXPECT_STREQ(record.addressText, "10.0.0.7");
  // The braces make a copy, so the macro's reference parameter binds to that and not to the field
  // inside the record.
  EXPECT_EQ(int32_t{record.prop49}, 0x12345678);
  EXPECT_EQ(int32_t{record.prop57}, -5);
  // Sixth integer in the order: 0x10 + 5. In the same way prop5A, the twentieth, holds 0x10 + 19 =
  // 0x23.
  EXPECT_EQ(record.prop4B, 0x15);
  EXPECT_EQ(record.prop5A, 0x23);
}

TEST_F(BoardItemTest, StoreValuesBecomeFieldBytesByTheFieldsRule) {
  struct Case {
    uint32_t property;
    int32_t value;
    size_t offset;
    unsigned char expected;
  };
  // Three rules show here. For prop47Flag 1 gives 1, but 2 and -1 give 0. For prop56Flag 2 and -7
  // both give 1. Plain byte fields keep the low byte, so 0x103 becomes 3 and -2 becomes 0xFE. The
  // 256 for prop58Flag gives 0, so that flag does not follow the rule of prop56Flag.
  const Case cases[] = {
      {kPropertyProp47Flag, 1, 0, 1},      {kPropertyProp47Flag, 2, 0, 0},
      {kPropertyProp47Flag, -1, 0, 0},     {kPropertyProp56Flag, 2, 225, 1},
      {kPropertyProp56Flag, 0, 225, 0},    {kPropertyProp56Flag, -7, 225, 1},
      {kPropertyProp14, 0x1FF, 106, 0xFF}, {kPropertyBoardNumber, 0x103, 1, 3},
      {kPropertyProp4B, -2, 108, 0xFE},    {kPropertyProp58Flag, 256, 232, 0},
      {kPropertyProp4DFlag, 1, 112, 1},    {kPropertyProp5A, 0x7FFFFF0D, 234, 13},
  };
  for (const Case& c : cases) {
    // A new item for each case, so that the value set by one case is not still there in the next.
    const GUID id = AddFullBoard(0);
    store.SetInt(id, c.property, c.value);
    BoardTemplate record = PatternedRecord(0xAA);
    ASSERT_EQ(Read(id, &record), S_OK);
    EXPECT_EQ(Bytes(record)[c.offset], c.expected)
        << std::hex << "property 0x" << c.property << " value 0x" << c.value;
  }
}

TEST_F(BoardItemTest, ValueFFForProp14MarksTheRecordAsNoBoard) {
  const GUID id = AddFullBoard(1);
  // The low byte of 0x1FF is 0xFF, the value that stands for no board, although the stored integer
  // itself is larger.
  store.SetInt(id, kPropertyProp14, 0x1FF);
  BoardTemplate record = PatternedRecord(0);
  ASSERT_EQ(Read(id, &record), S_OK);
  EXPECT_EQ(record.prop14, kNoBoard);
}

TEST_F(BoardItemTest, ReadAndWriteBackLeaveTheUnstoredBytesAloneInRecordAndStore) {
  const GUID id = AddFullBoard(4);
  BoardTemplate record = PatternedRecord(0x5C);
  // Each of these bytes holds its own offset, which fits a byte (the largest is 231), so a byte
  // copied to the wrong place shows as well as one overwritten.
  for (size_t offset : kUnstoredBytes) Bytes(record)[offset] = static_cast<unsigned char>(offset);
  ASSERT_EQ(Read(id, &record), S_OK);
  for (size_t offset : kUnstoredBytes)
    EXPECT_EQ(Bytes(record)[offset], static_cast<unsigned char>(offset)) << "byte " << offset;

  // Writing back sets exactly the stored properties, nothing for those bytes.
  store.ClearObservations();
  InterfaceHolder<IOvsItem> item = store.Item(id);
  ASSERT_EQ(WriteBoardToItem(item.get(), &record), S_OK);
  const auto& requests = store.PropertyRequests();
  ASSERT_EQ(requests.size(), kStoreOrder.size());
  for (size_t i = 0; i < kStoreOrder.size(); ++i) {
    EXPECT_EQ(requests[i].property, kStoreOrder[i].property) << "request " << i;
    EXPECT_EQ(requests[i].call, kStoreOrder[i].text ? StoreCall::SetText : StoreCall::SetInt);
  }
  for (size_t offset : kUnstoredBytes)
    EXPECT_EQ(Bytes(record)[offset], static_cast<unsigned char>(offset)) << "byte " << offset;

  // Reading the written item again gives the same stored fields.
  BoardTemplate again = PatternedRecord(0x5C);
  // The second record starts from the same fill and the same marks as the first. Without that the
  // memcmp below would also find differences in bytes that a read leaves alone, such as those
  // behind a text's terminator.
  for (size_t offset : kUnstoredBytes) Bytes(again)[offset] = static_cast<unsigned char>(offset);
  ASSERT_EQ(Read(id, &again), S_OK);
  EXPECT_EQ(std::memcmp(&again, &record, sizeof record), 0);
}

TEST_F(BoardItemTest, WriteSendsByteFieldsUnsignedAndTheWideFieldsAsTheyAre) {
  const GUID id = store.AddItem();
  BoardTemplate record = PatternedRecord(0);
  // This and the 0xFE below have their top bit set: taken as signed bytes they would reach the
  // store as -56 and -2.
  record.boardNumber = 200;
  record.prop4B = 0xFE;
  record.prop47Flag = 7;  // a flag byte goes as the byte it holds
  record.prop49 = -123456;
  record.prop57 = 0x7FFFFFFF;
  // Equals sign, semicolon and quotes have a meaning in the template grammar, but here they are
  // plain characters and must arrive unchanged.
  std::strcpy(record.nameText, "GPIB = ; \"x\"");
  InterfaceHolder<IOvsItem> item = store.Item(id);
  ASSERT_EQ(WriteBoardToItem(item.get(), &record), S_OK);
  EXPECT_EQ(store.Int(id, kPropertyBoardNumber), 200);
  EXPECT_EQ(store.Int(id, kPropertyProp4B), 254);
  EXPECT_EQ(store.Int(id, kPropertyProp47Flag), 7);
  EXPECT_EQ(store.Int(id, kPropertyProp49), -123456);
  EXPECT_EQ(store.Int(id, kPropertyProp57), 0x7FFFFFFF);
  // The test sets neither prop14 nor addressText, so what arrives for them are the defaults from
  // InitBoardTemplate.
  EXPECT_EQ(store.Int(id, kPropertyProp14), 0xFF);
  EXPECT_EQ(store.Text(id, kPropertyNameText), WideString(WSTR("GPIB = ; \"x\"")));
  EXPECT_EQ(store.Text(id, kPropertyAddressText), WideString(WSTR("xxx.xxx.xxx.xxx")));
  EXPECT_TRUE(store.HasUncommittedChanges()) << "writing does not commit";
}

// A text without a terminator counts as its first 99 characters, as it does
// wherever a board text is read.
TEST_F(BoardItemTest, WriteOfATextThatFillsItsFieldWidensItsFirst99Characters) {
  const GUID id = store.AddItem();
  BoardTemplate record = PatternedRecord(0);
  std::memset(record.nameText, 'n', sizeof record.nameText);  // no terminator
  record.prop49 = 0x41414141;  // would read as "AAAA" if the text ran on
  InterfaceHolder<IOvsItem> item = store.Item(id);
  ASSERT_EQ(WriteBoardToItem(item.get(), &record), S_OK);
  // The field's last byte holds an 'n' too but is not sent, because that place belongs to the
  // terminator.
  EXPECT_EQ(store.Text(id, kPropertyNameText), WideString(99, WCHAR('n')));
}

TEST_F(BoardItemTest, TextsAreCutToWholeCharactersThatFitTheField) {
  struct Case {
    const char* what;
    WideString text;
    std::string expected;
  };
  // The limit is 99 bytes of text, counted after conversion and not in wide characters. The case
  // of exactly 99 pins the edge: one more character would take the terminator's place.
  std::vector<Case> cases = {
      {"150 ASCII characters", WideString(150, WCHAR('A')), std::string(99, 'A')},
      {"exactly 99", WideString(99, WCHAR('b')), std::string(99, 'b')},
      {"empty", WideString(), std::string()},
  };
#if defined(_WIN32)
  // Code page 1252: the euro sign is the one byte 0x80.
  cases.push_back({"40 euro signs", WideString(40, WCHAR(0x20AC)), std::string(40, '\x80')});
#else
  // UTF-8: three bytes each, so 40 of them need 120; 33 fit with the NUL.
  std::string euros;
  // 33 signs of three bytes fill exactly 99 bytes.
  for (int i = 0; i < 33; ++i) euros += "\xE2\x82\xAC";
  cases.push_back({"40 euro signs", WideString(40, WCHAR(0x20AC)), euros});
  // Four bytes per pair: 24 fit; a pair is never split.
  WideString faces;
  std::string faceBytes;
  for (int i = 0; i < 30; ++i) faces += WSTR("\U0001F600");
  // 24 pairs take 96 bytes. A 25th would end at byte 100 and leave no room for the terminator, so
  // three bytes of the limit stay unused.
  for (int i = 0; i < 24; ++i) faceBytes += "\xF0\x9F\x98\x80";
  cases.push_back({"30 surrogate pairs", faces, faceBytes});
#endif
  for (const Case& c : cases) {
    const GUID id = AddFullBoard(0);
    store.SetText(id, kPropertyNameText, c.text);
    BoardTemplate record = PatternedRecord(0xAA);
    // Differs from the 0x13 that AddFullBoard stores for prop49, so the last check shows that the
    // read went on past the cut text.
    record.prop49 = 0x01020304;
    // Taken after the last change to the record, so any difference from it comes from the read.
    const BoardTemplate before = record;
    ASSERT_EQ(Read(id, &record), S_OK) << c.what;
    EXPECT_EQ(std::string(record.nameText), c.expected) << c.what;
    // Nothing beyond the text's terminator changed.
    for (size_t i = c.expected.size() + 1; i < sizeof record.nameText; ++i)
      ASSERT_EQ(record.nameText[i], before.nameText[i]) << c.what << " byte " << i;
    EXPECT_EQ(int32_t{record.prop49}, 0x13) << c.what;
  }
}

TEST_F(BoardItemTest, NullTextGivesAnEmptyField) {
  const GUID id = AddFullBoard(0);
  store.SetNullText(id, kPropertyAddressText);
  BoardTemplate record = PatternedRecord(0xAA);
  ASSERT_EQ(Read(id, &record), S_OK);
  // A null text is not a failure: the read answers S_OK and the field becomes an empty string.
  EXPECT_EQ(record.addressText[0], '\0');
  // The default text "xxx.xxx.xxx.xxx" loses only its first byte to the terminator, so its second
  // is still an 'x'.
  EXPECT_EQ(static_cast<unsigned char>(record.addressText[1]), 'x')
      << "only the terminator is written";
}

TEST_F(BoardItemTest, FirstFailingReadThrowsEFailAndKeepsWhatWasReadBefore) {
  struct Case {
    StoreCall call;
    unsigned long occurrence;
    size_t requestsMade;  // including the failing one
  };
  // The occurrence counts calls of one kind, while requestsMade counts both kinds. The fourth
  // GetInt is therefore the fifth request, with one text before it, and the twentieth is the 22nd,
  // with both texts before it.
  const Case cases[] = {
      {StoreCall::GetInt, 1, 1},    // boardNumber
      {StoreCall::GetText, 1, 4},   // nameText
      {StoreCall::GetInt, 4, 5},    // prop49
      {StoreCall::GetText, 2, 13},  // addressText
      {StoreCall::GetInt, 20, 22},  // prop5A, the last
  };
  for (const Case& c : cases) {
    const GUID id = AddFullBoard(6);
    // The request count below must start at zero for each case.
    store.ClearObservations();
    store.FailCall(c.call, c.occurrence, E_ACCESSDENIED);
    BoardTemplate record = PatternedRecord(0xAA);
    const BoardTemplate before = record;
    // The store answers E_ACCESSDENIED, but a failed read comes out as E_FAIL whatever the store
    // said.
    EXPECT_EQ(Read(id, &record), E_FAIL) << "the failing status is not passed on";
    EXPECT_EQ(store.PropertyRequests().size(), c.requestsMade) << "reading stops at the failure";
    // boardNumber was read unless it was the failing one.
    EXPECT_EQ(record.boardNumber, c.requestsMade > 1 ? 6 : 0);
    // Holds in the last case too, where prop5A is itself the failing property: a failed request
    // does not write its field.
    EXPECT_EQ(record.prop5A, before.prop5A) << "fields after the failure keep their bytes";
    // A failure still armed would spoil the next case.
    store.ClearFailures();
  }
}

TEST_F(BoardItemTest, MissingPropertyOrNullItemFailsTheRead) {
  const GUID id = AddFullBoard(2);
  // prop52 lies in the middle of the order, so the item is readable up to there and then has
  // nothing to answer.
  store.RemoveProperty(id, kPropertyProp52);
  BoardTemplate record = PatternedRecord(0);
  EXPECT_EQ(Read(id, &record), E_FAIL);
  // The Read helper fetches its item from the store by identifier and cannot pass null, so the
  // boundary is set up here by hand.
  EXPECT_EQ(ks::tvk::CallBoundary([&] { return ReadBoardFromItem(nullptr, &record); }), E_FAIL);
  EXPECT_EQ(WriteBoardToItem(nullptr, &record), E_FAIL);
}

TEST_F(BoardItemTest, WriteAnswersTheFirstFailingSetAndStopsThere) {
  struct Case {
    StoreCall call;
    unsigned long occurrence;
    HRESULT status;
    size_t requestsMade;
  };
  // Unlike a read, a write passes the store's status on unchanged. Each case uses a different
  // status, so a fixed answer could not satisfy all three.
  const Case cases[] = {
      {StoreCall::SetInt, 1, E_ACCESSDENIED, 1},
      {StoreCall::SetText, 1, static_cast<HRESULT>(0x80040401u), 4},
      {StoreCall::SetInt, 20, E_OUTOFMEMORY, 22},
  };
  for (const Case& c : cases) {
    const GUID id = store.AddItem();
    store.ClearObservations();
    store.FailCall(c.call, c.occurrence, c.status);
    BoardTemplate record = PatternedRecord(0);
    InterfaceHolder<IOvsItem> item = store.Item(id);
    EXPECT_EQ(WriteBoardToItem(item.get(), &record), c.status);
    EXPECT_EQ(store.PropertyRequests().size(), c.requestsMade);
    store.ClearFailures();
  }
}

TEST_F(BoardItemTest, WriteWithoutMemoryForATextFailsCleanly) {
  const GUID id = store.AddItem();
  BoardTemplate record = PatternedRecord(0);
  InterfaceHolder<IOvsItem> item = store.Item(id);
  std::strcpy(record.nameText, "Bench 2");
  // The lambda runs repeatedly with allocation failures set up around it; run.Met() tells a run
  // that hit its failure from one that went through. The same item is written each time.
  ForEachAllocationFault(Allocator::Module, [&](const FaultRun& run) {
    store.ClearObservations();
    const HRESULT status = WriteBoardToItem(item.get(), &record);
    const auto& requests = store.PropertyRequests();
    if (run.Met()) {
      EXPECT_EQ(status, E_FAIL);
      // The text whose widening failed is never set, nor anything after it.
      ASSERT_FALSE(requests.empty());
      EXPECT_LT(requests.size(), kStoreOrder.size());
      // Widening comes before the set, so the last request made is the one before the text in the
      // order: prop47Flag for the name, prop50Flag for the address. Both are integers.
      EXPECT_NE(requests.back().call, StoreCall::SetText);
    } else {
      EXPECT_EQ(status, S_OK);
      EXPECT_EQ(requests.size(), kStoreOrder.size());
      EXPECT_EQ(store.Text(id, kPropertyNameText), WideString(WSTR("Bench 2")));
      EXPECT_EQ(store.Text(id, kPropertyAddressText), WideString(WSTR("xxx.xxx.xxx.xxx")));
      EXPECT_EQ(store.Int(id, kPropertyProp5A), 13);
    }
  });
}

TEST_F(BoardItemTest, ReadWithoutTaskMemoryForATextFailsCleanly) {
  const GUID id = AddFullBoard(1);
  ForEachAllocationFault(Allocator::Task, [&](const FaultRun& run) {
    // A new record for each run, so that texts read by an earlier run cannot pass for results of
    // this one.
    BoardTemplate record = PatternedRecord(0);
    const HRESULT status = Read(id, &record);
    if (run.Met()) {
      EXPECT_EQ(status, E_FAIL);
      // The address is the later of the two texts. Whichever text fails, the read never completes
      // the address, and the field does not hold the stored one.
      EXPECT_STRNE(record.addressText, "10.0.0.7") << "the read stopped at the failed text";
    } else {
      EXPECT_EQ(status, S_OK);
      EXPECT_STREQ(record.nameText, "Bench 1");
      EXPECT_STREQ(record.addressText, "10.0.0.7");
      EXPECT_EQ(record.boardNumber, 1);
    }
  });
}

// FindBoardItem

int32_t BoardNumberOf(IOvsItem* item) {
  // No test here gives a board the number -1, so a GetInt that wrote nothing cannot look like a
  // match.
  int32_t number = -1;
  EXPECT_EQ(item->GetInt(kPropertyBoardNumber, &number), S_OK);
  return number;
}

TEST_F(BoardItemTest, FindAsksForTheGpibClassWithTheBoardNumberAndOpensTheItem) {
  AddFullBoard(0);
  AddFullBoard(5);
  AddFullBoard(7);
  // Shares the number 5 with a board, so a search by number alone would have two candidates.
  const GUID other = store.AddItem(kProviderId);  // another class with the same number
  store.SetInt(other, kPropertyBoardNumber, 5);
  InterfaceHolder<IOvsConfiguration> configuration = store.Configuration();

  // FindBoardItem hands its caller a reference. Attach takes it over without adding one, and the
  // holder releases it before TearDown counts the live objects.
  InterfaceHolder<IOvsItem> item =
      InterfaceHolder<IOvsItem>::Attach(FindBoardItem(configuration.get(), 5));
  ASSERT_TRUE(item);
  EXPECT_EQ(BoardNumberOf(item.get()), 5);
  ASSERT_EQ(store.Queries().size(), 1u);
  const auto& query = store.Queries()[0];
  EXPECT_EQ(query.itemClass, kGpibInterfaceClassId);
  EXPECT_EQ(query.first, 1);
  EXPECT_EQ(query.second, 0);
  ASSERT_EQ(query.conditions.size(), 1u);
  EXPECT_EQ(query.conditions[0].first, kPropertyBoardNumber);
  EXPECT_EQ(query.conditions[0].second, 5);
}

TEST_F(BoardItemTest, FindGivesNullWithoutSuchABoardAndOpensNothing) {
  AddFullBoard(1);
  InterfaceHolder<IOvsConfiguration> configuration = store.Configuration();
  EXPECT_EQ(FindBoardItem(configuration.get(), 2), nullptr);
  // With no identifier found there is nothing to open.
  EXPECT_EQ(store.Calls(StoreCall::OpenItem), 0u);
  EXPECT_EQ(FindBoardItem(nullptr, 1), nullptr);
}

TEST_F(BoardItemTest, FindGivesNullWhenAnyStepFailsAndOpensOnlyADeliveredIdentifier) {
  struct Case {
    const char* what;
    StoreCall call;
    HRESULT status;
  };
  // A status here need not be an error. S_FALSE, 2 and S_OK all pass a SUCCEEDED test, yet the
  // step delivers no identifier or item, so the search must also look at what it was given.
  const Case cases[] = {
      {"query refused", StoreCall::CreateQuery, E_FAIL},
      {"query without its condition", StoreCall::AddCondition, E_INVALIDARG},
      {"query not run", StoreCall::RunQuery, E_FAIL},
      {"enumerator fails", StoreCall::NextId, E_FAIL},
      {"enumerator answers S_FALSE", StoreCall::NextId, S_FALSE},
      {"enumerator answers another success", StoreCall::NextId, 2},
      {"enumerator answers S_OK but counts none", StoreCall::NextId, S_OK},
      {"item not opened", StoreCall::OpenItem, E_FAIL},
      {"item opened as null", StoreCall::OpenItem, S_OK},
  };
  AddFullBoard(3);
  InterfaceHolder<IOvsConfiguration> configuration = store.Configuration();
  for (const Case& c : cases) {
    store.ClearObservations();
    store.FailCall(c.call, 1, c.status);
    EXPECT_EQ(FindBoardItem(configuration.get(), 3), nullptr) << c.what;
    // Without a delivered identifier an open would use a value the enumerator never gave.
    if (c.call == StoreCall::NextId) {
      EXPECT_EQ(store.Calls(StoreCall::OpenItem), 0u) << c.what;
    }
    // The configuration holder accounts for the one live object. Any more would be a query, an
    // enumerator or an item that the failed search left unreleased.
    EXPECT_EQ(store.LiveObjects(), 1) << c.what << ": only the configuration is held";
    store.ClearFailures();
  }
}

TEST_F(BoardItemTest, FindSurvivesAFailureOfEveryHostCallInTurn) {
  AddFullBoard(3);
  InterfaceHolder<IOvsConfiguration> configuration = store.Configuration();
  // First only the nth call fails, then every call from the nth on, which also makes the calls
  // fail that follow the first failure.
  for (bool persistent : {false, true}) {
    // No upper bound is needed. If a search makes n calls, the round with n + 1 is the first in
    // which nothing fails, and it ends the loop.
    for (unsigned long nth = 1;; ++nth) {
      store.ClearObservations();
      store.FailNthCall(nth, persistent);
      IOvsItem* item = FindBoardItem(configuration.get(), 3);
      // Read before the item is used, because the GetInt in BoardNumberOf is a host call as well
      // and could raise the total.
      const bool completed = store.TotalCalls() < nth;
      store.ClearFailures();
      if (item) {
        EXPECT_TRUE(completed) << "an item only when nothing failed";
        EXPECT_EQ(BoardNumberOf(item), 3);
        // This pointer is held without a holder, so its reference is given back by hand before the
        // live objects are counted.
        item->Release();
      }
      EXPECT_EQ(store.LiveObjects(), 1);
      if (completed) {
        EXPECT_NE(item, nullptr);
        break;
      }
    }
  }
}

// A configuration whose query request throws, as a broken host might.
struct ThrowingConfiguration : IOvsConfiguration {
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The object lives on the test's stack. The counts are fixed numbers and Release destroys
  // nothing, so the stack alone ends its life.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE CreateQuery(GUID, int32_t, int32_t, IOvsQuery**) override {
    throw std::runtime_error("host failure");
  }
  // The query request comes first and throws, so the remaining methods have no behaviour of their
  // own and just refuse.
  HRESULT STDMETHODCALLTYPE Commit(int32_t, int32_t) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Discard() override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OpenItem(GUID, IOvsItem**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE RunQuery(IOvsQuery*, IOvsIdEnumerator**) override { return E_NOTIMPL; }
};

TEST_F(BoardItemTest, FindGivesNullWhenSomethingThrows) {
  ThrowingConfiguration configuration;
  // The exception must end inside FindBoardItem and come out as null; if it got through, the test
  // would fail.
  EXPECT_EQ(FindBoardItem(&configuration, 0), nullptr);
}

}  // namespace
