// The template reader over files: a table of inputs and the sections and
// entries they give, then the reader's limits, failures and queries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "TempFile.h"
#include "TemplateHeapCheck.h"
#include "templatefile/TemplateDocument.h"
#include "templatefile/WorkBuffers.h"

namespace {

using ks::testing::TempFile;
using ks::testing::TemplateHeapTest;

// The document as text: "[name]@line" per section, " key=value@line" per
// entry ("q" after a quoted value), then "ignored@N".
std::string Render(const TemplateDocument* document) {
  std::string out;
  for (int32_t s = 1; s <= TemplateDocument_SectionCount(document); ++s) {
    const TemplateSection* section = TemplateDocument_Section(document, s);
    out += "[" + std::string(section->name) + "]@" + std::to_string(section->line) + "\n";
    for (int32_t e = 1; e <= TemplateSection_EntryCount(section); ++e) {
      const TemplateEntry* entry = TemplateSection_Entry(section, e);
      out += " " + std::string(entry->key) + "=" + entry->value + "@" + std::to_string(entry->line) +
             (entry->quoted ? "q" : "") + "\n";
    }
  }
  return out + "ignored@" + std::to_string(document->firstIgnoredLine);
}

struct ReadResult {
  int32_t result;
  std::string rendered;
};

ReadResult ReadBytes(const std::string& bytes, int sorted = 0, bool allowEmpty = false) {
  TempFile file(bytes);
  TemplateDocument* document = TemplateDocument_Create(sorted);
  if (!document) return {TPL_E_NOMEM, ""};
  document->allowEmptyValues = allowEmpty ? 1 : 0;
  const int32_t result = TemplateDocument_ReadFile(document, file.path().c_str());
  const std::string rendered = Render(document);
  TemplateDocument_Free(document);
  return {result, rendered};
}

class TemplateDocumentTest : public TemplateHeapTest {};

TEST_F(TemplateDocumentTest, FilesGiveTheirSectionsAndEntries) {
  struct Case {
    const char* what;
    std::string input;
    std::string expected;
  };
  const std::string longBase(255, 'k');
  const std::string tooLongBase(256, 'k');
  const Case cases[] = {
      {"three lines with CR LF", "[GPIB0]\r\na = 1\r\n[GPIB1]\r\n",
       "[GPIB0]@1\n a=1@2\n[GPIB1]@3\nignored@-1"},
      {"blanks around a header and text after it", "  \t[  GPIB 2 ]  tail ] x\r\nk=v\r\n",
       "[GPIB 2]@1\n k=v@2\nignored@-1"},
      {"empty header, unclosed header", "[ ]\n[open\n[A]\n", "[A]@3\nignored@1"},
      {"unclosed header first", "[open\n[]\n", "ignored@1"},
      {"nothing after '='", "[A]\nk =   \nj=\n", "[A]@1\nignored@2"},
      {"line beginning with '='", "[A]\n = v\n", "[A]@1\nignored@2"},
      {"line without '='", "[A]\njust text\n", "[A]@1\nignored@2"},
      {"further '=' belong to the value", "[A]\na = b = c\n", "[A]@1\n a=b = c@2\nignored@-1"},
      {"';' after content is text", "[A]\na = 1 ; note\n", "[A]@1\n a=1 ; note@2\nignored@-1"},
      {"comments", "; c = 1\n  ;[X]\n[A]\n;k=v\n", "[A]@3\nignored@-1"},
      {"entries before the first header dropped", "x=1\n[A]\ny=2\n",
       "[A]@2\n y=2@3\nignored@-1"},
      {"quoted value keeps inner blanks", "[A]\nq = \"  in side  \"\n",
       "[A]@1\n q=  in side  @2q\nignored@-1"},
      {"value that only begins with a quote", "[A]\nr = \"open\n", "[A]@1\n r=\"open@2\nignored@-1"},
      {"a single quote", "[A]\ns = \"\n", "[A]@1\n s=\"@2\nignored@-1"},
      {"empty quotes", "[A]\nt = \"\"\n", "[A]@1\n t=@2q\nignored@-1"},
      {"inner quotes stay", "[A]\nu = \"a\"b\"\n", "[A]@1\n u=a\"b@2q\nignored@-1"},
      {"key trimmed, case kept, repeats kept", "[A]\n  Key \t= 1\nkey=2\nKey=3\n[A]\n",
       "[A]@1\n Key=1@2\n key=2@3\n Key=3@4\n[A]@5\nignored@-1"},
      {"bytes from 0x80 are not white space", "[A]\nk = \xA0v\xA0\n",
       "[A]@1\n k=\xA0v\xA0@2\nignored@-1"},
      {"tab, VT, FF are white space", "[A]\n\t\v\fk\f=\v v \t\n", "[A]@1\n k=v@2\nignored@-1"},
      {"blank lines count but do not set ignored", "[A]\na=1\n   \n\t\nb=2\n",
       "[A]@1\n a=1@2\n b=2@5\nignored@-1"},
      {"CR alone ends lines", "[A]\rb=1\rc=2", "[A]@1\n b=1@2\n c=2@3\nignored@-1"},
      {"NUL ends lines", std::string("[A]\0b=1\0", 8), "[A]@1\n b=1@2\nignored@-1"},
      {"UTF-8 byte-order mark skipped", "\xEF\xBB\xBF[A]\r\n", "[A]@1\nignored@-1"},
      {"two bytes of a UTF-8 mark are text", "\xEF\xBB[A]\n", "ignored@1"},
      {"continued value joined", "[A]\nText Line1=ab\nText Line2=cd\nText Line3=ef\n",
       "[A]@1\n Text=abcdef@2\nignored@-1"},
      {"lone second part stays", "[A]\nText Line2=cd\n", "[A]@1\n Text Line2=cd@2\nignored@-1"},
      {"run broken by another key", "[A]\nText Line1=a\nOther=b\nText Line2=c\n",
       "[A]@1\n Text=a@2\n Other=b@3\n Text Line2=c@4\nignored@-1"},
      {"quoted parts keep their blanks", "[A]\nD Line1 = \"ab \"\nD Line2 = \" cd\"\n",
       "[A]@1\n D=ab  cd@2q\nignored@-1"},
      {"any N but 1 continues; a new 1 starts a run",
       "[A]\nK Line1=a\nK Line0=b\nK Line02=c\nK Line1=d\nK Line7=e\n",
       "[A]@1\n K=abc@2\n K=de@5\nignored@-1"},
      {"base names are not compared", "[A]\nA Line1=x\nB Line2=y\n", "[A]@1\n A=xy@2\nignored@-1"},
      {"not a continued key",
       "[A]\nK Line=1\nK Line2a=2\nK Line1 =3\nK line1=4\nK Line99999999999999999999=5\n",
       "[A]@1\n K Line=1@2\n K Line2a=2@3\n K=3@4\n K line1=4@5\n"
       " K Line99999999999999999999=5@6\nignored@-1"},
      {"runs in each section", "[A]\nT Line1=1\n[B]\nT Line2=2\nT Line1=3\nT Line2=4\n",
       "[A]@1\n T=1@2\n[B]@3\n T Line2=2@4\n T=34@5\nignored@-1"},
      {"base of 255 characters joined", "[A]\n" + longBase + " Line1=a\n" + longBase + " Line2=b\n",
       "[A]@1\n " + longBase + "=ab@2\nignored@-1"},
      {"base of 256 characters left unjoined",
       "[A]\n" + tooLongBase + " Line1=a\n" + tooLongBase + " Line2=b\n",
       "[A]@1\n " + tooLongBase + " Line1=a@2\n " + tooLongBase + " Line2=b@3\nignored@-1"},
  };
  for (const Case& c : cases) {
    const ReadResult read = ReadBytes(c.input);
    EXPECT_EQ(read.result, TPL_OK) << c.what;
    EXPECT_EQ(read.rendered, c.expected) << c.what;
  }
}

TEST_F(TemplateDocumentTest, WideByteOrderMarksAreRefused) {
  const std::string marks[] = {std::string("\xFF\xFE", 2), std::string("\xFE\xFF", 2),
                               std::string("\xFF\xFE\0\0", 4), std::string("\0\0\xFE\xFF", 4),
                               std::string("\xFF\xFE[\0A\0]\0", 8)};
  for (const std::string& mark : marks) EXPECT_EQ(ReadBytes(mark + "[A]\n").result, TPL_E_ENCODING);
  // Four bytes that only begin like a UTF-32 mark are still UTF-16 marks.
  EXPECT_EQ(ReadBytes(std::string("\xFF\xFE\0x", 4)).result, TPL_E_ENCODING);
  EXPECT_EQ(ReadBytes(std::string("\0\0\xFE", 3)).result, TPL_OK);
}

TEST_F(TemplateDocumentTest, EmptyValuesAreEntriesWhenTheDocumentAllowsThem) {
  const ReadResult read = ReadBytes("[A]\nk =  \nj=\"\"\n", 0, true);
  EXPECT_EQ(read.rendered, "[A]@1\n k=@2\n j=@3q\nignored@-1");
}

TEST_F(TemplateDocumentTest, SectionCountAndNames) {
  TempFile file("[GPIB0]\r\na = 1\r\n[GPIB1]\r\n");
  TemplateDocument* document = TemplateDocument_Create(0);
  ASSERT_EQ(TemplateDocument_ReadFile(document, file.path().c_str()), TPL_OK);
  EXPECT_EQ(TemplateDocument_SectionCount(document), 2);
  const char* name = "untouched";
  EXPECT_EQ(TemplateDocument_SectionName(document, 1, &name), 1);
  EXPECT_STREQ(name, "GPIB0");
  EXPECT_EQ(TemplateDocument_SectionName(document, 2, &name), 1);
  EXPECT_STREQ(name, "GPIB1");
  name = "untouched";
  for (int32_t index : {0, 3, -1, -2}) {
    EXPECT_EQ(TemplateDocument_SectionName(document, index, &name), 0) << index;
    EXPECT_STREQ(name, "untouched");
  }
  // A second read appends.
  ASSERT_EQ(TemplateDocument_ReadFile(document, file.path().c_str()), TPL_OK);
  EXPECT_EQ(TemplateDocument_SectionCount(document), 4);
  TemplateDocument_Free(document);
  TemplateDocument_Free(nullptr);
  EXPECT_EQ(TemplateDocument_SectionCount(nullptr), 0);
}

TEST_F(TemplateDocumentTest, MissingFileCannotBeOpened) {
  TemplateDocument* document = TemplateDocument_Create(0);
  const std::string missing = ks::testing::TempFolder() + "no-such-template-file.tpl";
  EXPECT_EQ(TemplateDocument_ReadFile(document, missing.c_str()), TPL_E_OPEN);
  EXPECT_EQ(TemplateDocument_ReadFile(document, nullptr), TPL_E_OPEN);
  EXPECT_EQ(TemplateDocument_ReadFile(nullptr, missing.c_str()), TPL_E_NOMEM);
  TemplateDocument_Free(document);
}

TEST_F(TemplateDocumentTest, LongLinesAreReadWholeAtEveryBufferBoundary) {
  // "k=" and the value: lines of 254 to 257, 510 to 513, ... characters, and
  // the 5000-character line of a buffer grown to 8192 bytes. (Each file uses
  // one kind of line end throughout.)
  for (size_t length : {254u, 255u, 256u, 257u, 510u, 511u, 512u, 513u, 4095u, 4096u, 5000u}) {
    const std::string value(length - 2, 'v');
    for (const std::string end : {"\n", "\r\n", ""}) {
      const std::string header = "[A]" + (end.empty() ? std::string("\n") : end);
      const ReadResult read =
          ReadBytes(header + "k=" + value + end + (end.empty() ? "" : "z=1" + end));
      EXPECT_EQ(read.result, TPL_OK);
      const std::string expected =
          "[A]@1\n k=" + value + "@2\n" + (end.empty() ? "" : " z=1@3\n") + "ignored@-1";
      EXPECT_EQ(read.rendered, expected) << length << " characters, end \"" << end << "\"";
    }
  }
}

TEST_F(TemplateDocumentTest, LastLineThatFillsTheBufferKeepsItsOwnNumber) {
  // 255 characters at the end without a line end: no line end was ever seen
  // for it, yet it is line 2.
  const ReadResult read = ReadBytes("[A]\nk=" + std::string(253, 'v'));
  EXPECT_EQ(read.rendered, "[A]@1\n k=" + std::string(253, 'v') + "@2\nignored@-1");
}

TEST_F(TemplateDocumentTest, PathIsKeptCutTo255BytesAndTheWholePathIsRead) {
  const std::string folder = ks::testing::TempFolder();
  ASSERT_LT(folder.size(), 200u);
  const std::string name(258 - folder.size(), 'p');
  TempFile file(name, "[A]\n");
  ASSERT_EQ(file.path().size(), 258u);
  TemplateDocument* document = TemplateDocument_Create(0);
  ASSERT_EQ(TemplateDocument_ReadFile(document, file.path().c_str()), TPL_OK);
  EXPECT_EQ(TemplateDocument_SectionCount(document), 1);
  EXPECT_EQ(std::string(document->path), file.path().substr(0, 255));
  EXPECT_NE(document->lastWrite, 0u);
  TemplateDocument_Free(document);
}

TEST_F(TemplateDocumentTest, LastWriteTimeOfTheFileIsRecorded) {
  TempFile file("[A]\n");
  uint64_t time = 0;
  ASSERT_EQ(GetFileWriteTime(file.path().c_str(), &time), TPL_OK);
  // Between 2020 and 2200, in 100-ns intervals since 1601.
  EXPECT_GT(time, 132223104000000000ull);
  EXPECT_LT(time, 189000000000000000ull);
  TemplateDocument* document = TemplateDocument_Create(0);
  ASSERT_EQ(TemplateDocument_ReadFile(document, file.path().c_str()), TPL_OK);
  EXPECT_EQ(document->lastWrite, time);
  EXPECT_EQ(std::string(document->path), file.path());
  TemplateDocument_Free(document);

  uint64_t untouched = 7;
  EXPECT_EQ(GetFileWriteTime("", &untouched), TPL_E_EMPTY_PATH);
  EXPECT_EQ(GetFileWriteTime(nullptr, &untouched), TPL_E_EMPTY_PATH);
  const std::string missing = ks::testing::TempFolder() + "no-such-template-file.tpl";
  EXPECT_EQ(GetFileWriteTime(missing.c_str(), &untouched), TPL_E_NO_FILE);
  EXPECT_EQ(untouched, 7u);
}

// An input that fails its second read.
struct FailingInput {
  int reads = 0;
  static int32_t Read(void* context, size_t, size_t* delivered, void* buffer) {
    FailingInput* input = static_cast<FailingInput*>(context);
    *delivered = 0;
    if (++input->reads > 1) return TPL_E_READ;
    static const char kText[] = "[A]\nk=1\n[B]\nhalf a li";
    std::memcpy(buffer, kText, sizeof kText - 1);
    *delivered = sizeof kText - 1;
    return 0;
  }
};

TEST_F(TemplateDocumentTest, ReadErrorEndsTheParseAndKeepsWhatWasBuilt) {
  FailingInput input;
  LineSource* source = LineSource_Create(&FailingInput::Read, &input);
  TemplateDocument* document = TemplateDocument_Create(0);
  EXPECT_EQ(TemplateDocument_Read(document, source), TPL_E_READ);
  EXPECT_EQ(Render(document), "[A]@1\n k=1@2\n[B]@3\nignored@-1");
  TemplateDocument_Free(document);
  LineSource_Free(source);
}

TEST_F(TemplateDocumentTest, OutOfMemoryAnywhereGivesNomemAndNoLeak) {
  const std::string bytes = "\xEF\xBB\xBF; template\r\n[GPIB0]\r\nname = \"Bench\"\r\n"
                            "D Line1 = ab\r\nD Line2 = cd\r\nlong = " +
                            std::string(700, 'x') + "\r\n[GPIB1]\r\nk = 1\r\n";
  const std::string expected = ReadBytes(bytes).rendered;
  TempFile file(bytes);
  ks::testing::ForEachTemplateHeapFault([&](unsigned long nth, bool persistent) {
    TemplateDocument* document = TemplateDocument_Create(0);
    if (!document) return;
    const int32_t result = TemplateDocument_ReadFile(document, file.path().c_str());
    EXPECT_TRUE(result == TPL_OK || result == TPL_E_NOMEM) << result;
    if (result == TPL_OK) {
      EXPECT_EQ(Render(document), expected) << "allocation " << nth << (persistent ? " on" : "");
    }
    TemplateDocument_Free(document);
  });
}

TEST_F(TemplateDocumentTest, BufferDoublingThatWouldOverflowFails) {
  WorkBuffers buffers;
  ASSERT_TRUE(WorkBuffers_Init(&buffers, kFirstLineBufferSize));
  ASSERT_TRUE(WorkBuffers_Grow(&buffers));
  EXPECT_EQ(buffers.size, 512u);
  const size_t real = buffers.size;
  buffers.size = SIZE_MAX / 2 + 1;
  EXPECT_FALSE(WorkBuffers_Grow(&buffers));
  EXPECT_EQ(buffers.size, SIZE_MAX / 2 + 1) << "the size is never wrapped";
  buffers.size = real;
  WorkBuffers_Free(&buffers);
}

TEST_F(TemplateDocumentTest, ClassifyLineKindsAndOutputs) {
  struct Case {
    const char* line;
    int32_t kind;
    const char* section;
    const char* key;
    const char* value;
  };
  const Case cases[] = {
      {"  ; note", kLineComment, "", "", ""},
      {"[ Name ] rest", kLineSection, "Name", "", ""},
      {"[]", kLineIgnored, "", "", ""},
      {"[  ", kLineIgnored, "", "", ""},
      {" key = a value ", kLineEntry, "", "key", "a value"},
      {"key =", kLineEmptyValue, "", "key", ""},
      {"= value", kLineIgnored, "", "", ""},
      {"  \t= value", kLineIgnored, "", "", ""},
      {"no equals", kLineIgnored, "", "", ""},
      {"", kLineIgnored, "", "", ""},
      {"k=[x]", kLineEntry, "", "k", "[x]"},
  };
  for (const Case& c : cases) {
    char section[64] = "";
    char key[64] = "";
    char value[64] = "";
    EXPECT_EQ(ClassifyLine(c.line, section, key, value), c.kind) << c.line;
    EXPECT_STREQ(section, c.section) << c.line;
    EXPECT_STREQ(key, c.key) << c.line;
    EXPECT_STREQ(value, c.value) << c.line;
  }
}

TEST_F(TemplateDocumentTest, JoiningANullDocumentFails) {
  EXPECT_EQ(JoinContinuedEntries(nullptr), TPL_E_NOMEM);
}

TEST_F(TemplateDocumentTest, SortedDocumentsOrderEntriesAndSectionsIgnoringCase) {
  const ReadResult read =
      ReadBytes("[b]\nzeta=1\n Alpha=2\nbeta=3\n[  A]\n[C ]\n[B1]\n", 1);
  EXPECT_EQ(read.rendered,
            "[A]@5\n[b]@1\n Alpha=2@3\n beta=3@4\n zeta=1@2\n[B1]@7\n[C]@6\nignored@-1");
}

TEST_F(TemplateDocumentTest, SortingComparesExactlyOrIgnoringCaseAndTrailingBlanks) {
  TempFile file("[x]\nb=1\nA=2\nB=3\na=4\n\xE9=5\nz=6\n");
  TemplateDocument* document = TemplateDocument_Create(0);
  ASSERT_EQ(TemplateDocument_ReadFile(document, file.path().c_str()), TPL_OK);
  EXPECT_EQ(document->sorted, 0);
  document->caseSensitive = 1;
  TemplateDocument_Sort(document);
  EXPECT_EQ(document->sorted, 1);
  EXPECT_EQ(TemplateDocument_Section(document, 1)->sorted, 1);
  EXPECT_EQ(Render(document),
            "[x]@1\n A=2@3\n B=3@4\n a=4@5\n b=1@2\n z=6@7\n \xE9=5@6\nignored@-1");
  TemplateDocument_Free(document);
}

}  // namespace
