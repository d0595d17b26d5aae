/*
 * Owns a GMP Mersenne Twister state for the object's lifetime; each draw advances it, so values
 * depend on seed and call order.
 */
#include "gmp_bridge.hpp"

namespace brak::bench {

Operands::Operands(unsigned long seed) {
  gmp_randinit_mt(state_);
  gmp_randseed_ui(state_, seed);
}

Operands::~Operands() {
  gmp_randclear(state_);
}

mpz_class Operands::exact_bits(std::uint32_t bits) {
  mpz_class out;
  mpz_urandomb(out.get_mpz_t(), state_, bits);
  // bits must be at least 1, or the index wraps.
  mpz_setbit(out.get_mpz_t(), bits - 1);
  return out;
}

mpz_class Operands::below(const mpz_class& bound) {
  mpz_class out;
  mpz_urandomm(out.get_mpz_t(), state_, bound.get_mpz_t());
  return out;
}

}  // namespace brak::bench
