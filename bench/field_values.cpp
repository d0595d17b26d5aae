/*
 * Draws random values below the default prime, redrawing zeros and repeats; the prime is converted
 * to mpz once, on first use.
 */
#include "field_values.hpp"

#include "engine/prime.hpp"
#include "gmp_bridge.hpp"

namespace brak::bench {

const mpz_class& default_prime_mpz() {
  static const mpz_class p = to_mpz(engine::default_prime());
  return p;
}

std::vector<mpz_class> distinct_field_values(std::size_t count, unsigned long seed) {
  Operands draw(seed);
  std::vector<mpz_class> values;
  for (std::size_t i = 0; i < count; ++i) {
    mpz_class v;
    bool fresh = false;
    while (!fresh) {
      v = draw.below(default_prime_mpz());
      fresh = v != 0;
      // Compares with every earlier value, so the work grows with count squared.
      for (const mpz_class& seen : values)
        fresh = fresh && seen != v;
    }
    values.push_back(v);
  }
  return values;
}

}  // namespace brak::bench
