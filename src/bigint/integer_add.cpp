/*
 * Reduces signed addition and subtraction to one unsigned operation on the words: magnitudes add
 * up when the signs work together, otherwise the smaller is taken from the larger. Zero operands
 * return early, so both helpers receive a sign of -1 or +1.
 */
#include "bigint/integer_add.hpp"

#include "bigint/words/add_subtract.hpp"
#include "bigint/words/compare.hpp"

namespace brak::bigint {

namespace {

// |a| + |b| with the given sign.
Integer add_magnitudes(const Integer& a, const Integer& b, std::int32_t signum) {
  Integer result = empty_integer(signum);
  add_digit_array(a.digits, b.digits, result.digits);
  return result;
}

// ||a| - |b||, signed positive_sign when |a| > |b| and -positive_sign when |a| < |b|; zero when equal.
Integer subtract_magnitudes(const Integer& a, const Integer& b, std::int32_t positive_sign) {
  Integer result;
  const int order = abs_cmp(a, b);
  // Equal magnitudes cancel, as in 5 + -5: result still has no words and signum 0, the normal form
  // of zero.
  if (order == 0) return result;
  result.signum = order > 0 ? positive_sign : -positive_sign;
  if (order > 0) {
    subtract_digit_array(a.digits, b.digits, result.digits);
  } else {
    subtract_digit_array(b.digits, a.digits, result.digits);
  }
  return result;
}

}  // namespace

Integer operator+(const Integer& a, const Integer& b) {
  if (a.signum == 0) return clone(b);
  if (b.signum == 0) return clone(a);
  if (a.signum == b.signum) return add_magnitudes(a, b, a.signum);
  // the operand with the larger magnitude gives the sign
  return subtract_magnitudes(a, b, a.signum);
}

Integer operator-(const Integer& a, const Integer& b) {
  if (a.signum == 0) return neg(b);
  if (b.signum == 0) return clone(a);
  // For 3 - 5, |a| < |b| flips a's sign, giving -1 with magnitude 2.
  if (a.signum == b.signum) return subtract_magnitudes(a, b, a.signum);
  // Opposite signs reinforce each other: -3 - 5 is 3 + 5 under a's sign, -8.
  return add_magnitudes(a, b, a.signum);
}

Integer neg(const Integer& a) {
  if (a.signum == 0) return empty_integer();
  Integer result = clone(a);
  result.signum = -a.signum;
  return result;
}

Integer abs(const Integer& a) {
  if (a.signum == 0) return empty_integer();
  Integer result = clone(a);
  result.signum = 1;
  return result;
}

void inc(Integer& a) {
  // Going through operator+ covers the sign change, so -1 becomes a proper zero.
  a = a + one_int;
}
void dec(Integer& a) {
  a = a - one_int;
}

}  // namespace brak::bigint
