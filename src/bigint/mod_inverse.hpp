#pragma once

#include <cstdint>
#include <utility>

#include "bigint/integer.hpp"
#include "runtime/error.hpp"

namespace brak::bigint {

// For n > 1 and a prime to n: r with 1 <= r <= n - 1 and a * r = 1 (mod n). Fails, checked in this order,
// with "math.big: Modulus `n` must be greater than 1" or "math.big: No multiplicative inverse".
[[nodiscard]] Result<Integer> mod_inverse(const Integer& a, const Integer& n);
// Requires |m| > 1 and gcd(a, m) = 1.
[[nodiscard]] Integer mod_inv(const Integer& a, const Integer& m);

// Never negative; zero only when both are zero. Binary method when b has 8 words or more.
[[nodiscard]] Integer gcd(const Integer& a, const Integer& b);
[[nodiscard]] Integer gcd_euclid(const Integer& a, const Integer& b);
[[nodiscard]] Integer gcd_binary(const Integer& a, const Integer& b);

// x (non-negative) without its trailing zero bits, and their number.
[[nodiscard]] std::pair<Integer, std::uint32_t> rsh_to_set_bit(const Integer& x);
[[nodiscard]] Integer bi_min(const Integer& a, const Integer& b);

}  // namespace brak::bigint
