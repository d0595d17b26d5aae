#pragma once

#include <cstdint>

#include "bigint/digits.hpp"
#include "bigint/integer.hpp"

namespace brak::bigint {

// Newton-Raphson division through a fixed-point reciprocal of y. Requires x > y and a non-empty y. q and
// r are the caller's result arrays (not sharing storage with x or y); on return they hold the quotient and
// the remainder, trimmed.
void newton_divide_array_by_array(WordSpan x, WordSpan y, Digits& q, Digits& r);

// 2^k: (k / 32) + 1 words with only bit k set, signum +1.
[[nodiscard]] Integer pow2(std::uint32_t k);

}  // namespace brak::bigint
