// What the target tests share: a watch around every test (no host object
// alive, no temporary file left, every failure switch of the host objects
// and the driver stand-in disarmed), board records, template files written
// by the driver stand-in or as fixed texts, store items of boards, and a
// scoped change of the system's temporary folder.
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Hold.h"
#include "MemoryStore.h"
#include "TestFolders.h"
#include "board/BoardTemplate.h"
#include "board/cGpibTarget.h"
#include "core/InterfaceHolder.h"

namespace ks::testing {

// The files in `folder` (with its trailing separator) whose names begin
// with "gpi", as the system names the temporary files of prefix "gpib".
std::set<std::string> TemporaryFilesIn(const std::string& folder);

// Points the system's temporary folder (TMPDIR on Linux, TMP and TEMP on
// Windows) at `folder` until the end of the scope.
class TempFolderOverride {
 public:
  explicit TempFolderOverride(const std::string& folder);
  ~TempFolderOverride();
  TempFolderOverride(const TempFolderOverride&) = delete;
  TempFolderOverride& operator=(const TempFolderOverride&) = delete;

 private:
  struct Saved {
    std::string name;
    bool present;
    std::string value;
  };
  std::vector<Saved> saved_;
};

// The base of every target test. It gives each test a private temporary
// folder as the system's and a private folder for its files, and checks at
// the end, after the test's own members are gone, that no host object is
// alive and that neither folder holds a temporary file.
class TargetWatch {
 public:
  TargetWatch();
  virtual ~TargetWatch();
  TargetWatch(const TargetWatch&) = delete;
  TargetWatch& operator=(const TargetWatch&) = delete;

  // The system's temporary folder during the test (trailing separator).
  const std::string& SystemTemp() const { return systemTemp_.Path(); }
  // A folder for the test's own files (trailing separator).
  const std::string& Files() const { return files_.Path(); }
  std::string FilePath(const std::string& name) const { return files_.Path() + name; }

 private:
  TempFolder systemTemp_;
  TempFolder files_;
  std::unique_ptr<TempFolderOverride> override_;
};

// A fixture on the watch; TargetWatch comes first so that it checks last.
class TargetTest : public TargetWatch, public ::testing::Test {};

// A record of board `number` whose other bytes follow a pattern made from
// `seed`, texts and all (terminated), and whose prop14 marks a board.
BoardTemplate PatternedBoard(uint8_t number, unsigned seed);
// A record of the defaults with `number` and prop14 0 (a board), whose
// texts are `name` and "10.0.0.<number>".
BoardTemplate SimpleBoard(uint8_t number, const char* name = "Bench");

bool SameBytes(const BoardTemplate& a, const BoardTemplate& b);
std::string DescribeDifference(const BoardTemplate& a, const BoardTemplate& b);

// Writes each record as the section of its name with the driver stand-in
// (SetBoardTemplate), in order.
void WriteSections(const std::string& path,
                   const std::vector<std::pair<std::string, BoardTemplate>>& sections);

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
// Sets or clears the read-only attribute of a file.
void SetReadOnly(const std::string& path, bool readOnly);

// A wide text of ASCII text.
std::basic_string<WCHAR> WideOf(const std::string& ascii);

// Adds a GPIB item to `store` holding every property of `record`, as the
// live system keeps a board.
GUID AddStoreBoard(MemoryStore& store, const BoardTemplate& record);

// The board numbers of the entries in use, in order.
std::vector<int> BoardNumbers(const cGpibTarget& target);
// Checks the invariants of the entries in use: each has an item and a
// record, the item is named after the record's number and indexed by its
// position, and the numbers ascend.
void ExpectConsistentTable(const cGpibTarget& target);

}  // namespace ks::testing
