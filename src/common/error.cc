/*
 * Builds errors as shared nodes, each holding a message, an optional kind and the nodes it wraps,
 * so one error can sit under several others without being copied. New, Wrap, WrapAll and OfKind
 * each make one node; Join merges several errors into one. Is and HasKind search the whole tree
 * below an error, using a stack instead of recursion.
 */
#include "common/error.h"

namespace common {

namespace {
// An empty error has no node, so Message returns this shared empty string in order to still give
// back a reference.
const std::string& emptyString() {
  static const std::string empty;
  return empty;
}
}  // namespace

Error Error::New(std::string message) {
  auto node = std::make_shared<Node>();
  node->message = std::move(message);
  return Error(std::move(node));
}

Error Error::Wrap(std::string message, Error inner) {
  auto node = std::make_shared<Node>();
  node->message = std::move(message);
  if (inner.node_) node->inner.push_back(std::move(inner.node_));
  return Error(std::move(node));
}

Error Error::WrapAll(std::string message, const std::vector<Error>& inner) {
  auto node = std::make_shared<Node>();
  node->message = std::move(message);
  for (const Error& e : inner)
    if (e.node_) node->inner.push_back(e.node_);
  return Error(std::move(node));
}

Error Error::OfKind(const void* kind, Error inner) {
  auto node = std::make_shared<Node>();
  node->message = inner.Message();
  node->kind = kind;
  if (inner.node_) node->inner.push_back(std::move(inner.node_));
  return Error(std::move(node));
}

Error Error::Join(const std::vector<Error>& errors) {
  auto node = std::make_shared<Node>();
  for (const Error& e : errors) {
    if (!e) continue;
    if (!node->inner.empty()) node->message += '\n';
    node->message += e.Message();
    node->inner.push_back(e.node_);
  }
  // Empty errors are skipped; when none remain, the result is an empty error, not a node with no
  // message.
  if (node->inner.empty()) return Error();
  return Error(std::move(node));
}

const std::string& Error::Message() const { return node_ ? node_->message : emptyString(); }

bool Error::Is(const Error& target) const {
  // An empty target matches only an empty error.
  if (!target.node_) return !node_;
  std::vector<const Node*> stack;
  if (node_) stack.push_back(node_.get());
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    // Nodes are matched by identity, so only the very error given or one wrapping it matches.
    if (n == target.node_.get()) return true;
    for (const auto& i : n->inner) stack.push_back(i.get());
  }
  return false;
}

bool Error::HasKind(const void* kind) const {
  std::vector<const Node*> stack;
  if (node_) stack.push_back(node_.get());
  while (!stack.empty()) {
    const Node* n = stack.back();
    stack.pop_back();
    if (n->kind == kind) return true;
    for (const auto& i : n->inner) stack.push_back(i.get());
  }
  return false;
}

}  // namespace common
