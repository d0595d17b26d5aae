#pragma once

#include <cstddef>
#include <cstdint>

namespace brak::engine {

// The classes of a byte of share text read from standard input: a line's text, a blank that is stripped
// from both ends of a line (space, tab, carriage return, vertical tab, form feed), or the line feed that
// ends it.
enum class ShareByte : unsigned char { text = 0, blank = 1, line_feed = 2 };

// The class of c, from comparisons turned into masks: no table is indexed by the byte and no branch
// depends on it.
[[nodiscard]] inline ShareByte classify_share_byte(char c) {
  const auto b = static_cast<std::uint8_t>(c);
  const auto is = [b](std::uint8_t lo, std::uint8_t hi) {
    return static_cast<std::uint8_t>(-static_cast<int>(static_cast<std::uint8_t>(b - lo) <= hi - lo));
  };
  // Tab 9, line feed 10, vertical tab 11, form feed 12, carriage return 13, space 32.
  const std::uint8_t line_feed = is('\n', '\n');
  const std::uint8_t blank = static_cast<std::uint8_t>((is('\t', '\r') & ~line_feed) | is(' ', ' '));
  return static_cast<ShareByte>((blank & 1) | (line_feed & 2));
}

// How many of the n bytes from at are text before the first blank or line feed (n when all are). A byte's
// class is public to the reader, its value is not: the classes come from comparisons on 32 bytes at once
// with AVX2 (8 at once without), and only where the run ends is looked at. The classes are declassified:
// every byte of a y field that can be a share is text, so they tell nothing of its value.
[[nodiscard]] std::size_t share_text_run(const char* at, std::size_t n);

namespace detail {

// The two ways share_text_run takes, for the tests that hold them to each other; the AVX2 one needs AVX2.
[[nodiscard]] std::size_t share_text_run_scalar(const char* at, std::size_t n);
[[nodiscard]] std::size_t share_text_run_avx2(const char* at, std::size_t n);

}  // namespace detail

}  // namespace brak::engine
