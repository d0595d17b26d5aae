#include "bigint/words/multiply.hpp"

#include <algorithm>

#include "bigint/thresholds.hpp"
#include "bigint/words/add_subtract.hpp"
#include "bigint/words/karatsuba.hpp"
#include "bigint/words/schoolbook_multiply.hpp"
#include "bigint/words/toom3.hpp"

namespace brak::bigint {

// High zero words are dropped first, so that a zero piece inside the recursion costs nothing and each
// algorithm is chosen by the operands' true lengths.
void multiply_words(std::span<Word> out, WordSpan x, WordSpan y, WordScratch& scratch) {
  x = trimmed(x);
  y = trimmed(y);
  const std::size_t used = x.size() + y.size();
  std::fill(out.begin() + static_cast<std::ptrdiff_t>(used), out.end(), 0);
  out = out.first(used);
  const std::size_t m = std::max(x.size(), y.size());
  if (m >= toom3_threshold) return toom3_multiply_words(out, x, y, scratch);
  if (m >= karatsuba_threshold) return karatsuba_multiply_words(out, x, y, scratch);
  simple_multiply_words(out, x, y);
}

std::size_t multiply_scratch_words(std::size_t n) {
  // 64 words cover the top level of an algorithm called directly on operands of up to four words
  std::size_t words = 64;
  while (n > 4) {
    words += 4 * n + 32;
    n = n / 2 + 2;
  }
  return words;
}

bool found_multiplication_base_case(std::span<Word> out, WordSpan x, WordSpan y, WordScratch& scratch) {
  if (x.empty() || y.empty()) {
    std::fill(out.begin(), out.end(), 0);
    return true;
  }
  if (x.size() < y.size()) {
    multiply_words(out, y, x, scratch);
    return true;
  }
  if (y.size() == 1) {
    multiply_words_by_word(out, x, y[0]);
    return true;
  }
  return false;
}

void multiply_words_by_word(std::span<Word> out, WordSpan x, Word d) {
  DoubleWord carry = 0;
  for (std::size_t j = 0; j < x.size(); ++j) {
    const DoubleWord t = DoubleWord{x[j]} * d + carry;
    out[j] = static_cast<Word>(t);
    carry = t >> 32;
  }
  out[x.size()] = static_cast<Word>(carry);
}

void multiply_digit_array(WordSpan x, WordSpan y, Digits& s) {
  multiply_digit_array_with(multiply_words, x, y, s);
}

void multiply_array_by_digit(WordSpan x, Word d, Digits& s) {
  if (d == 0 || x.empty()) {
    s.clear();
    return;
  }
  if (d == 1) {
    s.assign(x.begin(), x.end());
    shrink_tail_zeros(s);
    return;
  }
  s.resize_for_overwrite(x.size() + 1);
  multiply_words_by_word(s, x, d);
  shrink_tail_zeros(s);
}

void multiply_digit_array_with(WordMultiplier multiply, WordSpan x, WordSpan y, Digits& s) {
  s.resize_for_overwrite(x.size() + y.size());
  WordScratch scratch(multiply_scratch_words(std::max(x.size(), y.size())));
  multiply(s, x, y, scratch);
  shrink_tail_zeros(s);
}

}  // namespace brak::bigint
