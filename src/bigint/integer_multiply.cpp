#include "bigint/integer_multiply.hpp"

#include "bigint/words/multiply.hpp"

namespace brak::bigint {

// One named result on every path, so that it is built in the caller's storage and never moved: a move
// would copy the words and clear the source.
Integer operator*(const Integer& a, const Integer& b) {
  Integer result;
  if (a.signum == 0 || b.signum == 0) return result;
  const bool a_is_one = a == one_int;
  if (a_is_one || b == one_int) {
    const Integer& other = a_is_one ? b : a;
    result.digits = other.digits;
    result.signum = other.signum;
    return result;
  }
  result.signum = a.signum * b.signum;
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
