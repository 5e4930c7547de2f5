// The host's objects as the module meets them: descriptions that hand out
// new counted strings, a provider that keeps what its streams commit, and
// streams that read, write, seek and refuse missing out values; each call
// can be made to fail, and every object is counted while it lives.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "Hold.h"
#include "core/InterfaceHolder.h"
#include "host/Identifiers.h"
#include "orvale/HostControls.h"
#include "orvale/MemoryStream.h"
#include "orvale/StreamProvider.h"
#include "orvale/TargetDescription.h"
#include "support/StatusCodes.h"
#include "support/WideText.h"

namespace {

using ks::testing::Hold;
using orvale::Bytes;
using orvale::HostCall;
using orvale::MemoryStream;
using orvale::StreamProvider;
using orvale::TargetDescription;
using Wide = std::basic_string<WCHAR>;

// The expectations below use the module's PC_E_CLASS_NOT_FOUND for what the host answers as
// kNoStreamStored, so the build stops if the two values drift apart.
static_assert(orvale::kNoStreamStored == PC_E_CLASS_NOT_FOUND, "the host's answer for no stream");

// Armed failures, call counts and the live count belong to the orvale library and not to the
// fixture, so they outlast a test. The holders in a test body are gone before TearDown runs, which
// is why a count that has not returned to its start means a leak.
class HostObjects : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both are reset here so that occurrences and counts start from zero for this test, whatever
    // ran before it. The live count is taken as a baseline instead of being expected to be zero.
    orvale::ClearFailures();
    orvale::ClearCalls();
    live = orvale::LiveObjects();
  }
  void TearDown() override {
    // A failure that was armed but never reached would otherwise hit a later test.
    orvale::ClearFailures();
    EXPECT_EQ(orvale::LiveObjects(), live) << "host objects leaked";
  }
  long live = 0;
};

