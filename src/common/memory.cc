/*
 * Allocates huge-page-aligned storage and hints the kernel to back large ranges with huge pages.
 */
#include "common/memory.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <new>

namespace common {

void AdviseHugePages(void* p, std::size_t n) {
  if (n < kLargeBuffer) return;
  const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  auto begin = reinterpret_cast<std::uintptr_t>(p);
  std::uintptr_t end = begin + n;
  // Rounds inward to whole pages: with 4096-byte pages, [0x1001, 0x5001) becomes [0x2000, 0x5000).
  begin = (begin + page - 1) / page * page;
  end = end / page * page;
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

LargeStorage TakeLarge(std::size_t n) {
  // Rounds up to whole 2 MiB units, as aligned_alloc requires: 3 MiB takes 4 MiB, and 0 takes 2
  // MiB.
  const std::size_t size = (std::max<std::size_t>(n, 1) + kLargeBuffer - 1) / kLargeBuffer * kLargeBuffer;
  LargeStorage p(static_cast<char*>(std::aligned_alloc(kLargeBuffer, size)));
  if (p == nullptr) throw std::bad_alloc();
  AdviseHugePages(p.get(), size);
  return p;
}

}  // namespace common
