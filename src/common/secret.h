// Secret bytes (keys, key text, opened messages) are overwritten with zeros
// before their memory is given back. Everything that wipes goes through Wipe.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace common {

// Overwrites `n` bytes at `p` with zeros in a way the compiler does not drop
// as a dead store; n == 0 does nothing.
void Wipe(void* p, std::size_t n);

// A fixed-size secret held inline and overwritten with zeros when it goes
// away, whatever path leaves the scope that owns it. Not copyable, so the
// secret never spreads to buffers nobody wipes.
template <std::size_t N>
class SecretBytes {
 public:
  SecretBytes() = default;
  SecretBytes(const SecretBytes&) = delete;
  SecretBytes& operator=(const SecretBytes&) = delete;
  ~SecretBytes() { Wipe(b_.data(), b_.size()); }

  std::uint8_t* data() { return b_.data(); }
  const std::uint8_t* data() const { return b_.data(); }
  static constexpr std::size_t size() { return N; }
  std::span<std::uint8_t> span() { return b_; }
  std::span<const std::uint8_t> view() const { return b_; }

 private:
  std::array<std::uint8_t, N> b_{};
};

// A growing text buffer for secrets: every buffer it gives up while growing
// is wiped, and so is its own storage when it goes away.
class SecretText {
 public:
  SecretText() = default;
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  ~SecretText() { Wipe(buf_.data(), buf_.size()); }

  std::string_view view() const { return std::string_view(buf_.data(), len_); }
  // The free room at the end, doubled first when there is none.
  std::span<char> Room();
  // Counts `n` bytes written at the start of the room.
  void Commit(std::size_t n) { len_ += n; }
  // Wipes what was written and starts again empty.
  void Clear() {
    Wipe(buf_.data(), len_);
    len_ = 0;
  }

 private:
  std::vector<char> buf_;
  std::size_t len_ = 0;
};

// Wipes a string's bytes when the scope that owns the guard ends.
struct WipeOnExit {
  std::string* s;
  ~WipeOnExit();
};

}  // namespace common
