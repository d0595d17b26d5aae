#pragma once

#include <cstddef>

#include "bigint/digits.hpp"

namespace brak::bigint {

// s becomes x + y, sized max(length x, length y) + 1 and losing that top word again when the final carry
// is 0. s must not share storage with x or y.
void add_digit_array(WordSpan x, WordSpan y, Digits& s);

// Requires x >= y as magnitudes. s becomes x - y, trimmed. s must not share storage with x or y.
void subtract_digit_array(WordSpan x, WordSpan y, Digits& s);

// s becomes s + t; s grows to t's length when t is longer, and by one word when a carry leaves its top.
// t must not share storage with s.
void add_in_place(Digits& s, WordSpan t);

// Requires s >= t as magnitudes. s becomes s - t, trimmed. t must not share storage with s.
void subtract_in_place(Digits& s, WordSpan t);

// Puts n zero words below s's words (s times 2^(32n)); an empty s stays empty.
void left_shift_digits_in_place(Digits& s, std::size_t n);

// The span without its high zero words.
[[nodiscard]] inline WordSpan trimmed(WordSpan x) {
  std::size_t n = x.size();
  while (n > 0 && x[n - 1] == 0)
    --n;
  return x.first(n);
}

}  // namespace brak::bigint
