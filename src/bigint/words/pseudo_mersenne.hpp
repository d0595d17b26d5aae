#pragma once

#include "bigint/words/digits.hpp"

namespace brak::bigint {

// The c of a modulus m = 2^(32n) - c with n >= 2 and 0 < c < 2^32, that is all words of m but the lowest
// are 0xFFFFFFFF; 0 for any other modulus. The field's prime 2^256 - 189 is one of them.
[[nodiscard]] Word pseudo_mersenne_c(WordSpan m);

// r = a mod m for a modulus m with pseudo_mersenne_c(m) = c != 0, trimmed: the same remainder as a
// division. r is the caller's result array, not sharing storage with a or m.
void reduce_pseudo_mersenne(WordSpan a, WordSpan m, Word c, Digits& r);

}  // namespace brak::bigint
