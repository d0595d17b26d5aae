/*
 * Multiplies word arrays: a dispatcher sends each product to the schoolbook loop here or to a
 * recursive routine, by the longer operand's length alone. The recursive side starts at
 * found_multiplication_base_case, which settles empty and one-word operands itself. When x is the
 * shorter, it goes back through the dispatcher.
 */
#include "bigint/multiply.hpp"

#include <algorithm>

#include "bigint/karatsuba.hpp"
#include "bigint/thresholds.hpp"
#include "bigint/toom3.hpp"

namespace brak::bigint {

void multiply_digit_array(WordSpan x, WordSpan y, Digits& s) {
  // The shorter length plays no part: 400 words by 3 gives m = 400 and takes the Toom-3 path.
  const std::size_t m = std::max(x.size(), y.size());
  if (m >= toom3_threshold) return toom3_multiply_digit_array(x, y, s);
  if (m >= karatsuba_threshold) return karatsuba_multiply_digit_array(x, y, s);
  simple_multiply_digit_array(x, y, s);
}

void simple_multiply_digit_array(WordSpan x, WordSpan y, Digits& s) {
  s.assign(x.size() + y.size(), 0);
  if (x.empty() || y.empty()) {
    s.clear();
    return;
  }
  Word* out = s.data();
  for (std::size_t i = 0; i < y.size(); ++i) {
    const DoubleWord yi = y[i];
    if (yi == 0) continue;  // the row adds nothing and its carry is 0
    DoubleWord carry = 0;
    Word* row = out + i;
    for (std::size_t j = 0; j < x.size(); ++j) {
      // x[j] * y[i] + s[i + j] + carry < 2^64, so one 64-bit intermediate holds it
      const DoubleWord t = x[j] * yi + row[j] + carry;
      row[j] = static_cast<Word>(t);
      carry = t >> 32;
    }
    // Earlier rows reached at most word i - 1 + x.size(), so this word is still 0 and can be
    // assigned.
    row[x.size()] = static_cast<Word>(carry);
  }
  shrink_tail_zeros(s);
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
  s.resize(x.size() + 1);
  DoubleWord carry = 0;
  for (std::size_t j = 0; j < x.size(); ++j) {
    const DoubleWord t = DoubleWord{x[j]} * d + carry;
    s[j] = static_cast<Word>(t);
    carry = t >> 32;
  }
  s[x.size()] = static_cast<Word>(carry);
  shrink_tail_zeros(s);
}

bool found_multiplication_base_case(WordSpan x, WordSpan y, Digits& s) {
  if (x.empty() || y.empty()) {
    s.clear();
    return true;
  }
  if (x.size() < y.size()) {
    // The swap keeps the longer length, so the same algorithm is picked, and x is then no longer
    // the shorter, which ends the recursion.
    multiply_digit_array(y, x, s);
    return true;
  }
  if (y.size() == 1) {
    multiply_array_by_digit(x, y[0], s);
    return true;
  }
  return false;
}

}  // namespace brak::bigint
