#include "support/binary_divide.hpp"

#include <algorithm>
#include <bit>

#include "bigint/words/compare.hpp"
#include "runtime/fatal_fault.hpp"

namespace brak::test {

using bigint::Digits;
using bigint::DoubleWord;
using bigint::Word;
using bigint::WordSpan;

namespace {

// Shifts words [lo, hi] left by 0 < n < 32 bits; the bits leaving word hi are dropped (the callers know
// they are zero).
void shift_left_bits(Digits& a, std::size_t lo, std::size_t hi, unsigned n) {
  for (std::size_t i = hi; i > lo; --i)
    a[i] = (a[i] << n) | (a[i - 1] >> (32 - n));
  a[lo] <<= n;
}

// Shifts words [lo, hi] right by 0 < n < 32 bits; bits shifted out of word lo are dropped.
void shift_right_bits(Digits& a, std::size_t lo, std::size_t hi, unsigned n) {
  for (std::size_t i = lo; i < hi; ++i)
    a[i] = (a[i] >> n) | (a[i + 1] << (32 - n));
  a[hi] >>= n;
}

}  // namespace

// Classic shift-and-subtract: d = y * 2^k is aligned with r's top set bit, and for each bit position from
// k down to 0 the quotient bit is 1 exactly when the remainder still holds d. Both r and d keep x's length;
// d_lo and d_hi bound the words of d that can be non-zero, so each step touches only those (and the borrow
// run above them).
void binary_divide_array_by_array(WordSpan x, WordSpan y, Digits& q, Digits& r) {
  if (y.size() < 2 || bigint::compare_digit_array(x, y) <= 0) {
    fatal_fault("math.big: long division needs x > y and a divisor of two words or more");
  }
  const std::size_t n = x.size();
  const std::size_t delta = n - y.size();

  r.assign(x.begin(), x.end());
  Digits d(n, 0);
  std::copy(y.begin(), y.end(), d.begin() + static_cast<std::ptrdiff_t>(delta));
  q.assign(delta + 1, 0);

  const auto zr = static_cast<unsigned>(std::countl_zero(r[n - 1]));
  const auto zd = static_cast<unsigned>(std::countl_zero(d[n - 1]));
  // x > y rules out zr > zd when delta is 0, so k >= 0
  const std::size_t k = 32 * delta + zd - zr;

  std::size_t d_lo = delta;
  const std::size_t d_hi_start = n - 1;
  unsigned r_shift = 0;
  if (zr < zd) {
    shift_left_bits(d, d_lo, d_hi_start, zd - zr);
  } else if (zr > zd) {
    r_shift = zr - zd;
    shift_left_bits(r, 0, n - 1, r_shift);
  }
  std::size_t d_hi = d_hi_start;
  std::size_t r_hi = n - 1;

  for (std::size_t bit = k + 1; bit-- > 0;) {
    while (r_hi > 0 && r[r_hi] == 0)
      --r_hi;
    // r >= d, compared from the higher of the two tops down
    bool ge = true;
    if (r_hi != d_hi) {
      ge = r_hi > d_hi;
    } else {
      for (std::size_t i = r_hi + 1; i-- > 0;) {
        if (r[i] != d[i]) {
          ge = r[i] > d[i];
          break;
        }
      }
    }
    if (ge) {
      q[bit / 32] |= Word{1} << (bit % 32);
      Word borrow = 0;
      std::size_t i = d_lo;
      for (; i <= d_hi; ++i) {
        const DoubleWord diff = DoubleWord{r[i]} - d[i] - borrow;
        r[i] = static_cast<Word>(diff);
        borrow = static_cast<Word>((diff >> 32) & 1);
      }
      for (; borrow != 0; ++i) {
        borrow = r[i] == 0 ? 1 : 0;
        r[i] -= 1;
      }
    }
    if (bit == 0) break;
    // d >>= 1: the bit leaving word d_lo enters the word below it
    if (d_lo > 0 && (d[d_lo] & 1) != 0) --d_lo;
    shift_right_bits(d, d_lo, d_hi, 1);
    if (d[d_hi] == 0 && d_hi > 0) --d_hi;
  }

  if (r_shift != 0) shift_right_bits(r, 0, n - 1, r_shift);
  bigint::shrink_tail_zeros(r);
  bigint::shrink_tail_zeros(q);
}

}  // namespace brak::test
