// Violations as "code|field|message" lines, so that a test compares a whole
// result, order included, in one assertion.
#pragma once

#include <string>
#include <vector>

#include "sovereignty/violation.h"

namespace sovereignty::testutil {

using Strings = std::vector<std::string>;

inline Strings lines(const std::vector<Violation>& vs) {
  Strings out;
  out.reserve(vs.size());
  for (const Violation& v : vs) out.push_back(v.Code + "|" + v.Field + "|" + v.Message);
  return out;
}

}  // namespace sovereignty::testutil
