#include "bigint/gcd.hpp"

#include <algorithm>
#include <bit>

#include "bigint/arithmetic.hpp"
#include "bigint/thresholds.hpp"

namespace brak::bigint {

Integer gcd(const Integer& a, const Integer& b) {
  if (b.digits.size() < binary_gcd_threshold) return gcd_euclid(a, b);
  return gcd_binary(a, b);
}

Integer gcd_euclid(const Integer& a, const Integer& b) {
  if (a.signum == 0) return abs(b);
  if (b.signum == 0) return abs(a);
  Integer x = abs(a);
  Integer y = abs(b);
  Integer r = x % y;
  while (r.signum != 0) {
    x = std::move(y);
    y = std::move(r);
    r = x % y;
  }
  return y;
}

// Stein's method: with both values odd, their difference is even, so each step subtracts and strips the
// difference's trailing zero bits; the common power of two is put back at the end.
Integer gcd_binary(const Integer& a, const Integer& b) {
  if (a.signum == 0) return abs(b);
  if (b.signum == 0) return abs(a);
  if (abs_cmp(a, one_int) == 0 || abs_cmp(b, one_int) == 0) return clone(one_int);

  auto [u, zu] = rsh_to_set_bit(abs(a));
  auto [v, zv] = rsh_to_set_bit(abs(b));
  const std::uint32_t shift = std::min(zu, zv);
  while (u.signum != 0) {
    const Integer d = v - u;
    v = bi_min(u, v);
    u = rsh_to_set_bit(abs(d)).first;
  }
  return left_shift(v, shift);
}

std::pair<Integer, std::uint32_t> rsh_to_set_bit(const Integer& x) {
  if (x.digits.empty()) return {Integer{}, 0};
  std::size_t i = 0;
  while (x.digits[i] == 0)
    ++i;
  const auto count =
      static_cast<std::uint32_t>(32 * i + static_cast<std::size_t>(std::countr_zero(x.digits[i])));
  return {right_shift(x, count), count};
}

Integer bi_min(const Integer& a, const Integer& b) {
  return a < b ? clone(a) : clone(b);
}

}  // namespace brak::bigint
