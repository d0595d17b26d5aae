/*
 * Draws values below a configured prime and evaluates polynomials modulo it, resolving the prime
 * on each call and passing its error on.
 */
#include "engine/field.hpp"

#include "bigint/arithmetic.hpp"
#include "platform/random.hpp"
#include "runtime/fatal_fault.hpp"

namespace brak::engine {

Result<bigint::Integer> random(const PrimeConfig& config, platform::RandomSource& source) {
  const auto prime = resolve_prime(config);
  if (!prime) return std::unexpected(prime.error());
  return platform::int_big(source, *prime - bigint::one_int);
}

Result<bigint::Integer> evaluate_polynomial(std::span<const bigint::Integer> poly, const bigint::Integer& x,
                                            const PrimeConfig& config) {
  if (poly.empty()) fatal_fault("evaluate_polynomial() needs at least one coefficient");
  const auto prime = resolve_prime(config);
  if (!prime) return std::unexpected(prime.error());
  bigint::Integer r = poly.back();
  // Testing k before the decrement stops the unsigned index at 0 without wrapping. For poly {3,
  // 2}, x = 5 and p = 7, r goes from 2 to 13 mod 7 = 6.
  for (std::size_t k = poly.size() - 1; k-- > 0;) {
    // The product and the sum are exact; only their total is reduced.
    r = bigint::mod_euclid(r * x + poly[k], *prime);
  }
  return r;
}

}  // namespace brak::engine
