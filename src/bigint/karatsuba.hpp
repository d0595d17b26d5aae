#pragma once

#include "bigint/digits.hpp"

namespace brak::bigint {

// Karatsuba multiplication: three half-size products, each of which chooses its own algorithm again.
// s is the caller's result array (not sharing storage with x or y); on return it holds x * y, trimmed.
void karatsuba_multiply_digit_array(WordSpan x, WordSpan y, Digits& s);

}  // namespace brak::bigint
