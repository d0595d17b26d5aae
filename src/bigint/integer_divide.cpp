#include "bigint/integer_divide.hpp"

#include "bigint/words/add_subtract.hpp"
#include "bigint/words/divide.hpp"
#include "bigint/words/pseudo_mersenne.hpp"
#include "runtime/fatal_fault.hpp"

namespace brak::bigint {

namespace {

void require_divisor(const Integer& b) {
  if (b.signum == 0) fatal_fault("math.big: Cannot divide by zero");
}

}  // namespace

std::pair<Integer, Integer> div_mod(const Integer& a, const Integer& b) {
  require_divisor(b);
  return div_mod_internal(a, b);
}

// Truncated division: the quotient is negative exactly when the signs differ and the remainder takes a's
// sign; either is zero when it has no words.
std::pair<Integer, Integer> div_mod_internal(const Integer& a, const Integer& b) {
  Integer q;
  Integer r;
  if (a.signum == 0) return {std::move(q), std::move(r)};
  divide_digit_array(a.digits, b.digits, q.digits, r.digits);
  q.signum = q.digits.empty() ? 0 : a.signum * b.signum;
  r.signum = r.digits.empty() ? 0 : a.signum;
  return {std::move(q), std::move(r)};
}

Integer operator%(const Integer& a, const Integer& b) {
  require_divisor(b);
  return div_mod_internal(a, b).second;
}

Integer mod_euclid(const Integer& a, const Integer& b) {
  require_divisor(b);
  if (a.signum != 0 && a.digits.size() >= b.digits.size()) {
    if (const Word c = pseudo_mersenne_c(b.digits); c != 0) {
      Integer result;
      result.digits = reduce_pseudo_mersenne(a.digits, b.digits, c);
      // for a < 0 the remainder of the division is -(|a| mod |b|), and |b| is added to a non-zero one
      if (a.signum < 0 && !result.digits.empty()) {
        Digits positive;
        subtract_digit_array(b.digits, result.digits, positive);
        result.digits = std::move(positive);
      }
      result.signum = result.digits.empty() ? 0 : 1;
      return result;
    }
  }
  Integer r = div_mod_internal(a, b).second;
  if (r.signum >= 0) return r;
  // 0 < |r| < |b|, so |b| - |r| is the positive representative
  Integer result = empty_integer(1);
  subtract_digit_array(b.digits, r.digits, result.digits);
  return result;
}

}  // namespace brak::bigint
