// A JSON object in its plain form, read in pieces split anywhere, with the
// content of a long string handed on as it arrives, so that a large member
// is never held as text and as what the caller makes of it at once.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace common::json {

// What the caller does with a string member's content.
enum class Take {
  kDecline,  // the text is not one the caller reads here
  kSkip,     // dropped; the reader still requires it to be plain
  kText,     // gathered whole (it must be plain and at most kLongestText
             // characters long) and handed to EndString
  kPieces,   // handed to Piece as it arrives, unexamined: the caller
             // refuses whatever it does not take
};

// The caller's side of PlainObjectReader: says what each member is. A false
// return (or Take::kDecline) declines the text.
class PlainObjectHandler {
 public:
  // A string member begins. `room` is the most characters its content can
  // have: up to its closing quote when that is in the current piece,
  // otherwise what is left of the text by the size hint (0 when unknown).
  virtual Take BeginString(std::string_view key, std::size_t room) = 0;
  // The next run of a kPieces string's content.
  virtual bool Piece(std::string_view run) = 0;
  // The string's closing quote; `text` is the content of a kText string,
  // empty for the others.
  virtual bool EndString(std::string_view text) = 0;
  // A member whose value is null.
  virtual void Null(std::string_view key) = 0;
  // A member whose value is an object, whose members follow until EndObject.
  virtual bool BeginObject(std::string_view key) = 0;
  virtual void EndObject() = 0;

 protected:
  ~PlainObjectHandler() = default;
};

// Reads the plain form of a JSON object: members whose values are strings,
// null, or objects of the same form where the handler takes them; strings
// (keys too) of printable ASCII without escapes; only white space after the
// object. Any other text is declined, and the caller then reads it with the
// general reader (Parse), which gives the same members for every text this
// reader accepts.
class PlainObjectReader {
 public:
  // Keys longer than this are handed on cut to one character more, which
  // equals no key of this length or less.
  static constexpr std::size_t kLongestKey = 64;
  // The longest kText string.
  static constexpr std::size_t kLongestText = 256;

  // `sizeHint` is the length of the whole text when known (0 otherwise).
  explicit PlainObjectReader(PlainObjectHandler* handler, std::size_t sizeHint = 0)
      : handler_(handler), sizeHint_(sizeHint) {}

  // Reads the next piece; false once the text is declined.
  bool Feed(std::string_view piece);
  // After the last piece: whether the object was read whole.
  bool Finish();

 private:
  enum class State { kStart, kKeyOrEnd, kKey, kColon, kValue, kString, kNull, kAfterValue, kKeyAfterComma, kTrailing,
                     kDeclined };

  bool decline();
  void closeObject();

  PlainObjectHandler* handler_;
  std::size_t sizeHint_;
  std::size_t consumed_ = 0;  // bytes of the pieces before this one
  State state_ = State::kStart;
  int depth_ = 0;             // objects open
  std::string key_;           // the member's key, cut short past kLongestKey
  Take take_ = Take::kSkip;   // of the string being read
  std::string text_;          // a kText string's content
  std::size_t nullAt_ = 0;    // characters of "null" read
};

}  // namespace common::json
