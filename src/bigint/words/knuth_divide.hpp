#pragma once

#include "bigint/words/digits.hpp"

namespace brak::bigint {

// Schoolbook division one quotient word at a time (Knuth's algorithm D). Requires x > y and y of two
// words or more. q and r are the caller's result arrays (not sharing storage with x or y); on return they
// hold the quotient and the remainder, trimmed.
void knuth_divide_array_by_array(WordSpan x, WordSpan y, Digits& q, Digits& r);

}  // namespace brak::bigint
