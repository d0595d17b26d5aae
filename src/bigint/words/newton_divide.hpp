#pragma once

#include "bigint/words/digits.hpp"

namespace brak::bigint {

// Newton-Raphson division through a reciprocal of y's top words. Requires a non-empty y. q and r are the
// caller's result arrays (not sharing storage with x or y); on return they hold the quotient and the
// remainder, trimmed.
void newton_divide_array_by_array(WordSpan x, WordSpan y, Digits& q, Digits& r);

}  // namespace brak::bigint
