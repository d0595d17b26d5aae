#pragma once

#include "bigint/digits.hpp"

namespace brak::bigint {

// In every routine here s is the caller's result array; it must not share storage with x or y. On return
// s holds the product, trimmed.

// Picks schoolbook, Karatsuba or Toom-3 by the longer operand's length (see thresholds.hpp).
void multiply_digit_array(WordSpan x, WordSpan y, Digits& s);

// The schoolbook product.
void simple_multiply_digit_array(WordSpan x, WordSpan y, Digits& s);

// x times the one word d.
void multiply_array_by_digit(WordSpan x, Word d, Digits& s);

// The base cases shared by the recursive multiplications: an empty operand, an x shorter than y (handed
// back to multiply_digit_array with the operands swapped) and a one-word y. Returns true when it has
// produced the product in s; otherwise x is at least as long as y and y has two words or more.
[[nodiscard]] bool found_multiplication_base_case(WordSpan x, WordSpan y, Digits& s);

}  // namespace brak::bigint
