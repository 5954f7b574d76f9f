/*
 * Builds and walks the TextCursor tape. Open runs ReadEvents with a TapeRecorder, which appends
 * one Entry per event: strings written without escapes point into the source text, while other
 * strings and numbers are copied into texts_. When a container closes, its opening entry gets the
 * index just past its kEnd, so Skip passes over a whole value in one step. The walk state is pos_
 * plus pending_: NextKey and NextItem first skip a value the caller left unread, Enter steps
 * inside a container, and Take rebuilds a Value from the entries. A failed Open clears the tape,
 * and the walking methods then return null, empty or false.
 */
#include "common/json_text_cursor.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

namespace common::json {

// Records the reader's events on the cursor's tape.
class TapeRecorder final : public Events {
 public:
  TapeRecorder(TextCursor* c, std::string_view source) : c_(c), source_(source) {}

  bool Null() override { return put(TextCursor::Event::kNull); }
  bool Bool(bool b) override { return put(b ? TextCursor::Event::kTrue : TextCursor::Event::kFalse); }
  bool Number(std::string_view literal) override { return text(TextCursor::Event::kNumber, literal); }
  bool String(std::string_view s) override { return quoted(TextCursor::Event::kString, s); }
  bool Key(std::string_view key) override { return quoted(TextCursor::Event::kKey, key); }
  bool StartObject() override { return open(TextCursor::Event::kObject); }
  bool EndObject() override { return close(); }
  bool StartArray() override { return open(TextCursor::Event::kArray); }
  bool EndArray() override { return close(); }

 private:
  // Once the tape reaches kMostEntries entries, returning false stops the reading with an error,
  // so every entry index fits in 32 bits.
  bool put(TextCursor::Event e) {
    c_->tape_.push_back(TextCursor::Entry{e});
    return c_->tape_.size() < kMostEntries;
  }
  bool text(TextCursor::Event e, std::string_view s) {
    // The check is written as a subtraction so it cannot overflow. The stored offset is the
    // buffer's size before the append.
    if (s.size() >= kMostEntries - c_->texts_.size()) return false;
    c_->tape_.push_back(TextCursor::Entry{e, false, static_cast<std::uint32_t>(c_->texts_.size()),
                                          static_cast<std::uint32_t>(s.size())});
    c_->texts_.append(s);
    return c_->tape_.size() < kMostEntries;
  }
  // A string or key: where it stands in the source when it is written there
  // as it reads, otherwise copied. The reader hands strings on in the
  // order they stand, and each begins at the next '"' of the source.
  bool quoted(TextCursor::Event e, std::string_view s) {
    // Strings arrive in source order, so searching from scan_ finds this one's opening quote. A
    // source longer than kMostEntries could need offsets beyond 32 bits, so then every text is
    // copied.
    const std::size_t open = source_.find('"', scan_);
    if (open == std::string_view::npos || source_.size() > kMostEntries) return text(e, s);
    // With no backslash among its first s.size() bytes, the string is those
    // bytes, closed by the quote after them.
    const std::size_t first = open + 1, end = first + s.size();
    // For {"ab":"c\nd"}, the key ab opens at 1 and ends at 4 on a quote with no backslash, so it
    // points into the source. The value decodes to 3 bytes and would end at 10, where d stands, so
    // it is copied. The backslash test matters for "a\"", which decodes to two bytes that would
    // also end on a quote.
    if (end < source_.size() && source_[end] == '"' &&
        source_.substr(first, s.size()).find('\\') == std::string_view::npos) {
      scan_ = end + 1;
      c_->tape_.push_back(
          TextCursor::Entry{e, true, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(s.size())});
      return c_->tape_.size() < kMostEntries;
    }
    // Written with escapes: copied, and the scan goes on past its closing
    // quote.
    std::size_t i = first;
    while (i < source_.size() && source_[i] != '"') i += source_[i] == '\\' ? 2 : 1;
    // Stepping two bytes past each backslash keeps an escaped quote from ending the scan, and
    // scan_ lands just after the closing quote.
    scan_ = i + 1;
    return text(e, s);
  }
  bool open(TextCursor::Event e) {
    // The index of the opening entry is kept until its close.
    open_.push_back(c_->tape_.size());
    return put(e);
  }
  bool close() {
    const std::size_t start = open_.back();
    open_.pop_back();
    if (!put(TextCursor::Event::kEnd)) return false;
    // This is patched after the kEnd is placed, so at is the index just past it, where Skip jumps.
    c_->tape_[start].at = static_cast<std::uint32_t>(c_->tape_.size());
    return true;
  }

