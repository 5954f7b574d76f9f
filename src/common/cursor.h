// A reading position in one JSON-shaped value, the one interface through
// which records are read (json_decode.h) whatever holds the value: a tree
// (TreeCursor and TakingCursor, here), or a parser's events (yaml::EventCursor).
//
// The cursor stands on one value, the current one. A scalar is read where
// it stands; an object or array is entered and stepped through, each step
// making the next member's or element's value current; any value may
// instead be taken whole, as a tree, or passed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "common/json.h"

namespace common::json {

// Where a value begins in its source, 1-based; 0 where the source has no
// lines (a tree).
struct Position {
  std::int64_t line = 0;
  std::int64_t column = 0;
};

class Cursor {
 public:
  virtual ~Cursor() = default;

  // The kind of the current value.
  virtual Kind Current() const = 0;
  // A current string's content or a current number's literal text; the view
  // lasts until the cursor moves.
  virtual std::string_view Text() const = 0;
  // A current boolean's value.
  virtual bool Boolean() const = 0;
  // Whether the current number was typed as floating point by its source
  // (a YAML document), even when its literal reads like an integer.
  virtual bool SourceFloat() const { return false; }
  // Moves the current string's content into `out`, copying where the
  // source cannot give it up.
  virtual void TakeText(std::string* out) { out->assign(Text()); }

  // Enters the current object or array.
  virtual void Enter() = 0;
  // In an entered object: moves to the next member, sets `key` to its key
  // (lasting until the cursor moves) and makes its value current; false
  // after the last member, the object being left.
  virtual bool NextKey(std::string_view* key) = 0;
  // Moves the key of the current member into `out`.
  virtual void TakeKey(std::string* out) = 0;
  // In an entered array: makes the next element current; false after the
  // last, the array being left.
  virtual bool NextItem() = 0;

  // Takes the current value whole, as a tree; false where the source cannot
  // (see Failed).
  virtual bool Take(Value* out) = 0;
  // The current value as a tree when the source holds one, without copying
  // it; nullptr otherwise.
  virtual const Value* Tree() const { return nullptr; }
  // Passes over the current value.
  virtual void Skip() = 0;

  // Where the current value begins.
  virtual Position Where() const = 0;

  // Whether the source stopped: a fault of its own, or something it leaves
  // to a reading of the whole value as a tree (see InOrder). Once set, every
  // value reads as null and every step as the end.
  virtual bool Failed() const = 0;
  // Whether the members of an object come as its tree holds them, so that
  // two keys filling one member may be read in turn. A source that reads
  // ahead of its tree's rules (a repeated YAML key takes the place of its
  // first occurrence) says no, and a reader stops where that would matter.
  virtual bool InOrder() const { return true; }
  // Stops the source: what the reader met is left to the tree.
  virtual void Fail() = 0;
};

// A cursor over a tree: `const Value` reads it, `Value` takes it, the tree
// giving its texts and values up as they are read (its content afterwards
// is unspecified), so that a large tree is not held twice.
template <class V>
class BasicTreeCursor final : public Cursor {
 public:
  explicit BasicTreeCursor(V& root) : cur_(&root) {}

  Kind Current() const override { return cur_ == nullptr ? Kind::kNull : cur_->kind; }
  std::string_view Text() const override { return cur_->text; }
  bool Boolean() const override { return cur_->boolean; }
  bool SourceFloat() const override { return cur_->source_float; }
  void TakeText(std::string* out) override {
    if constexpr (kTaking) {
      *out = std::move(cur_->text);
    } else {
      out->assign(cur_->text);
    }
  }

  void Enter() override { frames_.push_back(Frame{cur_, 0}); }
  bool NextKey(std::string_view* key) override {
    Frame& f = frames_.back();
    if (failed_ || f.next >= f.container->members.size()) return leave();
    auto& m = f.container->members[f.next++];
    *key = m.first;
    cur_ = &m.second;
    return true;
  }
  void TakeKey(std::string* out) override {
    auto& m = frames_.back().container->members[frames_.back().next - 1];
    if constexpr (kTaking) {
      *out = std::move(m.first);
    } else {
      out->assign(m.first);
    }
  }
  bool NextItem() override {
    Frame& f = frames_.back();
    if (failed_ || f.next >= f.container->items.size()) return leave();
    cur_ = &f.container->items[f.next++];
    return true;
  }

  bool Take(Value* out) override {
    if constexpr (kTaking) {
      *out = std::move(*cur_);
    } else {
      *out = *cur_;
    }
    return true;
  }
  const Value* Tree() const override { return cur_; }
  void Skip() override {}

  Position Where() const override { return Position{}; }
  bool Failed() const override { return failed_; }
  void Fail() override { failed_ = true; }

 private:
  static constexpr bool kTaking = !std::is_const_v<V>;
  struct Frame {
    V* container;
    std::size_t next;
  };
  // Leaves the container, releasing its members in taking mode.
  bool leave() {
    if constexpr (kTaking) {
      std::vector<Member>().swap(frames_.back().container->members);
      std::vector<Value>().swap(frames_.back().container->items);
    }
    cur_ = frames_.back().container;
    frames_.pop_back();
    return false;
  }

  V* cur_;
  std::vector<Frame> frames_;
  bool failed_ = false;
};

using TreeCursor = BasicTreeCursor<const Value>;
using TakingCursor = BasicTreeCursor<Value>;

}  // namespace common::json
