// .kce files: the streams a provider committed come back byte for byte
// after a save and an open, text streams as lines a person can read; an
// identifier without a stream answers PC_E_CLASS_NOT_FOUND; a corrupt or
// wrongly shaped file is refused with a message naming the file and the
// place, and is left as it was.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "../ovs/StoreFiles.h"
#include "core/InterfaceHolder.h"
#include "host/Identifiers.h"
#include "hostkit/Files.h"
#include "hostkit/Statuses.h"
#include "hostkit/Utf8.h"
#include "orvale/Base64.h"
#include "orvale/GuidText.h"
#include "orvale/KceFile.h"
#include "orvale/KceScanner.h"
#include "support/StatusCodes.h"

namespace ks::testing {
namespace {

using orvale::Bytes;
using orvale::KceFile;

// {0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}: another provider's data.
constexpr GUID kOtherDataId = {
    0x0F1E2D3C, 0x4B5A, 0x6978, {0x87, 0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0}};

// Copies by the string's length, so NUL bytes inside the text are kept.
Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Writes `bytes` through a stream the provider creates, as the module does.
void CommitStream(orvale::StreamProvider* provider, const GUID& id, const std::string& bytes) {
  // A failed ASSERT leaves this helper only, not the test that called it; the failure is recorded
  // and the caller goes on. The commit is the step that hands the bytes to the provider, and so
  // the step a later Save depends on.
  InterfaceHolder<IOvsStream> stream;
  ASSERT_EQ(provider->Create(id, stream.put()), S_OK);
  uint32_t written = 0;
  ASSERT_EQ(stream->Write(bytes.data(), static_cast<uint32_t>(bytes.size()), &written), S_OK);
  ASSERT_EQ(stream->Commit(), S_OK);
}

// Opens with the file not required, so a path without a file gives an empty configuration. On
// failure the result may be null, and callers assert it before they use it.
std::unique_ptr<KceFile> OpenKce(const std::string& path) {
  std::unique_ptr<KceFile> kce;
  std::string error;
  EXPECT_EQ(KceFile::Open(path, false, &kce, &error), S_OK) << error;
  return kce;
}

TEST(KceFile, StreamsComeBackByteForByte) {
  // The encoding follows from the bytes alone: valid UTF-8 is kept as text, even with a NUL or
  // mixed line ends, and anything else as base64. C0 AF is a two-byte form of "/" and ED A0 80
  // stands for a surrogate; UTF-8 forbids both. Strings holding a NUL are given with their length,
  // since the constructor would otherwise stop at it.
  const struct {
    const char* what;
    std::string bytes;
    const char* encoding;
  } cases[] = {
      {"a template file (CR LF)", "[gpib0]\r\nboardNumber = 0\r\nnameText = \"Bench\"\r\n", "text"},
      {"LF lines without a last line end", "[gpib1]\nprop57 = 5", "text"},
      {"mixed line ends and UTF-8", "a\r\nb\nc\r\n\xC3\xA9\xE6\x97\xA5", "text"},
      {"no bytes", "", "text"},
      {"a NUL in text", std::string("x\0y", 3), "text"},
      {"bytes that are no UTF-8", std::string("\x00\x01\xFF\x80\n", 5), "base64"},
      {"an overlong form", "\xC0\xAF", "base64"},
      {"a surrogate in UTF-8", "\xED\xA0\x80", "base64"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // A folder for each case, so that the check of its names sees one file and nothing from the
    // case before.
    StoreFolder folder;
    const std::string path = folder.Folder() + "station.kce";
    {
      // The inner scope ends this KceFile before the path is opened again, so the streams compared
      // below have to come from the disk.
      std::unique_ptr<KceFile> kce = OpenKce(path);
      ASSERT_TRUE(kce);
      CommitStream(kce->Provider(), kProviderDataId, c.bytes);
      // A second stream shows that the bytes under test neither spill into a neighbour nor push it
      // out.
      CommitStream(kce->Provider(), kOtherDataId, "other");
      std::string error;
      ASSERT_EQ(kce->Save(&error), S_OK) << error;
    }
    // The raw file is parsed here because the encoding cannot be seen through the provider. The
    // document is const, as operator[] on a changeable one would add a missing key as null.
    const nlohmann::json document = nlohmann::json::parse(*FileBytes(path));
    EXPECT_EQ(document["streams"][orvale::GuidToText(kProviderDataId)]["encoding"], c.encoding);
    std::unique_ptr<KceFile> again = OpenKce(path);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Provider()->Stored(kProviderDataId), BytesOf(c.bytes));
    EXPECT_EQ(again->Provider()->Stored(kOtherDataId), BytesOf("other"));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"station.kce"}) << "no temporary file stays";
  }
}

