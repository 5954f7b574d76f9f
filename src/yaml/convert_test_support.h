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

struct Case {
  std::string yaml;
  std::string json;
};

inline void PrintTo(const Case& c, std::ostream* os) { *os << testing::PrintToString(c.yaml); }

}  // namespace yaml
