#pragma once

#include "bigint/gcd.hpp"  // IWYU pragma: export
#include "bigint/integer.hpp"
#include "runtime/error.hpp"

namespace brak::bigint {

// For n > 1 and a prime to n: r with 1 <= r <= n - 1 and a * r = 1 (mod n). Fails, checked in this order,
// with "math.big: Modulus `n` must be greater than 1" or "math.big: No multiplicative inverse".
[[nodiscard]] Result<Integer> mod_inverse(const Integer& a, const Integer& n);
// Requires |m| > 1 and gcd(a, m) = 1.
[[nodiscard]] Integer mod_inv(const Integer& a, const Integer& m);

}  // namespace brak::bigint