  // Positions and text offsets are held in 32 bits.
  static constexpr std::size_t kMostEntries = std::numeric_limits<std::uint32_t>::max();
  TextCursor* c_;
  std::string_view source_;
  std::size_t scan_ = 0;  // where the next string's search begins
  // Holds the opening entries of the containers not yet closed.
  std::vector<std::size_t> open_;
};

Error TextCursor::Open(std::string_view text, Trailing trailing) {
  // Resetting every field lets one cursor be opened again on a new text.
  tape_.clear();
  texts_.clear();
  pos_ = key_ = 0;
  failed_ = false;
  // The cursor starts standing on the top-level value, not yet read.
  pending_ = true;
  source_ = text;
  TapeRecorder recorder(this, text);
  Error e = ReadEvents(text, trailing, &recorder);
  if (e) {
    // The partial tape is dropped, so a failed cursor holds no entries to walk.
    tape_.clear();
    failed_ = true;
  }
  return e;
}

bool TextCursor::KeysOnce() const {
  // The keys of each open object, gathered and then compared sorted.
  std::vector<std::vector<std::string_view>> open;
  for (const Entry& e : tape_) {
    switch (e.event) {
      case Event::kObject: open.emplace_back(); break;
      // Arrays get a list too, so that each kEnd pops the list of its own container.
      case Event::kArray: open.emplace_back(); break;
      case Event::kKey: open.back().push_back(textOf(e)); break;
      case Event::kEnd: {
        std::vector<std::string_view>& keys = open.back();
        // Sorting puts equal keys side by side: for {"a":1,"a":2} the sorted pair a, a is found
        // and false returned.
        std::sort(keys.begin(), keys.end());
        if (std::adjacent_find(keys.begin(), keys.end()) != keys.end()) return false;
        open.pop_back();
        break;
      }
      default: break;
    }
  }
  return true;
}

Kind TextCursor::Current() const {
  // Keys and ends are not values and read as null, as does a cursor whose current value is already
  // read.
  if (failed_ || !pending_) return Kind::kNull;
  switch (here().event) {
    case Event::kFalse:
    case Event::kTrue: return Kind::kBool;
    case Event::kNumber: return Kind::kNumber;
    case Event::kString: return Kind::kString;
    case Event::kObject: return Kind::kObject;
    case Event::kArray: return Kind::kArray;
    default: return Kind::kNull;
  }
}

std::string_view TextCursor::Text() const {
  if (failed_ || !pending_) return std::string_view();
  return textOf(here());
}

bool TextCursor::Boolean() const { return !failed_ && pending_ && here().event == Event::kTrue; }

// Expected on an object or array. It moves onto the container's first entry, which is a key, an
// item or the end, and pending_ false tells NextKey or NextItem there is nothing to skip.
void TextCursor::Enter() {
  if (failed_ || !pending_) return;
  ++pos_;
  pending_ = false;
}

bool TextCursor::NextKey(std::string_view* key) {
  if (failed_) return false;
  // A value the caller neither entered, took nor skipped is passed over first.
  if (pending_) Skip();
  // A key, or the end of the object.
  if (here().event == Event::kEnd) {
    ++pos_;
    return false;
  }
  // key_ keeps the key's entry, so TakeKey can copy it after the cursor has moved on to the value.
  key_ = pos_;
  *key = textOf(here());
  ++pos_;
  pending_ = true;
  return true;
}

void TextCursor::TakeKey(std::string* out) {
  // Copies the key that NextKey last returned.
  out->assign(textOf(tape_[key_]));
}

bool TextCursor::NextItem() {
  if (failed_) return false;
  if (pending_) Skip();
  if (here().event == Event::kEnd) {
    ++pos_;
    return false;
  }
  pending_ = true;
  return true;
}

// Recursion follows the nesting, which the reading limits as Parse does, so a tape never holds
// deeper values than Parse accepts.
std::size_t TextCursor::build(std::size_t at, Value* out) const {
  const Entry& e = tape_[at];
  switch (e.event) {
    case Event::kNull: *out = Value(); return at + 1;
    case Event::kFalse:
    case Event::kTrue: *out = Value::Bool(e.event == Event::kTrue); return at + 1;
    case Event::kNumber: *out = Value::Number(std::string(textOf(e))); return at + 1;
    case Event::kString: *out = Value::String(std::string(textOf(e))); return at + 1;
    case Event::kObject: {
      *out = Value::Object();
      std::size_t i = at + 1;
      while (tape_[i].event != Event::kEnd) {
        Member& m = out->members.emplace_back();
        m.first.assign(textOf(tape_[i]));
        // In an object each key entry is followed by its value's entries, and build returns where
        // the next key or the kEnd stands.
        i = build(i + 1, &m.second);
      }
      // Returns the index one past the kEnd.
      return i + 1;
    }
    case Event::kArray: {
      *out = Value::Array();
      std::size_t i = at + 1;
      while (tape_[i].event != Event::kEnd) i = build(i, &out->items.emplace_back());
      return i + 1;
    }
    default: return at + 1;
  }
}

bool TextCursor::Take(Value* out) {
  if (failed_ || !pending_) return false;
  // pos_ moves past the whole value, so the next NextKey or NextItem continues after it.
  pos_ = build(pos_, out);
  pending_ = false;
  return true;
}

void TextCursor::Skip() {
  if (failed_ || !pending_) return;
  const Entry& e = here();
  // A container jumps straight to its stored at, past its kEnd, while a scalar takes one entry.
  pos_ = e.event == Event::kObject || e.event == Event::kArray ? e.at : pos_ + 1;
  pending_ = false;
}

}  // namespace common::json
