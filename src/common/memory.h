// Large buffers: fresh memory costs one page fault per small page when it is
// first touched, which dominates work on messages of many MiB. Buffers of at
// least kLargeBuffer bytes are therefore offered to the kernel for huge pages
// before they are first written.
#pragma once

#include <cstddef>

namespace common {

inline constexpr std::size_t kLargeBuffer = std::size_t{2} << 20;

// Asks for huge pages over the whole pages inside [p, p + n); a hint only,
// nothing changes where the kernel does not offer them.
void AdviseHugePages(void* p, std::size_t n);

// Resizes `buf` (a std::string or a std::vector of bytes) to `n` elements;
// a large buffer gets its storage first and the advice above before the new
// elements are written. The storage has kLargeBuffer bytes to spare: the
// huge page at its end then lies wholly inside it, and a few more bytes
// appended later (a closing quote, a line feed) need no second buffer.
template <class Buf>
void ResizeLarge(Buf& buf, std::size_t n) {
  if (n >= kLargeBuffer && n > buf.capacity()) {
    buf.reserve(n + kLargeBuffer);
    AdviseHugePages(buf.data(), buf.capacity());
  }
  buf.resize(n);
}

}  // namespace common
