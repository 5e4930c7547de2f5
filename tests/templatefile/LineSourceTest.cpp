// The buffered line source: line ends and their pairs, line numbers, long
// lines in pieces, blank lines, failing reads; the file and memory read
// functions.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "AllocationFaults.h"
#include "TestFolders.h"
#include "templatefile/LineSource.h"
#include "templatefile/TemplateResult.h"

namespace {

using ks::testing::Allocator;
using ks::testing::FaultRun;
using ks::testing::ForEachAllocationFault;

// An input in memory, delivered at most `chunk` bytes at a time; the read
// numbered `failAt` (1-based) fails with `failStatus`.
struct MemoryInput {
  // May hold NUL bytes; its size, not a terminator, marks the end.
  std::string data;
  size_t chunk = kLineSourceBlockSize;
  // Reads are numbered from 1, so the default of 0 fails none of them.
  int failAt = 0;
  int32_t failStatus = TPL_E_READ;
  size_t position = 0;
  int reads = 0;

  static int32_t Read(void* context, size_t wanted, size_t* delivered, void* buffer) {
    // The context is the address given to LineSource_Create; the source passes it back unchanged.
    MemoryInput* input = static_cast<MemoryInput*>(context);
    *delivered = 0;
    // A failing read reports 0 bytes and leaves the position alone.
    if (++input->reads == input->failAt) return input->failStatus;
    // Delivers the least of what is left, what is wanted and the chunk: ten bytes with a chunk of
    // 9 come as 9 and then 1. At the end this is 0 bytes with status 0, which the source takes as
    // end of input.
    size_t n = input->data.size() - input->position;
    if (n > wanted) n = wanted;
    if (n > input->chunk) n = input->chunk;
    std::memcpy(buffer, input->data.data() + input->position, n);
    input->position += n;
    *delivered = n;
    return 0;
  }
};

// The outcome of one ReadPhysicalLine call. The comparison and output operators let the test
// framework compare whole vectors and print them on a mismatch.
struct Piece {
  std::string text;
  bool ended;
  bool endOfInput;
  int32_t lines;  // the source's count after the call
  bool operator==(const Piece& o) const {
    return text == o.text && ended == o.ended && endOfInput == o.endOfInput && lines == o.lines;
  }
};

std::ostream& operator<<(std::ostream& out, const Piece& p) {
  return out << "{\"" << p.text << "\" ended=" << p.ended << " eoi=" << p.endOfInput
             << " lines=" << p.lines << "}";
}

// Every physical piece up to and including the first end of input.
std::vector<Piece> PhysicalPieces(MemoryInput& input, size_t max) {
  LineSource* source = LineSource_Create(&MemoryInput::Read, &input);
  std::vector<Piece> pieces;
  // One more than max, for the terminator that follows a full piece.
  std::vector<char> buffer(max + 1);
  // Limits the loop, so a source that fails to report its end gives a wrong result instead of a
  // hang.
  for (int guard = 0; guard < 1000; ++guard) {
    int eoi = 0;
    int ended = 0;
    // A value no call should leave behind by chance; the check below fails if the length is not
    // set.
    size_t length = 99;
    EXPECT_EQ(ReadPhysicalLine(source, buffer.data(), max, &length, &eoi, &ended), 0);
    // A NUL ends a line, so a piece contains none and its string length must equal the reported
    // one.
    EXPECT_EQ(length, std::string(buffer.data()).size());
    pieces.push_back(Piece{buffer.data(), ended != 0, eoi != 0, source->lines});
    if (eoi) break;
  }
  LineSource_Free(source);
  return pieces;
}

// The outcome of one ReadLogicalLine call: the text with the line number reported for it.
struct Logical {
  std::string text;
  int32_t number;
  bool operator==(const Logical& o) const { return text == o.text && number == o.number; }
};

std::ostream& operator<<(std::ostream& out, const Logical& l) {
  return out << "{\"" << l.text << "\" line " << l.number << "}";
}

// Every logical line (pieces of long ones as they come), then the end of
// input with its line number.
std::vector<Logical> LogicalLines(MemoryInput& input, size_t max) {
  LineSource* source = LineSource_Create(&MemoryInput::Read, &input);
  std::vector<Logical> lines;
  std::vector<char> buffer(max + 1);
  for (int guard = 0; guard < 1000; ++guard) {
    int eoi = 0;
    int ended = 0;
    int32_t number = -1;
    EXPECT_EQ(ReadLogicalLine(source, buffer.data(), max, &eoi, &ended, &number), 0);
    // At the end of input the buffer is not looked at; a marker takes its place, and the number is
    // that of the last line counted.
    lines.push_back(Logical{eoi ? "<end>" : buffer.data(), number});
    if (eoi) break;
  }
  LineSource_Free(source);
  return lines;
}

TEST(LineSourceTest, LineEndsAndTheirPairsInEveryBlockSize) {
  struct Case {
    const char* what;
    std::string input;
    std::vector<Logical> expected;
  };
  const Case cases[] = {
      {"CR LF", "A\r\nB\r\n", {{"A", 1}, {"B", 2}, {"<end>", 2}}},
      {"LF LF is two ends", "A\n\nB", {{"A", 1}, {"B", 3}, {"<end>", 3}}},
      {"CR CR LF", "A\r\r\nB", {{"A", 1}, {"B", 3}, {"<end>", 3}}},
      {"LF CR", "A\n\rB\n\r", {{"A", 1}, {"B", 2}, {"<end>", 2}}},
      {"CR alone", "A\rB\rC", {{"A", 1}, {"B", 2}, {"C", 3}, {"<end>", 3}}},
      {"NUL ends a line",
       std::string("A\0B\0\0C", 6),
       {{"A", 1}, {"B", 2}, {"C", 4}, {"<end>", 4}}},
      {"no final line end", "A\nlast", {{"A", 1}, {"last", 2}, {"<end>", 2}}},
      {"a first LF is a pair half", "\nA\n", {{"A", 1}, {"<end>", 1}}},
      {"a first CR LF is one end", "\r\nA", {{"A", 2}, {"<end>", 2}}},
      {"blank lines skipped", " \t\n\nA\n  \nB", {{"A", 3}, {"B", 5}, {"<end>", 5}}},
      {"empty input", "", {{"<end>", 0}}},
      {"only blanks", "  \r\n\t\r\n", {{"<end>", 2}}},
  };
  for (const Case& c : cases) {
    // Small blocks put the two halves of a pair into different reads, so the source has to
    // remember the last line end across a refill. The result must not depend on the block size.
    for (size_t chunk : {size_t{1}, size_t{2}, size_t{3}, kLineSourceBlockSize}) {
      // A fresh input for each round, since reading moves its position.
      MemoryInput input;
      input.data = c.input;
      input.chunk = chunk;
      EXPECT_EQ(LogicalLines(input, 255), c.expected) << c.what << ", blocks of " << chunk;
    }
  }
}

TEST(LineSourceTest, PhysicalLinesReportEmptyLinesAndTheEnd) {
  MemoryInput input;
  input.data = "A\r\r\nB";
  const std::vector<Piece> expected = {
      {"A", true, false, 1}, {"", true, false, 2}, {"B", true, false, 3}, {"", false, true, 3}};
  EXPECT_EQ(PhysicalPieces(input, 255), expected);
}

TEST(LineSourceTest, LongLineComesInPiecesAndCountsOnce) {
  MemoryInput input;
  // 600 characters with a maximum of 255 come as 255, 255 and 90. The line count stays 0 until the
  // third piece ends the line.
  input.data = std::string(600, 'x') + "\r\nnext\r\n";
  const std::vector<Piece> expected = {{std::string(255, 'x'), false, false, 0},
                                       {std::string(255, 'x'), false, false, 0},
                                       {std::string(90, 'x'), true, false, 1},
                                       {"next", true, false, 2},
                                       {"", false, true, 2}};
  EXPECT_EQ(PhysicalPieces(input, 255), expected);
}

TEST(LineSourceTest, LineOfExactlyMaxEndedByADifferentSingleEndRunsOn) {
  // The documented consequence of the pair-half rule: the LF after a full
  // first piece differs from the initial NUL and is skipped.
  MemoryInput lf;
  lf.data = std::string(255, 'a') + "\nB\n";
  EXPECT_EQ(PhysicalPieces(lf, 255), (std::vector<Piece>{{std::string(255, 'a'), false, false, 0},
                                                         {"B", true, false, 1},
                                                         {"", false, true, 1}}));
  // CR LF still ends the line there.
  MemoryInput crlf;
  crlf.data = std::string(255, 'a') + "\r\nB\r\n";
  EXPECT_EQ(PhysicalPieces(crlf, 255), (std::vector<Piece>{{std::string(255, 'a'), false, false, 0},
                                                           {"", true, false, 1},
                                                           {"B", true, false, 2},
                                                           {"", false, true, 2}}));
}

TEST(LineSourceTest, BlankPiecesInsideALongLineAreDroppedButABlankTailIsKept) {
  MemoryInput input;
  // With a maximum of 4, the four blanks in the middle form a piece without a line end and are
  // dropped. The three after "ijkl" come with the line end and are kept. Pieces of an unfinished
  // line carry the number of lines completed so far, so "abcd" and "efgh" have 0 and the tail has
  // 1.
  input.data = "abcd    efgh\r\nijkl   \r\nz";
  EXPECT_EQ(
      LogicalLines(input, 4),
      (std::vector<Logical>{
          {"abcd", 0}, {"efgh", 0}, {"", 1}, {"ijkl", 1}, {"   ", 2}, {"z", 3}, {"<end>", 3}}));
}

TEST(LineSourceTest, FailingReadEndsTheCallWithItsStatus) {
  for (bool logical : {false, true}) {
    MemoryInput input;
    input.data = "first\r\nsec";
    // The first read delivers exactly "first\r\nse", so the second line breaks off after two
    // characters.
    input.chunk = 9;
    input.failAt = 2;  // after "first\r\nse"
    LineSource* source = LineSource_Create(&MemoryInput::Read, &input);
    char buffer[256];
    int eoi = 0;
    int ended = 0;
    size_t length = 0;
    int32_t number = -1;
    ASSERT_EQ(ReadPhysicalLine(source, buffer, 255, &length, &eoi, &ended), 0);
    EXPECT_STREQ(buffer, "first");
    // This call skips the LF left over from the first line, stores "se" and then needs the second
    // read, which fails. Both readers have to pass its status on.
    const int32_t status = logical ? ReadLogicalLine(source, buffer, 255, &eoi, &ended, &number)
                                   : ReadPhysicalLine(source, buffer, 255, &length, &eoi, &ended);
    EXPECT_EQ(status, TPL_E_READ);
    EXPECT_STREQ(buffer, "se") << "what was stored is terminated";
    EXPECT_EQ(source->lines, 1) << "the broken line is not counted";
    LineSource_Free(source);
  }
}

TEST(LineSourceTest, EndOfInputStaysReportedAndAsksAgain) {
  MemoryInput input;
  input.data = "A";
  LineSource* source = LineSource_Create(&MemoryInput::Read, &input);
  char buffer[8];
  int eoi = 0;
  int ended = 0;
  int32_t number = 0;
  ASSERT_EQ(ReadLogicalLine(source, buffer, 7, &eoi, &ended, &number), 0);
  // The end of input closes a last line that has no line end of its own.
  EXPECT_TRUE(ended);
  const int readsBefore = input.reads;
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(ReadLogicalLine(source, buffer, 7, &eoi, &ended, &number), 0);
    EXPECT_TRUE(eoi);
    EXPECT_EQ(number, 1);
  }
  // Each further call asks the read function once more: the end is reported again, but not
  // remembered in place of a read.
  EXPECT_EQ(input.reads, readsBefore + 3);
  LineSource_Free(source);
}

