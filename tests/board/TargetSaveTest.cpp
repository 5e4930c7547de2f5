// Saving boards: into template files (replaced only once complete), into
// host streams through a temporary file, and into the items of the live
// system's store (committed, or discarded on failure).
#include <gtest/gtest.h>
#include <windows.h>

#include <brivtel.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "AllocationFaults.h"
#include "MemoryStore.h"
#include "TargetFixtures.h"
#include "board/BoardProperties.h"
#include "board/cGpibTarget.h"
#include "host/Identifiers.h"
#include "orvale/HostControls.h"
#include "orvale/MemoryStream.h"
#include "orvale/StreamProvider.h"
#include "support/StatusCodes.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using ks::testing::Allocator;
using ks::testing::BoardNumbers;
using ks::testing::FaultRun;
using ks::testing::FileExists;
using ks::testing::ForEachAllocationFault;
using ks::testing::Hold;
using ks::testing::MemoryStore;
using ks::testing::PatternedBoard;
using ks::testing::ReadFileBytes;
using ks::testing::SameBytes;
using ks::testing::SimpleBoard;
using ks::testing::StoreCall;
using ks::testing::WideOf;
using ks::testing::WriteFileBytes;
using orvale::HostCall;

class TargetSave : public ks::testing::TargetTest {
 protected:
  static void AddBoards(cGpibTarget& target, const std::vector<BoardTemplate>& boards) {
    for (const BoardTemplate& board : boards) ASSERT_EQ(target.AddBoard(&board), S_OK);
    target.SortBoards();
  }
  static void MakeFileTarget(cGpibTarget& target, const std::string& path) {
    target.kind = kTargetFile;
    target.path = path.c_str();
  }
  static void MakeStreamTarget(cGpibTarget& target, IOvsStreamProvider* provider) {
    target.kind = kTargetStream;
    target.streamProvider.Set(provider);
  }
  static void MakeSystemTarget(cGpibTarget& target, MemoryStore& store) {
    target.kind = kTargetSystem;
    target.configuration = store.Configuration();
  }
  // The boards a template file or a stream gives back.
  static std::vector<BoardTemplate> LoadedFrom(cGpibTarget& target) {
    EXPECT_EQ(target.LoadBoards(), S_OK);
    std::vector<BoardTemplate> boards;
    for (int32_t i = 0; i < target.count; ++i) boards.push_back(*target.entries[i].board);
    return boards;
  }
  // Section headers of a template file, in file order.
  static std::vector<std::string> Headers(const std::string& bytes) {
    std::vector<std::string> headers;
    for (size_t at = bytes.find('['); at != std::string::npos; at = bytes.find('[', at + 1)) {
      if (at != 0 && bytes[at - 1] != '\n') continue;
      headers.push_back(bytes.substr(at + 1, bytes.find(']', at) - at - 1));
    }
    return headers;
  }
  // Every file name in the test's folder.
  std::vector<std::string> FolderContents() const {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((Files() + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      const std::string name = found.cFileName;
      if (name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
  }
};

// Boards 0 and 3 become the sections gpib0 and gpib3, in that order, in a
// file that did not exist; loading it gives the same records.
TEST_F(TargetSave, AFileGetsOneSectionPerBoardInOrder) {
  const std::string path = FilePath("boards.tpl");
  const BoardTemplate zero = PatternedBoard(0, 100);
  const BoardTemplate three = PatternedBoard(3, 103);
  cGpibTarget target;
  AddBoards(target, {three, zero});
  MakeFileTarget(target, path);
  ASSERT_EQ(target.SaveBoards(), S_OK);
  EXPECT_EQ(Headers(ReadFileBytes(path)), (std::vector<std::string>{"gpib0", "gpib3"}));
  EXPECT_EQ(FolderContents(), (std::vector<std::string>{"boards.tpl"}));

  cGpibTarget reloaded;
  MakeFileTarget(reloaded, path);
  const std::vector<BoardTemplate> boards = LoadedFrom(reloaded);
  ASSERT_EQ(boards.size(), 2u);
  EXPECT_TRUE(SameBytes(boards[0], zero)) << ks::testing::DescribeDifference(boards[0], zero);
  EXPECT_TRUE(SameBytes(boards[1], three));
  EXPECT_EQ(target.count, 2) << "saving does not change the boards";
}

// A file is rewritten from nothing: what it held before is gone.
TEST_F(TargetSave, AnExistingFileIsReplacedWhole) {
  const std::string path = FilePath("boards.tpl");
  WriteFileBytes(path, "[Settings]\r\nkeep = no\r\n[gpib7]\r\nprop14 = 0\r\n");
  cGpibTarget target;
  AddBoards(target, {PatternedBoard(2, 2)});
  MakeFileTarget(target, path);
  ASSERT_EQ(target.SaveBoards(), S_OK);
  EXPECT_EQ(Headers(ReadFileBytes(path)), (std::vector<std::string>{"gpib2"}));
  EXPECT_EQ(FolderContents(), (std::vector<std::string>{"boards.tpl"}));
}

TEST_F(TargetSave, NoBoardsDeleteTheFileAndCreateNothing) {
  const std::string path = FilePath("boards.tpl");
  WriteFileBytes(path, "[gpib1]\r\n");
  cGpibTarget target;
  MakeFileTarget(target, path);
  const unsigned long writes = brivtelSetBoardTemplateCalls();
  EXPECT_EQ(target.SaveBoards(), S_OK);
  EXPECT_TRUE(FolderContents().empty());
  EXPECT_EQ(target.SaveBoards(), S_OK) << "a file that is not there is no error";
  EXPECT_TRUE(FolderContents().empty());
  EXPECT_EQ(brivtelSetBoardTemplateCalls(), writes);
}

// A section that cannot be written ends the save with E_FAIL and leaves the
// user's file exactly as it was (or absent, if it was), with no other file
// beside it; the boards after it are not written.
TEST_F(TargetSave, AFailedSectionLeavesTheFileAsItWas) {
  const std::string path = FilePath("boards.tpl");
  for (const bool existed : {true, false}) {
    SCOPED_TRACE(existed ? "existing file" : "no file");
    const std::string before = "[gpib9]\r\nprop14 = 0\r\n";
    if (existed) WriteFileBytes(path, before);
    cGpibTarget target;
    AddBoards(target, {PatternedBoard(1, 1), PatternedBoard(2, 2), PatternedBoard(3, 3)});
    MakeFileTarget(target, path);
    const unsigned long writes = brivtelSetBoardTemplateCalls();
    brivtelFailSetBoardTemplate(2, 0);
    EXPECT_EQ(target.SaveBoards(), E_FAIL);
    brivtelFailSetBoardTemplate(0, 0);
    EXPECT_EQ(brivtelSetBoardTemplateCalls() - writes, 2u) << "stops at the failed section";
    if (existed) {
      EXPECT_EQ(ReadFileBytes(path), before);
      EXPECT_EQ(FolderContents(), (std::vector<std::string>{"boards.tpl"}));
      DeleteFileA(path.c_str());
    } else {
      EXPECT_TRUE(FolderContents().empty());
    }
  }
}

// A target that exists and cannot be replaced is PC_E_ACCESS, with or
// without boards to save, and stays as it was.
TEST_F(TargetSave, AFileThatCannotBeReplacedIsRefused) {
  const std::string path = FilePath("boards.tpl");
  const std::string before = "[gpib9]\r\nprop14 = 0\r\n";
  WriteFileBytes(path, before);
  ks::testing::SetReadOnly(path, true);
  for (const bool boards : {true, false}) {
    SCOPED_TRACE(boards ? "with boards" : "without boards");
    cGpibTarget target;
    if (boards) AddBoards(target, {PatternedBoard(1, 1)});
    MakeFileTarget(target, path);
    EXPECT_EQ(target.SaveBoards(), PC_E_ACCESS);
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_EQ(FolderContents(), (std::vector<std::string>{"boards.tpl"}));
  }
  ks::testing::SetReadOnly(path, false);

  // Nor is a folder replaced.
  const std::string kept = Files() + "folder";
  std::filesystem::create_directory(kept);
  cGpibTarget target;
  AddBoards(target, {PatternedBoard(1, 1)});
  MakeFileTarget(target, kept);
  EXPECT_EQ(target.SaveBoards(), PC_E_ACCESS);
  EXPECT_TRUE(std::filesystem::is_directory(kept));
  std::filesystem::remove(kept);
}

#if !defined(_WIN32)
// A folder the user may not write: nothing can be saved into it. As root
// the save runs in a child process as the user "nobody" (65534).
TEST_F(TargetSave, AFolderThatCannotBeWritten) {
  const std::string folder = Files() + "locked/";
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  const std::string path = folder + "boards.tpl";
  const auto save = [&] {
    cGpibTarget target;
    const BoardTemplate board = PatternedBoard(1, 1);
    target.AddBoard(&board);
    MakeFileTarget(target, path);
    return target.SaveBoards();
  };
  if (geteuid() == 0) {
    ASSERT_EQ(chmod(Files().c_str(), 0755), 0);
    EXPECT_EXIT(
        {
          if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
          _exit(save() == PC_E_ACCESS ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  } else {
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    EXPECT_EQ(save(), PC_E_ACCESS);
    ASSERT_EQ(chmod(folder.c_str(), 0755), 0);
  }
  EXPECT_TRUE(ks::testing::TemporaryFilesIn(folder).empty());
  EXPECT_FALSE(FileExists(path));
}
#endif

// A stream receives the bytes of the template file of the boards; loading
// it gives the same records; nothing is left in the temporary folder.
TEST_F(TargetSave, AStreamGetsTheTemplateFileOfTheBoards) {
  const BoardTemplate four = PatternedBoard(4, 4);
  const BoardTemplate one = PatternedBoard(1, 1);
  InterfaceHolder<orvale::StreamProvider> provider = Hold(orvale::StreamProvider::Create());
  {
    cGpibTarget target;
    AddBoards(target, {four, one});
    MakeStreamTarget(target, provider.get());
    ASSERT_EQ(target.SaveBoards(), S_OK);
    EXPECT_EQ(target.kind, kTargetStream);
    EXPECT_STREQ(target.path.c_str(), "");
  }
  EXPECT_EQ(orvale::Calls(HostCall::CreateStream), 1u);
  EXPECT_EQ(orvale::Calls(HostCall::Write), 1u);
  EXPECT_EQ(orvale::Calls(HostCall::Commit), 1u);
  const auto stored = provider->Stored(kProviderDataId);
  ASSERT_TRUE(stored);
  EXPECT_EQ(Headers(std::string(stored->begin(), stored->end())),
            (std::vector<std::string>{"gpib1", "gpib4"}));
  cGpibTarget reloaded;
  MakeStreamTarget(reloaded, provider.get());
  const std::vector<BoardTemplate> boards = LoadedFrom(reloaded);
  ASSERT_EQ(boards.size(), 2u);
  EXPECT_TRUE(SameBytes(boards[0], one));
  EXPECT_TRUE(SameBytes(boards[1], four));
}

TEST_F(TargetSave, AStreamOfNoBoardsIsEmpty) {
  InterfaceHolder<orvale::StreamProvider> provider = Hold(orvale::StreamProvider::Create());
  provider->Store(kProviderDataId, {'o', 'l', 'd'});
  cGpibTarget target;
  MakeStreamTarget(target, provider.get());
  ASSERT_EQ(target.SaveBoards(), S_OK);
  EXPECT_EQ(provider->Stored(kProviderDataId), orvale::Bytes());
  EXPECT_EQ(LoadedFrom(target).size(), 0u);
}

// A provider whose streams take fewer bytes than they are given.
class ShortWriteProvider : public IOvsStreamProvider {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
  ULONG STDMETHODCALLTYPE Release() override { return --references; }
  HRESULT STDMETHODCALLTYPE Create(GUID, IOvsStream** stream) override {
    *stream = &stream_;
    stream_.AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Open(GUID, IOvsStream**) override { return E_NOTIMPL; }

  struct ShortStream : IOvsStream {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
    HRESULT STDMETHODCALLTYPE Read(void*, uint32_t, uint32_t*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Write(const void*, uint32_t bytes, uint32_t* written) override {
      *written = bytes / 2;
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Seek(int64_t, uint32_t, uint64_t*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Commit() override {
      ++commits;
      return S_OK;
    }
    std::atomic<ULONG> references{1};
    int commits = 0;
  };

  std::atomic<ULONG> references{1};
  ShortStream stream_;
};

// Every failure of a stream save is its status, and what the provider
// stored before stays.
TEST_F(TargetSave, AStreamSaveReportsItsFailures) {
  struct Case {
    const char* what;
    HostCall call;
    HRESULT status;
  };
  const Case cases[] = {
      {"stream not created", HostCall::CreateStream, E_ACCESSDENIED},
      {"failing write", HostCall::Write, static_cast<HRESULT>(0x80030070u)},
      {"failing commit", HostCall::Commit, static_cast<HRESULT>(0x80030070u)},
  };
  InterfaceHolder<orvale::StreamProvider> provider = Hold(orvale::StreamProvider::Create());
  const orvale::Bytes before = {'o', 'l', 'd'};
  provider->Store(kProviderDataId, before);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    orvale::FailCall(c.call, 1, c.status);
    cGpibTarget target;
    AddBoards(target, {PatternedBoard(1, 1)});
    MakeStreamTarget(target, provider.get());
    EXPECT_EQ(target.SaveBoards(), c.status);
    EXPECT_EQ(provider->Stored(kProviderDataId), before);
    orvale::ClearFailures();
  }
  {
    // A section that cannot be written: no stream is created at all.
    cGpibTarget target;
    AddBoards(target, {PatternedBoard(1, 1)});
    MakeStreamTarget(target, provider.get());
    orvale::ClearCalls();
    brivtelFailSetBoardTemplate(1, 0);
    EXPECT_EQ(target.SaveBoards(), E_FAIL);
    brivtelFailSetBoardTemplate(0, 0);
    EXPECT_EQ(orvale::Calls(HostCall::CreateStream), 0u);
  }
  {
    // No usable temporary folder: E_FAIL before anything is written.
    ks::testing::TempFolderOverride unusable(Files() + "no-such-folder" +
                                             ks::testing::PathSeparator());
    cGpibTarget target;
    AddBoards(target, {PatternedBoard(1, 1)});
    MakeStreamTarget(target, provider.get());
    const unsigned long writes = brivtelSetBoardTemplateCalls();
    EXPECT_EQ(target.SaveBoards(), E_FAIL);
    EXPECT_EQ(brivtelSetBoardTemplateCalls(), writes);
  }
  EXPECT_EQ(provider->Stored(kProviderDataId), before);
  {
    // A stream that takes fewer bytes than it is given holds a cut file.
    ShortWriteProvider shortProvider;
    {
      cGpibTarget target;
      AddBoards(target, {PatternedBoard(1, 1)});
      MakeStreamTarget(target, &shortProvider);
      EXPECT_EQ(target.SaveBoards(), E_FAIL);
    }
    EXPECT_EQ(shortProvider.stream_.commits, 0) << "a cut file is not committed";
    EXPECT_EQ(shortProvider.references.load(), 1u);
    EXPECT_EQ(shortProvider.stream_.references.load(), 1u);
  }
}

// Out of memory for the transfer buffer: E_OUTOFMEMORY and nothing stored;
// otherwise the whole file is stored. The temporary file goes either way.
TEST_F(TargetSave, AStreamSaveOutOfMemory) {
  InterfaceHolder<orvale::StreamProvider> provider = Hold(orvale::StreamProvider::Create());
  cGpibTarget target;
  AddBoards(target, {PatternedBoard(5, 5), PatternedBoard(2, 2)});
  MakeStreamTarget(target, provider.get());
  ASSERT_EQ(target.SaveBoards(), S_OK);
  const orvale::Bytes whole = *provider->Stored(kProviderDataId);
  ForEachAllocationFault(Allocator::Module, [&](const FaultRun& run) {
    provider->Remove(kProviderDataId);
    const HRESULT status = target.SaveBoards();
    if (run.Met()) {
      EXPECT_EQ(status, E_OUTOFMEMORY) << run;
      EXPECT_FALSE(provider->Stored(kProviderDataId));
    } else {
      EXPECT_EQ(status, S_OK) << run;
      EXPECT_EQ(provider->Stored(kProviderDataId), whole);
    }
    EXPECT_TRUE(ks::testing::TemporaryFilesIn(SystemTemp()).empty()) << run;
  });
}

class TargetSaveSystem : public TargetSave {
 protected:
  ~TargetSaveSystem() override { EXPECT_EQ(store.LiveObjects(), 0) << "store objects leaked"; }
  MemoryStore store;
};

// Every board goes into its item and the changes are committed once.
TEST_F(TargetSaveSystem, BoardsAreWrittenIntoTheirItemsAndCommitted) {
  const GUID seven = ks::testing::AddStoreBoard(store, SimpleBoard(7, "old"));
  const GUID two = ks::testing::AddStoreBoard(store, SimpleBoard(2, "old"));
  BoardTemplate newSeven = SimpleBoard(7, "Bench seven");
  newSeven.prop57 = 1234;
  cGpibTarget target;
  AddBoards(target, {newSeven, SimpleBoard(2, "Rack two")});
  MakeSystemTarget(target, store);
  ASSERT_EQ(target.SaveBoards(), S_OK);
  EXPECT_EQ(store.Calls(StoreCall::Commit), 1u);
  EXPECT_EQ(store.Calls(StoreCall::Discard), 0u);
  EXPECT_EQ(store.CommittedText(seven, kPropertyNameText), WideOf("Bench seven"));
  EXPECT_EQ(store.CommittedInt(seven, kPropertyProp57), 1234);
  EXPECT_EQ(store.CommittedText(two, kPropertyNameText), WideOf("Rack two"));
  EXPECT_FALSE(store.HasUncommittedChanges());
}

// A failing property write, a board without an item, or a failing commit:
// every change of the save is discarded and the failure returned.
TEST_F(TargetSaveSystem, AFailureDiscardsTheWholeSave) {
  struct Case {
    const char* what;
    StoreCall call;
    unsigned long occurrence;
    HRESULT status;
    bool committed;
  };
  const Case cases[] = {
      {"an int of the second board", StoreCall::SetInt, 25, E_ACCESSDENIED, false},
      {"a text of the first board", StoreCall::SetText, 1, E_UNEXPECTED, false},
      {"the item not found", StoreCall::OpenItem, 2, E_INVALIDARG, false},
      {"the commit", StoreCall::Commit, 1, static_cast<HRESULT>(0x80070020u), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemoryStore local;
    const GUID first = ks::testing::AddStoreBoard(local, SimpleBoard(1, "old"));
    const GUID second = ks::testing::AddStoreBoard(local, SimpleBoard(3, "old"));
    local.FailCall(c.call, c.occurrence, c.status);
    {
      cGpibTarget target;
      AddBoards(target, {SimpleBoard(1, "new"), SimpleBoard(3, "new")});
      MakeSystemTarget(target, local);
      const HRESULT expected = c.call == StoreCall::OpenItem ? E_FAIL : c.status;
      EXPECT_EQ(target.SaveBoards(), expected);
    }
    EXPECT_EQ(local.Calls(StoreCall::Discard), 1u);
    EXPECT_EQ(local.Calls(StoreCall::Commit), c.committed ? 1u : 0u);
    EXPECT_FALSE(local.HasUncommittedChanges()) << "discarded";
    EXPECT_EQ(local.CommittedText(first, kPropertyNameText), WideOf("old"));
    EXPECT_EQ(local.CommittedText(second, kPropertyNameText), WideOf("old"));
    EXPECT_EQ(local.LiveObjects(), 0);
  }
}

TEST_F(TargetSaveSystem, ABoardWithoutAnItemFailsTheSave) {
  ks::testing::AddStoreBoard(store, SimpleBoard(1));
  cGpibTarget target;
  AddBoards(target, {SimpleBoard(1), SimpleBoard(4)});
  MakeSystemTarget(target, store);
  EXPECT_EQ(target.SaveBoards(), E_FAIL);
  EXPECT_EQ(store.Calls(StoreCall::Commit), 0u);
  EXPECT_EQ(store.Calls(StoreCall::Discard), 1u);
}

// A text that fills its whole field, as a template file or a stream may
// carry it, goes into the store as its first 99 characters.
TEST_F(TargetSaveSystem, TextsWithoutTerminatorGoIntoTheStoreAsTheirFirst99Characters) {
  BoardTemplate full = SimpleBoard(6);
  std::memset(full.nameText, 'n', sizeof full.nameText);
  std::memset(full.addressText, 'a', sizeof full.addressText);
  const std::string path = FilePath("boards.tpl");
  ks::testing::WriteSections(path, {{"gpib6", full}});
  InterfaceHolder<orvale::StreamProvider> provider = Hold(orvale::StreamProvider::Create());
  provider->Store(kProviderDataId, [&] {
    const std::string bytes = ReadFileBytes(path);
    return orvale::Bytes(bytes.begin(), bytes.end());
  }());
  for (const bool fromStream : {false, true}) {
    SCOPED_TRACE(fromStream ? "from a stream" : "from a file");
    const GUID id = ks::testing::AddStoreBoard(store, SimpleBoard(6));
    cGpibTarget source;
    if (fromStream)
      MakeStreamTarget(source, provider.get());
    else
      MakeFileTarget(source, path);
    ASSERT_EQ(source.LoadBoards(), S_OK);
    ASSERT_EQ(source.count, 1);
    ASSERT_EQ(std::memchr(source.entries[0].board->nameText, 0, 100), nullptr)
        << "the record arrives without a terminator";
    cGpibTarget destination;
    AddBoards(destination, {*source.entries[0].board});
    MakeSystemTarget(destination, store);
    ASSERT_EQ(destination.SaveBoards(), S_OK);
    EXPECT_EQ(store.CommittedText(id, kPropertyNameText), WideOf(std::string(99, 'n')));
    EXPECT_EQ(store.CommittedText(id, kPropertyAddressText), WideOf(std::string(99, 'a')));
    // Only the first item of number 6 is found; start again with one.
    store.RemoveProperty(id, kPropertyBoardNumber);
  }
}

TEST_F(TargetSave, ATargetThatWasNeverOpenedSavesNothing) {
  cGpibTarget target;
  AddBoards(target, {SimpleBoard(1)});
  EXPECT_EQ(target.SaveBoards(), E_FAIL);
  target.kind = kTargetStream;
  EXPECT_EQ(target.SaveBoards(), E_FAIL) << "a stream target without its provider";
  target.kind = kTargetSystem;
  EXPECT_EQ(target.SaveBoards(), E_FAIL) << "a system target without its configuration";
}

}  // namespace
