#include "yaml/records.h"

#include "yaml/events.h"
#include "yaml/scalar.h"

namespace yaml {

EventPull::EventPull(std::string_view text) {
  if (yaml_parser_initialize(&parser_) == 0) return;
  ready_ = true;
  // The parser insists on a non-null input pointer, even for no input.
  static const unsigned char kNoInput[1] = {0};
  const unsigned char* input = text.empty() ? kNoInput : reinterpret_cast<const unsigned char*>(text.data());
  yaml_parser_set_input_string(&parser_, input, text.size());
}

EventPull::~EventPull() {
  if (have_) yaml_event_delete(&event_);
  if (ready_) yaml_parser_delete(&parser_);
}

bool EventPull::Next() {
  if (have_) {
    const bool ended = event_.type == YAML_STREAM_END_EVENT;
    yaml_event_delete(&event_);
    have_ = false;
    if (ended) return false;
  }
  if (!ready_ || yaml_parser_parse(&parser_, &event_) == 0) return false;
  have_ = true;
  return true;
}

bool EventPull::PlainStart(yaml_event_type_t type) const {
  if (Type() != type) return false;
  if (type == YAML_MAPPING_START_EVENT) {
    return event_.data.mapping_start.anchor == nullptr && event_.data.mapping_start.tag == nullptr;
  }
  return event_.data.sequence_start.anchor == nullptr && event_.data.sequence_start.tag == nullptr;
}

EventPull::Form EventPull::scalarForm(std::string_view* text) const {
  if (Type() != YAML_SCALAR_EVENT) return Form::kNone;
  const auto& sc = event_.data.scalar;
  if (sc.anchor != nullptr || sc.tag != nullptr) return Form::kNone;
  *text = std::string_view(reinterpret_cast<const char*>(sc.value), sc.length);
  return sc.plain_implicit == 0 || PlainIsText(*text) ? Form::kText : Form::kTyped;
}

bool EventPull::Text(std::string_view* out) {
  const Form form = scalarForm(out);
  if (form != Form::kTyped) return form == Form::kText;
  // A short plain word: text unless the YAML rules type it otherwise.
  Node n;
  bool is_merge = false;
  if (EventScalar(event_, &n, &is_merge) || is_merge || n.kind != Kind::kString) return false;
  text_ = std::move(n.text);
  *out = text_;
  return true;
}

bool EventPull::Scalar(common::json::Value* out) {
  std::string_view text;
  const Form form = scalarForm(&text);
  if (form != Form::kTyped) {
    if (form == Form::kText) *out = common::json::Value::String(std::string(text));
    return form == Form::kText;
  }
  Node n;
  bool is_merge = false;
  if (EventScalar(event_, &n, &is_merge) || is_merge) return false;
  return ScalarValue(std::move(n), out);
}

bool EventPull::Skip() { return skip(0); }

bool EventPull::skip(int depth) {
  switch (Type()) {
    case YAML_SCALAR_EVENT: {
      common::json::Value v;
      return Scalar(&v);
    }
    case YAML_SEQUENCE_START_EVENT:
    case YAML_MAPPING_START_EVENT: {
      const bool mapping = Type() == YAML_MAPPING_START_EVENT;
      // Well short of the nesting limit, which the general path judges.
      if (depth >= kMaxDepth / 2 || !PlainStart(Type())) return false;
      const yaml_event_type_t end = mapping ? YAML_MAPPING_END_EVENT : YAML_SEQUENCE_END_EVENT;
      for (;;) {
        if (!Next()) return false;
        if (Type() == end) return true;
        if (mapping) {
          std::string_view key;
          if (!Text(&key) || !Next()) return false;
        }
        if (!skip(depth + 1)) return false;
      }
    }
    default:
      return false;  // an alias, or no value at all
  }
}

}  // namespace yaml
