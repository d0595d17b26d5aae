#include "bigint/integer_multiply.hpp"

#include "bigint/words/multiply.hpp"

namespace brak::bigint {

Integer operator*(const Integer& a, const Integer& b) {
  if (a.signum == 0 || b.signum == 0) return empty_integer();
  if (a == one_int) return clone(b);
  if (b == one_int) return clone(a);
  Integer result = empty_integer(a.signum * b.signum);
  result.digits.reserve(a.digits.size() + b.digits.size());
  multiply_digit_array(a.digits, b.digits, result.digits);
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

}  // namespace brak::bigint
