#pragma once

#include <cstddef>
#include <span>

#include "bigint/words/digits.hpp"

namespace brak::bigint {

// Fixed-length forms: nothing is trimmed, every length is the caller's.

// out = x + y over max(length x, length y) words (out has that many); returns the carry out of the top.
// out may be x or y itself, but must not overlap them otherwise.
Word add_words(std::span<Word> out, WordSpan x, WordSpan y);

// Requires length x >= length y. out = x - y over length x words; returns the borrow out of the top (1
// when y > x). out may be x or y itself, but must not overlap them otherwise.
Word subtract_words(std::span<Word> out, WordSpan x, WordSpan y);

// s += t for t no longer than s, the carry run up through s; returns the carry out of s's top.
Word add_into(std::span<Word> s, WordSpan t);

// s -= t for t no longer than s, the borrow run up through s; returns the borrow out of s's top.
Word subtract_from(std::span<Word> s, WordSpan t);

// Growing forms on word arrays.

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
