// The stand-in against files kept in the source tree: what it writes is
// byte for byte the golden file, and what it reads from a golden file, its
// own or one written by hand in ordinary template style, is exactly the
// expected record.
#include <gtest/gtest.h>

#include <brivtel.h>

#include <cstring>
#include <string>

#include "BrivtelFixtures.h"
#include "board/BoardTemplate.h"

namespace brivtel_test {
namespace {

struct GoldenRecord {
  const char* file;
  const char* section;
  BoardTemplate (*make)();
};

const GoldenRecord kGoldenRecords[] = {
    {"defaults.tpl", "gpib0", Defaults},
    {"distinct.tpl", "gpib12", DistinctRecord},
    {"lines.tpl", "gpib3", LinesRecord},
};

TEST_F(BrivtelTest, WritingIntoAMissingFileGivesTheGoldenBytes) {
  for (const GoldenRecord& golden : kGoldenRecords) {
    const std::string path = PathOf(golden.file);
    const BoardTemplate record = golden.make();
    ASSERT_NE(SetBoardTemplate(golden.section, &record, 0, path.c_str()), 0) << golden.file;
    EXPECT_EQ(ReadBytes(path), Golden(golden.file)) << golden.file;
    ASSERT_NE(SetBoardTemplate(golden.section, &record, 0, path.c_str()), 0) << golden.file;
    EXPECT_EQ(ReadBytes(path), Golden(golden.file)) << golden.file << ": written again";
  }
}

TEST_F(BrivtelTest, ReadingTheGoldenFilesGivesTheirRecords) {
  for (const GoldenRecord& golden : kGoldenRecords) {
    BoardTemplate read = RandomRecord(99);
    ASSERT_NE(GetBoardTemplate(golden.section, &read, GoldenPath(golden.file).c_str()), 0)
        << golden.file;
    EXPECT_EQ(Dump(read), Dump(golden.make())) << golden.file;
  }
}

TEST_F(BrivtelTest, SectionsWrittenOneByOneFollowEachOther) {
  const std::string path = PathOf("boards.tpl");
  std::string expected;
  for (const GoldenRecord& golden : kGoldenRecords) {
    const BoardTemplate record = golden.make();
    ASSERT_NE(SetBoardTemplate(golden.section, &record, 0, path.c_str()), 0) << golden.file;
    expected += Golden(golden.file);
  }
  EXPECT_EQ(ReadBytes(path), expected);

  const BoardTemplate lines = LinesRecord();
  ASSERT_NE(SetBoardTemplate("GPIB12", &lines, 0, path.c_str()), 0);
  EXPECT_EQ(ReadBytes(path),
            Golden("defaults.tpl") + Renamed(Golden("lines.tpl"), "GPIB12") + Golden("lines.tpl"));
  for (const char* section : {"gpib12", "gpib3"}) {
    BoardTemplate read = Defaults();
    ASSERT_NE(GetBoardTemplate(section, &read, path.c_str()), 0) << section;
    EXPECT_EQ(Dump(read), Dump(lines)) << section;
  }
}

// The record every hand-written case starts from: random, so a field that
// should keep its bytes and does not shows.
BoardTemplate HandwrittenBase() { return RandomRecord(42); }

void SetText(char* field, const char* text) {
  std::memset(field, 0, 100);
  std::strcpy(field, text);
}

// What the first section named gpib4 in handwritten.tpl says: comments,
// blank lines, tabs and case in keys ignored; a quoted text keeps its inner
// blanks and a quoted number reads as the number; continued entries
// joined; a ';' after a value, an empty value and a lone quote make entries
// malformed; lines that are no header ("[]", "[not closed") leave the
// entries below them in the section; the first of two entries of one key
// counts.
void Gpib4(BoardTemplate* record) {
  record->boardNumber = 4;
  record->prop14 = 3;
  record->prop4B = 0x1F;
  SetText(record->nameText, "  Left rack = GPIB  ");
  SetText(record->addressText, "192.168.0.4");
  record->prop57 = -2;
  record->prop49 = 0x7FFFFFFF;
  record->byte109 = 9;
  record->byte110 = 200;
  record->prop54 = 5;
}

struct HandwrittenCase {
  const char* section;
  bool found;
  void (*change)(BoardTemplate*);
};

const HandwrittenCase kHandwrittenCases[] = {
    {"gpib4", true, Gpib4},
    {"GPIB4", true, Gpib4},
    {"gpib40", true, [](BoardTemplate* record) { record->boardNumber = 40; }},
    // An empty value ("nameText =") is no entry: the text stays.
    {"other", true, [](BoardTemplate* record) { record->prop59 = 77; }},
    {"Settings", true, nullptr},
    {"last", true, nullptr},
    {"stray", false, nullptr},
    {"not closed", false, nullptr},
    {"gpib", false, nullptr},
    {"", false, nullptr},
};

TEST_F(BrivtelTest, AHandWrittenTemplateFileGivesTheExpectedRecords) {
  const std::string path = GoldenPath("handwritten.tpl");
  for (const HandwrittenCase& test : kHandwrittenCases) {
    BoardTemplate expected = HandwrittenBase();
    if (test.change) test.change(&expected);
    BoardTemplate read = HandwrittenBase();
    EXPECT_EQ(GetBoardTemplate(test.section, &read, path.c_str()), test.found ? 1 : 0)
        << test.section;
    EXPECT_EQ(Dump(read), Dump(expected)) << test.section;
  }
}

TEST_F(BrivtelTest, RewritingAHandWrittenFileReplacesOnlyItsSection) {
  const std::string path = FileWith("handwritten.tpl", Golden("handwritten.tpl"));
  const BoardTemplate record = DistinctRecord();
  ASSERT_NE(SetBoardTemplate("Gpib4", &record, 0, path.c_str()), 0);
  EXPECT_EQ(ReadBytes(path), HandwrittenWith(Renamed(Golden("distinct.tpl"), "Gpib4")));
  BoardTemplate read = HandwrittenBase();
  ASSERT_NE(GetBoardTemplate("gpib4", &read, path.c_str()), 0);
  EXPECT_EQ(Dump(read), Dump(record));
}

}  // namespace
}  // namespace brivtel_test
