#include "bigint/divide.hpp"

#include <algorithm>
#include <bit>

#include "bigint/integer.hpp"
#include "bigint/limbs.hpp"
#include "bigint/newton_divide.hpp"
#include "bigint/thresholds.hpp"
#include "runtime/fatal_fault.hpp"

namespace brak::bigint {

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

void divide_digit_array(WordSpan x, WordSpan y, Digits& q, Digits& r) {
  q.clear();
  r.clear();
  if (y.empty()) fatal_fault("math.big: Cannot divide by zero");
  const int order = compare_digit_array(x, y);
  if (order == 0) {
    q.push_back(1);
    return;
  }
  if (order < 0) {
    r.assign(x.begin(), x.end());
    return;
  }
  // x > y
  if (y.size() == 1) return divide_array_by_digit(x, y[0], q, r);
  divide_array_by_array(x, y, q, r);
}

void divide_array_by_digit(WordSpan x, Word d, Digits& q, Digits& r) {
  q.clear();
  r.clear();
  if (d == 0) fatal_fault("math.big: Cannot divide by zero");
  if (x.empty()) return;
  q.resize(x.size());
  DoubleWord w = 0;
  for (std::size_t i = x.size(); i-- > 0;) {
    const DoubleWord t = (w << 32) | x[i];
    q[i] = static_cast<Word>(t / d);
    w = t % d;
  }
  shrink_tail_zeros(q);
  if (w != 0) r.push_back(static_cast<Word>(w));
}

void divide_array_by_array(WordSpan x, WordSpan y, Digits& q, Digits& r) {
  if (x.size() >= newton_division_threshold) return newton_divide_array_by_array(x, y, q, r);
  knuth_divide_array_by_array(x, y, q, r);
}

namespace {

using detail::Limb;
using detail::Limb2;

// The reciprocal floor((2^128 - 1) / d) - 2^64 of a limb d whose top bit is set.
Limb reciprocal(Limb d) {
  return static_cast<Limb>(((Limb2{~d} << 64) | ~Limb{0}) / d);
}

// (hi * 2^64 + lo) / d and its remainder for hi < d, d's top bit set and inverse = reciprocal(d): two
// products and at most two corrections in place of a 128-bit division (Moeller and Granlund).
Limb divide_two_by_one(Limb hi, Limb lo, Limb d, Limb inverse, Limb& remainder) {
  const Limb2 estimate = Limb2{inverse} * hi + ((Limb2{hi} << 64) | lo);
  Limb q = static_cast<Limb>(estimate >> 64) + 1;
  Limb r = lo - q * d;
  if (r > static_cast<Limb>(estimate)) {
    --q;
    r += d;
  }
  if (r >= d) {
    ++q;
    r -= d;
  }
  remainder = r;
  return q;
}

// a[0 .. n) shifted left by 0 < shift < 64 bits into out[0 .. n]; out[n] takes the bits that leave.
void shift_limbs_left(const Limb* a, std::size_t n, unsigned shift, Limb* out) {
  out[n] = a[n - 1] >> (64 - shift);
  for (std::size_t i = n - 1; i > 0; --i)
    out[i] = (a[i] << shift) | (a[i - 1] >> (64 - shift));
  out[0] = a[0] << shift;
}

// u[0 .. n] (n >= 1) divided by the normalized one-limb v: quotient limbs into q[0 .. n), remainder in u[0].
void divide_by_limb(Limb* u, std::size_t n, Limb v, Limb* q) {
  const Limb inverse = reciprocal(v);
  Limb r = u[n];
  for (std::size_t j = n; j-- > 0;)
    q[j] = divide_two_by_one(r, u[j], v, inverse, r);
  u[0] = r;
}

// u[0 .. m] by the normalized v[0 .. n), n >= 2, u[m] < v[n - 1]: quotient limbs into q[0 .. m - n], the
// remainder left in u[0 .. n). Each quotient limb is estimated from the top two limbs of the running
// remainder and v's top limb, corrected with v's second limb, which leaves it at most one too large; a
// negative result of the multiply-and-subtract shows that case, and one add-back repairs it.
void divide_by_limbs(Limb* u, std::size_t m, const Limb* v, std::size_t n, Limb* q) {
  const Limb v_top = v[n - 1];
  const Limb v_next = v[n - 2];
  const Limb inverse = reciprocal(v_top);
  for (std::size_t j = m - n + 1; j-- > 0;) {
    const Limb u2 = u[j + n];
    const Limb u1 = u[j + n - 1];
    const Limb u0 = u[j + n - 2];
    Limb q_hat;
    Limb r_hat;
    bool check = true;
    if (u2 >= v_top) {
      // u2 == v_top: the estimate would be 2^64 or more, so start from 2^64 - 1
      q_hat = ~Limb{0};
      r_hat = u1 + v_top;
      check = r_hat >= u1;  // a remainder of 2^64 or more cannot fail the test below
    } else {
      q_hat = divide_two_by_one(u2, u1, v_top, inverse, r_hat);
    }
    while (check && Limb2{q_hat} * v_next > ((Limb2{r_hat} << 64) | u0)) {
      --q_hat;
      r_hat += v_top;
      check = r_hat >= v_top;
    }

    // u[j .. j + n] -= q_hat * v
    Limb carry = 0;
    Limb borrow = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const Limb2 product = Limb2{q_hat} * v[i] + carry;
      carry = static_cast<Limb>(product >> 64);
      const auto low = static_cast<Limb>(product);
      const Limb a = u[i + j];
      const Limb d = a - low;
      const Limb d2 = d - borrow;
      borrow = (a < low ? 1 : 0) + (d < borrow ? 1 : 0);
      u[i + j] = d2;
    }
    const Limb a = u[j + n];
    const Limb d = a - carry;
    const bool negative = a < carry || d < borrow;
    u[j + n] = d - borrow;

    if (negative) {
      --q_hat;
      Limb c = 0;
      for (std::size_t i = 0; i < n; ++i) {
        const Limb2 sum = Limb2{u[i + j]} + v[i] + c;
        u[i + j] = static_cast<Limb>(sum);
        c = static_cast<Limb>(sum >> 64);
      }
      u[j + n] += c;
    }
    q[j] = q_hat;
  }
}

}  // namespace

