#pragma once

#include "bigint/words/digits.hpp"

namespace brak::bigint {

// -1, 0 or +1 comparing magnitudes. Both arrays must be trimmed: the longer is the larger.
[[nodiscard]] int compare_digit_array(WordSpan x, WordSpan y);

// -1, 0 or +1 comparing x and y as numbers; either may have high zero words and the lengths may differ.
[[nodiscard]] int compare_words(WordSpan x, WordSpan y);

}  // namespace brak::bigint
