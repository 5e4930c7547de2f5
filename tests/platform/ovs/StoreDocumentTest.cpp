// The store document's writer and its two readers: the writer gives the
// bytes nlohmann's dump of the document gave before it (stored files and
// peers rely on them), and the fast scanner comes to the same items as the
// full reader for every document it takes, declining the rest, so that the
// store reads every document as the full reader does and refuses it with
// the full reader's message.
#include <gtest/gtest.h>
#include <windows.h>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "DocumentScanner.h"
#include "DocumentTreeReader.h"
#include "GuidText.h"
#include "StoreDocument.h"
#include "hostkit/Utf8.h"
#include "host/Identifiers.h"

namespace {

using ovs::ItemView;
using ovs::Properties;
using ovs::PropertyValue;
using ovs::Text;
using OrderedJson = nlohmann::ordered_json;

// The document as nlohmann's ordered tree, whose dump(2) the store wrote
// before it wrote documents itself.
OrderedJson Tree(const std::vector<ItemView>& items) {
  OrderedJson document;
  document["version"] = 1;
  OrderedJson list = OrderedJson::array();
  for (const ItemView& item : items) {
    OrderedJson entry;
    entry["id"] = ovs::GuidToText(item.id);
    entry["class"] = ovs::GuidToText(item.itemClass);
    OrderedJson ints = OrderedJson::object();
    OrderedJson texts = OrderedJson::object();
    for (const auto& [property, value] : item.properties) {
      char key[16];
      std::snprintf(key, sizeof key, "0x%08X", static_cast<unsigned>(property));
      if (std::holds_alternative<int32_t>(value)) {
        ints[key] = std::get<int32_t>(value);
      } else {
        const auto& text = std::get<std::optional<Text>>(value);
        texts[key] = text ? OrderedJson(hostkit::Utf8FromUtf16(*text)) : OrderedJson();
      }
    }
    entry["ints"] = std::move(ints);
    entry["texts"] = std::move(texts);
    list.push_back(std::move(entry));
  }
  document["items"] = std::move(list);
  return document;
}

std::string Reference(const std::vector<ItemView>& items) { return Tree(items).dump(2) + "\n"; }

// Stores of every kind of value: ints at their limits, null and empty
// texts, texts of characters that JSON escapes, of every UTF-8 length, a
// surrogate pair and unpaired surrogates.
std::vector<ItemView> RandomStore(std::mt19937& random) {
  static const WCHAR kUnits[] = {'a',    'Z',    ' ',    '"',    '\\',   '/',    0x00,
                                 0x01,   0x08,   0x09,   0x0A,   0x0C,   0x0D,   0x1F,
                                 0x7F,   0x80,   0xE9,   0x3A9,  0x20AC, 0xFFFD, 0xFFFF,
                                 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xD83D, 0xDE00};
  static const int32_t kInts[] = {
      0, 1, -1, 255, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()};
  std::vector<ItemView> items(random() % 5);
  for (size_t i = 0; i < items.size(); ++i) {
    ItemView& item = items[i];
    item.id = {static_cast<uint32_t>(random()),
               static_cast<uint16_t>(random()),
               static_cast<uint16_t>(i),
               {1, 2, 3, 4, 5, 6, 7, static_cast<uint8_t>(random())}};
    item.itemClass = random() % 2 ? kGpibInterfaceClassId : kProviderDataId;
    for (unsigned n = random() % 12; n > 0; --n) {
      const uint32_t property = random() % 3 ? 0x58C00000u + random() % 0x60 : random();
      switch (random() % 4) {
        case 0: item.properties[property] = kInts[random() % std::size(kInts)]; break;
        case 1: item.properties[property] = static_cast<int32_t>(random()); break;
        case 2: item.properties[property] = std::optional<Text>(); break;
        default: {
          Text text;
          for (unsigned k = random() % 9; k > 0; --k) text += kUnits[random() % std::size(kUnits)];
          item.properties[property] = std::optional<Text>(text);
        }
      }
    }
  }
  return items;
}

struct Read {
  bool ok = false;
  std::vector<ItemView> items;
  std::string problem;
};

Read WithStore(const std::string& bytes) {
  Read read;
  read.ok = ovs::ReadStoreDocument(bytes, &read.items, &read.problem);
  return read;
}

Read WithTree(const std::string& bytes) {
  Read read;
  read.ok = ovs::ReadDocumentTree(bytes, &read.items, &read.problem);
  return read;
}

void ExpectSameReading(const std::string& bytes) {
  const Read store = WithStore(bytes);
  const Read tree = WithTree(bytes);
  EXPECT_EQ(store.ok, tree.ok) << bytes;
  EXPECT_EQ(store.problem, tree.problem) << bytes;
  EXPECT_TRUE(store.items == tree.items) << bytes;
}

TEST(StoreDocument, TheWriterGivesTheBytesOfTheDumpItReplaced) {
  std::vector<std::vector<ItemView>> stores;
  stores.push_back({});
  stores.push_back({ItemView{kProviderDataId, kGpibInterfaceClassId, {}}});
  stores.push_back({ItemView{kProviderDataId, kGpibInterfaceClassId, {{7, int32_t{-7}}}}});
  stores.push_back(
      {ItemView{kProviderDataId, kGpibInterfaceClassId, {{7, std::optional<Text>()}}}});
  std::mt19937 random(2207);
  for (int i = 0; i < 300; ++i) stores.push_back(RandomStore(random));
  for (const std::vector<ItemView>& items : stores)
    ASSERT_EQ(ovs::WriteStoreDocument(items), Reference(items));
}

// Every store the writer writes, and the same documents as others may
// write them (on one line, indented with tabs, every character beyond
// ASCII as an escape), reads back through the scanner itself.
TEST(StoreDocument, TheScannerTakesWhatIsWrittenAndReadsItAsTheTreeReaderDoes) {
  std::mt19937 random(2208);
  for (int i = 0; i < 300; ++i) {
    const OrderedJson tree = Tree(RandomStore(random));
    for (const std::string& bytes :
         {tree.dump(2) + "\n", tree.dump(), tree.dump(1, '\t'), tree.dump(-1, ' ', true)}) {
      std::vector<ItemView> scanned;
      ASSERT_TRUE(ovs::ScanStoreDocument(bytes, &scanned)) << bytes;
      const Read full = WithTree(bytes);
      ASSERT_TRUE(full.ok) << full.problem;
      ASSERT_TRUE(scanned == full.items) << bytes;
    }
  }
}

// Documents at the edges of what the scanner takes: the store reads them
// as the full reader does, and refuses those it refuses with its message.
TEST(StoreDocument, EveryOtherDocumentReadsAsTheTreeReaderHasIt) {
  const std::string id = "\"id\": \"{0A0B0C0D-1112-1314-2122-232425262728}\"";
  const std::string cls = "\"class\": \"{DE003C84-A910-11D3-8C1D-0050049FD5A6}\"";
  const auto item = [&](const std::string& rest) {
    return "{\"version\": 1, \"items\": [{" + id + ", " + cls + rest + "}]}";
  };
  const auto ints = [&](const std::string& members) {
    return item(", \"ints\": {" + members + "}");
  };
  const auto texts = [&](const std::string& members) {
    return item(", \"texts\": {" + members + "}");
  };
  const std::string nested = std::string(1000, '[') + std::string(1000, ']');
  const std::vector<std::string> documents = {
      // The document and its shape.
      "",
      " \n",
      "null",
      "[]",
      "{}",
      "{\"version\": 1}",
      "{\"items\": []}",
      "{\"version\": 1, \"items\": []}",
      "\xEF\xBB\xBF{\"version\": 1, \"items\": []}",
      "{\"version\": 1, \"items\": []} x",
      "{\"version\": 1, \"items\": []}\r\n\t ",
      "{\"version\": 1, \"items\": [],}",
      "{\"version\": 1 \"items\": []}",
      "{\"version\": 1, \"items\": {}}",
      "{\"version\": 1, \"items\": [1]}",
      "{\"version\": 1, \"items\": [{}]}",
      "{\"version\": 1, \"items\": []",
      "{\"vers\\u0069on\": 1, \"items\": []}",
      "{\"version\": 1, \"items\": [], \"items\": []}",
      "{\"version\": 1, \"items\": [], \"more\": 2}",
      "{\"version\": 1, \"items\": [], \"more\": " + nested + "}",
      // Versions.
      "{\"version\": 2, \"items\": []}",
      "{\"version\": 1.0, \"items\": []}",
      "{\"version\": 1e0, \"items\": []}",
      "{\"version\": -0, \"items\": []}",
      "{\"version\": 01, \"items\": []}",
      "{\"version\": \"1\", \"items\": []}",
      "{\"version\": 10000000000000000000000, \"items\": []}",
      // Items.
      item(""),
      item(", \"ints\": {}, \"texts\": {}"),
      item(", " + id),
      item(", \"ints\": {}, \"ints\": {}"),
      item(", \"extra\": " + nested),
      item(", \"ints\": []"),
      item(", \"texts\": null"),
      "{\"version\": 1, \"items\": [{" + cls + "}]}",
      "{\"version\": 1, \"items\": [{\"\\u0069d\": \"{0a0b0c0d-1112-1314-2122-232425262728}\", " +
          cls + "}]}",
      "{\"version\": 1, \"items\": [{\"id\": \"{0A0B0C0D-1112-1314-2122-23242526272}\", " + cls +
          "}]}",
      "{\"version\": 1, \"items\": [{" + id + ", " + cls + "}, {" + id + ", " + cls + "}]}",
      // Ints.
      ints("\"0x1\": 1, \"0X1f\": -2147483648, \"0xFFFFFFFF\": 2147483647"),
      ints("\"0x1\": 2147483648"),
      ints("\"0x1\": -2147483649"),
      ints("\"0x1\": 99999999999"),
      ints("\"0x1\": 1.5"),
      ints("\"0x1\": 1e3"),
      ints("\"0x1\": -"),
      ints("\"0x1\": 007"),
      ints("\"0x1\": \"1\""),
      ints("\"0x1\": 1, \"0x01\": 2"),
      ints("\"0x1\": 1, \"0x1\": 1"),
      ints("\"0x\": 1"),
      ints("\"0x123456789\": 1"),
      ints("\"1x1\": 1"),
      ints("\"0xG\": 1"),
      item(", \"ints\": {\"0x1\": 1}, \"texts\": {\"0x1\": null}"),
      // Texts.
      texts("\"0x1\": null, \"0x2\": \"\", \"0x3\": \"plain\""),
      texts("\"0x1\": 5"),
      texts("\"0x1\": true"),
      texts("\"0x1\": \"a\\u0000b\\/\\b\\f\\n\\r\\t\\\"\\\\\""),
      texts("\"0x1\": \"\\ud83d\\ude00 \\u00e9\\u20AC\""),
      texts("\"0x1\": \"\\ud800\""),
      texts("\"0x1\": \"\\udc00\""),
      texts("\"0x1\": \"\\ud800\\u0041\""),
      texts("\"0x1\": \"\\x41\""),
      texts("\"0x1\": \"\\u12G4\""),
      texts("\"0x1\": \"tab\there\""),
      texts("\"0x1\": \"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF\""),
      texts("\"0x1\": \"bad\xFF\""),
      texts("\"0x1\": \"\xC0\xAF\""),
      texts("\"0x1\": \"\xE0\x80\xAF\""),
      texts("\"0x1\": \"\xED\xA0\x80\""),
      texts("\"0x1\": \"\xF4\x90\x80\x80\""),
      texts("\"0x1\": \"\xE2\x82\""),
      texts("\"0x1\": \"unterminated"),
  };
  for (const std::string& bytes : documents) ExpectSameReading(bytes);
}

}  // namespace
