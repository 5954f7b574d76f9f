// The finding record that every check reports.
#pragma once

#include <string>

#include "common/json_write.h"

namespace sovereignty {

// One finding of a check.
struct Violation {
  std::string Code;
  std::string Field;
  std::string Message;

  // "FIELD: MESSAGE", or MESSAGE alone when the field is empty.
  std::string String() const {
    std::string s;
    AppendString(&s);
    return s;
  }
  // The same text appended to `out`, for a writer of many findings.
  void AppendString(std::string* out) const {
    if (!Field.empty()) out->append(Field).append(": ");
    out->append(Message);
  }

  template <class S, class V>
  static void Fields(S& s, V& v) {
    v("code", s.Code);
    v("field", s.Field, common::json::kOmitEmpty);
    v("message", s.Message);
  }
};

}  // namespace sovereignty
