#include "common/secret.h"

#include <string.h>  // explicit_bzero

#include <cstring>

namespace common {

void Wipe(void* p, std::size_t n) {
  if (n != 0) explicit_bzero(p, n);
}

std::span<char> SecretText::Room() {
  if (buf_.empty()) {
    buf_.resize(256);
  } else if (len_ == buf_.size()) {
    std::vector<char> bigger(buf_.size() * 2);
    std::memcpy(bigger.data(), buf_.data(), len_);
    Wipe(buf_.data(), buf_.size());
    buf_.swap(bigger);
  }
  return std::span<char>(buf_.data() + len_, buf_.size() - len_);
}

WipeOnExit::~WipeOnExit() { Wipe(s->data(), s->size()); }

}  // namespace common
