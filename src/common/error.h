// Errors as values: one message, optionally wrapping inner errors that
// callers can still recognise by identity through any depth of wrapping.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace common {

class Error {
 public:
  // The empty value: no error.
  Error() = default;

  // A new error with its own identity and no inner error.
  static Error New(std::string message);
  // An error whose message is `message` (already complete) and which wraps
  // `inner`, so that Is(inner) and the kind tests see through it.
  static Error Wrap(std::string message, Error inner);
  static Error WrapAll(std::string message, const std::vector<Error>& inner);
  // An error of kind `kind` that wraps `inner` and carries its message.
  static Error OfKind(const void* kind, Error inner);
  // Several faults as one error: the messages joined by single line feeds.
  static Error Join(const std::vector<Error>& errors);

  explicit operator bool() const { return node_ != nullptr; }
  bool ok() const { return node_ == nullptr; }

  // The message; empty for the empty value.
  const std::string& Message() const;

  // Whether this error is `target` or wraps it, at any depth. Identity is the
  // identity of the error value created by New (copies share it).
  bool Is(const Error& target) const;
  // Whether this error, or an error it wraps, was made by OfKind(kind, ...).
  bool HasKind(const void* kind) const;

  friend bool operator==(const Error& a, const Error& b) { return a.node_ == b.node_; }

 private:
  struct Node {
    std::string message;
    const void* kind = nullptr;
    std::vector<std::shared_ptr<const Node>> inner;
  };
  explicit Error(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
  std::shared_ptr<const Node> node_;
};

// A value, or the error that kept it from being made.
template <class T>
struct Result {
  T value{};
  Error err;

  Result() = default;
  Result(T v) : value(std::move(v)) {}  // NOLINT: implicit on purpose
  Result(Error e) : err(std::move(e)) {}  // NOLINT: implicit on purpose
  bool ok() const { return !err; }
};

}  // namespace common
