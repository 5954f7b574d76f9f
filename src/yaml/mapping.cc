// Merge keys and repeated keys of a mapping resolved into its node: keys
// compared by their types and values.
#include "yaml/mapping.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "common/format.h"

namespace yaml {

namespace {

using common::Errorf;

// The identity of a mapping key for merging and repeated keys. Keys that
// never equal another (collections, NaN) get a unique identity.
std::string keyIdentity(const Node& k, std::size_t* unique) {
  // The leading letter keeps kinds apart: the integer 1 gives "i1" and the string "1" gives "s1",
  // so they stay two keys.
  switch (k.kind) {
    case Kind::kNull:
      return "n";
    case Kind::kBool:
      return k.boolean ? "b1" : "b0";
    case Kind::kInt:
      return "i" + k.text;
    case Kind::kFloat:
      if (!std::isnan(k.number)) {
        char buf[64];
        // to_chars without a format writes the shortest form that reads back, so equal doubles
        // give equal text, while 0.0 gives "0" and -0.0 gives "-0", just as sameKey tells them
        // apart.
        auto res = std::to_chars(buf, buf + sizeof buf, k.number);
        return "f" + std::string(buf, res.ptr);
      }
      break;
    case Kind::kString:
      return "s" + k.text;
    case Kind::kSequence:
    case Kind::kMapping:
      break;
  }
  // NaN and collection keys get "u0", "u1" and so on from the shared counter; no other kind starts
  // with u, so such a key never matches another.
  return "u" + std::to_string((*unique)++);
}

// Whether two keys have the same identity (keyIdentity), without building it.
bool sameKey(const Node& a, const Node& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case Kind::kNull:
      return true;
    case Kind::kBool:
      return a.boolean == b.boolean;
    case Kind::kInt:
    case Kind::kString:
      return a.text == b.text;
    case Kind::kFloat:
      // Equal shortest forms: the same value, with the same sign for zero.
      return !std::isnan(a.number) && a.number == b.number && std::signbit(a.number) == std::signbit(b.number);
    case Kind::kSequence:
    case Kind::kMapping:
      break;
  }
  return false;
}

// A hash of a key, equal for keys that are the same (sameKey).
std::size_t keyHash(const Entry& e) {
  const Node& k = e.first;
  // Mixing in the kind usually keeps an integer and a string with the same text apart; null and
  // collection keys hash to the kind alone, and probing then compares them with sameKey.
  const std::size_t kind = static_cast<std::size_t>(k.kind) * 0x9e3779b97f4a7c15u;
  switch (k.kind) {
    case Kind::kBool:
      return kind ^ static_cast<std::size_t>(k.boolean);
    case Kind::kInt:
    case Kind::kString:
      return kind ^ std::hash<std::string>()(k.text);
    case Kind::kFloat:
      return kind ^ std::hash<double>()(k.number);
    default:
      return kind;
  }
}

}  // namespace

common::Error ResolveMapping(std::vector<Entry> raw, const std::vector<bool>& merge, std::size_t line, Node* out) {
  // Without merge keys no identity strings are built: repeated keys are collapsed in place with
  // sameKey and keyHash.
  if (std::find(merge.begin(), merge.end(), true) == merge.end()) {
    KeepLaterValueAtFirstPlace(
        &raw, [](const Entry& a, const Entry& b) { return sameKey(a.first, b.first); }, keyHash);
    *out = Node{};
    out->kind = Kind::kMapping;
    out->entries = std::move(raw);
    return common::Error();
  }
  std::size_t unique = 0;
  std::vector<std::string> ids(raw.size());
  std::unordered_set<std::string> explicit_keys;
  // All explicit identities are gathered before any merge is applied, so an explicit key beats a
  // merged one wherever it stands: {<<: {a: 1}, a: 2} gives a: 2.
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (merge[i]) continue;
    ids[i] = keyIdentity(raw[i].first, &unique);
    explicit_keys.insert(ids[i]);
  }

  Node m;
  m.kind = Kind::kMapping;
  m.entries.reserve(raw.size());
  std::unordered_map<std::string, std::size_t> index;
  // index maps an identity to its position in m.entries: the first put fixes the position, and a
  // later put with the same identity only replaces the value.
  auto put = [&](std::string id, Node key, Node value) {
    auto it = index.find(id);
    if (it != index.end()) {
      m.entries[it->second].second = std::move(value);
      return;
    }
    index.emplace(std::move(id), m.entries.size());
    m.entries.push_back(Entry{std::move(key), std::move(value)});
  };

  for (std::size_t i = 0; i < raw.size(); ++i) {
    auto& [key, value] = raw[i];
    if (!merge[i]) {
      put(std::move(ids[i]), std::move(key), std::move(value));
      continue;
    }
    std::vector<Node*> sources;
    if (value.kind == Kind::kMapping) {
      sources.push_back(&value);
    } else if (value.kind == Kind::kSequence) {
      for (Node& item : value.items) {
        if (item.kind != Kind::kMapping) {
          // The error carries the mapping's own line, not the line of the merge key.
          return Errorf("yaml: line %d: map merge requires map or sequence of maps as the value",
                        line);
        }
        sources.push_back(&item);
      }
    } else {
      return Errorf("yaml: line %d: map merge requires map or sequence of maps as the value",
                    line);
    }
    // Within one merge value the earlier source wins: <<: [{a: 1}, {a: 2}] gives a: 1, since a's
    // identity is already in merged_here when the second source is read.
    std::unordered_set<std::string> merged_here;
    for (Node* src : sources) {
      for (auto& [k, v] : src->entries) {
        std::string id = keyIdentity(k, &unique);
        if (explicit_keys.count(id) != 0 || !merged_here.insert(id).second) continue;
        put(std::move(id), std::move(k), std::move(v));
      }
    }
  }
  *out = std::move(m);
  return common::Error();
}

}  // namespace yaml
