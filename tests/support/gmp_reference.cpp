/*
 * Carries values between Integer's sign and 32-bit words, lowest word first, and GMP's integers.
 */
#include "support/gmp_reference.hpp"

#include <gmp.h>

namespace brak::test {

mpz_class to_mpz(const bigint::Integer& a) {
  mpz_class result;
  if (!a.digits.empty()) {
    mpz_import(result.get_mpz_t(), a.digits.size(), -1, sizeof(bigint::Word), 0, 0, a.digits.data());
  }
  // mpz_import yields only a magnitude, so the sign is applied afterwards.
  if (a.signum < 0) result = -result;
  return result;
}

bigint::Integer from_mpz(const mpz_class& value) {
  bigint::Integer result;
  const int sign = mpz_sgn(value.get_mpz_t());
  if (sign == 0) return result;
  // Rounds the bit length up to whole words: 33 bits give (33 + 31) / 32 = 2.
  const std::size_t words = (mpz_sizeinbase(value.get_mpz_t(), 2) + 31) / 32;
  result.digits.assign(words, 0);
  std::size_t written = 0;
  mpz_export(result.digits.data(), &written, -1, sizeof(bigint::Word), 0, 0, value.get_mpz_t());
  result.digits.resize(written);
  result.signum = sign;
  return result;
}

}  // namespace brak::test
