#include "bigint/words/karatsuba.hpp"

#include <algorithm>

#include "bigint/words/add_subtract.hpp"
#include "bigint/words/contracts.hpp"
#include "bigint/words/multiply.hpp"

namespace brak::bigint {

// With x = x_h B + x_l and y = y_h B + y_l for B = 2^(32 half):
//   x y = p1 B^2 + (p2 - p1 - p3) B + p3,
//   p1 = x_h y_h, p3 = x_l y_l, p2 = (x_h + x_l) (y_h + y_l).
// p3 and p1 are formed side by side in the result, which they fill exactly; the middle term, never
// negative, is formed in scratch and added at B. A y no longer than half has no high part: then
// x y = x_h y B + x_l y. Scratch: at most 4 (length x - half + 1) words, the sums and their product.
void karatsuba_multiply_words(std::span<Word> out, WordSpan x, WordSpan y, WordScratch& scratch) {
  BRAK_VERIFY_CHECK(out.size() == x.size() + y.size());
  BRAK_VERIFY_CHECK(contract::disjoint(out, x) && contract::disjoint(out, y));
  if (found_multiplication_base_case(out, x, y, scratch)) return;
  // x is at least as long as y, and y has two words or more

  const std::size_t n = x.size();
  const std::size_t m = y.size();
  const std::size_t half = n / 2;
  const WordSpan x_l = x.first(half);
  const WordSpan x_h = x.subspan(half);
  ScratchFrame frame(scratch);
  BRAK_VERIFY_ENSURE(frame.taken() <= 4 * (n - half + 1));

  if (m <= half) {
    multiply_words(out.first(half + m), x_l, y, scratch);
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(half + m), out.end(), 0);
    const std::span<Word> high = frame.take(n - half + m);
    multiply_words(high, x_h, y, scratch);
    add_into(out.subspan(half), high);
    return;
  }

  const WordSpan y_l = y.first(half);
  const WordSpan y_h = y.subspan(half);
  const std::span<Word> p3 = out.first(2 * half);
  const std::span<Word> p1 = out.subspan(2 * half);
  multiply_words(p3, x_l, y_l, scratch);
  multiply_words(p1, x_h, y_h, scratch);

  // x_h is at least as long as x_l; y's longer piece is no longer than x_h
  const std::size_t x_sum_words = n - half + 1;
  const std::size_t y_sum_words = std::max(m - half, half) + 1;
  const std::span<Word> x_sum = frame.take(x_sum_words);
  x_sum.back() = add_words(x_sum.first(x_sum_words - 1), x_h, x_l);
  const std::span<Word> y_sum = frame.take(y_sum_words);
  y_sum.back() = add_words(y_sum.first(y_sum_words - 1), y_h, y_l);
  const std::span<Word> p2 = frame.take(x_sum_words + y_sum_words);
  multiply_words(p2, x_sum, y_sum, scratch);
  subtract_from(p2, p3);
  subtract_from(p2, p1);
  add_into(out.subspan(half), trimmed(p2));
}

void karatsuba_multiply_digit_array(WordSpan x, WordSpan y, Digits& s) {
  multiply_digit_array_with(karatsuba_multiply_words, x, y, s);
}

}  // namespace brak::bigint
