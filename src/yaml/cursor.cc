#include "yaml/cursor.h"

#include <yaml.h>

#include <string>
#include <utility>

#include "yaml/builder.h"
#include "yaml/node.h"
#include "yaml/scalar.h"

namespace yaml {

namespace json = common::json;

// Collections nested this deep are left to the tree, which judges the
// nesting limit with its own message.
constexpr int kStreamDepth = kMaxDepth / 2;

struct EventCursor::State {
  yaml_parser_t parser;
  yaml_event_t event;
  bool ready = false;  // the parser was set up
  bool have = false;   // `event` holds an event
  bool failed = false;
  bool empty = false;  // the text holds no document
  bool node_tree = false;  // failed at what only the node tree resolves
  int depth = 0;       // collections entered and not yet left

  // The current value.
  json::Kind kind = json::Kind::kNull;
  std::string_view text;
  bool boolean = false;
  bool source_float = false;
  json::Value held;  // a scalar that typing made anew
  std::string key;

  ~State() {
    if (have) yaml_event_delete(&event);
    if (ready) yaml_parser_delete(&parser);
  }

  void fail() {
    failed = true;
    kind = json::Kind::kNull;
    text = std::string_view();
  }

  // Moves to the next event; false (failing) when the parser fails.
  bool next() {
    if (failed) return false;
    if (have) {
      yaml_event_delete(&event);
      have = false;
    }
    if (!ready || yaml_parser_parse(&parser, &event) == 0) {
      fail();
      return false;
    }
    have = true;
    return true;
  }

  // The text of a key event, when the value takes it as a text key.
  bool keyText(std::string* out) {
    if (event.type != YAML_SCALAR_EVENT || event.data.scalar.anchor != nullptr) return false;
    std::string_view t;
    if (TextByLook(event, &t)) {
      out->assign(t);
      return true;
    }
    json::Value v;
    bool is_text = false;
    std::size_t weight = 0;
    common::Result<bool> taken = ScalarEventValue(event, &v, &is_text, &weight);
    if (taken.ok() && (!taken.value || !is_text)) node_tree = true;
    if (!taken.ok() || !taken.value || !is_text) return false;
    *out = std::move(v.text);
    return true;
  }

  // Makes the current event the current value.
  void arrive() {
    switch (event.type) {
      case YAML_SCALAR_EVENT: {
        if (event.data.scalar.anchor != nullptr) return fail();
        std::string_view t;
        if (TextByLook(event, &t)) {
          kind = json::Kind::kString;
          text = t;
          return;
        }
        bool is_text = false;
        std::size_t weight = 0;
        common::Result<bool> taken = ScalarEventValue(event, &held, &is_text, &weight);
        if (taken.ok() && !taken.value) node_tree = true;
        if (!taken.ok() || !taken.value) return fail();
        kind = held.kind;
        text = held.text;
        boolean = held.boolean;
        source_float = held.source_float;
        return;
      }
      case YAML_SEQUENCE_START_EVENT:
        if (event.data.sequence_start.anchor != nullptr) return fail();
        kind = json::Kind::kArray;
        return;
      case YAML_MAPPING_START_EVENT:
        if (event.data.mapping_start.anchor != nullptr) return fail();
        kind = json::Kind::kObject;
        return;
      default:
        return fail();  // an alias
    }
  }

