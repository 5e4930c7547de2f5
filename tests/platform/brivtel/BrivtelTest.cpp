// The driver library stand-in: board records written as template-file
// sections and read back, byte for byte; the rest of the file kept; fields
// with missing or malformed entries left as the caller had them; lines
// split and sections found as the template reader does.
#include <gtest/gtest.h>
#include <windows.h>

#include <brivtel.h>

#include <cstring>
#include <string>
#include <vector>

#include "BrivtelFixtures.h"
#include "board/BoardTemplate.h"

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

namespace brivtel_test {
namespace {

TEST_F(BrivtelTest, EveryByteSurvivesAWriteAndARead) {
  std::vector<std::pair<std::string, BoardTemplate>> records;
  records.push_back({"defaults", Defaults()});
  BoardTemplate zeros;
  std::memset(&zeros, 0, sizeof zeros);
  records.push_back({"all zero", zeros});
  BoardTemplate full;
  std::memset(&full, 0xFF, sizeof full);
  records.push_back({"all 0xFF, texts without terminator", full});
  BoardTemplate awkward = Defaults();
  std::strcpy(awkward.nameText, "  a = b ; \"quoted\" \xE9\xFF\x80 ");
  std::strcpy(awkward.addressText, "\"");
  records.push_back({"blanks, '=', ';', quotes, high bytes", awkward});
  // The random base leaves arbitrary bytes behind each text's terminator, because strcpy stops
  // there. They have to come back as well, not just the visible text.
  BoardTemplate lines = RandomRecord(7);
  std::strcpy(lines.nameText, "two\r\nlines\n");
  std::strcpy(lines.addressText, "\rcr");
  records.push_back({"CR and LF in texts", lines});
  // The two limits of a 100-byte text field: 99 characters with the terminator in the last byte,
  // and 100 characters with no terminator, where a writer that relied on strlen would run on into
  // the next field.
  BoardTemplate exact = Defaults();
  std::memset(exact.nameText, 'n', 99);
  exact.nameText[99] = '\0';
  std::memset(exact.addressText, 'a', 100);
  records.push_back({"99 and 100 characters", exact});
  // The reader joins keys that end in "Line1", "Line2" and so on into one entry; the same word as
  // a value must not set that off.
  BoardTemplate continued = Defaults();
  std::strcpy(continued.nameText, "Line1");
  records.push_back({"a text that looks like a continued key", continued});
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) records.push_back({"random", RandomRecord(seed)});

