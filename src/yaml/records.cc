/*
 * Implements EventPull, a cursor over libyaml events that holds at most one event at a time,
 * together with the checks the direct record reading relies on. Next deletes the held event before
 * pulling another and stops for good after the stream ends. Text and Scalar accept only scalars
 * without anchor or tag and type them with ScalarEventValue. skip walks a plain value recursively,
 * declining on anchors, tags, aliases, keys that are not text, and depth from half the nesting
 * limit.
 */
#include "yaml/records.h"

#include "yaml/events.h"

namespace yaml {

EventPull::EventPull(std::string_view text) {
  // If setup fails, ready_ stays false, so Next returns false and the destructor leaves the parser
  // alone.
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
    // Stream end is read before the event is deleted; from then on Next keeps returning false.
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

bool EventPull::plainScalar() const {
  return Type() == YAML_SCALAR_EVENT && event_.data.scalar.anchor == nullptr && event_.data.scalar.tag == nullptr;
}

bool EventPull::Text(std::string_view* out) {
  if (!plainScalar()) return false;
  // TextByLook settles the scalar from the event alone when it can; otherwise the scalar is typed
  // in full and kept only if the typing gives text.
  if (TextByLook(event_, out)) return true;
  // A short plain word: text unless the YAML rules type it otherwise.
  common::json::Value v;
  bool is_text = false;
  std::size_t weight = 0;
  common::Result<bool> taken = ScalarEventValue(event_, &v, &is_text, &weight);
  if (!taken.ok() || !taken.value || !is_text) return false;
  // text_ owns the typed text, so the view stays valid until a later call replaces it.
  text_ = std::move(v.text);
  *out = text_;
  return true;
}

bool EventPull::Scalar(common::json::Value* out) {
  bool is_text = false;
  std::size_t weight = 0;
  if (!plainScalar()) return false;
  common::Result<bool> taken = ScalarEventValue(event_, out, &is_text, &weight);
  return taken.ok() && taken.value;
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
          // Keys must be text; after a key, Next moves to its value.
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
