// Mappings from their entries as written: the rule of a repeated key, for
// every tree the yaml package builds, and merge keys, for the node tree.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "common/error.h"
#include "yaml/node.h"

namespace yaml {

// Mappings up to this size find repeated keys by comparing them, which costs
// less than hashing them.
constexpr std::size_t kSmallMapping = 16;

// Of the entries of `list` whose keys are the same (`same(a, b)`, with
// `hash(e)` equal for such entries), the first keeps its place and takes
// the value (`second`) of the last; the later ones are dropped.
template <class E, class Same, class Hash>
void KeepLaterValueAtFirstPlace(std::vector<E>* list, Same same, Hash hash) {
  std::vector<E>& m = *list;
  const std::size_t n = m.size();
  if (n < 2) return;
  std::vector<bool> dropped;
  auto drop = [&](std::size_t first, std::size_t later) {
    if (dropped.empty()) dropped.resize(n);
    m[first].second = std::move(m[later].second);
    dropped[later] = true;
  };
  if (n <= kSmallMapping) {
    for (std::size_t i = 1; i < n; ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if ((dropped.empty() || !dropped[j]) && same(m[j], m[i])) {
          drop(j, i);
          break;
        }
      }
    }
  } else {
    // An open-addressing table of entry positions (plus one; 0 is free),
    // at most two thirds full; it holds no copy of any key.
    std::size_t size = 1;
    while (size < n + n / 2) size <<= 1;
    std::vector<std::uint32_t> table(size);
    for (std::size_t i = 0; i < n; ++i) {
      std::size_t slot = hash(m[i]) & (size - 1);
      for (;;) {
        const std::uint32_t at = table[slot];
        if (at == 0) {
          table[slot] = static_cast<std::uint32_t>(i + 1);
          break;
        }
        if (same(m[at - 1], m[i])) {
          drop(at - 1, i);
          break;
        }
        slot = (slot + 1) & (size - 1);
      }
    }
  }
  if (dropped.empty()) return;
  std::size_t out = 0;
  for (std::size_t i = 0; i < n; ++i) {
    if (dropped[i]) continue;
    if (out != i) m[out] = std::move(m[i]);
    ++out;
  }
  m.resize(out);
}

// Builds the mapping of `raw`, its entries as written, where `merge` tells
// which of them are merge keys. Keys are the same when their types and
// values are. Explicit keys win over merged ones wherever they stand; of
// several merged mappings the earlier wins; a repeated key keeps the place
// of its first occurrence with the later value. A merge key whose value is
// neither a mapping nor a sequence of mappings fails, placed at `line`
// (1-based), the mapping's own.
common::Error ResolveMapping(std::vector<Entry> raw, const std::vector<bool>& merge, std::size_t line, Node* out);

}  // namespace yaml
