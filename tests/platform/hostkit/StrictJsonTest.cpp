// JSON as the host reads its own documents: a key given twice in any
// object is refused with where it is; what is not JSON is refused with
// nlohmann's account; everything else reads as nlohmann reads it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "hostkit/StrictJson.h"

namespace {

TEST(StrictJson, AKeyGivenTwiceAnywhereIsRefusedWithItsPlace) {
  const struct {
    const char* text;
    const char* problem;  // "" when the document is read
  } cases[] = {
      {R"({"a": 1, "b": [1, {"c": 2}]})", ""},
      {R"({"a": {"x": 1}, "b": {"x": 2}})", ""},
      {R"([{"x": 1}, {"x": 2}])", ""},
      {R"({"items": [], "items": [1]})", "the document: the key \"items\" appears twice"},
      {R"({"items": [{"ints": {"0x1": 1, "0x1": 2}}]})",
       "items[0].ints: the key \"0x1\" appears twice"},
      {R"({"s": {"{A}": 1, "{B}": 2, "{A}": 3}})", "s: the key \"{A}\" appears twice"},
      {R"({"l": [1, [2, 3], {"k": 1, "k": 1}]})", "l[2]: the key \"k\" appears twice"},
      {R"([[], {"x": {}, "y": {"z": 0, "z": 0}}])", "[1].y: the key \"z\" appears twice"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    std::string problem;
    const std::optional<nlohmann::json> read =
        hostkit::ParseStrictJson<nlohmann::json>(c.text, &problem);
    EXPECT_EQ(problem, c.problem);
    EXPECT_EQ(read.has_value(), std::string(c.problem).empty());
    if (read) {
      EXPECT_EQ(*read, nlohmann::json::parse(c.text));
    }
  }
}

TEST(StrictJson, WhatIsNoJsonIsRefusedWithItsReason) {
  for (const char* text : {"", "{", "[1,]", "{\"a\" 1}", "1e400"}) {
    SCOPED_TRACE(text);
    std::string problem;
    EXPECT_FALSE(hostkit::ParseStrictJson<nlohmann::ordered_json>(text, &problem));
    EXPECT_EQ(problem.rfind("not valid JSON: ", 0), 0u) << problem;
  }
}

}  // namespace
