// Reading a plain JSON object in pieces: whatever the reader accepts, cut
// wherever, holds the members the general JSON reader finds, and where it
// accepts the text in one piece it accepts it in any pieces.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "common/json.h"
#include "common/json_write.h"
#include "common/plain_object.h"
#include "fuzz_support.h"

namespace {

using common::json::Take;
using common::json::Value;

// Builds the tree of the members it is handed; every string comes in
// pieces, which it refuses unless plain, as a caller taking pieces must.
class Tree final : public common::json::PlainObjectHandler {
 public:
  Tree() { open_.push_back(&root_); }
  Take BeginString(std::string_view key, std::size_t) override {
    string_ = &member(key, Value::String(""));
    return Take::kPieces;
  }
  bool Piece(std::string_view run) override {
    for (unsigned char ch : run) {
      if (ch < 0x20 || ch > 0x7E || ch == '\\') return false;
    }
    string_->text += run;
    return true;
  }
  bool EndString(std::string_view) override { return true; }
  void Null(std::string_view key) override { member(key, Value()); }
  bool BeginObject(std::string_view key) override {
    open_.push_back(&member(key, Value::Object()));
    return open_.size() <= 8;
  }
  void EndObject() override { open_.pop_back(); }
  const Value& Root() const { return root_; }

 private:
  Value& member(std::string_view key, Value v) {
    open_.back()->members.push_back({std::string(key), std::move(v)});
    return open_.back()->members.back().second;
  }
  Value root_ = Value::Object();
  std::vector<Value*> open_;
  Value* string_ = nullptr;
};

// The compact text of what the reader makes of `text` in pieces of `step`
// bytes after a first piece of `first`; nothing when it declines.
std::optional<std::string> readInPieces(std::string_view text, std::size_t first, std::size_t step) {
  Tree tree;
  common::json::PlainObjectReader reader(&tree, text.size());
  std::size_t at = std::min(first, text.size());
  if (!reader.Feed(text.substr(0, at))) return std::nullopt;
  for (; at < text.size(); at += step) {
    if (!reader.Feed(text.substr(at, step))) return std::nullopt;
  }
  if (!reader.Finish()) return std::nullopt;
  return common::json::Compact(tree.Root());
}

// The keys of `v`'s objects as the reader hands them on: cut short past
// its longest key.
void cutKeys(Value* v) {
  for (common::json::Member& m : v->members) {
    if (m.first.size() > common::json::PlainObjectReader::kLongestKey) {
      m.first.resize(common::json::PlainObjectReader::kLongestKey + 1);
    }
    cutKeys(&m.second);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte says where the first piece ends; the rest is the text.
  const std::size_t first = data[0];
  const std::string_view text = fuzz::AsText(data + 1, size - 1);

  const std::optional<std::string> whole = readInPieces(text, text.size(), 1);
  if (whole) {
    Value general;
    FUZZ_CHECK(!common::json::Parse(text, common::json::Trailing::kWhiteSpaceOnly, &general));
    cutKeys(&general);
    FUZZ_CHECK(*whole == common::json::Compact(general));
  }
  for (std::size_t step : {std::size_t{1}, std::size_t{7}}) {
    FUZZ_CHECK(readInPieces(text, first, step) == whole);
  }
  return 0;
}
