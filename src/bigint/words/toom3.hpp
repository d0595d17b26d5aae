#pragma once

#include <span>

#include "bigint/words/digits.hpp"
#include "bigint/words/scratch.hpp"

namespace brak::bigint {

// Toom-3 multiplication: five products of pieces a third as long, each of which chooses its own algorithm
// again. out is exactly length x + length y words, not sharing storage with x or y, and receives the
// whole product; scratch holds multiply_scratch_words(longer operand) words beyond those in use.
void toom3_multiply_words(std::span<Word> out, WordSpan x, WordSpan y, WordScratch& scratch);

// The same into the caller's array s (not sharing storage with x or y), trimmed.
void toom3_multiply_digit_array(WordSpan x, WordSpan y, Digits& s);

}  // namespace brak::bigint
