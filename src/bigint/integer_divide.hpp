#pragma once

#include <utility>

#include "bigint/integer.hpp"

namespace brak::bigint {

// Truncated division: the quotient rounds toward zero and the remainder has the sign of a (or is zero).
// A zero b ends the process with "math.big: Cannot divide by zero".
[[nodiscard]] std::pair<Integer, Integer> div_mod(const Integer& a, const Integer& b);
// div_mod for callers that know b is not zero.
[[nodiscard]] std::pair<Integer, Integer> div_mod_internal(const Integer& a, const Integer& b);
// The remainder of div_mod(a, b).
[[nodiscard]] Integer operator%(const Integer& a, const Integer& b);
// The Euclidean remainder: 0 <= result < |b| for either sign of a and b. A zero b ends the process.
[[nodiscard]] Integer mod_euclid(const Integer& a, const Integer& b);

}  // namespace brak::bigint