TEST(KceFile, ATemplateStreamIsKeptAsLinesAPersonCanRead) {
  StoreFolder folder;
  const std::string path = folder.Folder() + "station.kce";
  std::unique_ptr<KceFile> kce = OpenKce(path);
  ASSERT_TRUE(kce);
  CommitStream(kce->Provider(), kProviderDataId, "[gpib0]\r\nnameText = \"Bench\"\r\n");
  std::string error;
  ASSERT_EQ(kce->Save(&error), S_OK) << error;
  // The identifier is spelt out instead of going through GuidToText, which pins its form in the
  // file: braces and upper case.
  const nlohmann::json stream =
      nlohmann::json::parse(*FileBytes(path))["streams"]["{D0E55DC3-A916-11D3-8C1D-0050409FD5A6}"];
  EXPECT_EQ(stream["line_end"], "crlf");
  // The size counts the stream's bytes, line ends included: 7 for [gpib0], 18 for the name line
  // and 2 for each of the two CR LF pairs, 29 in all.
  EXPECT_EQ(stream["size"], 29);
  // The last, empty entry stands for the line end that closes the text. Joining three entries with
  // two CR LF pairs gives the bytes back; without it the final pair would be lost.
  EXPECT_EQ(stream["lines"], nlohmann::json({"[gpib0]", "nameText = \"Bench\"", ""}));
}

TEST(KceFile, AnIdentifierWithoutAStreamIsClassNotFound) {
  StoreFolder folder;
  const std::string path = folder.Folder() + "station.kce";
  std::unique_ptr<KceFile> kce;
  std::string error;
  // With the file required, its absence is an error that names the path, and no object is handed
  // out.
  EXPECT_EQ(KceFile::Open(path, true, &kce, &error), hostkit::kFileNotFound);
  EXPECT_NE(error.find(path), std::string::npos) << error;
  EXPECT_FALSE(kce);

  // Missing and not required: an empty configuration; nothing is written
  // until it is saved.
  kce = OpenKce(path);
  ASSERT_TRUE(kce);
  InterfaceHolder<IOvsStream> stream;
  EXPECT_EQ(kce->Provider()->Open(kProviderDataId, stream.put()), PC_E_CLASS_NOT_FOUND);
  EXPECT_FALSE(hostkit::PathExists(path));

  // A file with another provider's stream only.
  CommitStream(kce->Provider(), kOtherDataId, "other");
  ASSERT_EQ(kce->Save(&error), S_OK) << error;
  std::unique_ptr<KceFile> again = OpenKce(path);
  ASSERT_TRUE(again);
  // A file with streams in it still answers "not found" for an identifier it lacks, while the
  // other one opens from the same object.
  EXPECT_EQ(again->Provider()->Open(kProviderDataId, stream.put()), PC_E_CLASS_NOT_FOUND);
  EXPECT_EQ(again->Provider()->Open(kOtherDataId, stream.put()), S_OK);
}

