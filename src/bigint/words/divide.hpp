#pragma once

#include "bigint/words/digits.hpp"

namespace brak::bigint {

// In every routine here q and r are the caller's result arrays; they must not share storage with x or y.
// On return they hold the quotient and the remainder, both trimmed (empty for zero).

// x by y, for a non-empty y: handles x == y and x < y itself, then a one-word y or a longer one.
void divide_digit_array(WordSpan x, WordSpan y, Digits& q, Digits& r);

// x by the non-zero word d.
void divide_array_by_digit(WordSpan x, Word d, Digits& q, Digits& r);

// Requires x > y and y of two words or more. Schoolbook word division below newton_division_threshold
// dividend words, Newton-Raphson from there. The only place where that threshold is compared.
void divide_array_by_array(WordSpan x, WordSpan y, Digits& q, Digits& r);

}  // namespace brak::bigint
