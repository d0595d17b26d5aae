#include "bigint/arithmetic.hpp"

#include "bigint/add_subtract.hpp"
#include "bigint/multiply.hpp"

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
  const int order = abs_cmp(a, b);
  if (order == 0) return empty_integer();
  Integer result = empty_integer(order > 0 ? positive_sign : -positive_sign);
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
  if (a.signum == b.signum) return subtract_magnitudes(a, b, a.signum);
  return add_magnitudes(a, b, a.signum);
}

Integer operator*(const Integer& a, const Integer& b) {
  if (a.signum == 0 || b.signum == 0) return empty_integer();
  if (a == one_int) return clone(b);
  if (b == one_int) return clone(a);
  Integer result = empty_integer(a.signum * b.signum);
  result.digits.reserve(a.digits.size() + b.digits.size());
  multiply_digit_array(a.digits, b.digits, result.digits);
  return result;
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

// Square-and-multiply from the low bit of e: y collects the odd steps, x holds a^(2^i).
Integer pow(const Integer& a, std::uint32_t e) {
  if (e == 0) return clone(one_int);
  if (e == 1) return clone(a);
  Integer x = clone(a);
  Integer y = clone(one_int);
  while (e > 1) {
    if ((e & 1) != 0) y = y * x;
    x = x * x;
    e /= 2;
  }
  return x * y;
}

void inc(Integer& a) {
  a = a + one_int;
}
void dec(Integer& a) {
  a = a - one_int;
}

}  // namespace brak::bigint