TEST(KceFile, ACorruptFileIsRefusedWithItsNameAndLeftAsItWas) {
  // The identifier carries its JSON quotes, and head leaves two objects open. A case that adds an
  // entry therefore ends in three closing braces: the entry, the streams and the document.
  const std::string id = "\"{D0E55DC3-A916-11D3-8C1D-0050409FD5A6}\"";
  const std::string head = "{\"format\": \"orvale-kce\", \"version\": 1, \"streams\": {";
  // The wrong sizes are measured against one line "ab", which is 2 bytes; the huge one has to be
  // compared and not used to reserve memory. The repeated identifier differs in letter case, so as
  // JSON keys the two are distinct and they clash only once read as GUIDs.
  const struct {
    const char* what;
    std::string text;
    const char* says;  // what the message names
  } cases[] = {
      {"not JSON", "[gpib0]\r\nboardNumber = 0\r\n", "not valid JSON"},
      {"cut short", head + id + ": {\"encoding\": \"text\"", "not valid JSON"},
      {"an empty file", "", "not valid JSON"},
      {"a number beyond a double",
       head + id + ": {\"encoding\": \"base64\", \"size\": 1e400, \"data\": \"\"}}}",
       "not valid JSON: number overflow"},
      {"a list", "[]", "not a .kce document"},
      {"another format", "{\"format\": \"kce2\", \"version\": 1, \"streams\": {}}", "format"},
      {"another version", "{\"format\": \"orvale-kce\", \"version\": 2, \"streams\": {}}",
       "version"},
      {"no streams", "{\"format\": \"orvale-kce\", \"version\": 1}", "\"streams\" is missing"},
      {"an unknown key", "{\"format\": \"orvale-kce\", \"version\": 1, \"streams\": {}, \"x\": 1}",
       "unknown key \"x\""},
      {"an identifier that is no GUID", head + "\"gpib\": {}}}", "streams.gpib"},
      {"an unknown encoding",
       head + id + ": {\"encoding\": \"hex\", \"size\": 0, \"data\": \"\"}}}", "encoding"},
      {"a line that is no string",
       head + id +
           ": {\"encoding\": \"text\", \"size\": 1, \"line_end\": \"lf\", \"lines\": [1]}}}",
       "lines[0]: not a string"},
      {"a wrong size",
       head + id +
           ": {\"encoding\": \"text\", \"size\": 9, \"line_end\": \"lf\", \"lines\": [\"ab\"]}}}",
       "says 9 bytes, the stream holds 2"},
      {"a size beyond any memory",
       head + id +
           ": {\"encoding\": \"text\", \"size\": 999999999999999999, \"line_end\": \"lf\", "
           "\"lines\": [\"ab\"]}}}",
       "says 999999999999999999 bytes, the stream holds 2"},
      {"bad base64", head + id + ": {\"encoding\": \"base64\", \"size\": 1, \"data\": \"A*==\"}}}",
       "not base64"},
      {"a misspelt key", head + id + ": {\"encoding\": \"base64\", \"size\": 0, \"dat\": \"\"}}}",
       "unknown key \"dat\""},
      {"one identifier twice",
       head + id +
           ": {\"encoding\": \"base64\", \"size\": 0, \"data\": \"\"}, "
           "\"{d0e55dc3-a916-11d3-8c1d-0050409fd5a6}\": {\"encoding\": \"base64\", "
           "\"size\": 0, \"data\": \"\"}}}",
       "a second stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StoreFolder folder;
    const std::string path = folder.Folder() + "station.kce";
    WriteBytes(path, c.text);
    std::unique_ptr<KceFile> kce;
    std::string error;
    EXPECT_EQ(KceFile::Open(path, true, &kce, &error), orvale::kKceCorrupt);
    EXPECT_FALSE(kce);
    // rfind from position 0 is a test for a prefix: the message has to begin with the path, while
    // the reason may stand anywhere after it.
    EXPECT_EQ(error.rfind(path + ": ", 0), 0u) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    // The file is read back in full, so a refusal that rewrote, repaired or cut it would show.
    EXPECT_EQ(FileBytes(path), c.text);
  }
}

TEST(KceFile, AFileLargerThanTheLimitIsRefusedAndLeftAsItWas) {
  StoreFolder folder;
  const std::string path = folder.Folder() + "station.kce";
  std::unique_ptr<KceFile> kce;
  std::string error;
  // Up to the limit the file is read (and here is no JSON); one byte more
  // and it is refused by its size.
  ResizeFile(path, orvale::kMaxKceFileBytes);
  // The two statuses tell the stages apart: kKceCorrupt means the content was looked at,
  // kFileTooLarge that the size alone decided. A file of exactly the limit is therefore still
  // read.
  EXPECT_EQ(KceFile::Open(path, true, &kce, &error), orvale::kKceCorrupt);
  EXPECT_NE(error.find("not valid JSON"), std::string::npos) << error;
  ResizeFile(path, orvale::kMaxKceFileBytes + 1);
  EXPECT_EQ(KceFile::Open(path, true, &kce, &error), hostkit::kFileTooLarge);
  // The whole message is compared and the figure is spelt out, so this line has to change together
  // with kMaxKceFileBytes.
  EXPECT_EQ(error, path + ": larger than the 64 MiB a .kce file may be");
  EXPECT_FALSE(kce);
  // The size is compared instead of the content, which spares reading the big file once more.
  EXPECT_EQ(std::filesystem::file_size(path), orvale::kMaxKceFileBytes + 1);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"station.kce"});
}

