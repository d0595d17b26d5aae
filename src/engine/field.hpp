#pragma once

#include <span>

#include "bigint/integer.hpp"
#include "engine/prime.hpp"
#include "platform/random.hpp"
#include "runtime/error.hpp"

namespace brak::engine {

// A uniformly drawn value in [0, p - 1) for the resolved prime p, from source. It excludes nothing:
// keeping values apart is the caller's job. Fails for a bad prime text, a prime of 1 or less (the bound
// error of int_big) or a failing random source (its ReadError).
[[nodiscard]] Result<bigint::Integer> random(const PrimeConfig& config, platform::RandomSource& source);

// poly[k] is the coefficient of x^k; poly is not empty. Horner's rule reducing modulo p after every step,
// so with two or more coefficients and p > 0 the result is in [0, p); one coefficient comes back
// unreduced. Requires p != 0 when poly has two or more coefficients.
[[nodiscard]] Result<bigint::Integer> evaluate_polynomial(std::span<const bigint::Integer> poly,
                                                          const bigint::Integer& x,
                                                          const PrimeConfig& config);

}  // namespace brak::engine
