// The driver library stand-in: board records written as template-file
// sections and read back, byte for byte; the rest of the file kept; fields
// with missing or malformed entries left as the caller had them.
#include <gtest/gtest.h>
#include <windows.h>

#include <brivtel.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "../../templatefile/TempFile.h"
#include "board/BoardTemplate.h"
#include "templatefile/TemplateDocument.h"

#if !defined(_WIN32)
#include <dlfcn.h>
#endif

namespace {

using ks::testing::ReadFileBytes;
using ks::testing::TempFile;
using ks::testing::WriteFileBytes;

BoardTemplate RandomRecord(unsigned seed) {
  std::mt19937 random(seed);
  BoardTemplate record;
  unsigned char* bytes = reinterpret_cast<unsigned char*>(&record);
  for (size_t i = 0; i < sizeof record; ++i) bytes[i] = static_cast<unsigned char>(random());
  return record;
}

BoardTemplate Defaults() {
  BoardTemplate record;
  std::memset(&record, 0, sizeof record);
  return *InitBoardTemplate(&record);
}

std::string Dump(const BoardTemplate& record) {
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

class BrivtelTest : public ::testing::Test {
 protected:
  void TearDown() override { brivtelFailSetBoardTemplate(0, 0); }

  // A path for a file that does not exist yet, deleted afterwards.
  std::string NewPath() {
    files.push_back(std::make_unique<TempFile>());
    DeleteFileA(files.back()->path().c_str());
    return files.back()->path();
  }

  std::vector<std::unique_ptr<TempFile>> files;
};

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
  BoardTemplate lines = RandomRecord(7);
  std::strcpy(lines.nameText, "two\r\nlines\n");
  std::strcpy(lines.addressText, "\rcr");
  records.push_back({"CR and LF in texts", lines});
  BoardTemplate exact = Defaults();
  std::memset(exact.nameText, 'n', 99);
  exact.nameText[99] = '\0';
  std::memset(exact.addressText, 'a', 100);
  records.push_back({"99 and 100 characters", exact});
  for (unsigned seed : {1u, 2u, 3u, 4u, 5u}) records.push_back({"random", RandomRecord(seed)});

  for (const auto& [what, record] : records) {
    const std::string path = NewPath();
    ASSERT_NE(SetBoardTemplate("gpib0", &record, 0, path.c_str()), 0) << what;
    BoardTemplate read = RandomRecord(99);
    ASSERT_NE(GetBoardTemplate("gpib0", &read, path.c_str()), 0) << what;
    EXPECT_EQ(Dump(read), Dump(record)) << what << "\n" << ReadFileBytes(path);
  }
}

TEST_F(BrivtelTest, SectionIsOneReadableEntryPerField) {
  const std::string path = NewPath();
  const BoardTemplate record = Defaults();
  ASSERT_NE(SetBoardTemplate("gpib0", &record, 0, path.c_str()), 0);
  EXPECT_EQ(ReadFileBytes(path),
            "[gpib0]\r\n"
            "prop47Flag = 1\r\nboardNumber = 0\r\nnameText = \"None\"\r\nprop49 = 0\r\n"
            "prop14 = 255\r\nprop4AFlag = 0\r\nprop4B = 255\r\nbyte109 = 0\r\nbyte110 = 1\r\n"
            "prop4C = 0\r\nprop4DFlag = 0\r\nprop4EFlag = 0\r\nprop4FFlag = 0\r\n"
            "prop50Flag = 1\r\naddressText = \"xxx.xxx.xxx.xxx\"\r\nprop52 = 0\r\n"
            "byte217 = 0\r\nbyte218 = 0\r\nprop53 = 0\r\nbyte220 = 0\r\nbyte221 = 0\r\n"
            "prop55 = 0\r\nbyte223 = 0\r\nprop54 = 0\r\nprop56Flag = 1\r\nbyte226 = 0\r\n"
            "prop57 = -1\r\nbyte231 = 0\r\nprop58Flag = 0\r\nprop59 = 2\r\nprop5A = 13\r\n");

  BoardTemplate tailed = Defaults();
  tailed.nameText[10] = 0x5A;
  std::memset(tailed.addressText, 0, sizeof tailed.addressText);
  std::strcpy(tailed.addressText, "x\ny");
  ASSERT_NE(SetBoardTemplate("gpib0", &tailed, 0, path.c_str()), 0);
  const std::string text = ReadFileBytes(path);
  EXPECT_NE(text.find("nameTextTail = 00000000005A\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("addressTextHex = 780A79\r\n"), std::string::npos) << text;
}

TEST_F(BrivtelTest, SectionsWrittenOneByOneReadBackThroughTheTemplateReader) {
  const std::string path = NewPath();
  const BoardTemplate boards[] = {RandomRecord(11), RandomRecord(12), RandomRecord(13)};
  const char* names[] = {"gpib1", "gpib0", "gpib7"};
  for (int i = 0; i < 3; ++i) ASSERT_NE(SetBoardTemplate(names[i], &boards[i], 0, path.c_str()), 0);

  TemplateDocument* document = TemplateDocument_Create(0);
  ASSERT_EQ(TemplateDocument_ReadFile(document, path.c_str()), TPL_OK);
  EXPECT_EQ(document->firstIgnoredLine, -1) << "every line is a header or an entry";
  ASSERT_EQ(TemplateDocument_SectionCount(document), 3);
  for (int32_t i = 1; i <= 3; ++i) {
    const char* name = nullptr;
    ASSERT_EQ(TemplateDocument_SectionName(document, i, &name), 1);
    EXPECT_STREQ(name, names[i - 1]);
    EXPECT_GE(TemplateSection_EntryCount(TemplateDocument_Section(document, i)), 31)
        << "31 fields, and tails where random text bytes follow a terminator";
    BoardTemplate read = Defaults();
    ASSERT_NE(GetBoardTemplate(name, &read, path.c_str()), 0);
    EXPECT_EQ(Dump(read), Dump(boards[i - 1])) << name;
  }
  TemplateDocument_Free(document);
}

TEST_F(BrivtelTest, ReplacingASectionKeepsEverythingElse) {
  const std::string path = NewPath();
  const std::string before = "\xEF\xBB\xBF; settings of this bench\r\n[Settings]\r\nmode = 2\r\n";
  const std::string after = "[Other]\nk = v\n; the end";
  const BoardTemplate first = RandomRecord(21);
  const BoardTemplate second = RandomRecord(22);
  ASSERT_TRUE(WriteFileBytes(path, before));
  ASSERT_NE(SetBoardTemplate("gpib3", &first, 0, path.c_str()), 0);
  const std::string written = ReadFileBytes(path);
  ASSERT_EQ(written.compare(0, before.size(), before), 0) << "appended after what was there";
  ASSERT_TRUE(WriteFileBytes(path, written + after));
  ASSERT_NE(SetBoardTemplate("GPIB3", &second, 0, path.c_str()), 0);

  std::string expected = before;
  std::string section = ReadFileBytes(path).substr(before.size());
  section = section.substr(0, section.size() - after.size());
  expected += section + after;
  EXPECT_EQ(ReadFileBytes(path), expected);
  EXPECT_EQ(section.compare(0, 9, "[GPIB3]\r\n"), 0) << section;
  BoardTemplate read = Defaults();
  ASSERT_NE(GetBoardTemplate("gpib3", &read, path.c_str()), 0);
  EXPECT_EQ(Dump(read), Dump(second));
}

TEST_F(BrivtelTest, FurtherSectionsOfTheSameNameAreDropped) {
  const std::string path = NewPath();
  ASSERT_TRUE(WriteFileBytes(path, "[gpib0]\nboardNumber = 1\n[a]\nx = 1\n[Gpib0]\nboardNumber = 2\n"));
  const BoardTemplate record = RandomRecord(5);
  ASSERT_NE(SetBoardTemplate("gpib0", &record, 0, path.c_str()), 0);
  TemplateDocument* document = TemplateDocument_Create(0);
  ASSERT_EQ(TemplateDocument_ReadFile(document, path.c_str()), TPL_OK);
  ASSERT_EQ(TemplateDocument_SectionCount(document), 2);
  const char* name = nullptr;
  TemplateDocument_SectionName(document, 1, &name);
  EXPECT_STREQ(name, "gpib0");
  TemplateDocument_SectionName(document, 2, &name);
  EXPECT_STREQ(name, "a");
  TemplateDocument_Free(document);
}

TEST_F(BrivtelTest, MissingOrMalformedEntriesLeaveTheCallersFields) {
  const std::string path = NewPath();
  ASSERT_TRUE(WriteFileBytes(path,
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
                             "byte110 = \n"));
  BoardTemplate record = Defaults();
  record.prop4C = 9;
  BoardTemplate expected = record;
  ASSERT_NE(GetBoardTemplate("GPIB4", &record, path.c_str()), 0);
  expected.boardNumber = 4;
  expected.prop49 = 16;
  expected.byte109 = 7;
  EXPECT_EQ(Dump(record), Dump(expected)) << "a malformed tail leaves the whole name as it was";
  EXPECT_EQ(record.prop14, kNoBoard) << "without a valid prop14 the record stays no board";

  ASSERT_TRUE(WriteFileBytes(path, "[gpib4]\nnameText = plain words\nnameTextTail = 00AB\n"));
  ASSERT_NE(GetBoardTemplate("gpib4", &record, path.c_str()), 0);
  EXPECT_STREQ(record.nameText, "plain words");
  EXPECT_EQ(static_cast<unsigned char>(record.nameText[13]), 0xAB);
  EXPECT_EQ(record.nameText[14], 0) << "the rest of the field is zero";
}

TEST_F(BrivtelTest, MissingFileOrSectionReadsNothing) {
  const std::string path = NewPath();
  const BoardTemplate original = RandomRecord(3);
  BoardTemplate record = original;
  EXPECT_EQ(GetBoardTemplate("gpib0", &record, path.c_str()), 0);
  ASSERT_TRUE(WriteFileBytes(path, "[gpib1]\nboardNumber = 1\n"));
  EXPECT_EQ(GetBoardTemplate("gpib0", &record, path.c_str()), 0);
  EXPECT_EQ(GetBoardTemplate(nullptr, &record, path.c_str()), 0);
  EXPECT_EQ(GetBoardTemplate("gpib1", nullptr, path.c_str()), 0);
  EXPECT_EQ(GetBoardTemplate("gpib1", &record, nullptr), 0);
  EXPECT_EQ(Dump(record), Dump(original));
}

TEST_F(BrivtelTest, WritingAnswersZeroWhenItCannot) {
  const BoardTemplate record = Defaults();
  const std::string path = NewPath();
  for (const char* name : {"", " gpib0", "gpib0 ", "gp]ib", "gp\nib"})
    EXPECT_EQ(SetBoardTemplate(name, &record, 0, path.c_str()), 0) << name;
  EXPECT_EQ(SetBoardTemplate(nullptr, &record, 0, path.c_str()), 0);
  EXPECT_EQ(SetBoardTemplate("gpib0", nullptr, 0, path.c_str()), 0);
  EXPECT_EQ(SetBoardTemplate("gpib0", &record, 0, nullptr), 0);
  const std::string inMissingFolder = ks::testing::TempFolder() + "no-such-folder-4d1c/file.tpl";
  EXPECT_EQ(SetBoardTemplate("gpib0", &record, 0, inMissingFolder.c_str()), 0);
}

TEST_F(BrivtelTest, ChosenWriteFailsWithoutTouchingTheFile) {
  const std::string path = NewPath();
  const BoardTemplate boards[] = {RandomRecord(31), RandomRecord(32), RandomRecord(33)};
  const unsigned long callsBefore = brivtelSetBoardTemplateCalls();
  brivtelFailSetBoardTemplate(2, 0);
  EXPECT_NE(SetBoardTemplate("gpib0", &boards[0], 0, path.c_str()), 0);
  const std::string afterFirst = ReadFileBytes(path);
  EXPECT_EQ(SetBoardTemplate("gpib1", &boards[1], 0, path.c_str()), 0);
  EXPECT_EQ(ReadFileBytes(path), afterFirst);
  EXPECT_NE(SetBoardTemplate("gpib2", &boards[2], 0, path.c_str()), 0) << "fails once only";
  brivtelFailSetBoardTemplate(1, 1);
  EXPECT_EQ(SetBoardTemplate("gpib3", &boards[2], 0, path.c_str()), 0);
  EXPECT_EQ(SetBoardTemplate("gpib4", &boards[2], 0, path.c_str()), 0);
  EXPECT_EQ(brivtelSetBoardTemplateCalls() - callsBefore, 5u);
}

TEST(BrivtelExports, EntryPointsHaveUndecoratedNames) {
#if defined(_WIN32)
  HMODULE library = LoadLibraryA("brivtel.dll");
  ASSERT_NE(library, nullptr);
  EXPECT_NE(reinterpret_cast<void*>(GetProcAddress(library, "GetBoardTemplate")), nullptr);
  EXPECT_NE(reinterpret_cast<void*>(GetProcAddress(library, "SetBoardTemplate")), nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(library, "GetBoardTemplate@12")), nullptr);
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(library, "TemplateDocument_ReadFile")), nullptr);
  FreeLibrary(library);
#else
  void* library = dlopen("brivtel.dll", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(library, nullptr) << "linked, so already loaded";
  EXPECT_NE(dlsym(library, "GetBoardTemplate"), nullptr);
  EXPECT_NE(dlsym(library, "SetBoardTemplate"), nullptr);
  EXPECT_EQ(dlsym(library, "TemplateDocument_ReadFile"), nullptr) << "the reader stays inside";
  dlclose(library);
#endif
}

}  // namespace
