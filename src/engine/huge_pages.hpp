#pragma once

#include <cstddef>

namespace brak::engine {

// Buffers from this size up are worth backing with transparent huge pages: one fault for 2 MiB instead of
// 512, where the kernel allows it.
inline constexpr std::size_t huge_page_threshold = std::size_t{2} << 20;

// Asks the kernel to back the whole 2 MiB pages inside [data, data + size) with huge pages, when size is
// at least huge_page_threshold. Call it before the buffer is first written: pages already faulted in stay
// as they are. A refusal (no such support, or a kernel set to "never") changes nothing, so it is ignored.
void advise_huge_pages(void* data, std::size_t size);

// The capacity to reserve for a buffer of size bytes from the C library's allocator so that it can lie
// on huge pages from its first byte: from huge_page_threshold up, the block is made a whole number of
// 2 MiB pages (a mapping of that length is placed on a 2 MiB boundary by the kernel) where that adds at
// most half of size; otherwise, and below the threshold, size itself.
// The bytes added are never touched unless the buffer is cleared whole, and then on the same huge pages.
[[nodiscard]] std::size_t huge_page_capacity(std::size_t size);

// advise_huge_pages for a block reserved with huge_page_capacity: when the block starts within the first
// page of a 2 MiB page (the mapping's own start), that page is advised too, and the whole capacity.
void advise_huge_block(void* data, std::size_t capacity);

}  // namespace brak::engine
