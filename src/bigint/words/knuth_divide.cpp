#include "bigint/words/knuth_divide.hpp"

#include <algorithm>
#include <bit>

#include "bigint/words/compare.hpp"
#include "bigint/words/contracts.hpp"
#include "bigint/words/limbs.hpp"
#include "runtime/fatal_fault.hpp"

namespace brak::bigint {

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
  BRAK_VERIFY_CHECK(contract::apart(q, x) && contract::apart(q, y) && contract::apart(r, x) &&
                    contract::apart(r, y));
  BRAK_VERIFY_ENSURE(contract::is_division(q, r, y));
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

}  // namespace brak::bigint
