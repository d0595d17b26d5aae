#pragma once

#include <cstddef>
#include <span>

#include "bigint/words/digits.hpp"

namespace brak::bigint {

// The schoolbook product. out is exactly length x + length y words, not sharing storage with x or y, and
// receives the whole product; returns its length without high zero words.
std::size_t simple_multiply_words(std::span<Word> out, WordSpan x, WordSpan y);

// The same into the caller's array s (not sharing storage with x or y), trimmed.
void simple_multiply_digit_array(WordSpan x, WordSpan y, Digits& s);

}  // namespace brak::bigint
