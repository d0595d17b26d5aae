#include <gtest/gtest.h>

#include <cstdint>
#include <random>

#include "bigint/arithmetic.hpp"
#include "bigint/random_operands.hpp"
#include "bigint/thresholds.hpp"
#include "support/gmp_reference.hpp"
#include "support/integer_print.hpp"

namespace brak::bigint {
namespace {

// A divisor of the given bit length near the positive root of
//   32 (1 - 2^-64) B^2 - 48 B - 17 * 2^k = 0,  k = 2 * bits,
// the integer next to it for which floor((32 B - 48) * C / 2^64), C = (2^64 - 1) / 17, is closest to
// floor(2^k / B): a linear estimate of the reciprocal that is already exact, so that a division which
// trusted its first estimate would still get this case right and only a full check catches a slip.
mpz_class divisor_with_exact_start(unsigned long bits) {
  const unsigned long k = 2 * bits;
  const mpz_class two64 = mpz_class(1) << 64;
  const mpz_class c = (two64 - 1) / 17;
  const mpz_class lin = 48 * two64;
  const mpz_class quad = 32 * (two64 - 1);
  const mpz_class discriminant = lin * lin + 4 * quad * (mpz_class(17) << (k + 64));
  mpz_class root;
  mpz_sqrt(root.get_mpz_t(), discriminant.get_mpz_t());
  const mpz_class center = (lin + root) / (2 * quad);

  mpz_class best = center;
  mpz_class best_gap = -1;
  const mpz_class power = mpz_class(1) << k;
  for (int offset = -1; offset <= 1; ++offset) {
    const mpz_class b = center + offset;
    const mpz_class gap = abs((((32 * b - 48) * c) >> 64) - power / b);
    if (best_gap < 0 || gap < best_gap) {
      best = b;
      best_gap = gap;
    }
  }
  return best;
}

// div_mod of a dividend at the Newton-Raphson threshold, against GMP. Dividend and divisor have the same
// bit length, 16 bits short of whole words: a one-word quotient and a remainder of a million words.
TEST(NewtonThreshold, DivModCrossesIt) {
  std::mt19937_64 rng(1'000'000);
  const std::size_t n = newton_division_threshold;
  const unsigned long bits = 32 * n - 16;
  Integer a = test::random_integer(rng, n, false);
  a.digits.back() = 0xF000u | (a.digits.back() & 0x0FFFu);  // bit length bits, and above the divisor
  a.signum = -1;
  const mpz_class mb = divisor_with_exact_start(bits);
  const Integer b = test::from_mpz(mb);
  ASSERT_EQ(bit_len(b), static_cast<std::int32_t>(bits));
  ASSERT_EQ(bit_len(a), static_cast<std::int32_t>(bits));

  const mpz_class ma = test::to_mpz(a);
  mpz_class q;
  mpz_class r;
  mpz_tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), ma.get_mpz_t(), mb.get_mpz_t());

  const auto [quotient, remainder] = div_mod(a, b);
  EXPECT_EQ(quotient, test::from_mpz(q));
  EXPECT_TRUE(remainder == test::from_mpz(r));  // a million words: no printing on failure
}

// A dividend at the threshold by an ordinary random divisor of m words, against GMP; the remainder is
// also checked to lie below the divisor with the dividend's sign.
void expect_divides_like_gmp(std::size_t m, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  const Integer a = test::random_integer(rng, newton_division_threshold);
  const Integer b = test::random_integer(rng, m);
  const auto [quotient, remainder] = div_mod(a, b);

  const mpz_class ma = test::to_mpz(a);
  const mpz_class mb = test::to_mpz(b);
  mpz_class q;
  mpz_class r;
  mpz_tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), ma.get_mpz_t(), mb.get_mpz_t());
  EXPECT_TRUE(quotient == test::from_mpz(q));  // a million words: no printing on failure
  EXPECT_TRUE(remainder == test::from_mpz(r));
  EXPECT_LT(abs_cmp(remainder, b), 0);
  EXPECT_TRUE(remainder.signum == 0 || remainder.signum == a.signum);
}

// A quotient of nearly the dividend's length, found in reciprocal blocks of two words.
TEST(NewtonThreshold, TwoWordDivisor) {
  expect_divides_like_gmp(2, 2);
}

// About a thousand blocks of a thousand words.
TEST(NewtonThreshold, ThousandWordDivisor) {
  expect_divides_like_gmp(1'000, 1'000);
}

// Two blocks of half the dividend's length, each a product of Toom-3 size.
TEST(NewtonThreshold, HalfLengthDivisor) {
  expect_divides_like_gmp(500'000, 500'000);
}

}  // namespace
}  // namespace brak::bigint
