// The template reader: a table of inputs read from memory and the sections
// and entries they give; what reading a file adds (the same result, the
// path and its write time, failures); limits, running out of memory, and
// the reader's internals (line classification, joining, sorting).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "AllocationFaults.h"
#include "TestFolders.h"
#include "templatefile/TemplateDocument.h"
#include "templatefile/TemplateInternals.h"
#include "templatefile/WorkBuffers.h"

namespace {

using ks::testing::Allocator;
using ks::testing::FaultRun;
using ks::testing::ForEachAllocationFault;
using ks::testing::TempFolder;

// The document as lines: "[name]@line" per section, " key=value@line" per
// entry ("q" after a quoted value).
std::vector<std::string> Lines(const TemplateDocument* document) {
  // Sections and entries are numbered from 1, so both loops include the count itself. A null
  // document counts zero sections and gives no lines. For "[GPIB0]" followed by "a = 1" the result
  // is "[GPIB0]@1" and " a=1@2".
  std::vector<std::string> lines;
  for (int32_t s = 1; s <= TemplateDocument_SectionCount(document); ++s) {
    const TemplateSection* section = TemplateDocument_Section(document, s);
    lines.push_back("[" + std::string(section->name) + "]@" + std::to_string(section->line));
    for (int32_t e = 1; e <= TemplateSection_EntryCount(section); ++e) {
      const TemplateEntry* entry = TemplateSection_Entry(section, e);
      lines.push_back(" " + std::string(entry->key) + "=" + entry->value + "@" +
                      std::to_string(entry->line) + (entry->quoted ? "q" : ""));
    }
  }
  return lines;
}

// The lines joined, each ended by "\n", then "ignored@N".
std::string Render(const TemplateDocument* document) {
  // Unlike Lines, this reads a field of the document directly, so the document must not be null.
  // firstIgnoredLine is -1 as long as no line was ignored, so an empty document renders as
  // "ignored@-1" alone.
  std::string out;
  for (const std::string& line : Lines(document)) out += line + "\n";
  return out + "ignored@" + std::to_string(document->firstIgnoredLine);
}

// Holds copies, so a test can compare the outcome after Read has freed the document.
struct ReadResult {
  int32_t result;
  std::string rendered;
};

// Reads `bytes` from memory, or with `path` from that file, into a new
// document.
ReadResult Read(const std::string& bytes, int sorted = 0, bool allowEmpty = false,
                const char* path = nullptr) {
  TemplateDocument* document = TemplateDocument_Create(sorted);
  // Without a document there is nothing to render, so the text stays empty, which differs from the
  // "ignored@-1" of a document that was created but holds nothing.
  if (!document) return {TPL_E_NOMEM, ""};
  // The flag has to be set before reading, because it decides whether a line such as "k =" becomes
  // an entry or is ignored while the lines are parsed.
  document->allowEmptyValues = allowEmpty ? 1 : 0;
  const int32_t result = path ? TemplateDocument_ReadFile(document, path)
                              : TemplateDocument_ReadMemory(document, bytes.data(), bytes.size());
  // Rendering comes before the free: the names, keys and values are read through pointers into the
  // document.
  const std::string rendered = Render(document);
  TemplateDocument_Free(document);
  return {result, rendered};
}

TEST(TemplateDocumentTest, InputsGiveTheirSectionsAndEntries) {
  struct Case {
    const char* what;
    std::string input;
    std::string expected;
  };
  // These two lengths sit on either side of the limit for joining: a base name of 255 characters
  // is joined, one of 256 keeps its " Line1" and " Line2" keys as separate entries.
  const std::string longBase(255, 'k');
  const std::string tooLongBase(256, 'k');
  const Case cases[] = {
      {"empty input", "", "ignored@-1"},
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
      {"entries before the first header dropped", "x=1\n[A]\ny=2\n", "[A]@2\n y=2@3\nignored@-1"},
      {"quoted value keeps inner blanks", "[A]\nq = \"  in side  \"\n",
       "[A]@1\n q=  in side  @2q\nignored@-1"},
      {"value that only begins with a quote", "[A]\nr = \"open\n",
       "[A]@1\n r=\"open@2\nignored@-1"},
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
      {"a UTF-8 mark alone", "\xEF\xBB\xBF", "ignored@-1"},
      {"two bytes of a UTF-8 mark are text", "\xEF\xBB[A]\n", "ignored@1"},
      {"three bytes that only begin like a UTF-32 mark", std::string("\0\0\xFE", 3), "ignored@3"},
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
    const ReadResult read = Read(c.input);
    // Lines that cannot be used are not errors: the read succeeds and reports them through
    // firstIgnoredLine.
    EXPECT_EQ(read.result, TPL_OK) << c.what;
    EXPECT_EQ(read.rendered, c.expected) << c.what;
  }
}

TEST(TemplateDocumentTest, WideByteOrderMarksAreRefused) {
  const std::string inputs[] = {
      std::string("\xFF\xFE", 2),
      std::string("\xFE\xFF", 2),
      std::string("\xFF\xFE\0\0", 4),
      std::string("\0\0\xFE\xFF", 4),
      std::string("\xFF\xFE[\0A\0]\0", 8),
      std::string("\xFE\xFF[A]\n", 6),
      // Four bytes that only begin like a UTF-32 mark still begin with a
      // UTF-16 one.
      std::string("\xFF\xFE\0x", 4),
  };
  // The mark alone decides: the input FE FF followed by plain "[A]" is refused as well, although
  // its text would parse without the mark. FF FE 00 00 begins with both a UTF-32 and a UTF-16
  // mark, and either reading leads to the same refusal.
  for (const std::string& input : inputs) {
    TemplateDocument* document = TemplateDocument_Create(0);
    ASSERT_NE(document, nullptr);
    EXPECT_EQ(TemplateDocument_ReadMemory(document, input.data(), input.size()), TPL_E_ENCODING)
        << input.size() << " bytes";
    // The refusal comes before any section is added, so the caller's document stays empty.
    EXPECT_EQ(TemplateDocument_SectionCount(document), 0);
    TemplateDocument_Free(document);
  }
}

TEST(TemplateDocumentTest, MemoryEntryRefusesWhatItCannotRead) {
  TemplateDocument* document = TemplateDocument_Create(0);
  ASSERT_NE(document, nullptr);
  // A null pointer is an error when a size comes with it; with size 0 it counts as an empty input,
  // as the next call shows.
  EXPECT_EQ(TemplateDocument_ReadMemory(document, nullptr, 4), TPL_E_OPEN);
  EXPECT_EQ(TemplateDocument_ReadMemory(document, nullptr, 0), TPL_OK) << "nothing to read";
  EXPECT_EQ(TemplateDocument_SectionCount(document), 0);
  // A null document is reported as out of memory, so the result of a failed
  // TemplateDocument_Create can be passed straight on and gives the fitting code.
  EXPECT_EQ(TemplateDocument_ReadMemory(nullptr, "[A]\n", 4), TPL_E_NOMEM);
  // The size bounds the read: what follows it is never looked at.
  const char text[] = "[A]\n[B]\n";
  // Four bytes cover "[A]" and its line end, so "[B]" lies outside the read. The earlier calls
  // added nothing to this document, which is why one section is expected.
  ASSERT_EQ(TemplateDocument_ReadMemory(document, text, 4), TPL_OK);
  EXPECT_EQ(Render(document), "[A]@1\nignored@-1");
  TemplateDocument_Free(document);
}

TEST(TemplateDocumentTest, EmptyValuesAreEntriesWhenTheDocumentAllowsThem) {
  // The flag matters for k, whose value is empty without quotes and would otherwise be an ignored
  // line. The quoted empty value of j is an entry with or without the flag.
  const ReadResult read = Read("[A]\nk =  \nj=\"\"\n", 0, true);
  EXPECT_EQ(read.rendered, "[A]@1\n k=@2\n j=@3q\nignored@-1");
}

TEST(TemplateDocumentTest, SectionCountAndNames) {
  const std::string text = "[GPIB0]\r\na = 1\r\n[GPIB1]\r\n";
  TemplateDocument* document = TemplateDocument_Create(0);
  ASSERT_EQ(TemplateDocument_ReadMemory(document, text.data(), text.size()), TPL_OK);
  EXPECT_EQ(TemplateDocument_SectionCount(document), 2);
  const char* name = "untouched";
  EXPECT_EQ(TemplateDocument_SectionName(document, 1, &name), 1);
  EXPECT_STREQ(name, "GPIB0");
  EXPECT_EQ(TemplateDocument_SectionName(document, 2, &name), 1);
  EXPECT_STREQ(name, "GPIB1");
  name = "untouched";
  // With two sections, 0 and 3 lie just outside the range. Here 0 and -1 do not mean last and
  // first as they do for the ordered list, and a refused index leaves the output pointer as it
  // was.
  for (int32_t index : {0, 3, -1, -2}) {
    EXPECT_EQ(TemplateDocument_SectionName(document, index, &name), 0) << index;
    EXPECT_STREQ(name, "untouched");
  }
  // A second read appends.
  ASSERT_EQ(TemplateDocument_ReadMemory(document, text.data(), text.size()), TPL_OK);
  // Two sections from the first read and two from the second; sections with equal names are kept
  // side by side, not merged.
  EXPECT_EQ(TemplateDocument_SectionCount(document), 4);
  TemplateDocument_Free(document);
  // Freeing null and counting the sections of null are both accepted, so cleanup code needs no
  // check of its own.
  TemplateDocument_Free(nullptr);
  EXPECT_EQ(TemplateDocument_SectionCount(nullptr), 0);
}

TEST(TemplateDocumentTest, FilesReadAsTheSameBytesInMemory) {
  // Byte-order marks, files shorter than a mark, line ends, a continued
  // value, and a line across several blocks of the line source.
  const std::string inputs[] = {
      "",
      "[",
      "\xEF\xBB",
      "\xEF\xBB\xBF",
      "\xEF\xBB\xBF[A]\r\nk = 1\r\n",
      std::string("\xFF\xFE", 2),
      std::string("\0\0\xFE\xFF[A]\n", 8),
      std::string("\0\0\xFE", 3),
      "[A]\rD Line1=a\rD Line2=\"b \"\r",
      "[A]\nk=" + std::string(5000, 'v') + "\nz=1",
  };
  TempFolder folder;
  for (const std::string& input : inputs) {
    const std::string path = folder.MakeFile("same.tpl", input);
    // With a path given, Read takes the bytes from the file and does not use its first argument.
    // The memory read of the same input is then the reference for both the result code and the
    // rendered text, so inputs that are refused must be refused alike.
    const ReadResult fromFile = Read(input, 0, false, path.c_str());
    const ReadResult fromMemory = Read(input);
    // The message shows at most 16 characters, as one of the inputs is longer than 5,000.
    EXPECT_EQ(fromFile.result, fromMemory.result) << input.substr(0, 16);
    EXPECT_EQ(fromFile.rendered, fromMemory.rendered) << input.substr(0, 16);
  }
}

TEST(TemplateDocumentTest, MissingFileCannotBeOpened) {
  TempFolder folder;
  TemplateDocument* document = TemplateDocument_Create(0);
  const std::string missing = folder.Path() + "no-such-template-file.tpl";
  EXPECT_EQ(TemplateDocument_ReadFile(document, missing.c_str()), TPL_E_OPEN);
  EXPECT_EQ(TemplateDocument_ReadFile(document, nullptr), TPL_E_OPEN);
  // The document is checked before the file: the path is missing here too, yet the code is the one
  // for a null document.
  EXPECT_EQ(TemplateDocument_ReadFile(nullptr, missing.c_str()), TPL_E_NOMEM);
  // A failed open must not leave the name of a file that was not read in the document.
  EXPECT_STREQ(document->path, "");
  TemplateDocument_Free(document);
}

TEST(TemplateDocumentTest, LongLinesAreReadWholeAtEveryBufferBoundary) {
  // "k=" and the value: lines of 254 to 257, 510 to 513, ... characters, and
  // the 5000-character line of a buffer grown to 8192 bytes. (Each input
  // uses one kind of line end throughout.)
  for (size_t length : {254u, 255u, 256u, 257u, 510u, 511u, 512u, 513u, 4095u, 4096u, 5000u}) {
    // The two characters of "k=" count towards the line, so a length of 256 needs a value of 254.
    const std::string value(length - 2, 'v');
    for (const std::string end : {"\n", "\r\n", ""}) {
      const std::string header = "[A]" + (end.empty() ? std::string("\n") : end);
      const ReadResult read = Read(header + "k=" + value + end + (end.empty() ? "" : "z=1" + end));
      EXPECT_EQ(read.result, TPL_OK);
      const std::string expected =
          "[A]@1\n k=" + value + "@2\n" + (end.empty() ? "" : " z=1@3\n") + "ignored@-1";
      EXPECT_EQ(read.rendered, expected) << length << " characters, end \"" << end << "\"";
    }
  }
}

TEST(TemplateDocumentTest, LastLineThatFillsTheBufferKeepsItsOwnNumber) {
  // 255 characters at the end without a line end: no line end was ever seen
  // for it, yet it is line 2.
  const ReadResult read = Read("[A]\nk=" + std::string(253, 'v'));
  EXPECT_EQ(read.rendered, "[A]@1\n k=" + std::string(253, 'v') + "@2\nignored@-1");
}

TEST(TemplateDocumentTest, PathIsKeptCutTo255BytesAndTheWholePathIsRead) {
  TempFolder folder;
  // The file name below is padded to bring the path to 258 characters. A longer folder could make
  // the subtraction wrap round, as sizes are unsigned, so the test stops here first.
  ASSERT_LT(folder.Path().size(), 200u);
  const std::string path = folder.MakeFile(std::string(258 - folder.Path().size(), 'p'), "[A]\n");
  ASSERT_EQ(path.size(), 258u);
  TemplateDocument* document = TemplateDocument_Create(0);
  ASSERT_EQ(TemplateDocument_ReadFile(document, path.c_str()), TPL_OK);
  EXPECT_EQ(TemplateDocument_SectionCount(document), 1);
  // Three of the 258 characters are cut from the stored copy. The file was still found, so the
  // open must have used the caller's path and not this copy.
  EXPECT_EQ(std::string(document->path), path.substr(0, 255));
  EXPECT_NE(document->lastWrite, 0u);
  TemplateDocument_Free(document);
}

TEST(TemplateDocumentTest, LastWriteTimeOfTheFileIsRecordedAndMemoryClearsIt) {
  TempFolder folder;
  const std::string path = folder.MakeFile("dated.tpl", "[A]\n");
  uint64_t time = 0;
  ASSERT_EQ(GetFileWriteTime(path.c_str(), &time), TPL_OK);
  // Between 2020 and 2200, in 100-ns intervals since 1601.
  EXPECT_GT(time, 132223104000000000ull);
  EXPECT_LT(time, 189000000000000000ull);
  TemplateDocument* document = TemplateDocument_Create(0);
  ASSERT_EQ(TemplateDocument_ReadFile(document, path.c_str()), TPL_OK);
  // The file is not written between the two calls, so the time kept by the read must equal the one
  // asked for directly.
  EXPECT_EQ(document->lastWrite, time);
  EXPECT_EQ(std::string(document->path), path);
  // A read from memory names no file: path and time go, sections append.
  ASSERT_EQ(TemplateDocument_ReadMemory(document, "[B]\n", 4), TPL_OK);
  EXPECT_STREQ(document->path, "");
  EXPECT_EQ(document->lastWrite, 0u);
  EXPECT_EQ(Render(document), "[A]@1\n[B]@1\nignored@-1");
  TemplateDocument_Free(document);

  // The value 7 is a marker: after three failing calls it must still be there, which shows that
  // the time is written on success alone.
  uint64_t untouched = 7;
  EXPECT_EQ(GetFileWriteTime("", &untouched), TPL_E_EMPTY_PATH);
  EXPECT_EQ(GetFileWriteTime(nullptr, &untouched), TPL_E_EMPTY_PATH);
  const std::string missing = folder.Path() + "no-such-template-file.tpl";
  // A missing file has its own code here, unlike TemplateDocument_ReadFile, which answers
  // TPL_E_OPEN for it.
  EXPECT_EQ(GetFileWriteTime(missing.c_str(), &untouched), TPL_E_NO_FILE);
  EXPECT_EQ(untouched, 7u);
}

// An input that fails its second read.
struct FailingInput {
  int reads = 0;
  // Works as the read callback of a line source: the context is the FailingInput itself, 0 means
  // success, and the number of bytes goes out through delivered. It is zeroed first so that the
  // failing call hands over nothing.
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

TEST(TemplateDocumentTest, ReadErrorEndsTheParseAndKeepsWhatWasBuilt) {
  FailingInput input;
  LineSource* source = LineSource_Create(&FailingInput::Read, &input);
  TemplateDocument* document = TemplateDocument_Create(0);
  EXPECT_EQ(TemplateDocument_Read(document, source), TPL_E_READ);
  // Section B was complete and stays. The half line has no '=' and would count as ignored had it
  // been parsed, so -1 shows that it was dropped.
  EXPECT_EQ(Render(document), "[A]@1\n k=1@2\n[B]@3\nignored@-1");
  TemplateDocument_Free(document);
  // The read does not take over the source, even when it fails, so the test frees both.
  LineSource_Free(source);
}

bool IsPrefix(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  // The size is compared first because std::equal walks the whole of part and would run past the
  // end of a shorter whole. An empty part is a prefix of anything, which suits a failure before
  // the first section.
  return part.size() <= whole.size() && std::equal(part.begin(), part.end(), whole.begin());
}

TEST(TemplateDocumentTest, OutOfMemoryAnywhereFailsAndKeepsWhatWasBuiltBefore) {
  // A mark, a comment, a quoted value, a continued value, a line that
  // grows the buffers twice, an ignored line and a second section.
  const std::string bytes =
      "\xEF\xBB\xBF; template\r\n[GPIB0]\r\nname = \"Bench\"\r\n"
      "D Line1 = ab\r\nD Line2 = cd\r\nlong = " +
      std::string(700, 'x') + "\r\njust text\r\n[GPIB1]\r\nk = 1\r\n";
  const std::string longEntry = " long=" + std::string(700, 'x') + "@6";
  const std::vector<std::string> whole = {"[GPIB0]@2", " name=Bench@3q", " D=abcd@4",
                                          longEntry,   "[GPIB1]@8",      " k=1@9"};
  // What the lines give before they are joined: a failure leaves a part
  // of it from the start, or all of it when joining fails.
  const std::vector<std::string> parsed = {"[GPIB0]@2",     " name=Bench@3q", " D Line1=ab@4",
                                           " D Line2=cd@5", longEntry,        "[GPIB1]@8",
                                           " k=1@9"};
  TempFolder folder;
  const std::string path = folder.MakeFile("faults.tpl", bytes);
  for (const bool fromFile : {false, true}) {
    ForEachAllocationFault(Allocator::Template, [&](const FaultRun& run) {
      TemplateDocument* document = TemplateDocument_Create(0);
      // Starting from the out-of-memory code lets a failed TemplateDocument_Create pass through
      // the same check as a failure during the read.
      int32_t result = TPL_E_NOMEM;
      if (document) {
        result = fromFile ? TemplateDocument_ReadFile(document, path.c_str())
                          : TemplateDocument_ReadMemory(document, bytes.data(), bytes.size());
      }
      const char* entry = fromFile ? "file" : "memory";
      // Met tells whether the planned failure really struck in this run. If it did not, the read
      // had all the memory it asked for and must give the complete result.
      if (run.Met()) {
        EXPECT_EQ(result, TPL_E_NOMEM) << entry << ", " << run;
        if (document) {
          EXPECT_TRUE(IsPrefix(Lines(document), parsed)) << entry << ", " << run << ":\n"
                                                         << Render(document);
          EXPECT_TRUE(document->firstIgnoredLine == -1 || document->firstIgnoredLine == 7)
              << entry << ", " << run;
        }
      } else {
        // ASSERT_NE returns from the lambda, not from the test, and with a null document there is
        // nothing left to free.
        ASSERT_NE(document, nullptr) << entry << ", " << run;
        EXPECT_EQ(result, TPL_OK) << entry << ", " << run;
        EXPECT_EQ(Lines(document), whole) << entry << ", " << run;
        EXPECT_EQ(document->firstIgnoredLine, 7) << entry << ", " << run;
        EXPECT_EQ(std::string(document->path), fromFile ? path : std::string()) << entry;
      }
      TemplateDocument_Free(document);
    });
  }
}

TEST(TemplateDocumentTest, LargeSectionsAndRepeatedTextsKeepEveryEntry) {
  // A section of 3,000 entries (more than a chunk's share: its records get
  // a block of their own) between small ones; keys and short values repeat,
  // as they do in board sections, and some differ only in the middle.
  std::string bytes = "[A]\nk = 1\n[Big]\n";
  std::vector<std::string> whole = {"[A]@1", " k=1@2", "[Big]@3"};
  for (int i = 0; i < 3000; ++i) {
    const std::string key =
        i % 7 == 0 ? "key" + std::to_string(i) + "x" : "k" + std::to_string(i % 12);
    const std::string value =
        i % 5 == 0 ? std::string(20, 'v') + std::to_string(i) : std::to_string(i % 3);
    bytes += key + " = " + value + "\n";
    whole.push_back(" " + key + "=" + value + "@" + std::to_string(4 + i));
  }
  bytes += "[C]\nk = 1\nT Line1 = a\nT Line2 = b\n";
  for (const char* line : {"[C]@3004", " k=1@3005", " T=ab@3006"}) whole.push_back(line);
  ForEachAllocationFault(Allocator::Template, [&](const FaultRun& run) {
    TemplateDocument* document = TemplateDocument_Create(0);
    const int32_t result =
        document ? TemplateDocument_ReadMemory(document, bytes.data(), bytes.size()) : TPL_E_NOMEM;
    if (run.Met()) {
      EXPECT_EQ(result, TPL_E_NOMEM) << run;
      if (document) {
        // What the lines gave before the failure (the last part not yet
        // joined), from the start.
        std::vector<std::string> parsed(whole.begin(), whole.end() - 1);
        parsed.push_back(" T Line1=a@3006");
        parsed.push_back(" T Line2=b@3007");
        // The complete joined result is accepted too, so a failure that strikes once joining is
        // done does not fail the test.
        EXPECT_TRUE(IsPrefix(Lines(document), parsed) || Lines(document) == whole) << run;
      }
    } else {
      ASSERT_EQ(result, TPL_OK) << run;
      EXPECT_EQ(Lines(document), whole) << run;
    }
    TemplateDocument_Free(document);
  });
}

TEST(TemplateDocumentTest, BufferDoublingThatWouldOverflowFails) {
  WorkBuffers buffers;
  ASSERT_TRUE(WorkBuffers_Init(&buffers, kFirstLineBufferSize));
  ASSERT_TRUE(WorkBuffers_Grow(&buffers));
  EXPECT_EQ(buffers.size, 512u);
  const size_t real = buffers.size;
  // Twice this value is one more than SIZE_MAX and would wrap to 0, so growing has to notice it
  // before multiplying. The buffers themselves still have 512 bytes; just the recorded size is
  // changed.
  buffers.size = SIZE_MAX / 2 + 1;
  EXPECT_FALSE(WorkBuffers_Grow(&buffers));
  EXPECT_EQ(buffers.size, SIZE_MAX / 2 + 1) << "the size is never wrapped";
  // The true size goes back before the free, so that the structure describes its real buffers
  // again.
  buffers.size = real;
  WorkBuffers_Free(&buffers);
}

TEST(TemplateDocumentTest, ClassifyLineKindsAndOutputs) {
  struct Case {
    const char* line;
    int32_t kind;
    const char* section;
    const char* key;
    const char* value;
  };
  // A line with a key but no value still delivers the key, which lets the caller decide whether an
  // empty value is allowed. Ignored lines and comments leave the three outputs empty. A '[' starts
  // a header just when it is the first character after blanks, so "k=[x]" is an entry.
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
    // The buffers begin empty, so an output that ClassifyLine does not fill compares equal to "".
    // 64 characters are enough for the short lines of the table.
    char section[64] = "";
    char key[64] = "";
    char value[64] = "";
    EXPECT_EQ(ClassifyLine(c.line, section, key, value), c.kind) << c.line;
    EXPECT_STREQ(section, c.section) << c.line;
    EXPECT_STREQ(key, c.key) << c.line;
    EXPECT_STREQ(value, c.value) << c.line;
  }
}

TEST(TemplateDocumentTest, JoiningANullDocumentFails) {
  // The same code as for reading into a null document.
  EXPECT_EQ(JoinContinuedEntries(nullptr), TPL_E_NOMEM);
}

// Entries and sections whose order differs between the two comparisons:
// upper case sorts before lower case only in exact order.
const char kUnsortedText[] = "[b]\nzeta=1\n Alpha=2\nbeta=3\nGamma=4\n\xE9=5\n[  A]\n[C ]\n[B1]\n";

TEST(TemplateDocumentTest, SortedDocumentsOrderEntriesAndSectionsIgnoringCase) {
  const ReadResult read = Read(kUnsortedText, 1);
  EXPECT_EQ(read.result, TPL_OK);
  EXPECT_EQ(read.rendered,
            "[A]@7\n[b]@1\n Alpha=2@3\n beta=3@4\n Gamma=4@5\n zeta=1@2\n \xE9=5@6\n[B1]@9\n"
            "[C]@8\nignored@-1");
}

TEST(TemplateDocumentTest, CaseSensitiveSortingUsesExactByteOrder) {
  TemplateDocument* document = TemplateDocument_Create(0);
  ASSERT_EQ(TemplateDocument_ReadMemory(document, kUnsortedText, std::strlen(kUnsortedText)),
            TPL_OK);
  EXPECT_EQ(document->sorted, 0);
  // The sections carry a flag of their own beside the document's, and sorting later has to set
  // both.
  EXPECT_EQ(TemplateDocument_Section(document, 1)->sorted, 0);
  // The choice of comparison must be made before the sort, which uses it for sections and entries
  // alike. In byte order "C" (67) comes before "b" (98), and Gamma before beta. The byte 0xE9
  // still comes last, so bytes are compared as unsigned values; as a signed char it would be
  // negative and come first.
  document->caseSensitive = 1;
  TemplateDocument_Sort(document);
  EXPECT_EQ(document->sorted, 1);
  EXPECT_EQ(TemplateDocument_Section(document, 1)->sorted, 1);
  EXPECT_EQ(Render(document),
            "[A]@7\n[B1]@9\n[C]@8\n[b]@1\n Alpha=2@3\n Gamma=4@5\n beta=3@4\n zeta=1@2\n"
            " \xE9=5@6\nignored@-1");
  TemplateDocument_Free(document);
}

TEST(TemplateDocumentTest, CaseInsensitiveComparisonIgnoresCaseAndWhiteSpaceAtEitherEnd) {
  // The sign of the comparison of a with b, case-insensitive and exact.
  struct Case {
    const char* a;
    const char* b;
    int insensitive;
    int exact;
  };
  // In the first case the exact result is 1 because 'a' is 97 and 'A' is 65. For "ab" with "a "
  // the blank at the end is dropped without case, which leaves the shorter "a" first; exactly, 'b'
  // is compared with the blank and is larger. For " a " with "a" the leading blank (32) decides
  // the exact order.
  const Case cases[] = {
      {"abc", "ABC", 0, 1},  {"a", "B", -1, 1},
      {"[", "a", 1, -1},                           // letters compare as upper case: '[' follows 'A'
      {"\xE9", "z", 1, 1},                         // bytes from 0x80 have no case and sort last
      {"  b", "a", 1, -1},                         // leading white space
      {"a", "\t a", 0, 1},   {"a  ", "a", 0, 1},   // trailing white space
      {"a", "A \t", 0, 1},   {" a ", "a", 0, -1},  // both ends
      {"", "  ", 0, -1},     {"ab", "a ", 1, 1},   // white space inside counts
      {"a b", "ab", -1, -1}, {"a", "ab", -1, -1},
  };
  // Just the sign of a comparison matters, so its size is reduced to -1, 0 or 1 before checking.
  auto sign = [](int value) { return value < 0 ? -1 : value > 0 ? 1 : 0; };
  for (const Case& c : cases) {
    EXPECT_EQ(sign(TemplateSort_Compare(c.a, c.b, false)), c.insensitive)
        << "\"" << c.a << "\" with \"" << c.b << "\"";
    // Swapping the two texts must turn the sign round and keep 0 as 0; a sort needs this to reach
    // a consistent order whichever way it compares a pair.
    EXPECT_EQ(sign(TemplateSort_Compare(c.b, c.a, false)), -c.insensitive)
        << "\"" << c.b << "\" with \"" << c.a << "\"";
    EXPECT_EQ(sign(TemplateSort_Compare(c.a, c.b, true)), c.exact)
        << "exactly, \"" << c.a << "\" with \"" << c.b << "\"";
  }
}

}  // namespace