  // Passes over the value that begins at the current event, `d` levels
  // below the current one.
  bool skip(int d) {
    switch (event.type) {
      case YAML_SCALAR_EVENT: {
        arrive();
        return !failed;
      }
      case YAML_SEQUENCE_START_EVENT:
      case YAML_MAPPING_START_EVENT: {
        const bool mapping = event.type == YAML_MAPPING_START_EVENT;
        arrive();
        if (failed || depth + d + 1 >= kStreamDepth) return false;
        const yaml_event_type_t end = mapping ? YAML_MAPPING_END_EVENT : YAML_SEQUENCE_END_EVENT;
        for (;;) {
          if (!next()) return false;
          if (event.type == end) return true;
          if (mapping) {
            std::string k;
            if (!keyText(&k) || !next()) return false;
          }
          if (!skip(d + 1)) return false;
        }
      }
      default:
        return false;
    }
  }
};

EventCursor::EventCursor(std::string_view text) : s_(std::make_unique<State>()) {
  if (yaml_parser_initialize(&s_->parser) == 0) return;
  s_->ready = true;
  // The parser insists on a non-null input pointer, even for no input.
  static const unsigned char kNoInput[1] = {0};
  const unsigned char* input = text.empty() ? kNoInput : reinterpret_cast<const unsigned char*>(text.data());
  yaml_parser_set_input_string(&s_->parser, input, text.size());
}

EventCursor::~EventCursor() = default;

bool EventCursor::Start() {
  if (!s_->next() || s_->event.type != YAML_STREAM_START_EVENT || !s_->next()) {
    s_->fail();
    return false;
  }
  if (s_->event.type == YAML_STREAM_END_EVENT) {
    s_->empty = true;
    s_->kind = json::Kind::kNull;
    return true;
  }
  if (s_->event.type != YAML_DOCUMENT_START_EVENT || !s_->next()) {
    s_->fail();
    return false;
  }
  s_->arrive();
  return !s_->failed;
}

bool EventCursor::Finish() {
  if (s_->failed) return false;
  if (s_->empty) return true;
  if (!s_->next() || s_->event.type != YAML_DOCUMENT_END_EVENT) {
    s_->fail();
    return false;
  }
  return true;
}

json::Kind EventCursor::Current() const { return s_->kind; }
std::string_view EventCursor::Text() const { return s_->text; }
bool EventCursor::Boolean() const { return s_->boolean; }
bool EventCursor::SourceFloat() const { return s_->kind == json::Kind::kNumber && s_->source_float; }

void EventCursor::Enter() {
  if (++s_->depth >= kStreamDepth) s_->fail();
}

bool EventCursor::NextKey(std::string_view* key) {
  if (!s_->next()) return false;
  if (s_->event.type == YAML_MAPPING_END_EVENT) {
    --s_->depth;
    return false;
  }
  if (!s_->keyText(&s_->key) || !s_->next()) {
    s_->fail();
    return false;
  }
  *key = s_->key;
  s_->arrive();
  return !s_->failed;
}

void EventCursor::TakeKey(std::string* out) { *out = std::move(s_->key); }

bool EventCursor::NextItem() {
  if (!s_->next()) return false;
  if (s_->event.type == YAML_SEQUENCE_END_EVENT) {
    --s_->depth;
    return false;
  }
  s_->arrive();
  return !s_->failed;
}

bool EventCursor::Take(json::Value* out) {
  if (s_->failed) return false;
  if (s_->event.type == YAML_SCALAR_EVENT) {
    // A scalar was typed when the cursor came to it (arrive): its value is
    // that typing, as the builder would make it.
    json::Value v;
    v.kind = s_->kind;
    v.text.assign(s_->text);
    v.boolean = s_->kind == json::Kind::kBool && s_->boolean;
    v.source_float = s_->kind == json::Kind::kNumber && s_->source_float;
    *out = std::move(v);
    return true;
  }
  // Anchors inside the value would charge the file's alias budget, which
  // only the tree keeps: a value with one is left to it.
  ExpansionBudget budget;
  TreeBuilder<ValueTree> b(&budget);
  int open = 0;
  for (;;) {
    const yaml_event_type_t type = s_->event.type;
    if (type == YAML_SEQUENCE_START_EVENT || type == YAML_MAPPING_START_EVENT) {
      if (s_->depth + ++open >= kStreamDepth) break;
    } else if (type == YAML_SEQUENCE_END_EVENT || type == YAML_MAPPING_END_EVENT) {
      --open;
    }
    if (b.Handle(s_->event) || b.Declined() || budget.used != 0) break;
    if (b.HasRoot()) {
      *out = b.TakeRoot();
      return true;
    }
    if (!s_->next()) return false;
  }
  s_->fail();
  return false;
}

void EventCursor::Skip() {
  if (!s_->failed && !s_->skip(0)) s_->fail();
}

json::Position EventCursor::Where() const {
  if (!s_->have) return json::Position{};
  return json::Position{static_cast<std::int64_t>(s_->event.start_mark.line) + 1,
                        static_cast<std::int64_t>(s_->event.start_mark.column) + 1};
}

bool EventCursor::Failed() const { return s_->failed; }

bool EventCursor::NeedsNodeTree() const { return s_->node_tree; }

void EventCursor::Fail() { s_->fail(); }

}  // namespace yaml
