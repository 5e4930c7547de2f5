// The JSON documents as docs/json-output.md shows them: each example there
// has exactly the keys and kinds of values of the document the command
// writes (the first element of a list standing for all of them).
#include <windows.h>

#include <fstream>
#include <sstream>

#include "OrvaleFixture.h"
#include "../ovs/StoreFiles.h"

namespace ks::testing {
namespace {

using Json = nlohmann::json;

// The keys and kinds of a document: an object's keys with their shapes, a
// list's first element's shape, a value's kind.
Json Shape(const Json& value) {
  if (value.is_object()) {
    Json shape = Json::object();
    for (const auto& [key, item] : value.items()) shape[key] = Shape(item);
    return shape;
  }
  if (value.is_array()) return value.empty() ? Json::array() : Json::array({Shape(value.front())});
  if (value.is_number()) return "number";
  return value.type_name();
}

// The JSON examples of the documentation, in order.
std::vector<Json> Examples() {
  std::ifstream in(std::string(KS_SOURCE_DIR) + "/docs/json-output.md");
  std::stringstream text;
  text << in.rdbuf();
  std::vector<Json> examples;
  const std::string all = text.str();
  for (size_t at = all.find("```json\n"); at != std::string::npos; at = all.find("```json\n", at)) {
    const size_t start = at + 8;
    const size_t end = all.find("```", start);
    examples.push_back(Json::parse(all.substr(start, end - start)));
    at = end;
  }
  return examples;
}

class OrvaleDocuments : public OrvaleTest {};

TEST_F(OrvaleDocuments, EachExampleIsTheShapeOfWhatTheCommandWrites) {
  TwoStations();
  const std::string second = Path("second.json");
  const auto run = [&](const std::vector<std::string>& arguments, int status) {
    const ChildResult result = Orvale(arguments);
    EXPECT_EQ(result.status, status) << result.Both();
    return Document(result);
  };
  std::vector<Json> written;
  written.push_back(run({"show", Path("station.kce"), "--json"}, 0));
  const Json imported =
      run({"import", Path("station.kce"), "--store", second, "--yes", "--json"}, 0);
  written.push_back(imported);
  written.push_back(run(
      {"restore", imported["backup"].get<std::string>(), "--store", second, "--dry-run", "--json"},
      3));
  written.push_back(run({"export", "--to", Path("fresh.kce"), "--store", second, "--json"}, 0));
  written.push_back(run({"backups", "--store", second, "--json"}, 0));
  written.push_back(run({"diff", Path("station.kce"), "system", "--store", second, "--json"}, 3));
  written.push_back(
      run({"system", "set", "--store", second, "--number", "2", "--name", "Two", "--json"}, 0));
  written.push_back(run({"version", "--json"}, 0));
  written.push_back(run({"show", Path("nothing.kce"), "--json"}, 1));

  const std::vector<Json> examples = Examples();
  ASSERT_EQ(examples.size(), written.size()) << "one example per command, and one of a failure";
  for (size_t i = 0; i < examples.size(); ++i) {
    SCOPED_TRACE(examples[i].value("format", "?"));
    EXPECT_EQ(Shape(examples[i]), Shape(written[i])) << written[i].dump(2);
  }
}

}  // namespace
}  // namespace ks::testing
