// What the YAML tests share: a document converted to JSON text, and a case
// table row.
#pragma once

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "yaml/yaml.h"

namespace yaml {

// The JSON of a document, or "ERROR: message".
inline std::string convert(const std::string& text) {
  common::Result<std::string> r = ToJSON(text);
  if (!r.ok()) return "ERROR: " + r.err.Message();
  return r.value;
}

// A document of nine nested levels of nine references each, far beyond the
// alias-expansion budget: each reference is `level` with every "@" standing
// for the level below ("[@, @]" for lists, "{a: @, b: @}" for mappings,
// "{<<: @, x: 1}" for merge keys).
inline std::string AliasBomb(const std::string& level) {
  std::string text = "l0: &l0 {a: lol, b: lol, c: lol, d: lol, e: lol, f: lol, g: lol, h: lol, i: lol}\n";
  for (int i = 1; i < 10; ++i) {
    const std::string below = "*l" + std::to_string(i - 1);
    text += "l" + std::to_string(i) + ": &l" + std::to_string(i) + " {";
    for (int k = 0; k < 9; ++k) {
      std::string ref = level;
      for (std::size_t at = ref.find('@'); at != std::string::npos; at = ref.find('@', at)) ref.replace(at, 1, below);
      text += (k ? ", k" : "k") + std::to_string(k) + ": " + ref;
    }
    text += "}\n";
  }
  return text;
}

struct Case {
  std::string yaml;
  std::string json;
};

inline void PrintTo(const Case& c, std::ostream* os) { *os << testing::PrintToString(c.yaml); }

}  // namespace yaml
