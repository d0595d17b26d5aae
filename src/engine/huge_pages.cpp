#include "engine/huge_pages.hpp"

#include <sys/mman.h>

#include <cstdint>

namespace brak::engine {

void advise_huge_pages(void* data, std::size_t size) {
  if (size < huge_page_threshold) return;
  constexpr std::uintptr_t huge_page = std::uintptr_t{2} << 20;
  const auto begin = reinterpret_cast<std::uintptr_t>(data);
  const std::uintptr_t first = (begin + huge_page - 1) & ~(huge_page - 1);
  const std::uintptr_t last = (begin + size) & ~(huge_page - 1);
  if (last <= first) return;
  (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace brak::engine
