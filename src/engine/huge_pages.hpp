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

}  // namespace brak::engine
