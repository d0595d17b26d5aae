#include "bigint/newton_divide.hpp"

#include "bigint/arithmetic.hpp"
#include "bigint/convert.hpp"
#include "runtime/fatal_fault.hpp"

namespace brak::bigint {

Integer pow2(std::uint32_t k) {
  Integer result{.digits = Digits(k / 32 + 1, 0), .signum = 1};
  result.digits.back() = Word{1} << (k % 32);
  return result;
}

// With k = bit_len(A) + bit_len(B), X converges to the fixed-point reciprocal 2^k / B by
//   X <- X * (2^(k+1) - X * B) / 2^k,
// starting from the linear estimate X0 = (32 B - 48) / 17 (or 2 when that is not positive), which lies
// below 2 * 2^k / B because B^2 < 2^k, so the iteration neither diverges nor overshoots. The loop ends at
// the fixed point, which is within one of 2^k / B; then Q = A * X / 2^k is within one of the true quotient
// and the last steps correct it.
void newton_divide_array_by_array(WordSpan x, WordSpan y, Digits& q, Digits& r) {
  if (y.empty()) fatal_fault("math.big: Cannot divide by zero");
  const Integer a{.digits = Digits(x.begin(), x.end()), .signum = x.empty() ? 0 : 1};
  const Integer b{.digits = Digits(y.begin(), y.end()), .signum = 1};

  const auto k = static_cast<std::uint32_t>(bit_len(a) + bit_len(b));

  // 0x0F0F0F0F0F0F0F0F = floor(2^64 / 17)
  static const Integer one_seventeenth = integer_from_i64(1085102592571150095);
  static const Integer forty_eight = integer_from_int(48);
  static const Integer thirty_two = integer_from_int(32);
  Integer x_est = integer_from_int(2);
  const Integer g = neg(right_shift((forty_eight - thirty_two * b) * one_seventeenth, 64));
  if (g > zero_int) x_est = g;

  const Integer t = pow2(k + 1);
  Integer last;
  while (!(last == x_est)) {
    last = x_est;
    x_est = right_shift(x_est * (t - x_est * b), k);
  }
  if (x_est * b < pow2(k)) inc(x_est);

  Integer quotient = right_shift(a * x_est, k);
  // The estimate is within one of the quotient, so each loop below runs at most once; as loops they
  // would still correct an estimate that missed that bound.
  while (quotient * b > a)
    dec(quotient);
  Integer remainder = a - quotient * b;
  while (!(remainder < b)) {
    inc(quotient);
    remainder = remainder - b;
  }

  q = std::move(quotient.digits);
  r = std::move(remainder.digits);
  shrink_tail_zeros(r);
}

}  // namespace brak::bigint