#if !defined(_WIN32)
// What is no regular file (a device, a FIFO, a folder) is refused at once:
// a FIFO would wait for a writer, a device never end.
TEST(KceFile, WhatIsNoRegularFileIsRefusedAtOnce) {
  StoreFolder folder;
  const std::string fifo = folder.Folder() + "fifo.kce";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string directory = folder.Folder() + "folder.kce";
  std::filesystem::create_directory(directory);
  for (const std::string& path : {std::string("/dev/zero"), fifo, directory}) {
    SCOPED_TRACE(path);
    std::unique_ptr<KceFile> kce;
    std::string error;
    // There is no time limit here: an Open that read before looking at the file's type would hang
    // the test instead of failing it.
    EXPECT_EQ(KceFile::Open(path, true, &kce, &error), hostkit::kBadFileType);
    EXPECT_FALSE(kce);
    EXPECT_EQ(error.rfind(path + ": is ", 0), 0u) << error;
  }
}
#endif

TEST(KceFile, AFailedSaveLeavesTheFileAsItWas) {
  StoreFolder folder;
  const std::string path = folder.Folder() + "station.kce";
  std::unique_ptr<KceFile> kce = OpenKce(path);
  ASSERT_TRUE(kce);
  // The first save gives the file a known content, and the bytes kept in saved are what it is
  // measured against after each failure.
  CommitStream(kce->Provider(), kProviderDataId, "first");
  std::string error;
  ASSERT_EQ(kce->Save(&error), S_OK) << error;
  const std::optional<std::string> saved = FileBytes(path);

  // The provider now holds "second" while the file holds "first", so a failed save that wrote
  // anything to the file would change the comparison.
  CommitStream(kce->Provider(), kProviderDataId, "second");
  // The folder in this path does not exist, so the save cannot create its file. Which failure
  // comes back is left open; the message has to begin with the path that was asked for, not the
  // one the object was opened from.
  const std::string nowhere = folder.Folder() + "missing" + PathSeparator() + "station.kce";
  EXPECT_TRUE(FAILED(kce->SaveAs(nowhere, &error)));
  EXPECT_EQ(error.rfind(nowhere + ": ", 0), 0u) << error;
  EXPECT_EQ(FileBytes(path), saved);
  EXPECT_EQ(folder.Names(), std::vector<std::string>{"station.kce"});

  // A file the user may not write is not replaced (natively root may write
  // any file).
#if defined(_WIN32)
  ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(kce->Save(&error), E_ACCESSDENIED);
  EXPECT_NE(error.find("read-only"), std::string::npos) << error;
  // Windows does not delete a read-only file, so the attribute is taken off again.
  SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
#else
  if (geteuid() != 0) {
    chmod(path.c_str(), 0444);
    // On POSIX a rename over a file of mode 0444 needs rights on the folder only. A save that goes
    // through a temporary file has to look at the file itself to answer E_ACCESSDENIED.
    EXPECT_EQ(kce->Save(&error), E_ACCESSDENIED);
    chmod(path.c_str(), 0644);
  }
#endif
  EXPECT_EQ(FileBytes(path), saved);
}

// The example of docs/kce-format.md is a .kce as orvale reads it.
TEST(KceFile, TheDocumentedExampleIsOne) {
  const std::optional<std::string> page = FileBytes(KS_SOURCE_DIR "/docs/kce-format.md");
  ASSERT_TRUE(page);
  // The opening fence with its line end is 8 characters, hence start + 8 for the first byte of the
  // example. The closing fence is searched from there, as the search would otherwise find the
  // opening one. With no fence at all the sum wraps around to 7, which find accepts, and the
  // assertions below then stop the test.
  const size_t start = page->find("```json\n");
  const size_t end = page->find("```", start + 8);
  ASSERT_NE(start, std::string::npos);
  ASSERT_NE(end, std::string::npos);
  KceFile::Streams streams;
  std::string error;
  ASSERT_EQ(KceFile::Parse(page->substr(start + 8, end - start - 8), "example", &streams, &error),
            S_OK)
      << error;
  // Checked before the lookup, since operator[] would add an empty stream for a missing identifier
  // and the nine bytes read next would not be there.
  ASSERT_EQ(streams.count(kProviderDataId), 1u);
  const Bytes& board = streams[kProviderDataId];
  EXPECT_EQ(std::string(board.begin(), board.begin() + 9), "[gpib0]\r\n");
  EXPECT_EQ(streams[kOtherDataId], Bytes({0x00, 0x01, 0xFF, 0x80, 0x0A}));
  // Written again, it reads the same.
  KceFile::Streams again;
  // The streams are compared and not the text, because the page may be laid out differently from
  // what Serialize writes.
  ASSERT_EQ(KceFile::Parse(KceFile::Serialize(streams), "again", &again, &error), S_OK) << error;
  EXPECT_EQ(again, streams);
}

