// A cursor over JSON text: RapidJSON's reader (through ReadEvents) records
// the value's events on a tape, one entry per event, and the cursor walks
// the tape. A string written without escapes is read where it stands in the
// text; others and numbers are copied into one buffer. No tree of values is
// built; a member skipped is passed over in one step.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/cursor.h"
#include "common/error.h"
#include "common/json.h"

namespace common::json {

class TextCursor final : public Cursor {
 public:
  TextCursor() = default;
  TextCursor(const TextCursor&) = delete;
  TextCursor& operator=(const TextCursor&) = delete;

  // Reads `text` and stands on its value. Fails with Parse's error for the
  // same text, the cursor then standing on null. The text must outlive the
  // cursor's reading.
  Error Open(std::string_view text, Trailing trailing);

  // Whether no object of the value holds one key twice.
  bool KeysOnce() const;

  Kind Current() const override;
  std::string_view Text() const override;
  bool Boolean() const override;
  void Enter() override;
  bool NextKey(std::string_view* key) override;
  void TakeKey(std::string* out) override;
  bool NextItem() override;
  bool Take(Value* out) override;
  void Skip() override;
  Position Where() const override { return Position{}; }
  bool Failed() const override { return failed_; }
  void Fail() override { failed_ = true; }

  // One event of the value.
  enum class Event : std::uint8_t { kNull, kFalse, kTrue, kNumber, kString, kKey, kObject, kArray, kEnd };
  struct Entry {
    Event event;
    bool inSource = false;  // the text stands in the source, not in `texts_`
    // kNumber, kString, kKey: the text's offset; kObject, kArray: the
    // position of the entry after the matching kEnd.
    std::uint32_t at = 0;
    std::uint32_t size = 0;
  };

 private:
  friend class TapeRecorder;
  const Entry& here() const { return tape_[pos_]; }
  std::string_view textOf(const Entry& e) const {
    return (e.inSource ? source_ : std::string_view(texts_)).substr(e.at, e.size);
  }
  // Builds the value that begins at entry `at`; returns the entry after it.
  std::size_t build(std::size_t at, Value* out) const;

  std::vector<Entry> tape_;
  std::string_view source_;
  std::string texts_;
  std::size_t pos_ = 0;   // the entry of the current value
  std::size_t key_ = 0;   // the entry of the current member's key
  // `pos_` stands on the current value, not yet entered or passed over;
  // otherwise on the entry after the last one read (a key, or an end).
  bool pending_ = false;
  bool failed_ = false;
};

}  // namespace common::json
