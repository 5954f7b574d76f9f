/*
 * Reads a plain JSON object as a state machine over pieces split anywhere. Feed resumes from
 * state_ at each piece, keeping the partial key, string text, depth and progress through null in
 * members, and hands each member to the handler as it completes. Any departure from the plain form
 * moves to kDeclined, after which every Feed and Finish returns false. Finish accepts only a text
 * that reached kTrailing.
 */
#include "common/plain_object.h"

#include <cstring>

namespace common::json {

namespace {

// The four white-space characters JSON allows.
bool isWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// A character of a plain string: printable ASCII but the backslash (the
// closing quote ends the string before it is looked at).
bool isPlain(char c) { return c >= 0x20 && c <= 0x7E && c != '\\'; }
bool allPlain(std::string_view s) {
  for (char c : s) {
    if (!isPlain(c)) return false;
  }
  return true;
}

}  // namespace

bool PlainObjectReader::decline() {
  state_ = State::kDeclined;
  return false;
}

void PlainObjectReader::closeObject() {
  // The outermost object was not opened through BeginObject, so closing it calls no EndObject.
  if (--depth_ > 0) handler_->EndObject();
  state_ = depth_ == 0 ? State::kTrailing : State::kAfterValue;
}

bool PlainObjectReader::Feed(std::string_view p) {
  std::size_t i = 0;
  const std::size_t n = p.size();
  // False when the piece is used up, leaving state_ as it is for the next piece.
  auto skipWhiteSpace = [&] {
    while (i < n && isWhiteSpace(p[i])) ++i;
    return i < n;
  };
  while (i < n) {
    switch (state_) {
      case State::kDeclined: return false;
      case State::kStart:
        if (!skipWhiteSpace()) break;
        if (p[i++] != '{') return decline();
        depth_ = 1;
        state_ = State::kKeyOrEnd;
        break;
      case State::kKeyOrEnd:
      case State::kKeyAfterComma:
        if (!skipWhiteSpace()) break;
        if (p[i] == '"') {
          ++i;
          key_.clear();
          state_ = State::kKey;
          break;
        }
        // An object may end before its first member, not after a comma.
        if (p[i++] != '}' || state_ == State::kKeyAfterComma) return decline();
        closeObject();
        break;
      case State::kKey:
        for (; i < n && p[i] != '"'; ++i) {
          if (!isPlain(p[i])) return decline();
          // Keeps at most kLongestKey + 1 characters: a 200-character key reaches the handler as
          // 65.
          if (key_.size() <= kLongestKey) key_.push_back(p[i]);
        }
        if (i < n) {
          ++i;
          state_ = State::kColon;
        }
        break;
      case State::kColon:
        if (!skipWhiteSpace()) break;
        if (p[i++] != ':') return decline();
        state_ = State::kValue;
        break;
      case State::kValue:
        if (!skipWhiteSpace()) break;
        if (p[i] == '"') {
          ++i;
          // The most the string can hold: up to its closing quote when that
          // is in this piece, else the rest of the text.
          const std::size_t quote = p.find('"', i);
          // With a size hint of 100 and the string starting at byte 40 of the whole text, room is
          // 60 when no quote is in this piece.
          const std::size_t at = consumed_ + i;
          const std::size_t room =
              quote != std::string_view::npos ? quote - i : (sizeHint_ > at ? sizeHint_ - at : 0);
          take_ = handler_->BeginString(key_, room);
          if (take_ == Take::kDecline) return decline();
          text_.clear();
          state_ = State::kString;
        } else if (p[i] == 'n') {
          ++i;
          // The n is already matched.
          nullAt_ = 1;
          state_ = State::kNull;
        } else if (p[i] == '{') {
          ++i;
          if (!handler_->BeginObject(key_)) return decline();
          ++depth_;
          state_ = State::kKeyOrEnd;
        } else {
          return decline();
        }
        break;
      case State::kNull:
        // Matches across pieces, one character at a time.
        for (; i < n && nullAt_ < 4; ++i, ++nullAt_) {
          if (p[i] != "null"[nullAt_]) return decline();
        }
        if (nullAt_ == 4) {
          handler_->Null(key_);
          state_ = State::kAfterValue;
        }
        break;
      case State::kString: {
        // The first quote ends the run; the string closes only when that quote is in this piece.
        const void* q = std::memchr(p.data() + i, '"', n - i);
        const std::size_t end = q != nullptr ? static_cast<std::size_t>(static_cast<const char*>(q) - p.data()) : n;
        const std::string_view run = p.substr(i, end - i);
        switch (take_) {
          case Take::kDecline:
          case Take::kSkip:
            if (!allPlain(run)) return decline();
            break;
          case Take::kPieces:
            // An empty run hands on no piece.
            if (!run.empty() && !handler_->Piece(run)) return decline();
            break;
          case Take::kText:
            // kLongestText characters fit; one more declines.
            if (!allPlain(run) || text_.size() + run.size() > kLongestText) return decline();
            text_ += run;
            break;
        }
        i = end;
        if (q != nullptr) {
          ++i;
          if (!handler_->EndString(text_)) return decline();
          state_ = State::kAfterValue;
        }
        break;
      }
      case State::kAfterValue:
        if (!skipWhiteSpace()) break;
        if (p[i] == ',') {
          ++i;
          state_ = State::kKeyAfterComma;
        } else if (p[i] == '}') {
          ++i;
          closeObject();
        } else {
          return decline();
        }
        break;
      case State::kTrailing:
        // Any byte but white space after the object declines, a NUL too.
        if (skipWhiteSpace()) return decline();
        break;
    }
  }
  // Counts this piece for the offsets of later strings.
  consumed_ += n;
  return state_ != State::kDeclined;
}

// Any other state means the text ended early; declining also makes later calls fail.
bool PlainObjectReader::Finish() { return state_ == State::kTrailing || decline(); }

}  // namespace common::json
