#include "bigint/mod_inverse.hpp"

#include <bit>
#include <tuple>
#include <utility>

#include "bigint/arithmetic.hpp"
#include "bigint/lehmer_inverse.hpp"

namespace brak::bigint {

namespace {

struct Euclid {
  Integer inverse;  // what mod_inv returns, meaningful when divisor is one
  Integer divisor;  // the last non-zero remainder: gcd(a, m)
};

// Extended Euclid keeping only the coefficient of a. With remainders u, b and quotients q_i, the
// coefficients follow x_{i+1} = q_i x_i + x_{i-1} in absolute value while their signs alternate, so the
// magnitudes stay non-negative and one sign flag says whether the final coefficient is to be negated
// (taken as m - y). The remainders end at gcd(a mod |m|, |m|) = gcd(a, m), so the same run tells whether
// the inverse exists.
Euclid extended_euclid(const Integer& a, const Integer& m) {
  Integer u = abs(m);
  Integer b = clone(a);
  Integer x = clone(one_int);
  Integer y;
  int sign = -1;

  if (b.signum < 0 || abs_cmp(b, u) >= 0) b = mod_euclid(b, u);

  while (b.signum != 0) {
    Integer q;
    Integer r;
    if (bit_len(u) == bit_len(b)) {
      // u > b with the same bit length: the quotient is 1
      q = clone(one_int);
      r = u - b;
    } else {
      std::tie(q, r) = div_mod_internal(u, b);
    }
    u = std::move(b);
    b = std::move(r);

    Integer t;
    if (q == one_int) {
      t = clone(x);
    } else if (q.digits.size() == 1 && std::has_single_bit(q.digits[0])) {
      t = left_shift(x, static_cast<std::uint32_t>(std::countr_zero(q.digits[0])));
    } else {
      t = q * x;
    }
    t = t + y;

    y = std::move(x);
    x = std::move(t);
    sign = -sign;
  }

  if (sign < 0) y = m - y;
  if (y.signum > 0 && abs_cmp(y, m) < 0) return {std::move(y), std::move(u)};
  return {y % m, std::move(u)};
}

}  // namespace

// The inverse exists exactly when gcd(a, n) is one; the Euclidean run that computes the inverse ends
// with that divisor, so it is read from there rather than computed a second time.
Result<Integer> mod_inverse(const Integer& a, const Integer& n) {
  if (bit_len(n) <= 1) return fail("math.big: Modulus `n` must be greater than 1");
  if (n.signum > 0) {
    // For n > 1 the inverse in [1, n - 1] is unique, and Lehmer's method finds it many quotients at a time.
    auto inverse = lehmer_mod_inverse(a, n);
    if (!inverse) return fail("math.big: No multiplicative inverse");
    return *std::move(inverse);
  }
  Euclid run = extended_euclid(a, n);
  if (!(run.divisor == one_int)) return fail("math.big: No multiplicative inverse");
  return std::move(run.inverse);
}

Integer mod_inv(const Integer& a, const Integer& m) {
  return extended_euclid(a, m).inverse;
}

}  // namespace brak::bigint
