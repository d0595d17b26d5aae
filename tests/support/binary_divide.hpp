#pragma once

#include "bigint/words/digits.hpp"

namespace brak::test {

// Bitwise long division, the reference that the product's division routines are tested against.
// Requires x > y and y of two words or more. q and r are the caller's result arrays (not sharing storage
// with x or y); on return they hold the quotient and the remainder, trimmed.
void binary_divide_array_by_array(bigint::WordSpan x, bigint::WordSpan y, bigint::Digits& q,
                                  bigint::Digits& r);

}  // namespace brak::test
