// The properties of one item by identifier, in identifier order: one
// vector of pairs rather than a tree, since an item holds a few dozen
// properties that are read and copied far more often than added or
// removed. It answers as much of std::map's interface as the store and its
// callers use; its elements are pairs of a key and a value.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <tuple>
#include <utility>
#include <vector>

namespace ovs {

template <typename Value>
class PropertyMap {
 public:
  using key_type = uint32_t;
  using mapped_type = Value;
  using value_type = std::pair<uint32_t, Value>;
  using iterator = typename std::vector<value_type>::iterator;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  PropertyMap() = default;
  // As a map is made from a list: a key given twice keeps its first value.
  PropertyMap(std::initializer_list<value_type> values) {
    for (const value_type& value : values) emplace(value.first, value.second);
  }

  iterator begin() { return values_.begin(); }
  iterator end() { return values_.end(); }
  const_iterator begin() const { return values_.begin(); }
  const_iterator end() const { return values_.end(); }
  bool empty() const { return values_.empty(); }
  size_t size() const { return values_.size(); }
  void clear() { values_.clear(); }

  iterator find(uint32_t key) {
    const iterator at = LowerBound(values_, key);
    return at != values_.end() && at->first == key ? at : values_.end();
  }
  const_iterator find(uint32_t key) const {
    const const_iterator at = LowerBound(values_, key);
    return at != values_.end() && at->first == key ? at : values_.end();
  }
  size_t count(uint32_t key) const { return find(key) != end() ? 1 : 0; }

  // Adds `key` with `value` unless it is there: the element and whether it
  // was added. Keys that come in order are added at the end at once.
  template <typename... Args>
  std::pair<iterator, bool> emplace(uint32_t key, Args&&... args) {
    if (values_.empty() || values_.back().first < key) {
      values_.emplace_back(std::piecewise_construct, std::forward_as_tuple(key),
                           std::forward_as_tuple(std::forward<Args>(args)...));
      return {values_.end() - 1, true};
    }
    const iterator at = LowerBound(values_, key);
    if (at != values_.end() && at->first == key) return {at, false};
    return {values_.emplace(at, std::piecewise_construct, std::forward_as_tuple(key),
                            std::forward_as_tuple(std::forward<Args>(args)...)),
            true};
  }
  // The value of `key`, added as a value-initialized one when missing.
  Value& operator[](uint32_t key) { return emplace(key).first->second; }
  size_t erase(uint32_t key) {
    const iterator at = find(key);
    if (at == values_.end()) return 0;
    values_.erase(at);
    return 1;
  }

  bool operator==(const PropertyMap& other) const { return values_ == other.values_; }
  bool operator!=(const PropertyMap& other) const { return values_ != other.values_; }

 private:
  template <typename Values>
  static auto LowerBound(Values& values, uint32_t key) {
    return std::lower_bound(
        values.begin(), values.end(), key,
        [](const value_type& value, uint32_t wanted) { return value.first < wanted; });
  }

  std::vector<value_type> values_;
};

}  // namespace ovs