// Each text is a new counted string for the caller; a missing one is null.
TEST_F(HostObjects, DescriptionsHandOutTheirKindAndTexts) {
  // A nullptr text stands for a null string and WSTR("") for a string of length zero. The two are
  // kept apart because SysStringLen answers 0 for both.
  struct Case {
    const char* what;
    TargetDescription* description;
    int32_t kind;
    const WCHAR* name;
    const WCHAR* path;
    const WCHAR* text;
  };
  const Case cases[] = {
      {"local system", TargetDescription::ForSystem(std::nullopt, Wide(WSTR("live.store"))), 1,
       nullptr, nullptr, WSTR("live.store")},
      {"named system", TargetDescription::ForSystem(Wide(WSTR("BENCH")), Wide(WSTR("t"))), 1,
       WSTR("BENCH"), nullptr, WSTR("t")},
      {"empty name", TargetDescription::ForSystem(Wide(), std::nullopt), 1, WSTR(""), nullptr,
       nullptr},
      {"file", TargetDescription::ForFile("dir/boards.tpl"), 3, nullptr, WSTR("dir/boards.tpl"),
       nullptr},
      {"other kind", TargetDescription::OfKind(2), 2, nullptr, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Hold takes the description the factory made, and the holder lets go of it at the end of the
    // round. Without that the live count in TearDown would not come back to its start.
    InterfaceHolder<IOvsTargetDescription> description = Hold<IOvsTargetDescription>(c.description);
    int32_t kind = -1;
    EXPECT_EQ(description->GetKind(&kind), S_OK);
    EXPECT_EQ(kind, c.kind);
    // The three getters share one signature, so pointers to them let the same checks run for name,
    // path and text.
    const struct {
      HRESULT (STDMETHODCALLTYPE IOvsTargetDescription::*slot)(BSTR*);
      const WCHAR* expected;
    } texts[] = {{&IOvsTargetDescription::GetSystemName, c.name},
                 {&IOvsTargetDescription::GetFilePath, c.path},
                 {&IOvsTargetDescription::GetConfigurationText, c.text}};
    for (const auto& t : texts) {
      // Starting from a value that is not null shows that the getter wrote its out value: one that
      // answered S_OK and left it alone would fail the null check below.
      BSTR first = reinterpret_cast<BSTR>(1);
      EXPECT_EQ((description.get()->*t.slot)(&first), S_OK);
      if (!t.expected) {
        EXPECT_EQ(first, nullptr);
        continue;
      }
      ASSERT_NE(first, nullptr);
      // The length comes from the string's own count and not from a terminator, so a wrong count
      // fails here too. The empty name compares as zero characters.
      EXPECT_EQ(Wide(first, SysStringLen(first)), Wide(t.expected));
      BSTR second = nullptr;
      EXPECT_EQ((description.get()->*t.slot)(&second), S_OK);
      // Both strings are still allocated at this point. Were the first freed earlier, the second
      // could get the same address and the comparison would prove nothing.
      EXPECT_NE(first, second) << "a new string every time";
      SysFreeString(first);
      SysFreeString(second);
    }
  }
}

TEST_F(HostObjects, DescriptionsAnswerTheirInterfaceAndRefuseNullOuts) {
  InterfaceHolder<IOvsTargetDescription> description =
      Hold<IOvsTargetDescription>(TargetDescription::ForFile("x"));
  InterfaceHolder<IOvsTargetDescription> asked;
  asked.QueryFrom(IID_IOvsTargetDescription, description.get());
  EXPECT_EQ(asked.get(), description.get());
  InterfaceHolder<IOvsStreamProvider> provider;
  // Asking for an interface the object does not have has to leave the holder empty, not pointing
  // at the description.
  provider.QueryFrom(IID_IOvsStreamProvider, description.get());
  EXPECT_FALSE(provider) << "a description is no stream provider";
  EXPECT_EQ(description->GetKind(nullptr), E_POINTER);
  EXPECT_EQ(description->GetFilePath(nullptr), E_POINTER);
}

TEST_F(HostObjects, TheProviderKeepsWhatAStreamCommits) {
  InterfaceHolder<StreamProvider> provider = Hold(StreamProvider::Create());
  InterfaceHolder<IOvsStream> stream;
  EXPECT_EQ(provider->Open(kProviderDataId, stream.put()), PC_E_CLASS_NOT_FOUND);
  EXPECT_FALSE(stream);

  ASSERT_EQ(provider->Create(kProviderDataId, stream.put()), S_OK);
  uint32_t count = 0;
  EXPECT_EQ(stream->Write("abc", 3, &count), S_OK);
  EXPECT_EQ(count, 3u);
  EXPECT_FALSE(provider->Stored(kProviderDataId)) << "nothing kept before the commit";
  EXPECT_EQ(stream->Commit(), S_OK);
  EXPECT_EQ(provider->Stored(kProviderDataId), Bytes({'a', 'b', 'c'}));
  // The writing stream is let go first, so the bytes read further down come from what the provider
  // kept.
  stream.ReleaseAndClear();

  // Another identifier stores nothing of it.
  EXPECT_EQ(provider->Open(kGpibInterfaceClassId, stream.put()), PC_E_CLASS_NOT_FOUND);

  ASSERT_EQ(provider->Open(kProviderDataId, stream.put()), S_OK);
  uint64_t position = 0;
  EXPECT_EQ(stream->Seek(0, kStreamSeekEnd, &position), S_OK);
  EXPECT_EQ(position, 3u) << "the end position is the size";
  EXPECT_EQ(stream->Seek(1, kStreamSeekStart, &position), S_OK);
  // Three bytes are stored and the position is 1, so a read of 8 gets the 2 left, "bc", with
  // S_FALSE. The next read starts at the end and gets 0, again with S_FALSE and not with an error.
  char buffer[8] = {};
  EXPECT_EQ(stream->Read(buffer, 8, &count), S_FALSE) << "fewer than asked";
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(std::string(buffer, 2), "bc");
  EXPECT_EQ(stream->Read(buffer, 8, &count), S_FALSE);
  EXPECT_EQ(count, 0u);

  // A created stream starts empty; committing it replaces what is stored.
  InterfaceHolder<IOvsStream> fresh;
  ASSERT_EQ(provider->Create(kProviderDataId, fresh.put()), S_OK);
  EXPECT_EQ(fresh->Seek(0, kStreamSeekEnd, &position), S_OK);
  EXPECT_EQ(position, 0u);
  EXPECT_EQ(fresh->Commit(), S_OK);
  // An empty stream that was committed counts as stored: the provider now answers zero bytes,
  // unlike the "nothing kept" before the first commit.
  EXPECT_EQ(provider->Stored(kProviderDataId), Bytes());
}

TEST_F(HostObjects, StreamsSeekWriteAndRefuseMissingOutValues) {
  InterfaceHolder<MemoryStream> stream = Hold(MemoryStream::Create(Bytes{1, 2, 3, 4}));
  uint64_t position = 7;
  uint32_t count = 9;
  // The missing count is refused even when no bytes are asked for.
  EXPECT_EQ(stream->Read(nullptr, 0, nullptr), E_POINTER);
  EXPECT_EQ(stream->Write("x", 1, nullptr), E_POINTER);
  EXPECT_EQ(stream->Seek(0, kStreamSeekEnd, nullptr), E_POINTER);
  // Five back from the end of 4 bytes would be position -1, which is refused, as is the origin 9
  // below.
  EXPECT_EQ(stream->Seek(-5, kStreamSeekEnd, &position), E_INVALIDARG);
  EXPECT_EQ(stream->Seek(0, 9, &position), E_INVALIDARG);
  EXPECT_EQ(stream->Seek(-1, kStreamSeekEnd, &position), S_OK);
  EXPECT_EQ(position, 3u);
  // Writing two bytes at position 3 replaces the 4 and adds one byte. The stream is then 5 long
  // and stands at its end, so two back is 3 again.
  EXPECT_EQ(stream->Write("\x09\x08", 2, &count), S_OK);
  EXPECT_EQ(stream->Contents(), Bytes({1, 2, 3, 9, 8})) << "overwrites, then grows";
  EXPECT_EQ(stream->Seek(-2, 1, &position), S_OK);
  EXPECT_EQ(position, 3u);
  EXPECT_EQ(stream->Commit(), S_OK) << "a stream without provider keeps nothing elsewhere";
}

// A chosen call at a chosen occurrence answers the chosen status, without
// doing its work and with its out values cleared; every call is counted.
TEST_F(HostObjects, ACallFailsAtItsOccurrenceWithItsStatus) {
  InterfaceHolder<StreamProvider> provider = Hold(StreamProvider::Create());
  // Store puts the bytes in place without a stream, so there is something to open while no stream
  // call has been made yet.
  provider->Store(kProviderDataId, Bytes{5, 6});
  InterfaceHolder<IOvsTargetDescription> description =
      Hold<IOvsTargetDescription>(TargetDescription::ForFile("f"));

  // Occurrences count from 1 and per call, so the three failures are armed together without
  // disturbing one another. The one for Read is set before a stream exists.
  orvale::FailCall(HostCall::GetFilePath, 2, E_ACCESSDENIED);
  orvale::FailCall(HostCall::OpenStream, 1, E_OUTOFMEMORY);
  orvale::FailCall(HostCall::Read, 1, static_cast<HRESULT>(0x80030005u));
  BSTR path = nullptr;
  EXPECT_EQ(description->GetFilePath(&path), S_OK);
  SysFreeString(path);
  // A value that is not null makes the clearing visible when the call fails.
  path = reinterpret_cast<BSTR>(1);
  EXPECT_EQ(description->GetFilePath(&path), E_ACCESSDENIED);
  EXPECT_EQ(path, nullptr);
  EXPECT_EQ(description->GetFilePath(&path), S_OK) << "only the armed occurrence";
  SysFreeString(path);

  InterfaceHolder<IOvsStream> stream;
  EXPECT_EQ(provider->Open(kProviderDataId, stream.put()), E_OUTOFMEMORY);
  EXPECT_FALSE(stream);
  ASSERT_EQ(provider->Open(kProviderDataId, stream.put()), S_OK);
  char buffer[2];
  uint32_t count = 5;
  EXPECT_EQ(stream->Read(buffer, 2, &count), static_cast<HRESULT>(0x80030005u));
  EXPECT_EQ(count, 0u);
  // The position did not move in the failed read, so this one gets both stored bytes, 5 and 6.
  // That is the full amount asked for, hence S_OK.
  EXPECT_EQ(stream->Read(buffer, 2, &count), S_OK);
  EXPECT_EQ(count, 2u) << "the failed read consumed nothing";

  // Failed calls count as well: the path was asked for three times with one refusal, and the open
  // and the read twice with one refusal each.
  EXPECT_EQ(orvale::Calls(HostCall::GetFilePath), 3u);
  EXPECT_EQ(orvale::Calls(HostCall::OpenStream), 2u);
  EXPECT_EQ(orvale::Calls(HostCall::Read), 2u);

  orvale::FailCall(HostCall::Commit);
  orvale::ClearFailures();
  EXPECT_EQ(stream->Commit(), S_OK) << "cleared failures are gone";
}

TEST_F(HostObjects, EveryObjectIsCountedWhileItLives) {
  // The provider and its stream make two. After the test's own hold on the provider is gone the
  // count is still two, and the commit still has a place to go. Releasing the stream then ends
  // both.
  const long before = orvale::LiveObjects();
  InterfaceHolder<StreamProvider> provider = Hold(StreamProvider::Create());
  InterfaceHolder<IOvsStream> stream;
  ASSERT_EQ(provider->Create(kProviderDataId, stream.put()), S_OK);
  EXPECT_EQ(orvale::LiveObjects(), before + 2);
  provider.ReleaseAndClear();
  EXPECT_EQ(orvale::LiveObjects(), before + 2) << "the stream keeps its provider";
  uint32_t count = 0;
  EXPECT_EQ(stream->Write("z", 1, &count), S_OK);
  EXPECT_EQ(stream->Commit(), S_OK);
  stream.ReleaseAndClear();
  EXPECT_EQ(orvale::LiveObjects(), before);
}

}  // namespace