TEST(LineSourceTest, CreationWithoutMemoryGivesNullAndKeepsNothing) {
  ForEachAllocationFault(Allocator::Template, [](const FaultRun& run) {
    MemoryInput input;
    LineSource* source = LineSource_Create(&MemoryInput::Read, &input);
    // Creation may fail at more than one allocation; whichever it is, the result is null, and what
    // was already obtained has to be freed.
    if (run.Met()) {
      EXPECT_EQ(source, nullptr) << run;
      return;
    }
    ASSERT_NE(source, nullptr) << run;
    EXPECT_EQ(source->context, &input);
    EXPECT_EQ(source->readFn, &MemoryInput::Read);
    EXPECT_NE(source->block, nullptr);
    // An empty block with the position at its start: the first line read has to fetch data before
    // it looks at a byte.
    EXPECT_EQ(source->position, source->block);
    EXPECT_EQ(source->remaining, 0);
    EXPECT_EQ(source->lines, 0);
    EXPECT_EQ(source->partial, 0);
    // This initial NUL is what makes a leading CR or LF differ from the last end and be skipped.
    EXPECT_EQ(source->lastEnd, '\0');
    LineSource_Free(source);
  });
}

TEST(LineSourceTest, MemoryReadFnDeliversWhatIsLeftAndMovesOn) {
  // The NUL in second place shows that bytes are copied by count and not as a string.
  const unsigned char bytes[] = {'a', '\0', 'b', 'c', 'd'};
  MemorySpan span{bytes, sizeof bytes};
  unsigned char block[8] = {};
  size_t delivered = 99;
  EXPECT_EQ(MemoryReadFn(&span, 2, &delivered, block), 0);
  EXPECT_EQ(delivered, 2u);
  EXPECT_EQ(std::memcmp(block, bytes, 2), 0);
  // The span itself is the reading position: `next` moves on by what was delivered and `left`
  // shrinks with it, so the caller's span is used up.
  EXPECT_EQ(span.next, bytes + 2);
  EXPECT_EQ(MemoryReadFn(&span, sizeof block, &delivered, block), 0);
  EXPECT_EQ(delivered, 3u) << "no more than is left";
  EXPECT_EQ(std::memcmp(block, bytes + 2, 3), 0);
  EXPECT_EQ(span.left, 0u);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(MemoryReadFn(&span, sizeof block, &delivered, block), 0);
    EXPECT_EQ(delivered, 0u) << "the end stays the end";
  }
}

