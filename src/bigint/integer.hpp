#pragma once

#include <cstdint>
#include <span>

#include "bigint/words/digits.hpp"

namespace brak::bigint {

// A signed integer of unbounded size, always in normal form: no high zero word, and zero is exactly no
// words with signum 0. A value type: no operation changes an operand, every result owns its words.
struct Integer {
  Digits digits{};
  std::int32_t signum = 0;
  bool is_const = false;  // marks the shared constants; equality ignores it
};

inline const Integer zero_int{.digits = {}, .signum = 0, .is_const = true};
inline const Integer one_int{.digits = {1}, .signum = 1, .is_const = true};
inline const Integer three_int{.digits = {3}, .signum = 1, .is_const = true};

// An Integer without words and with the given sign, for a routine that fills the words next. Built member
// by member: for a braced initializer of the record g++ clears all of it, inline words included, which
// costs more than the arithmetic on a field element.
[[nodiscard]] inline Integer empty_integer(std::int32_t signum = 0) {
  Integer result;
  result.signum = signum;
  return result;
}

// A copy with its own words and is_const false.
[[nodiscard]] Integer clone(const Integer& a);

// 0 for zero; otherwise the bit length of the magnitude.
[[nodiscard]] std::int32_t bit_len(const Integer& a);

// -1, 0 or +1 comparing magnitudes.
[[nodiscard]] int abs_cmp(const Integer& a, const Integer& b);

[[nodiscard]] bool operator==(const Integer& a, const Integer& b);
[[nodiscard]] bool operator<(const Integer& a, const Integer& b);
[[nodiscard]] inline bool operator>(const Integer& a, const Integer& b) {
  return b < a;
}
[[nodiscard]] inline bool operator<=(const Integer& a, const Integer& b) {
  return !(b < a);
}
[[nodiscard]] inline bool operator>=(const Integer& a, const Integer& b) {
  return !(a < b);
}

// True when some element == value, scanning from the front.
[[nodiscard]] bool contains(std::span<const Integer> values, const Integer& value);

}  // namespace brak::bigint