// Schoolbook division on 64-bit limbs. The divisor is shifted so that its top bit is set (and the
// dividend with it), which keeps every quotient estimate within two of the true limb; the remainder is
// shifted back at the end.
void knuth_divide_array_by_array(WordSpan x, WordSpan y, Digits& q, Digits& r) {
  if (y.size() < 2 || compare_digit_array(x, y) <= 0) {
    fatal_fault("math.big: long division needs x > y and a divisor of two words or more");
  }
  const std::size_t m = detail::limb_count(x.size());
  const std::size_t n = detail::limb_count(y.size());
  // u: m + 1 limbs of the shifted dividend; v: n limbs of the shifted divisor; quotient: m - n + 1
  detail::LimbBuffer buffer(2 * (m + 1) + n + 1);
  Limb* u = buffer.data();
  Limb* v = u + m + 1;
  Limb* quotient = v + n;
  detail::pack(x, u);
  detail::pack(y, v);
  const auto shift = static_cast<unsigned>(std::countl_zero(v[n - 1]));
  if (shift != 0) {
    Limb* shifted_v = quotient;  // borrowed until the quotient is written
    shift_limbs_left(v, n, shift, shifted_v);
    std::copy(shifted_v, shifted_v + n, v);
    shift_limbs_left(u, m, shift, u);
  } else {
    u[m] = 0;
  }

  if (n == 1) {
    divide_by_limb(u, m, v[0], quotient);
  } else {
    divide_by_limbs(u, m, v, n, quotient);
  }

  // The remainder is below v, in u[0 .. n); undo the shift.
  if (shift != 0) {
    for (std::size_t i = 0; i + 1 < n; ++i)
      u[i] = (u[i] >> shift) | (u[i + 1] << (64 - shift));
    u[n - 1] >>= shift;
  }
  detail::unpack(quotient, 2 * (m - n + 1), q);
  detail::unpack(u, 2 * n, r);
}

// Classic shift-and-subtract: d = y * 2^k is aligned with r's top set bit, and for each bit position from
// k down to 0 the quotient bit is 1 exactly when the remainder still holds d. Both r and d keep x's length;
// d_lo and d_hi bound the words of d that can be non-zero, so each step touches only those (and the borrow
// run above them).
void binary_divide_array_by_array(WordSpan x, WordSpan y, Digits& q, Digits& r) {
  if (y.size() < 2 || compare_digit_array(x, y) <= 0) {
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
  shrink_tail_zeros(r);
  shrink_tail_zeros(q);
}

}  // namespace brak::bigint
