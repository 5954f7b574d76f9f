// Large buffers: fresh memory costs one page fault per small page when it is
// first touched, which dominates work on messages of many MiB. Buffers of at
// least kLargeBuffer bytes are therefore offered to the kernel for huge pages
// before they are first written.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>

namespace common {

inline constexpr std::size_t kLargeBuffer = std::size_t{2} << 20;

// Asks for huge pages over the whole pages inside [p, p + n); a hint only,
// nothing changes where the kernel does not offer them.
void AdviseHugePages(void* p, std::size_t n);

// Frees what TakeLarge took.
struct FreeLarge {
  void operator()(void* p) const { std::free(p); }
};
using LargeStorage = std::unique_ptr<char[], FreeLarge>;

// `n` bytes of storage, not initialized, for a buffer that is filled again
// and again (the pieces of a large input): whole huge pages on a huge-page
// boundary, offered to the kernel before anything is written to them, as
// ReserveLarge does for a growing buffer. Throws std::bad_alloc when no
// memory is left.
LargeStorage TakeLarge(std::size_t n);

// Makes room in `buf` (a std::string or a std::vector of bytes) for `n`
// elements; a large buffer gets the advice above before anything is written
// to it. The storage has kLargeBuffer bytes to spare: the huge page at its
// end then lies wholly inside it, and a few more bytes appended later (a
// closing quote, a line feed) need no second buffer.
template <class Buf>
void ReserveLarge(Buf& buf, std::size_t n) {
  if (n >= kLargeBuffer && n > buf.capacity()) {
    buf.reserve(n + kLargeBuffer);
    AdviseHugePages(buf.data(), buf.capacity());
  }
}

// Resizes `buf` to `n` elements, with the room made as ReserveLarge does.
template <class Buf>
void ResizeLarge(Buf& buf, std::size_t n) {
  ReserveLarge(buf, n);
  buf.resize(n);
}

// Lists of at least this many elements grow eightfold rather than twofold:
// each growth copies the list while the old copy is still held, and the
// capacity not yet written costs no memory, so large steps keep the peak
// close to the list itself.
inline constexpr std::size_t kLargeList = std::size_t{1} << 12;

// Offers the storage of `list` (a std::vector) for huge pages when it is
// large, before its unwritten part is first touched.
template <class List>
void AdviseLargeList(List& list) {
  AdviseHugePages(list.data(), list.capacity() * sizeof(typename List::value_type));
}

// Makes room for one more element at the end of `list` (a std::vector), by
// the growth above; a large list is offered for huge pages as it grows.
template <class List>
void RoomForOne(List& list) {
  if (list.size() == list.capacity() && list.size() >= kLargeList) {
    list.reserve(list.size() * 8);
    AdviseLargeList(list);
  }
}

}  // namespace common
