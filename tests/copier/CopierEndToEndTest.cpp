// Whole operations as a host runs them, checked byte for byte on the boards
// that arrive: a template file exported into a portable configuration's
// stream, and that stream imported into a template file.
#include <brivtel.h>

#include "CopierFixture.h"
#include "host/Identifiers.h"
#include "orvale/HostControls.h"
#include "support/StatusCodes.h"

namespace ks::testing {
namespace {

using CopierEndToEnd = CopierTest;

TEST_F(CopierEndToEnd, TemplateFileToStreamAndBackIntoANewFile) {
  const BoardTemplate boards[] = {PatternedBoard(0, 31), PatternedBoard(2, 32),
                                  PatternedBoard(9, 33)};
  const std::string source = BoardFile("source.ini", {boards[0], boards[1], boards[2]});
  auto provider = InterfaceHolder<orvale::StreamProvider>::Attach(orvale::StreamProvider::Create());
  ASSERT_EQ(Import(FileObject(source).get(), StreamObject(provider.get()).get()), S_OK);
  ASSERT_TRUE(provider->Stored(kProviderDataId)) << "the export stored its stream";

  const std::string destination = FilePath("imported.ini");
  ASSERT_EQ(Import(StreamObject(provider.get()).get(), FileObject(destination).get()), S_OK);
  for (const BoardTemplate& board : boards) {
    const BoardTemplate arrived = ReadBoard(destination, board.boardNumber);
    EXPECT_TRUE(SameBytes(arrived, board)) << DescribeDifference(arrived, board);
  }
}

// Importing into a file that holds boards: each source board lands on the
// destination board the pairing chose, keeping that board's identity.
TEST_F(CopierEndToEnd, StreamIntoATemplateFileWithBoardsFollowsThePairing) {
  BoardTemplate from = PatternedBoard(4, 41);
  from.prop57 = 1234;
  BoardTemplate onto = PatternedBoard(1, 42);
  onto.prop57 = 1234;  // the same identifying number: paired by the first rule
  auto provider = InterfaceHolder<orvale::StreamProvider>::Attach(orvale::StreamProvider::Create());
  ASSERT_EQ(
      Import(FileObject(BoardFile("export.ini", {from})).get(), StreamObject(provider.get()).get()),
      S_OK);
  const std::string destination = BoardFile("destination.ini", {onto});
  ASSERT_EQ(Import(StreamObject(provider.get()).get(), FileObject(destination).get()), S_OK);
  const BoardTemplate arrived = ReadBoard(destination, 1);
  EXPECT_EQ(arrived.boardNumber, 1);
  EXPECT_STREQ(arrived.nameText, onto.nameText);
  EXPECT_EQ(int32_t{arrived.prop49}, int32_t{onto.prop49});
  EXPECT_EQ(arrived.prop4C, from.prop4C);
  EXPECT_EQ(arrived.prop5A, from.prop5A);
  EXPECT_EQ(ReadBoard(destination, 4).prop14, kNoBoard) << "no board of the source's number";
}

// A stream that cannot be written fails the save: nothing claims success
// for an export that stored nothing.
TEST_F(CopierEndToEnd, ExportWhoseStreamCannotBeCommittedFails) {
  auto provider = InterfaceHolder<orvale::StreamProvider>::Attach(orvale::StreamProvider::Create());
  orvale::FailCall(orvale::HostCall::Commit, 1, E_ACCESSDENIED);
  EXPECT_TRUE(FAILED(Import(FileObject(BoardFile("source.ini", {SimpleBoard(0)})).get(),
                            StreamObject(provider.get()).get())));
  orvale::ClearFailures();
  EXPECT_FALSE(provider->Stored(kProviderDataId));
}

}  // namespace
}  // namespace ks::testing
