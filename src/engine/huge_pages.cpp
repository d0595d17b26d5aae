#include "engine/huge_pages.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <limits>

namespace brak::engine {

namespace {

constexpr std::uintptr_t huge_page = std::uintptr_t{2} << 20;
// What the allocator keeps in front of a block and behind its end, at most, inside its mapping.
constexpr std::size_t block_overhead = 64;
// MADV_COLLAPSE (Linux 6.1), named here for older headers; an older kernel refuses it, which changes nothing.
#ifdef MADV_COLLAPSE
constexpr int collapse = MADV_COLLAPSE;
#else
constexpr int collapse = 25;
#endif

}  // namespace

void advise_huge_pages(void* data, std::size_t size) {
  if (size < huge_page_threshold) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + huge_page - 1) & ~(huge_page - 1);
  const std::uintptr_t last = (begin + size) & ~(huge_page - 1);
  if (last <= first) return;
  (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

std::size_t huge_page_capacity(std::size_t size) {
  if (size < huge_page_threshold || size > std::numeric_limits<std::size_t>::max() - 2 * huge_page)
    return size;
  const std::size_t rounded = ((size + block_overhead + huge_page - 1) & ~(huge_page - 1)) - block_overhead;
  // Peak memory stays within 1.5 times the buffer's size: a block that would grow more keeps its size.
  return rounded - size <= size / 2 ? rounded : size;
}

void advise_huge_block(void* data, std::size_t capacity) {
  if (capacity < huge_page_threshold) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t start = begin & ~(huge_page - 1);
  // Only the page that holds data's first byte is known to be mapped: the 2 MiB page's start must lie in it.
  if (begin - start >= static_cast<std::uintptr_t>(::getpagesize())) {
    advise_huge_pages(data, capacity);
    return;
  }
  const std::uintptr_t last = (begin + capacity) & ~(huge_page - 1);
  const std::uintptr_t end = last == begin + capacity ? last : last + huge_page;
  // The end rounded up lies inside the mapping only when the block fills its last 2 MiB page.
  const std::uintptr_t until = begin + capacity + block_overhead >= end ? end : last;
  if (until <= start) return;
  (void)::madvise(reinterpret_cast<void*>(start), until - start, MADV_HUGEPAGE);
  // The allocator has written its header into the first page, which is then an ordinary page that keeps
  // the rest of its 2 MiB from a huge page's fault: that 2 MiB is made one huge page now.
  (void)::madvise(reinterpret_cast<void*>(start), huge_page, collapse);
}

}  // namespace brak::engine
