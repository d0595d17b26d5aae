#pragma once

#include "bigint/integer.hpp"

namespace brak::bigint {

// Signed addition and its relatives: the signs are settled here, the magnitudes added or subtracted by
// the word routines.
[[nodiscard]] Integer operator+(const Integer& a, const Integer& b);
[[nodiscard]] Integer operator-(const Integer& a, const Integer& b);
[[nodiscard]] Integer neg(const Integer& a);
[[nodiscard]] Integer abs(const Integer& a);

// a becomes a + 1, or a - 1.
void inc(Integer& a);
void dec(Integer& a);

}  // namespace brak::bigint
