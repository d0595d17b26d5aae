/*
 * Copies, measures and orders Integers. Equality and ordering both rely on the normal form, where
 * equal values have equal words, and the ordering settles signs before magnitudes.
 */
#include "bigint/integer.hpp"

#include <bit>

#include "bigint/words/compare.hpp"

namespace brak::bigint {

Integer clone(const Integer& a) {
  // Member by member: brace-initializing the digits from an lvalue makes g++ zero the whole record first.
  Integer copy;
  copy.digits = a.digits;
  copy.signum = a.signum;
  return copy;
}

std::int32_t bit_len(const Integer& a) {
  if (a.digits.empty()) return 0;
  // Only the top word has leading zeros to discount: words {0, 1} give 64 - 31 = 33.
  return static_cast<std::int32_t>(32 * a.digits.size()) - std::countl_zero(a.digits.back());
}

int abs_cmp(const Integer& a, const Integer& b) {
  return compare_digit_array(a.digits, b.digits);
}

bool operator==(const Integer& a, const Integer& b) {
  return a.signum == b.signum && a.digits == b.digits;
}

bool operator<(const Integer& a, const Integer& b) {
  if (a.signum != b.signum) return a.signum < b.signum;
  if (a.signum == 0) return false;
  const int order = abs_cmp(a, b);
  // Between two negatives the larger magnitude is the smaller value: for -5 < -3 the order is +1.
  return a.signum > 0 ? order < 0 : order > 0;
}

bool contains(std::span<const Integer> values, const Integer& value) {
  for (const Integer& v : values) {
    if (v == value) return true;
  }
  return false;
}

}  // namespace brak::bigint