// ---- the direct writer and the fast scanner ------------------------------

using OrderedJson = nlohmann::ordered_json;

// The document as nlohmann's dump(2) wrote it before the writer was
// direct: the reference for its bytes.
std::string ReferenceDump(const KceFile::Streams& streams) {
  // An ordered document keeps its keys as they are inserted, where the plain json type sorts them.
  // The order of the assignments in this function is therefore part of the expected bytes.
  OrderedJson document;
  document["format"] = "orvale-kce";
  document["version"] = 1;
  OrderedJson entries = OrderedJson::object();
  for (const auto& [id, bytes] : streams) {
    const std::string data(bytes.begin(), bytes.end());
    OrderedJson entry = OrderedJson::object();
    if (hostkit::IsValidUtf8(data)) {
      // A single CR LF makes that pair the separator for the whole stream, and lone LFs then stay
      // inside their lines: "a\r\nb\nc" becomes "a" and "b\nc".
      const bool crlf = data.find("\r\n") != std::string::npos;
      const std::string separator = crlf ? "\r\n" : "\n";
      std::vector<std::string> lines;
      size_t start = 0;
      for (size_t found; (found = data.find(separator, start)) != std::string::npos;
           start = found + separator.size())
        lines.push_back(data.substr(start, found - start));
      // What follows the last separator is added even when it is empty, so a stream with n
      // separators has n + 1 lines and an empty stream has one empty line.
      lines.push_back(data.substr(start));
      entry["encoding"] = "text";
      entry["size"] = data.size();
      entry["line_end"] = crlf ? "crlf" : "lf";
      entry["lines"] = lines;
    } else {
      // dump throws on a string that is not valid UTF-8, so such bytes can enter the document only
      // in encoded form.
      entry["encoding"] = "base64";
      entry["size"] = data.size();
      entry["data"] = orvale::Base64Encode(data);
    }
    entries[orvale::GuidToText(id)] = std::move(entry);
  }
  document["streams"] = std::move(entries);
  return document.dump(2) + "\n";
}

// Streams of every kind a station's files hold and some they do not: board
// lines, quotes, backslashes, control characters, UTF-8 beyond ASCII, lone
// CRs and LFs, bytes that are no UTF-8, empty streams.
KceFile::Streams RandomStreams(std::mt19937& random) {
  // The pieces are joined without regard to their neighbours, so a "\r" may meet a "\n" and become
  // a pair. The valid pieces are complete characters, so a single "\xFF" or "\x80" turns the whole
  // stream into base64.
  static const std::vector<std::string> pieces = {"[gpib0]",
                                                  "boardNumber = 3",
                                                  "nameText = \"Bench\"",
                                                  "\\",
                                                  "\"",
                                                  "\t",
                                                  "\b",
                                                  "\f",
                                                  "\x01",
                                                  "\x1f",
                                                  "\x7f",
                                                  "\xC3\xA9",
                                                  "\xE2\x82\xAC",
                                                  "\r",
                                                  "\n",
                                                  "\r\n",
                                                  "/",
                                                  " ",
                                                  "",
                                                  "\xFF",
                                                  "\x80"};
  KceFile::Streams streams;
  // The remainders are taken from the engine directly. Its sequence is fixed by the standard while
  // the library's distributions are not, so a seed gives the same streams with any standard
  // library. Between 0 and 3 streams come out, of 0 to 39 pieces; 0 pieces give an empty stream.
  const int count = static_cast<int>(random() % 4);
  for (int n = 0; n < count; ++n) {
    // Identifiers differ in their first field only; if one is drawn twice, the later stream
    // replaces the earlier.
    GUID id = kProviderDataId;
    id.Data1 = static_cast<unsigned long>(random());
    std::string data;
    const int parts = static_cast<int>(random() % 40);
    for (int i = 0; i < parts; ++i) data += pieces[random() % pieces.size()];
    streams[id] = BytesOf(data);
  }
  return streams;
}