  int i = 0;
  for (const auto& [what, record] : records) {
    const std::string path = PathOf(("record" + std::to_string(++i) + ".tpl").c_str());
    ASSERT_NE(SetBoardTemplate("gpib0", &record, 0, path.c_str()), 0) << what;
    // Reading over random bytes exposes a field that the section lacks or the reader skips: it
    // would keep its random content and differ in the dump.
    BoardTemplate read = RandomRecord(99);
    ASSERT_NE(GetBoardTemplate("gpib0", &read, path.c_str()), 0) << what;
    EXPECT_EQ(Dump(read), Dump(record)) << what << "\n" << ReadBytes(path);
  }
}

TEST_F(BrivtelTest, ReplacingASectionKeepsEverythingElse) {
  const std::string before = "\xEF\xBB\xBF; settings of this bench\r\n[Settings]\r\nmode = 2\r\n";
  // Bare LF line ends and a last line without one, unlike the CR LF in `before`, so any tidying of
  // the text behind the section would show.
  const std::string after = "[Other]\nk = v\n; the end";
  const std::string path = FileWith("bench.tpl", before);
  const BoardTemplate first = RandomRecord(21);
  const BoardTemplate second = RandomRecord(22);
  ASSERT_NE(SetBoardTemplate("gpib3", &first, 0, path.c_str()), 0);
  const std::string written = ReadBytes(path);
  ASSERT_EQ(written.compare(0, before.size(), before), 0) << "appended after what was there";
  ASSERT_TRUE(WriteBytes(path, written + after));
  // The other spelling has to find the section written as gpib3 and replace it, not append a
  // second one; the header then takes the new spelling.
  ASSERT_NE(SetBoardTemplate("GPIB3", &second, 0, path.c_str()), 0);

  // The new section is whatever lies between the known start and the known end of the file.
  // Joining the three parts again matches the file only if both outer parts survived unchanged;
  // the section itself is judged by its header and by reading it back.
  std::string expected = before;
  std::string section = ReadBytes(path).substr(before.size());
  section = section.substr(0, section.size() - after.size());
  expected += section + after;
  EXPECT_EQ(ReadBytes(path), expected);
  EXPECT_EQ(section.compare(0, 9, "[GPIB3]\r\n"), 0) << section;
  BoardTemplate read = Defaults();
  ASSERT_NE(GetBoardTemplate("gpib3", &read, path.c_str()), 0);
  EXPECT_EQ(Dump(read), Dump(second));
}

TEST_F(BrivtelTest, FileEdgesAroundTheSectionAreKept) {
  const BoardTemplate record = Defaults();
  const std::string section = Golden("defaults.tpl");
  struct Case {
    const char* what;
    std::string before;
    std::string after;
  };
  // The old section goes up to the next header, together with its own line ends. A CR LF is added
  // only where the last line had no end; a byte-order mark alone is no such line, so the section
  // follows it directly. The NUL case needs its length of 17 spelled out, since a plain literal
  // would stop at the first NUL.
  const Case cases[] = {
      {"a section first, without a byte-order mark", "[gpib0]\r\nboardNumber = 1\r\n", section},
      {"a byte-order mark before the section", "\xEF\xBB\xBF[gpib0]\r\n", "\xEF\xBB\xBF" + section},
      {"a last line without line end", "; note", "; note\r\n" + section},
      {"a byte-order mark alone", "\xEF\xBB\xBF", "\xEF\xBB\xBF" + section},
      {"an empty file", "", section},
      {"LF CR line ends kept", "a = 1\n\r[gpib0]\n\rx = 1\n\r[b]\n\r",
       "a = 1\n\r" + section + "[b]\n\r"},
      {"a NUL ends a line", std::string("a = 1\0[gpib0]\0[b]", 17),
       std::string("a = 1\0", 6) + section + "[b]"},
  };
  for (const Case& test : cases) {
    const std::string path = FileWith("edges.tpl", test.before);
    ASSERT_NE(SetBoardTemplate("gpib0", &record, 0, path.c_str()), 0) << test.what;
    EXPECT_EQ(ReadBytes(path), test.after) << test.what;
  }
}

TEST_F(BrivtelTest, FurtherSectionsOfTheSameNameAreDropped) {
  // The first section is replaced where it stood, ahead of [a], and the later one goes although
  // its case differs. Had it stayed, the file would still hold an outdated boardNumber = 2.
  const std::string path =
      FileWith("twice.tpl", "[gpib0]\nboardNumber = 1\n[a]\nx = 1\n[Gpib0]\nboardNumber = 2\n");
  const BoardTemplate record = Defaults();
  ASSERT_NE(SetBoardTemplate("gpib0", &record, 0, path.c_str()), 0);
  EXPECT_EQ(ReadBytes(path), Golden("defaults.tpl") + "[a]\nx = 1\n");
}

TEST_F(BrivtelTest, LinesEndAndSectionsStartAsTheTemplateReaderHasThem) {
  struct Case {
    const char* what;
    std::string file;
    // 1 says that the section was found, even if no entry in it was usable; several cases expect 1
    // and still 9.
    int found;
    int boardNumber;  // after reading; 9 = as the caller had it
  };
  // Continued parts are joined as text before the number is read: "1" and "7" give 17, "1" and "2"
  // give 12, and a new Line1 or another key ends the joining. A UTF-16 or UTF-32 mark at the very
  // start makes the whole file unreadable, though the rest is plain text. The literal with the
  // late byte-order mark is split because the b of boardNumber would otherwise count as a further
  // hex digit of \xBF.
  const Case cases[] = {
      {"LF", "[gpib0]\nboardNumber = 7\n", 1, 7},
      {"CR", "[gpib0]\rboardNumber = 7\r", 1, 7},
      {"CR LF", "[gpib0]\r\nboardNumber = 7\r\n", 1, 7},
      {"LF CR", "[gpib0]\n\rboardNumber = 7\n\r", 1, 7},
      {"NUL", std::string("[gpib0]\0boardNumber = 7", 23), 1, 7},
      {"blank lines and no last line end", "\r\n \t\r\n[gpib0]\n\n\r\r\n\t\nboardNumber = 7", 1, 7},
      {"header with blanks and text after it", " \t[\tgpib0 ] the first\nboardNumber = 7", 1, 7},
      {"a later section of that name is not read", "[gpib0]\n[GPIB0]\nboardNumber = 7\n", 1, 9},
      {"entries before any header belong to none", "boardNumber = 7\n[gpib0]\n", 1, 9},
      {"a comment line", "[gpib0]\n ; boardNumber = 7\n", 1, 9},
      {"a header in a comment", "; [gpib0]\nboardNumber = 7\n", 0, 9},
      {"a header without ']' heads nothing", "[gpib0\nboardNumber = 7\n", 0, 9},
      {"a header without ']' ends nothing", "[gpib0]\n[x\nboardNumber = 7\n", 1, 7},
      {"a quoted number", "[gpib0]\nboardNumber = \"7\"\n", 1, 7},
      {"a continued entry", "[gpib0]\nboardNumber Line1 = 1\nboardNumber Line2 = 7\n", 1, 17},
      {"a continued entry without its first part", "[gpib0]\nboardNumber Line2 = 7\n", 1, 9},
      {"a continued entry ends at the next first part",
       "[gpib0]\nboardNumber Line1 = 1\nboardNumber Line2 = 2\nboardNumber Line1 = 5\n", 1, 12},
      {"a continued entry ends at another key",
       "[gpib0]\nboardNumber Line1 = 3\nx = 1\nboardNumber Line2 = 4\n", 1, 3},
      {"UTF-16 LE mark only after the first byte", "\n\xFF\xFE\n[gpib0]\nboardNumber = 7\n", 1, 7},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF[gpib0]\r\nboardNumber = 7\r\n", 1, 7},
      {"a byte-order mark later is text",
       "[gpib0]\n\xEF\xBB\xBF"
       "boardNumber = 7\n",
       1, 9},
      {"UTF-16 LE", "\xFF\xFE\n[gpib0]\nboardNumber = 7\n", 0, 9},
      {"UTF-16 BE", "\xFE\xFF\n[gpib0]\nboardNumber = 7\n", 0, 9},
      {"UTF-32 BE", std::string("\0\0\xFE\xFF\n[gpib0]\nboardNumber = 7\n", 29), 0, 9},
  };
  for (const Case& test : cases) {
    const std::string path = FileWith("lines.tpl", test.file);
    BoardTemplate record = Defaults();
    record.boardNumber = 9;
    const BoardTemplate before = record;
    EXPECT_EQ(GetBoardTemplate("gpib0", &record, path.c_str()), test.found) << test.what;
    EXPECT_EQ(record.boardNumber, test.boardNumber) << test.what;
    // With the one field that may change put back, the dump compares the rest of the record in a
    // single step.
    record.boardNumber = before.boardNumber;
    EXPECT_EQ(Dump(record), Dump(before)) << test.what << ": no other field changes";
  }
}

// An entry is a field's when its key is the field's name (or, for a text,
// the name and "Hex" or "Tail") in any case; the first entry of a key is
// the one read, even when it is malformed.
TEST_F(BrivtelTest, AKeyNamesItsFieldInAnyCaseAndItsFirstEntryCounts) {
  struct Case {
    const char* what;
    const char* entries;
    int boardNumber;  // 9 = as the caller had it
    const char* name;
  };
  // In the suffix case 4142 is the hexadecimal form of "AB", and the tail byte 01 lands behind the
  // terminator, where the string comparison does not look. Names that are longer or shorter than a
  // field's match nothing, so a prefix comparison would fail here.
  const Case cases[] = {
      {"the names as written", "boardNumber = 7\nnameText = \"Bench\"\n", 7, "Bench"},
      {"upper case", "BOARDNUMBER = 7\nNAMETEXT = Bench\n", 7, "Bench"},
      {"mixed case suffixes", "nAmEtExThEx = 4142\nnametextTAIL = 01\n", 9, "AB"},
      {"the first entry wins", "boardNumber = 7\nboardNumber = 8\n", 7, "old"},
      {"a malformed first entry hides a later one", "boardNumber = x\nboardNumber = 8\n", 9, "old"},
      {"more after a field's name", "boardNumberX = 7\nnameTextHexX = 41\n", 9, "old"},
      {"part of a field's name", "boardNumbe = 7\nnameTex = Bench\n", 9, "old"},
      {"longer than any name", "boardNumberboardNumberboardNumber = 7\n", 9, "old"},
      {"a name of no field", "prop4 = 7\nbyte108 = 7\n", 9, "old"},
  };
  for (const Case& test : cases) {
    const std::string path = FileWith("keys.tpl", std::string("[gpib0]\n") + test.entries);
    BoardTemplate record = Defaults();
    record.boardNumber = 9;
    std::strcpy(record.nameText, "old");
    // The section exists in each case, so the answer is 1 even where none of its entries belongs
    // to a field.
    ASSERT_EQ(GetBoardTemplate("gpib0", &record, path.c_str()), 1) << test.what;
    EXPECT_EQ(record.boardNumber, test.boardNumber) << test.what;
    EXPECT_STREQ(record.nameText, test.name) << test.what;
  }
}

TEST_F(BrivtelTest, MissingOrMalformedEntriesLeaveTheCallersFields) {
  // Valid entries stand among the broken ones to show that a bad line does not stop the reading.
  // 256 and -1 are refused rather than cut down to a byte, 99999999999 does not fit 32 bits, 0G is
  // no hexadecimal, and 414 has an odd number of digits.
  const std::string path = FileWith("malformed.tpl",
                                    "[gpib4]\n"
                                    "boardNumber = 4\n"
                                    "prop14 = banana\n"
                                    "prop4B = 256\n"
                                    "prop4C = -1\n"
                                    "prop49 = 0x10\n"
                                    "prop57 = 99999999999\n"
                                    "nameText = plain words\n"
                                    "nameTextTail = 0G\n"
                                    "addressTextHex = 414\n"
                                    "byte109 = 7\n"
                                    "byte110 = \n");
  BoardTemplate record = Defaults();
  record.prop4C = 9;
  // Copied after prop4C is set, so the 9 is expected to survive the refused -1.
  BoardTemplate expected = record;
  ASSERT_NE(GetBoardTemplate("GPIB4", &record, path.c_str()), 0);
  expected.boardNumber = 4;
  expected.prop49 = 16;
  expected.byte109 = 7;
  EXPECT_EQ(Dump(record), Dump(expected)) << "a malformed tail leaves the whole name as it was";
  EXPECT_EQ(record.prop14, kNoBoard) << "without a valid prop14 the record stays no board";

  ASSERT_TRUE(WriteBytes(path, "[gpib4]\nnameText = plain words\nnameTextTail = 00AB\n"));
  ASSERT_NE(GetBoardTemplate("gpib4", &record, path.c_str()), 0);
  EXPECT_STREQ(record.nameText, "plain words");
  // "plain words" takes bytes 0 to 10 and its terminator byte 11. The tail follows from byte 12:
  // 00 there, AB in byte 13, and zeros from 14 on.
  EXPECT_EQ(static_cast<unsigned char>(record.nameText[13]), 0xAB);
  EXPECT_EQ(record.nameText[14], 0) << "the rest of the field is zero";
}

TEST_F(BrivtelTest, MissingFileOrSectionReadsNothing) {
  const std::string path = PathOf("missing.tpl");
  const BoardTemplate original = RandomRecord(3);
  // One record goes through all the calls below, so the single dump at the end covers each of
  // them.
  BoardTemplate record = original;
  EXPECT_EQ(GetBoardTemplate("gpib0", &record, path.c_str()), 0);
  ASSERT_TRUE(WriteBytes(path, "[gpib1]\nboardNumber = 1\n"));
  EXPECT_EQ(GetBoardTemplate("gpib0", &record, path.c_str()), 0);
  EXPECT_EQ(GetBoardTemplate("gpib0", &record, Folder().c_str()), 0) << "a folder";
  EXPECT_EQ(GetBoardTemplate(nullptr, &record, path.c_str()), 0);
  // This call and the next name gpib1, which the file does hold, so the null argument is the one
  // reason left for the 0.
  EXPECT_EQ(GetBoardTemplate("gpib1", nullptr, path.c_str()), 0);
  EXPECT_EQ(GetBoardTemplate("gpib1", &record, nullptr), 0);
  EXPECT_EQ(Dump(record), Dump(original));
}

TEST_F(BrivtelTest, WritingAnswersZeroWhenItCannot) {
  const BoardTemplate record = Defaults();
  const std::string path = PathOf("never.tpl");
  // None of these names could be found again: blanks around a name in a header are ignored, so "[
  // gpib0]" reads as gpib0, while ']' or a line break would end the header early.
  for (const char* name : {"", " gpib0", "gpib0 ", "\tgpib0", "gp]ib", "gp\nib", "gp\rib"})
    EXPECT_EQ(SetBoardTemplate(name, &record, 0, path.c_str()), 0) << name;
  EXPECT_EQ(SetBoardTemplate(nullptr, &record, 0, path.c_str()), 0);
  EXPECT_EQ(SetBoardTemplate("gpib0", nullptr, 0, path.c_str()), 0);
  EXPECT_EQ(SetBoardTemplate("gpib0", &record, 0, nullptr), 0);
  // Has to follow all the refused calls above: the arguments must be checked before the file is
  // opened for writing, or an empty file would be left behind.
  EXPECT_FALSE(FileExists(path)) << "nothing was created";
  const std::string inMissingFolder = PathOf("no-such-folder/file.tpl");
  EXPECT_EQ(SetBoardTemplate("gpib0", &record, 0, inMissingFolder.c_str()), 0);
  EXPECT_EQ(SetBoardTemplate("gpib0", &record, 0, Folder().c_str()), 0) << "a folder";
}

TEST_F(BrivtelTest, ChosenWriteFailsWithoutTouchingTheFile) {
  const std::string path = PathOf("chosen.tpl");
  const BoardTemplate boards[] = {RandomRecord(31), RandomRecord(32), RandomRecord(33)};
  // The counter is compared as a difference because earlier tests in the same process may have
  // written records too.
  const unsigned long callsBefore = brivtelSetBoardTemplateCalls();
  // Arms the second write from here on, once only: gpib0 succeeds, gpib1 fails and gpib2 succeeds
  // again.
  brivtelFailSetBoardTemplate(2, 0);
  EXPECT_NE(SetBoardTemplate("gpib0", &boards[0], 0, path.c_str()), 0);
  const std::string afterFirst = ReadBytes(path);
  EXPECT_EQ(SetBoardTemplate("gpib1", &boards[1], 0, path.c_str()), 0);
  EXPECT_EQ(ReadBytes(path), afterFirst);
  EXPECT_NE(SetBoardTemplate("gpib2", &boards[2], 0, path.c_str()), 0) << "fails once only";
  // Arming starts the count afresh, so 1 means the next call although three have gone before; the
  // second argument makes the later ones fail as well. TearDown disarms it.
  brivtelFailSetBoardTemplate(1, 1);
  EXPECT_EQ(SetBoardTemplate("gpib3", &boards[2], 0, path.c_str()), 0);
  EXPECT_EQ(SetBoardTemplate("gpib4", &boards[2], 0, path.c_str()), 0);
  // Three writes under the first arming and two under the second: refused calls are counted like
  // the others.
  EXPECT_EQ(brivtelSetBoardTemplateCalls() - callsBefore, 5u);
}

TEST(BrivtelExports, EntryPointsHaveUndecoratedNames) {
  const char* const exported[] = {"GetBoardTemplate",
                                  "SetBoardTemplate",
                                  "brivtelSetBoardTemplateCalls",
                                  "brivtelFailSetBoardTemplate",
                                  "brivtelLiveBlocks",
                                  "brivtelAllocationCount",
                                  "brivtelFailAllocation"};
#if defined(_WIN32)
  HMODULE library = LoadLibraryA("brivtel.dll");
  ASSERT_NE(library, nullptr);
  for (const char* name : exported)
    EXPECT_NE(reinterpret_cast<void*>(GetProcAddress(library, name)), nullptr) << name;
  // 32-bit stdcall names carry the size of their arguments: three of 4 bytes give @12, four give
  // @16. A caller that looks up the plain name would miss an export decorated this way.
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(library, "GetBoardTemplate@12")), nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(library, "SetBoardTemplate@16")), nullptr);
  FreeLibrary(library);
#else
  // RTLD_NOLOAD loads nothing and gives a handle only for a library already in the process. That
  // handle still counts as a reference, which dlclose gives back.
  void* library = dlopen("brivtel.dll", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr) << "linked, so already loaded";
  for (const char* name : exported) EXPECT_NE(dlsym(library, name), nullptr) << name;
  dlclose(library);
#endif
}

}  // namespace
}  // namespace brivtel_test
