#pragma once

#include <span>

#include "bigint/words/digits.hpp"

namespace brak::bigint {

// out = x shifted left by 0 <= bits < 32 over length x words (out has that many); returns the bits that
// leave the top word. out may be x itself.
Word shift_left_words(std::span<Word> out, WordSpan x, unsigned bits);

// out = x shifted right by 0 <= bits < 32 over length x words; the bits leaving word 0 are dropped. out
// may be x itself.
void shift_right_words(std::span<Word> out, WordSpan x, unsigned bits);

}  // namespace brak::bigint
