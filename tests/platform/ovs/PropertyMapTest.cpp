// The store's property map answers as a std::map of the same operations
// does: its elements in key order, a key added once, a missing key of []
// made with the value's default, and find, count and erase by key.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "ovs/PropertyMap.h"

namespace {

using Map = ovs::PropertyMap<int>;

std::vector<std::pair<uint32_t, int>> Elements(const Map& map) { return {map.begin(), map.end()}; }

std::vector<std::pair<uint32_t, int>> Elements(const std::map<uint32_t, int>& map) {
  return {map.begin(), map.end()};
}

TEST(PropertyMap, AnswersAsAMapOfTheSameOperationsDoes) {
  std::mt19937 random(7);
  Map map;
  std::map<uint32_t, int> model;
  for (int step = 0; step < 4000; ++step) {
    // Few keys, so that adding, finding and erasing meet keys that are
    // there as often as keys that are not, in any order.
    const uint32_t key = random() % 40;
    const int value = static_cast<int>(random() % 1000);
    switch (random() % 5) {
      case 0: {
        const auto added = map.emplace(key, value);
        const auto expected = model.emplace(key, value);
        ASSERT_EQ(added.second, expected.second) << "step " << step;
        ASSERT_EQ(added.first->second, expected.first->second) << "step " << step;
        break;
      }
      case 1:
        map[key] = value;
        model[key] = value;
        break;
      case 2: ASSERT_EQ(map[key], model[key]) << "step " << step; break;
      case 3: ASSERT_EQ(map.erase(key), model.erase(key)) << "step " << step; break;
      case 4: {
        const auto found = map.find(key);
        ASSERT_EQ(found != map.end(), model.count(key) == 1) << "step " << step;
        if (found != map.end()) {
          ASSERT_EQ(found->second, model[key]) << "step " << step;
        }
        ASSERT_EQ(map.count(key), model.count(key)) << "step " << step;
        break;
      }
    }
    ASSERT_EQ(Elements(map), Elements(model)) << "step " << step;
    ASSERT_EQ(map.size(), model.size());
    ASSERT_EQ(map.empty(), model.empty());
  }
}

TEST(PropertyMap, AListKeepsTheFirstValueOfAKeyAndComparesByElements) {
  const Map made{{3, 30}, {1, 10}, {3, 31}, {2, 20}};
  EXPECT_EQ(Elements(made), Elements(std::map<uint32_t, int>{{3, 30}, {1, 10}, {3, 31}, {2, 20}}));
  EXPECT_EQ(made, (Map{{1, 10}, {2, 20}, {3, 30}}));
  EXPECT_NE(made, (Map{{1, 10}, {2, 20}, {3, 31}}));
  EXPECT_NE(made, (Map{{1, 10}, {2, 20}}));
}

}  // namespace
