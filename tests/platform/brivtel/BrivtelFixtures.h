// Shared by the tests of the driver library stand-in: fixed board records,
// whole-file reads and writes, the golden files of the source tree and a
// private folder per test that is removed with all it holds.
#pragma once

#include <gtest/gtest.h>

#include <brivtel.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "TestFolders.h"
#include "board/BoardTemplate.h"

namespace brivtel_test {

// The defaults of a fresh record, every byte they leave zero.
inline BoardTemplate Defaults() {
  BoardTemplate record;
  std::memset(&record, 0, sizeof record);
  return *InitBoardTemplate(&record);
}

inline BoardTemplate RandomRecord(unsigned seed) {
  std::mt19937 random(seed);
  BoardTemplate record;
  unsigned char* bytes = reinterpret_cast<unsigned char*>(&record);
  for (size_t i = 0; i < sizeof record; ++i) bytes[i] = static_cast<unsigned char>(random());
  return record;
}

// Every byte outside the texts different from every other (byte i is
// 7 i + 3 modulo 256), so a field written or read at a wrong offset shows.
// nameText holds blanks at both ends, inner quotes, '=', ';' and bytes from
// 0x80 up, then its terminator and distinct bytes (a CR among them);
// addressText fills all 100 bytes, starting and ending with a double quote.
inline BoardTemplate DistinctRecord() {
  BoardTemplate record;
  unsigned char* bytes = reinterpret_cast<unsigned char*>(&record);
  for (size_t i = 0; i < sizeof record; ++i) bytes[i] = static_cast<unsigned char>(i * 7 + 3);
  const char name[] = "  a \"quoted\" = b ; c \x80\xE9\xFF ";
  std::memcpy(record.nameText, name, sizeof name);
  record.addressText[0] = '"';
  for (int i = 1; i < 99; ++i) record.addressText[i] = static_cast<char>(0x80 + i);
  record.addressText[99] = '"';
  return record;
}

// The defaults with texts that hold CR and LF, and a byte after the
// address's terminator.
inline BoardTemplate LinesRecord() {
  BoardTemplate record = Defaults();
  std::memset(record.nameText, 0, sizeof record.nameText);
  std::strcpy(record.nameText, "two\r\nlines\n");
  std::memset(record.addressText, 0, sizeof record.addressText);
  std::strcpy(record.addressText, "\rcr");
  record.addressText[10] = 'Z';
  return record;
}

// The record's bytes in hexadecimal, 32 a line, for readable comparisons.
inline std::string Dump(const BoardTemplate& record) {
  const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&record);
  std::string out;
  char hex[4];
  for (size_t i = 0; i < sizeof record; ++i) {
    std::snprintf(hex, sizeof hex, "%02X", bytes[i]);
    out += hex;
    out += (i % 32 == 31) ? '\n' : ' ';
  }
  return out;
}

inline bool WriteBytes(const std::string& path, const std::string& bytes) {
  FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

// The whole file; empty when it cannot be read.
inline std::string ReadBytes(const std::string& path) {
  std::string bytes;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return bytes;
  char block[4096];
  size_t n = 0;
  while ((n = std::fread(block, 1, sizeof block, file)) > 0) bytes.append(block, n);
  std::fclose(file);
  return bytes;
}

inline bool FileExists(const std::string& path) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (file) std::fclose(file);
  return file != nullptr;
}

// A golden file of the source tree (tests/platform/brivtel/golden); under
// Wine the folder is reached through the drive that maps the Unix root.
inline std::string GoldenPath(const char* name) { return std::string(BRIVTEL_GOLDEN_DIR) + name; }

inline std::string Golden(const char* name) {
  const std::string bytes = ReadBytes(GoldenPath(name));
  EXPECT_FALSE(bytes.empty()) << "golden file " << GoldenPath(name);
  return bytes;
}

// A golden section under another header.
inline std::string Renamed(const std::string& section, const std::string& name) {
  return "[" + name + "]" + section.substr(section.find("\r\n"));
}

// handwritten.tpl with its gpib4 sections replaced by `section`: the first
// where it stood, from its header line to the next header, the later one
// dropped.
inline std::string HandwrittenWith(const std::string& section) {
  const std::string file = Golden("handwritten.tpl");
  const size_t first = file.find("   [ gpib4 ]");
  const size_t other = file.find("[other]");
  const size_t later = file.find("[GPIB4]");
  const size_t last = file.find("[last]");
  return file.substr(0, first) + section + file.substr(other, later - other) + file.substr(last);
}

// Each test works in a private folder of its own, removed at the end; it
// also leaves the stand-in's failure switches disarmed.
class BrivtelTest : public ::testing::Test {
 protected:
  void TearDown() override {
    brivtelFailSetBoardTemplate(0, 0);
    brivtelFailAllocation(0, 0);
  }

  // The path of `name` in the test's folder.
  std::string PathOf(const char* name) const { return folder_.Path() + name; }

  // A file in the test's folder holding `bytes`.
  std::string FileWith(const char* name, const std::string& bytes) const {
    const std::string path = PathOf(name);
    EXPECT_TRUE(WriteBytes(path, bytes)) << path;
    return path;
  }

  const std::string& Folder() const { return folder_.Path(); }

 private:
  ks::testing::TempFolder folder_;
};

}  // namespace brivtel_test
