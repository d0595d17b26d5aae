/*
 * Shifts the magnitude by whole words and then by the remaining 0 to 31 bits, keeping the sign, so
 * right shifts truncate toward zero: -5 by 1 gives -2.
 */
#include "bigint/arithmetic.hpp"

namespace brak::bigint {

Integer left_shift(const Integer& a, std::uint32_t n) {
  if (a.signum == 0 || n == 0) return clone(a);
  const std::size_t words = n / 32;
  const unsigned bits = n % 32;
  Integer result = empty_integer(a.signum);
  Digits& d = result.digits;
  d.reserve(a.digits.size() + words + 1);
  d.assign(words, 0);
  // With bits 0 the carry below would need a shift by 32, undefined for a 32-bit word.
  if (bits == 0) {
    d.insert(d.end(), a.digits.begin(), a.digits.end());
    return result;
  }
  Word carry = 0;
  for (const Word w : a.digits) {
    d.push_back((w << bits) | carry);
    carry = w >> (32 - bits);
  }
  if (carry != 0) d.push_back(carry);
  return result;
}

Integer right_shift(const Integer& a, std::uint32_t n) {
  if (a.signum == 0 || n == 0) return clone(a);
  const std::size_t words = n / 32;
  if (words >= a.digits.size()) return empty_integer();
  const unsigned bits = n % 32;
  const std::size_t len = a.digits.size() - words;
  Integer result = empty_integer(a.signum);
  Digits& d = result.digits;
  d.assign(a.digits.begin() + static_cast<std::ptrdiff_t>(words), a.digits.end());
  if (bits != 0) {
    // Going upward reads d[i + 1] before it is itself shifted.
    for (std::size_t i = 0; i + 1 < len; ++i)
      d[i] = (d[i] >> bits) | (d[i + 1] << (32 - bits));
    d[len - 1] >>= bits;
    shrink_tail_zeros(d);
  }
  // When no bits remain, as for -1 shifted by 1, the sign of a must not survive.
  if (d.empty()) return empty_integer();
  return result;
}

}  // namespace brak::bigint
