// A cursor over libyaml's events of one document: records are read from
// the parser as it goes, without the document's JSON value.
#pragma once

#include <memory>
#include <string_view>

#include "common/cursor.h"
#include "common/json.h"

namespace yaml {

// The first document of a text, read as a Cursor. What the reading takes
// is exactly what the document's JSON value (ParseValue) holds; where the
// document needs more than one pass over its events to read as that value
// (an anchor or alias, a merge key, a key that is not text, a member filled
// twice, a scalar JSON cannot hold, nesting near the limit) and where the
// parser fails, the cursor fails (Failed) and the document is left to its
// value, read as a tree: the one fallback of the readers.
class EventCursor final : public common::json::Cursor {
 public:
  // The text must outlive the cursor, which reads it as it goes.
  explicit EventCursor(std::string_view text);
  ~EventCursor() override;
  EventCursor(const EventCursor&) = delete;
  EventCursor& operator=(const EventCursor&) = delete;

  // Moves to the document's value; a text without a document gives null.
  // False once the cursor failed.
  bool Start();
  // After the value was read: reads to the document's end; false when the
  // cursor failed, then or before.
  bool Finish();

  common::json::Kind Current() const override;
  std::string_view Text() const override;
  bool Boolean() const override;
  bool SourceFloat() const override;
  void Enter() override;
  bool NextKey(std::string_view* key) override;
  void TakeKey(std::string* out) override;
  bool NextItem() override;
  bool Take(common::json::Value* out) override;
  void Skip() override;
  common::json::Position Where() const override;
  bool Failed() const override;
  bool InOrder() const override { return false; }
  // Whether the cursor failed at what only the node tree resolves (a merge
  // key, a key that is not text, a float JSON cannot hold): the document's
  // value is then built by Parse and NodeToValue, not by ParseValue, which
  // would read it twice.
  bool NeedsNodeTree() const;
  void Fail() override;

 private:
  struct State;
  std::unique_ptr<State> s_;
};

}  // namespace yaml
