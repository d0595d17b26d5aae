#pragma once

#include "bigint/digits.hpp"

namespace brak::bigint {

// Toom-3 multiplication: five products of pieces a third as long, each of which chooses its own algorithm
// again. s is the caller's result array (not sharing storage with x or y); on return it holds x * y,
// trimmed.
void toom3_multiply_digit_array(WordSpan x, WordSpan y, Digits& s);

}  // namespace brak::bigint
