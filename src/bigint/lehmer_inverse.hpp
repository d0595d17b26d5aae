#pragma once

#include <optional>

#include "bigint/integer.hpp"

namespace brak::bigint {

// For n > 1: the inverse of a modulo n in [1, n - 1], or nothing when gcd(a, n) is not one. Lehmer's
// extended Euclid: the quotients of the Euclidean remainder sequence are found from the top 62 bits of the
// remainders, many at a time, and applied to the full numbers as one 2 x 2 step; the result is the one
// inverse in [1, n - 1], the same value as mod_inv gives.
[[nodiscard]] std::optional<Integer> lehmer_mod_inverse(const Integer& a, const Integer& n);

}  // namespace brak::bigint
