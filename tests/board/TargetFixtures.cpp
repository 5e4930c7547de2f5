/*
 * Supplies what the target tests share: a guarded environment, sample records, ways to put them
 * into files or a store, and checks on the resulting table. TargetWatch brackets a test: it starts
 * with failures disarmed and the temporary folder redirected, and ends by reporting leaked host
 * objects and leftover files. PatternedBoard and SimpleBoard make the records, which WriteSections
 * puts into a template file and AddStoreBoard into a MemoryStore. The void helpers report through
 * test assertions, so a failed one returns early but does not stop its caller.
 */
#include "TargetFixtures.h"

#include <brivtel.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>

#include "board/BoardProperties.h"
#include "orvale/HostControls.h"

#if !defined(_WIN32)
#include <ks_posix/testing_calls.h>
#endif

namespace ks::testing {

// The pattern is joined straight onto the folder, so the folder must end in a separator. No match
// and a folder that cannot be searched both give an empty set.
std::set<std::string> TemporaryFilesIn(const std::string& folder) {
  std::set<std::string> names;
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((folder + "gpi*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return names;
  // FindFirstFileA has already filled in the first match, so it is recorded before the next one is
  // requested.
  do {
    names.insert(found.cFileName);
  } while (FindNextFileA(search, &found));
  FindClose(search);
  return names;
}

namespace {

#if defined(_WIN32)
// Windows looks at TMP before TEMP when it picks the temporary folder, so both are redirected.
const char* const kTempVariables[] = {"TMP", "TEMP"};
#else
const char* const kTempVariables[] = {"TMPDIR"};
#endif

bool ReadVariable(const char* name, std::string* value) {
#if defined(_WIN32)
  char buffer[4096];
  const DWORD length = GetEnvironmentVariableA(name, buffer, sizeof buffer);
  // On success the length leaves out the terminator. If the buffer is too small, the call returns
  // the size it needs instead, which is at least the buffer's size and must not be used as a text
  // length.
  if (length == 0 || length >= sizeof buffer) return false;
  value->assign(buffer, length);
  return true;
#else
  const char* text = std::getenv(name);
  if (!text) return false;
  *value = text;
  return true;
#endif
}

// A null value removes the variable, which differs from setting it to an empty text.
void WriteVariable(const char* name, const std::string* value) {
#if defined(_WIN32)
  SetEnvironmentVariableA(name, value ? value->c_str() : nullptr);
#else
  if (value)
    setenv(name, value->c_str(), 1);
  else
    unsetenv(name);
#endif
}

}  // namespace

TempFolderOverride::TempFolderOverride(const std::string& folder) {
  for (const char* name : kTempVariables) {
    Saved saved{name, false, std::string()};
    // The old value has to be read before WriteVariable replaces it, and whether it existed is
    // kept apart from its text.
    saved.present = ReadVariable(name, &saved.value);
    saved_.push_back(saved);
    WriteVariable(name, &folder);
  }
}

// A variable that was absent before is removed again rather than left behind empty.
TempFolderOverride::~TempFolderOverride() {
  for (const Saved& saved : saved_)
    WriteVariable(saved.name.c_str(), saved.present ? &saved.value : nullptr);
}

namespace {

// Failures can be armed in separate places, the host controls, the driver's library and, off
// Windows, the emulated system calls, and each has its own reset.
void DisarmHostFailures() {
  orvale::ClearFailures();
  brivtelFailSetBoardTemplate(0, 0);
#if !defined(_WIN32)
  KsPosixDisarmCallFailures();
#endif
}

}  // namespace

TargetWatch::TargetWatch() {
  DisarmHostFailures();
  orvale::ClearCalls();
  // Checking before the test keeps objects leaked earlier from being blamed on this one.
  EXPECT_EQ(orvale::LiveObjects(), 0) << "host objects alive before the test";
  override_ = std::make_unique<TempFolderOverride>(systemTemp_.Path());
}

// Failures are disarmed first so that none can disturb the searches below. The folder override is
// a member and is still in force while this body runs.
TargetWatch::~TargetWatch() {
  DisarmHostFailures();
  EXPECT_EQ(orvale::LiveObjects(), 0) << "host objects leaked";
  for (const std::string& name : TemporaryFilesIn(systemTemp_.Path()))
    ADD_FAILURE() << "temporary file left in the temporary folder: " << name;
  for (const std::string& name : TemporaryFilesIn(files_.Path()))
    ADD_FAILURE() << "temporary file left beside the target: " << name;
}

// The standard fixes the sequence of mt19937 for a given seed, so equal arguments give equal bytes
// on every platform. Tests rely on this to rebuild an expected record instead of storing it.
BoardTemplate PatternedBoard(uint8_t number, unsigned seed) {
  std::mt19937 random(seed);
  BoardTemplate record;
  unsigned char* bytes = reinterpret_cast<unsigned char*>(&record);
  for (size_t i = 0; i < sizeof record; ++i) bytes[i] = static_cast<unsigned char>(random());
  record.boardNumber = number;
  // The remainder keeps the value between 0 and 199 whatever the seed; a seed of 300 gives 100.
  record.prop14 = static_cast<uint8_t>(seed % 200);
  std::snprintf(record.nameText, 24, "Board %u/%u", static_cast<unsigned>(number), seed);
  std::snprintf(record.addressText, 24, "192.168.%u.%u", static_cast<unsigned>(number), seed % 250);
  return record;
}

BoardTemplate SimpleBoard(uint8_t number, const char* name) {
  BoardTemplate record;
  // InitBoardTemplate leaves the bytes behind its texts untouched, so clearing the record first
  // makes them defined and comparable.
  std::memset(&record, 0, sizeof record);
  InitBoardTemplate(&record);
  record.boardNumber = number;
  // Replaces the default, which is kNoBoard.
  record.prop14 = 0;
  std::snprintf(record.nameText, sizeof record.nameText, "%s", name);
  std::snprintf(record.addressText, sizeof record.addressText, "10.0.0.%u",
                static_cast<unsigned>(number));
  return record;
}

// Every byte counts, including those after a text's terminator, so two records that read the same
// can still differ.
bool SameBytes(const BoardTemplate& a, const BoardTemplate& b) {
  return std::memcmp(&a, &b, sizeof(BoardTemplate)) == 0;
}

// Reports offset and values in decimal, for example "first difference at byte 106: 255 vs 0", so
// the offset can be matched to a field.
std::string DescribeDifference(const BoardTemplate& a, const BoardTemplate& b) {
  const unsigned char* x = reinterpret_cast<const unsigned char*>(&a);
  const unsigned char* y = reinterpret_cast<const unsigned char*>(&b);
  for (size_t i = 0; i < sizeof(BoardTemplate); ++i)
    if (x[i] != y[i])
      return "first difference at byte " + std::to_string(i) + ": " + std::to_string(x[i]) +
             " vs " + std::to_string(y[i]);
  return "equal";
}

// Sections are written in the order given. A return of 0 means failure and ends the loop, leaving
// later sections unwritten.
void WriteSections(const std::string& path,
                   const std::vector<std::pair<std::string, BoardTemplate>>& sections) {
  for (const auto& [name, record] : sections)
    ASSERT_NE(SetBoardTemplate(name.c_str(), &record, 0, path.c_str()), 0) << name;
}

// A file that cannot be opened gives the same empty string as an empty file; FileExists tells them
// apart. Binary mode keeps line endings unchanged on Windows.
std::string ReadFileBytes(const std::string& path) {
  std::string bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return bytes;
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  std::fclose(file);
  return bytes;
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr) << path;
  ASSERT_EQ(std::fwrite(bytes.data(), 1, bytes.size(), file), bytes.size());
  // Buffered bytes may reach the disk only on closing, so a write error can first show here.
  ASSERT_EQ(std::fclose(file), 0);
}

bool FileExists(const std::string& path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void SetReadOnly(const std::string& path, bool readOnly) {
  ASSERT_TRUE(
      SetFileAttributesA(path.c_str(), readOnly ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL))
      << path;
}

std::basic_string<WCHAR> WideOf(const std::string& ascii) {
  std::basic_string<WCHAR> wide;
  // Going through unsigned char prevents sign extension: 0xE9 becomes 0x00E9, where a signed char
  // would give 0xFFE9.
  for (char c : ascii) wide += static_cast<WCHAR>(static_cast<unsigned char>(c));
  return wide;
}

// Each field is stored as a property of a new item, whose id is returned. Texts are read up to
// their terminator, so both must have one, and bytes behind it do not reach the store.
GUID AddStoreBoard(MemoryStore& store, const BoardTemplate& record) {
  const GUID id = store.AddItem();
  store.SetInt(id, kPropertyBoardNumber, record.boardNumber);
  store.SetInt(id, kPropertyProp14, record.prop14);
  store.SetInt(id, kPropertyProp47Flag, record.prop47Flag);
  store.SetText(id, kPropertyNameText, WideOf(std::string(record.nameText)));
  store.SetInt(id, kPropertyProp49, record.prop49);
  store.SetInt(id, kPropertyProp4AFlag, record.prop4AFlag);
  store.SetInt(id, kPropertyProp4B, record.prop4B);
  store.SetInt(id, kPropertyProp4C, record.prop4C);
  store.SetInt(id, kPropertyProp4DFlag, record.prop4DFlag);
  store.SetInt(id, kPropertyProp4EFlag, record.prop4EFlag);
  store.SetInt(id, kPropertyProp4FFlag, record.prop4FFlag);
  store.SetInt(id, kPropertyProp50Flag, record.prop50Flag);
  store.SetText(id, kPropertyAddressText, WideOf(std::string(record.addressText)));
  store.SetInt(id, kPropertyProp52, record.prop52);
  store.SetInt(id, kPropertyProp53, record.prop53);
  store.SetInt(id, kPropertyProp54, record.prop54);
  store.SetInt(id, kPropertyProp55, record.prop55);
  store.SetInt(id, kPropertyProp56Flag, record.prop56Flag);
  store.SetInt(id, kPropertyProp57, record.prop57);
  store.SetInt(id, kPropertyProp58Flag, record.prop58Flag);
  store.SetInt(id, kPropertyProp59, record.prop59);
  store.SetInt(id, kPropertyProp5A, record.prop5A);
  return id;
}

// Numbers come in table order, so a test can check content and sorting with one comparison.
std::vector<int> BoardNumbers(const cGpibTarget& target) {
  std::vector<int> numbers;
  for (int32_t i = 0; i < target.count; ++i)
    numbers.push_back(target.entries[i].board->boardNumber);
  return numbers;
}

// The rules checked are a count within capacity, an item index equal to its position, a name of
// "GPIB" plus the board number, and numbers that never fall. Equal neighbours are allowed.
// Pointers are asserted before use, so a broken entry ends the check instead of crashing.
void ExpectConsistentTable(const cGpibTarget& target) {
  ASSERT_GE(target.count, 0);
  ASSERT_LE(target.count, kTargetCapacity);
  for (int32_t i = 0; i < target.count; ++i) {
    const TargetEntry& entry = target.entries[i];
    ASSERT_NE(entry.board, nullptr) << "entry " << i;
    ASSERT_NE(entry.item, nullptr) << "entry " << i;
    EXPECT_EQ(entry.item->index, i);
    ASSERT_NE(entry.item->name, nullptr);
    EXPECT_EQ(std::basic_string<WCHAR>(entry.item->name),
              WideOf("GPIB" + std::to_string(entry.board->boardNumber)));
    if (i > 0) {
      EXPECT_LE(target.entries[i - 1].board->boardNumber, entry.board->boardNumber);
    }
  }
}

}  // namespace ks::testing