TEST(LineSourceTest, FileReadFnReadsAStreamAndReportsItsErrors) {
  ks::testing::TempFolder folder;
  const std::string path = folder.MakeFile("lines.txt", "a\nb");
  // Opened in binary mode, so the C library does not translate line ends before the source sees
  // them.
  FILE* stream = std::fopen(path.c_str(), "rb");
  ASSERT_NE(stream, nullptr);
  // A null read function selects FileReadFn, with the stream as its context.
  LineSource* source = LineSource_Create(nullptr, stream);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->readFn, &FileReadFn);
  char buffer[8];
  int eoi = 0;
  int ended = 0;
  int32_t number = 0;
  ASSERT_EQ(ReadLogicalLine(source, buffer, 7, &eoi, &ended, &number), 0);
  EXPECT_STREQ(buffer, "a");
  ASSERT_EQ(ReadLogicalLine(source, buffer, 7, &eoi, &ended, &number), 0);
  EXPECT_STREQ(buffer, "b");
  EXPECT_EQ(number, 2);
  LineSource_Free(source);
  // Freeing the source does not close the stream; that stays with whoever opened it.
  std::fclose(stream);

#if !defined(_WIN32)
  // Reading a stream opened only for writing sets its error indicator (the
  // C library of the Windows build reports such a read as end of file).
  FILE* writeOnly = std::fopen(path.c_str(), "wb");
  ASSERT_NE(writeOnly, nullptr);
  char block[16];
  // Starts at a wrong value to show that a failing read sets the count to 0 as well.
  size_t delivered = 99;
  EXPECT_EQ(FileReadFn(writeOnly, sizeof block, &delivered, block), TPL_E_READ);
  EXPECT_EQ(delivered, 0u);
  std::fclose(writeOnly);
#endif
}

}  // namespace
