#pragma once

#include "bigint/digits.hpp"

namespace brak::bigint {

// In every routine here q and r are the caller's result arrays; they must not share storage with x or y.
// On return they hold the quotient and the remainder, both trimmed (empty for zero).

// x by y, for a non-empty y: handles x == y and x < y itself, then a one-word y or a longer one.
void divide_digit_array(WordSpan x, WordSpan y, Digits& q, Digits& r);

// x by the non-zero word d.
void divide_array_by_digit(WordSpan x, Word d, Digits& q, Digits& r);

// Requires x > y and y of two words or more. Schoolbook word division below newton_division_threshold
// dividend words, Newton-Raphson from there.
void divide_array_by_array(WordSpan x, WordSpan y, Digits& q, Digits& r);

// Schoolbook division one quotient word at a time (Knuth's algorithm D): the same quotient and remainder
// as the bitwise long division in about 1/32 of its steps. Requires x > y and y of two words or more.
void knuth_divide_array_by_array(WordSpan x, WordSpan y, Digits& q, Digits& r);

// Bitwise long division, kept as the reference that the faster routines are tested against. Requires
// x > y and y of two words or more.
void binary_divide_array_by_array(WordSpan x, WordSpan y, Digits& q, Digits& r);

}  // namespace brak::bigint
