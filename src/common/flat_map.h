// A map from text keys to values held as one sorted list of entries: the
// same order and lookups as std::map<std::string, V>, without a tree node of
// its own for every entry, for maps that are filled once (by the JSON reader)
// and then read.
#pragma once

#include <algorithm>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace common {

template <class V>
class FlatMap {
 public:
  using key_type = std::string;
  using mapped_type = V;
  using value_type = std::pair<std::string, V>;
  using const_iterator = typename std::vector<value_type>::const_iterator;

  FlatMap() = default;

  // The map of `entries`, given in any order; of entries with equal keys the
  // last counts, as when they are assigned one by one.
  static FlatMap FromEntries(std::vector<value_type> entries) {
    FlatMap m;
    auto less = [](const value_type& a, const value_type& b) { return a.first < b.first; };
    // Entries usually come sorted and without repeats: one pass finds that.
    auto strictlyAscending = [](const value_type& a, const value_type& b) { return !(a.first < b.first); };
    if (std::adjacent_find(entries.begin(), entries.end(), strictlyAscending) != entries.end()) {
      std::stable_sort(entries.begin(), entries.end(), less);
      // Keep the last of each run of equal keys.
      std::size_t out = 0;
      for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i + 1 < entries.size() && entries[i + 1].first == entries[i].first) continue;
        if (out != i) entries[out] = std::move(entries[i]);
        ++out;
      }
      entries.resize(out);
    }
    m.entries_ = std::move(entries);
    return m;
  }

  const_iterator begin() const { return entries_.begin(); }
  const_iterator end() const { return entries_.end(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  void clear() { entries_.clear(); }

  const_iterator find(std::string_view key) const {
    auto it = lowerBound(key);
    return it != entries_.end() && it->first == key ? const_iterator(it) : end();
  }
  std::size_t count(std::string_view key) const { return find(key) != end() ? 1 : 0; }
  bool contains(std::string_view key) const { return find(key) != end(); }

  const V& at(std::string_view key) const {
    auto it = find(key);
    if (it == end()) throw std::out_of_range("FlatMap::at");
    return it->second;
  }
  V& operator[](std::string_view key) {
    auto it = lowerBound(key);
    if (it == entries_.end() || it->first != key) it = entries_.insert(it, value_type(std::string(key), V{}));
    return it->second;
  }
  void insert_or_assign(std::string key, V value) { (*this)[key] = std::move(value); }

  friend bool operator==(const FlatMap&, const FlatMap&) = default;

 private:
  typename std::vector<value_type>::iterator lowerBound(std::string_view key) {
    return std::lower_bound(entries_.begin(), entries_.end(), key,
                            [](const value_type& e, std::string_view k) { return e.first < k; });
  }
  typename std::vector<value_type>::const_iterator lowerBound(std::string_view key) const {
    return std::lower_bound(entries_.begin(), entries_.end(), key,
                            [](const value_type& e, std::string_view k) { return e.first < k; });
  }

  std::vector<value_type> entries_;
};

}  // namespace common
