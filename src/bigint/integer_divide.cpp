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
  std::pair<Integer, Integer> result;
  if (a.signum == 0) return result;
  auto& [q, r] = result;
  divide_digit_array(a.digits, b.digits, q.digits, r.digits);
  q.signum = q.digits.empty() ? 0 : a.signum * b.signum;
  r.signum = r.digits.empty() ? 0 : a.signum;
  return result;
}

Integer operator%(const Integer& a, const Integer& b) {
  require_divisor(b);
  return div_mod_internal(a, b).second;
}

// One named result on every path, so that it is built in the caller's storage and never moved.
Integer mod_euclid(const Integer& a, const Integer& b) {
  require_divisor(b);
  Integer result;
  Digits& remainder = result.digits;
  const Word c = a.signum != 0 && a.digits.size() >= b.digits.size() ? pseudo_mersenne_c(b.digits) : 0;
  if (c != 0) {
    reduce_pseudo_mersenne(a.digits, b.digits, c, remainder);
  } else if (a.signum != 0) {
    Digits quotient;
    divide_digit_array(a.digits, b.digits, quotient, remainder);
  }
  if (remainder.empty()) return result;
  result.signum = 1;
  if (a.signum < 0) {
    // the truncated remainder is -(|a| mod |b|): 0 < |r| < |b|, so |b| - |r| is the representative
    Digits positive;
    subtract_digit_array(b.digits, remainder, positive);
    remainder = positive;
  }
  return result;
}

}  // namespace brak::bigint
