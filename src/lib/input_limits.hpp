#pragma once

#include <cstddef>

#include "engine/chunk.hpp"
#include "engine/generate.hpp"
#include "engine/share_text.hpp"

namespace brak::lib {

// The longest secret that gen reads from standard input (an argument is held to 128 KiB by the kernel).
inline constexpr std::size_t max_secret_bytes = std::size_t{16} * 1024 * 1024;

// The longest share line that gen can make: one 88-character chunk per 32-byte piece of the longest
// secret, 46 137 344 characters. comb refuses a longer line while it arrives.
inline constexpr std::size_t max_share_line =
    (max_secret_bytes + engine::piece_bytes - 1) / engine::piece_bytes * engine::chunk_width;

// The most share text that comb reads from standard input, line feeds and blanks included: 1 GiB, room
// for more than twenty lines of the longest secret, or twelve million lines of a short one. It is the
// most that one gen makes, so a whole set of lines can be read back.
inline constexpr std::size_t max_share_input = engine::max_share_text;

}  // namespace brak::lib
