#include "bigint/karatsuba.hpp"

#include <algorithm>

#include "bigint/add_subtract.hpp"
#include "bigint/multiply.hpp"

namespace brak::bigint {

// With x = x_h * B + x_l and y = y_h * B + y_l for B = 2^(32 half):
//   x * y = p1 * B^2 + (p2 - p1 - p3) * B + p3,
//   p1 = x_h * y_h, p3 = x_l * y_l, p2 = (x_h + x_l) * (y_h + y_l).
// The middle term is never negative, so the whole computation stays in magnitudes.
void karatsuba_multiply_digit_array(WordSpan x, WordSpan y, Digits& s) {
  if (found_multiplication_base_case(x, y, s)) return;
  // x is at least as long as y, and y has two words or more

  const std::size_t half = x.size() / 2;
  const WordSpan x_l = trimmed(x.first(half));
  const WordSpan x_h = trimmed(x.subspan(half));
  WordSpan y_l = y;
  WordSpan y_h{};
  if (half <= y.size()) {
    y_l = y.first(half);
    y_h = y.subspan(half);
  }
  y_l = trimmed(y_l);
  y_h = trimmed(y_h);

  multiply_digit_array(x_h, y_h, s);  // p1, directly in the result

  Digits p3;
  p3.reserve(x_l.size() + y_l.size() + 1);
  multiply_digit_array(x_l, y_l, p3);

  Digits x_sum;
  x_sum.reserve(std::max(x_h.size(), x_l.size()) + 1);
  add_digit_array(x_h, x_l, x_sum);
  Digits y_sum;
  y_sum.reserve(std::max(y_h.size(), y_l.size()) + 1);
  add_digit_array(y_h, y_l, y_sum);

  Digits p2;
  // room for the shift by half words below as well
  p2.reserve(x.size() + y.size() + 1 + half);
  multiply_digit_array(x_sum, y_sum, p2);
  subtract_in_place(p2, s);
  subtract_in_place(p2, p3);

  s.reserve(x.size() + y.size() + 1);
  left_shift_digits_in_place(s, 2 * half);
  left_shift_digits_in_place(p2, half);
  add_in_place(s, p2);
  add_in_place(s, p3);
  shrink_tail_zeros(s);
}

}  // namespace brak::bigint
