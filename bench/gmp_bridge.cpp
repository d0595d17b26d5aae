#include "gmp_bridge.hpp"

#include <cstddef>

namespace brak::bench {

mpz_class to_mpz(const bigint::Integer& a) {
  mpz_class out;
  // Least significant word first, native byte order within a word, no nail bits.
  mpz_import(out.get_mpz_t(), a.digits.size(), -1, sizeof(bigint::Word), 0, 0, a.digits.data());
  if (a.signum < 0) out = -out;
  return out;
}

bigint::Integer from_mpz(const mpz_class& value) {
  bigint::Integer out;
  const int sign = mpz_sgn(value.get_mpz_t());
  if (sign == 0) return out;
  const std::size_t words = (mpz_sizeinbase(value.get_mpz_t(), 2) + 31) / 32;
  out.digits.resize(words);
  std::size_t written = 0;
  mpz_export(out.digits.data(), &written, -1, sizeof(bigint::Word), 0, 0, value.get_mpz_t());
  out.digits.resize(written);
  out.signum = sign;
  return out;
}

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
  mpz_setbit(out.get_mpz_t(), bits - 1);
  return out;
}

mpz_class Operands::below(const mpz_class& bound) {
  mpz_class out;
  mpz_urandomm(out.get_mpz_t(), state_, bound.get_mpz_t());
  return out;
}

}  // namespace brak::bench