// Everything a reader gives back, so that two readers can be compared on the status, the streams
// and the message alike.
struct Parsed {
  HRESULT status = S_OK;
  KceFile::Streams streams;
  std::string error;
};

// Both ways get the same file name, because the messages begin with it and are compared whole.
Parsed ParseWith(bool fully, const std::string& text) {
  Parsed parsed;
  parsed.status = fully ? KceFile::ParseFully(text, "t.kce", &parsed.streams, &parsed.error)
                        : KceFile::Parse(text, "t.kce", &parsed.streams, &parsed.error);
  return parsed;
}

TEST(KceFile, TheWriterGivesTheBytesOfTheDumpItReplaced) {
  // No streams at all and one stream without bytes are put in by hand, so that these edges do not
  // depend on what the generator draws.
  std::vector<KceFile::Streams> table = {{}, {{kProviderDataId, {}}}};
  // A fixed seed makes a failure come back on the next run.
  std::mt19937 random(4403);
  for (int i = 0; i < 400; ++i) table.push_back(RandomStreams(random));
  for (const KceFile::Streams& streams : table)
    ASSERT_EQ(KceFile::Serialize(streams), ReferenceDump(streams));
}

// What the writer writes, and the same documents as another tool or a
// person may write them (on one line, with tabs, every character beyond
// ASCII escaped, the keys in another order), read as the full reader reads
// them.
TEST(KceFile, TheScannerReadsEveryDocumentAsTheFullReaderDoes) {
  std::mt19937 random(4404);
  std::vector<std::string> documents;
  for (int i = 0; i < 200; ++i) {
    const std::string written = KceFile::Serialize(RandomStreams(random));
    // Parsed into the ordered type so that the dumps below keep the writer's key order, and so
    // that the reordered copy can choose its own.
    const OrderedJson tree = OrderedJson::parse(written);
    OrderedJson reordered;
    // With the streams first, a reader meets them before it has seen the format and the version.
    reordered["streams"] = tree["streams"];
    reordered["version"] = tree["version"];
    reordered["format"] = tree["format"];
    for (OrderedJson& entry : reordered["streams"]) {
      OrderedJson backwards;
      // The keys are collected first so that they can be walked backwards. An entry then begins
      // with its lines or data and ends with its encoding, so the content comes before what tells
      // how to read it.
      std::vector<std::string> keys;
      for (const auto& member : entry.items()) keys.push_back(member.key());
      for (auto k = keys.rbegin(); k != keys.rend(); ++k) backwards[*k] = entry[*k];
      entry = backwards;
    }
    for (const std::string& text :
         {written, tree.dump(), tree.dump(1, '\t'), tree.dump(-1, ' ', true), reordered.dump(2)})
      documents.push_back(text);
  }
  const std::string id = "\"{D0E55DC3-A916-11D3-8C1D-0050409FD5A6}\"";
  // Wraps the members of one entry into an otherwise valid document, so that an edge differs from
  // a good file at one place.
  const auto stream = [&](const std::string& members) {
    return "{\"format\": \"orvale-kce\", \"version\": 1, \"streams\": {" + id + ": {" + members +
           "}}}";
  };
  // Size and lines are pasted in as raw JSON, which lets an edge be malformed, like 03 with its
  // leading zero. The lines "a" and "b" joined by one LF are 3 bytes, so 3 is right for them and 4
  // is not; twenty nines no longer fit in 64 bits.
  const auto text = [&](const std::string& size, const std::string& lines) {
    return stream("\"encoding\": \"text\", \"size\": " + size +
                  ", \"line_end\": \"lf\", \"lines\": " + lines);
  };
  // The edges of what the scanner takes: each comes out as the full
  // reader has it, accepted or refused with its message.
  const std::vector<std::string> edges = {
      "",
      "{}",
      "[]",
      "\xEF\xBB\xBF{\"format\": \"orvale-kce\", \"version\": 1, \"streams\": {}}",
      "{\"format\": \"orvale-kce\", \"version\": 1, \"streams\": {}}",
      "{\"format\": \"orvale-kce\", \"version\": 1, \"streams\": {}} x",
      "{\"format\": \"orvale-kce\", \"version\": 1, \"streams\": {}, \"version\": 1}",
      "{\"format\": \"orvale-kce\", \"version\": 1.0, \"streams\": {}}",
      "{\"format\": \"orvale-kce\", \"version\": 01, \"streams\": {}}",
      "{\"format\": \"orvale-kce\", \"version\": 2, \"streams\": {}}",
      "{\"format\": \"orvale-kcf\", \"version\": 1, \"streams\": {}}",
      "{\"form\\u0061t\": \"orvale-kce\", \"version\": 1, \"streams\": {}}",
      "{\"format\": \"orvale-kce\", \"version\": 1}",
      "{\"format\": \"orvale-kce\", \"version\": 1, \"streams\": []}",
      "{\"format\": \"orvale-kce\", \"version\": 1, \"streams\": {\"nope\": {}}}",
      "{\"format\": \"orvale-kce\", \"version\": 1, \"streams\": {" + id + ": {}, " + id + ": {}}}",
      text("3", "[\"a\", \"b\"]"),
      text("3", "[\"a\",\"b\",]"),
      text("4", "[\"a\", \"b\"]"),
      text("03", "[\"a\", \"b\"]"),
      text("-3", "[\"a\", \"b\"]"),
      text("3e0", "[\"a\", \"b\"]"),
      text("99999999999999999999", "[\"a\"]"),
      text("0", "[]"),
      text("0", "[\"\"]"),
      text("1", "[\"\\u0041\"]"),
      text("2", "[\"\xC3\xA9\"]"),
      text("1", "[\"\xC3\"]"),
      text("1", "[\"\t\"]"),
      text("1", "[\"\\/\"]"),
      text("1", "[\"\\x\"]"),
      text("1", "[1]"),
      text("1", "[\"a\""),
      stream("\"encoding\": \"text\", \"size\": 1, \"line_end\": \"cr\", \"lines\": [\"a\"]"),
      stream("\"encoding\": \"text\", \"size\": 1, \"line_end\": \"lf\", \"lines\": [\"a\"], "
             "\"data\": \"YQ==\""),
      stream("\"encoding\": \"base64\", \"size\": 1, \"data\": \"YQ==\""),
      stream("\"encoding\": \"base64\", \"size\": 1, \"data\": \"YQ=\""),
      stream("\"encoding\": \"base64\", \"size\": 2, \"data\": \"YQ==\""),
      stream("\"encoding\": \"base64\", \"size\": 1"),
      stream("\"encoding\": \"zip\", \"size\": 1, \"data\": \"YQ==\""),
      stream("\"size\": 1, \"data\": \"YQ==\", \"encoding\": \"base64\""),
      stream("\"encoding\": \"base64\", \"size\": 1, \"data\": \"YQ==\", \"size\": 1"),
  };
  documents.insert(documents.end(), edges.begin(), edges.end());
  // The first document on which the readers differ ends the test and is printed. The streams are
  // compared after a refusal too, so both have to leave the same behind in their out value.
  for (const std::string& document : documents) {
    const Parsed fast = ParseWith(false, document);
    const Parsed full = ParseWith(true, document);
    ASSERT_EQ(fast.status, full.status) << document;
    ASSERT_EQ(fast.error, full.error) << document;
    ASSERT_EQ(fast.streams, full.streams) << document;
  }
  // The scanner itself takes what the writer writes (else it would save
  // nothing).
  KceFile::Streams streams;
  // The escapes leave two backslashes in the stream, which JSON writes as four; with the quotes
  // this makes the scanner undo escapes. The second stream is not UTF-8, so both encodings are
  // covered.
  streams[kProviderDataId] = BytesOf("[gpib0]\r\nboardNumber = 0\r\nnameText = \"A \\\\ B\"\r\n");
  streams[kOtherDataId] = Bytes({0x00, 0xFF});
  KceFile::Streams scanned;
  // The scanner is called directly because equal results above do not show which way Parse went:
  // it would give the same answers if the scanner turned every document down.
  ASSERT_TRUE(orvale::ScanKceDocument(KceFile::Serialize(streams), &scanned));
  EXPECT_EQ(scanned, streams);
}

}  // namespace
}  // namespace ks::testing
