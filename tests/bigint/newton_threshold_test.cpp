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

// A divisor of the given bit length for which the reciprocal iteration's linear start
//   X0 = floor((32 B - 48) * C / 2^64),  C = (2^64 - 1) / 17,
// lies at or next to its fixed point floor(2^k / B), k = 2 * bits. From an arbitrary divisor the iteration
// climbs one bit per step and then needs some twenty quadratic steps, each a few million-word products;
// from this one it needs one step, or two when the start is one off. B is the positive root of
//   32 (1 - 2^-64) B^2 - 48 B - 17 * 2^k = 0,
// or the integer next to it whose start is closest.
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
// bit length (the reciprocal's start is only close for such divisors), 16 bits short of whole words: at
// that length the start is the fixed point itself, which saves a step of the iteration.
TEST(NewtonThreshold, DivModCrossesIt) {
#if defined(__SANITIZE_ADDRESS__)
  // Under the sanitizers the million-word products take minutes; the same code runs there on the medium
  // operands of NewtonDivide.
  GTEST_SKIP() << "million-word division skipped in the sanitizer build";
#endif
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

}  // namespace
}  // namespace brak::bigint
