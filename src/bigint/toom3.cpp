#include "bigint/toom3.hpp"

#include <algorithm>

#include "bigint/add_subtract.hpp"
#include "bigint/arithmetic.hpp"
#include "bigint/integer.hpp"
#include "bigint/multiply.hpp"

namespace brak::bigint {

namespace {

// A run of words as a non-negative Integer: trimmed, and zero when all its words are 0.
Integer piece(WordSpan words) {
  const WordSpan t = trimmed(words);
  if (t.empty()) return empty_integer();
  Integer result = empty_integer(1);
  result.digits.assign(t.begin(), t.end());
  return result;
}

}  // namespace

// x = a2 * B^2 + a1 * B + a0 and y = b2 * B^2 + b1 * B + b0 for B = 2^(32k) are read as polynomials in B.
// Their product r4 B^4 + r3 B^3 + r2 B^2 + r1 B + r0 is evaluated at 0, 1, -1, 2 and infinity:
//   p0 = r0, p1 = r0 + r1 + r2 + r3 + r4, vm1 = r0 - r1 + r2 - r3 + r4,
//   p2 = r0 + 2 r1 + 4 r2 + 8 r3 + 16 r4, pinf = r4,
// and interpolated in this order, every division exact:
//   t2 = (p2 - vm1) / 3 = r1 + r2 + 3 r3 + 5 r4;  tm1 = (p1 - vm1) / 2 = r1 + r3;  t1 = p1 - p0;
//   t2 = (t2 - t1) / 2 = r3 + 2 r4;  t1 = t1 - tm1 - pinf = r2;  t2 = t2 - 2 pinf = r3;  tm1 = tm1 - t2 = r1.
// Intermediate values may be negative, so the pieces are signed Integers.
void toom3_multiply_digit_array(WordSpan x, WordSpan y, Digits& s) {
  if (found_multiplication_base_case(x, y, s)) return;
  // x is at least as long as y, and y has two words or more, so 2k <= length x

  const std::size_t k = (x.size() + 2) / 3;
  const std::size_t k2 = 2 * k;
  const auto s_bits = static_cast<std::uint32_t>(32 * k);

  const Integer a0 = piece(x.first(k));
  const Integer a1 = piece(x.subspan(k, k2 - k));
  const Integer a2 = piece(x.subspan(k2));

  Integer b0;
  Integer b1;
  Integer b2;
  if (y.size() < k) {
    b0 = piece(y);
  } else if (y.size() < k2) {
    b0 = piece(y.first(k));
    b1 = piece(y.subspan(k));
  } else {
    b0 = piece(y.first(k));
    b1 = piece(y.subspan(k, k2 - k));
    b2 = piece(y.subspan(k2));
  }

  const Integer p0 = a0 * b0;
  Integer p = a2 + a0;
  Integer q = b2 + b0;
  const Integer vm1 = (p - a1) * (q - b1);
  p = p + a1;
  q = q + b1;
  const Integer p1 = p * q;
  const Integer p2 = (left_shift(p + a2, 1) - a0) * (left_shift(q + b2, 1) - b0);
  const Integer pinf = a2 * b2;

  Integer t2 = div_mod_internal(p2 - vm1, three_int).first;
  Integer tm1 = right_shift(p1 - vm1, 1);
  Integer t1 = p1 - p0;
  t2 = right_shift(t2 - t1, 1);
  t1 = t1 - tm1 - pinf;
  t2 = t2 - left_shift(pinf, 1);
  tm1 = tm1 - t2;

  Integer result = left_shift(pinf, s_bits) + t2;
  result = left_shift(result, s_bits) + t1;
  result = left_shift(result, s_bits) + tm1;
  result = left_shift(result, s_bits) + p0;
  s = std::move(result.digits);
}

}  // namespace brak::bigint
