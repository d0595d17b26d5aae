/*
 * Checks modular inverses and greatest common divisors. Tables fix small results and the order of
 * the error checks; larger operands are compared with GMP, and the alternative algorithms with
 * each other. An inverse can also be proved without a reference, by multiplying it with a and
 * reducing modulo n, which must leave 1. Inverse functions return an empty or error result when
 * none exists, so each test settles that before it reads the value.
 */
#include "bigint/mod_inverse.hpp"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "bigint/arithmetic.hpp"
#include "bigint/convert.hpp"
#include "bigint/lehmer_inverse.hpp"
#include "bigint/random_operands.hpp"
#include "support/gmp_reference.hpp"
#include "support/integer_print.hpp"

namespace brak::bigint {
namespace {

using test::from_mpz;
using test::to_mpz;

constexpr std::string_view modulus_error = "math.big: Modulus `n` must be greater than 1";
constexpr std::string_view no_inverse_error = "math.big: No multiplicative inverse";

// The value is 2^256 - 189. A failed parse is recorded and gives zero, so the caller never reads
// an empty result.
Integer default_prime() {
  auto p =
      integer_from_string("115792089237316195423570985008687907853269984665640564039457584007913129639747");
  EXPECT_TRUE(p.has_value());
  return p ? *std::move(p) : Integer{};
}

TEST(ModInverse, SmallCases) {
  struct Case {
    std::int64_t a, n, inverse;
  };
  // 3 * 5 = 15 leaves 1 modulo 7. With the modulus -7 the result is the negative representative: 3
  // * -2 = -6, which also leaves 1. An inverse of 0 in the last case means that no value is
  // listed, which is unambiguous because 0 cannot be an inverse for a modulus above 1.
  constexpr Case cases[] = {{3, 7, 5},   {6, 7, 6}, {1, 2, 1},  {10, 7, 5}, {-3, 7, 2},        {3, -7, -2},
                            {6, -7, -1}, {1, 7, 1}, {-1, 7, 6}, {2, 9, 5},  {7, 4294967295, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " mod " << c.n);
    const Integer a = integer_from_i64(c.a);
    const Integer n = integer_from_i64(c.n);
    const auto inverse = mod_inverse(a, n);
    ASSERT_TRUE(inverse.has_value()) << inverse.error().message;
    if (c.inverse != 0) {
      EXPECT_EQ(*inverse, integer_from_i64(c.inverse));
    }
    // The defining property is checked for each case, including the one without a listed value.
    // mod_euclid keeps the result from being negative when the modulus or a is.
    EXPECT_EQ(mod_euclid(a * *inverse, n), one_int);
  }
}

TEST(ModInverse, ErrorsInOrder) {
  struct Case {
    int a, n;
    std::string_view message;
  };
  // The modulus is judged first and by its magnitude, so 0 mod 1 and 3 mod -1 report the modulus,
  // while 4 mod -8 passes that check and fails on the shared factor 4.
  constexpr Case cases[] = {{5, 1, modulus_error},    {0, 0, modulus_error},      {3, -1, modulus_error},
                            {0, 1, modulus_error},    {0, 7, no_inverse_error},   {14, 7, no_inverse_error},
                            {4, 8, no_inverse_error}, {-4, -8, no_inverse_error}, {6, 4, no_inverse_error}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " mod " << c.n);
    const auto inverse = mod_inverse(integer_from_int(c.a), integer_from_int(c.n));
    ASSERT_FALSE(inverse.has_value());
    EXPECT_EQ(inverse.error().message, c.message);
  }
}

TEST(ModInverse, DefaultPrimeField) {
  std::mt19937_64 rng(189);
  const Integer p = default_prime();
  const Integer p_minus_one = p - one_int;
  for (int i = 0; i < 200; ++i) {
    // Reduction brings a into 0 to p - 1. The next two lines replace the first two draws by the
    // ends of the range: 1 and p - 1 are their own inverses, as (p - 1)^2 leaves 1.
    Integer a = mod_euclid(test::random_integer(rng, 1 + rng() % 8, false, i % 3 == 0), p);
    if (i == 0) a = clone(one_int);
    if (i == 1) a = clone(p_minus_one);
    // Zero is the only value in this range without an inverse, since p is prime.
    if (a.signum == 0) continue;
    SCOPED_TRACE(hex(a));
    const auto inverse = mod_inverse(a, p);
    ASSERT_TRUE(inverse.has_value());
    EXPECT_GE(*inverse, one_int);
    EXPECT_LE(*inverse, p_minus_one);
    EXPECT_EQ(mod_euclid(a * *inverse, p), one_int);
  }
}

// mod_inverse, gcd and both gcd methods against GMP on operands of many sizes, signs and shared factors.
TEST(ModInverseDifferential, AgreesWithGmp) {
  std::mt19937_64 rng(31337);
  constexpr std::size_t sizes[] = {1, 2, 5, 7, 8, 9, 16, 30};
  for (const std::size_t na : sizes) {
    for (const std::size_t nn : sizes) {
      for (int round = 0; round < 3; ++round) {
        Integer a = test::random_integer(rng, na, true, round == 2);
        Integer n = test::random_integer(rng, nn, round != 0, round == 2);
        // Both operands get the same factor, so their gcd is at least 3 and no inverse exists.
        // With k from 0 to 39 the common trailing zeros can exceed one word, which matters to a
        // method that strips them.
        if (round == 1) {
          // a shared factor of 2^k * 3
          const Integer factor = left_shift(three_int, static_cast<std::uint32_t>(rng() % 40));
          a = a * factor;
          n = n * factor;
        }
        SCOPED_TRACE(testing::Message() << na << " and " << nn << " words, round " << round);
        const mpz_class ma = to_mpz(a);
        const mpz_class mn = to_mpz(n);
        mpz_class g;
        mpz_gcd(g.get_mpz_t(), ma.get_mpz_t(), mn.get_mpz_t());
        // gcd and the two named methods must give the same value, so a disagreement shows which of
        // them is off.
        EXPECT_EQ(gcd(a, n), from_mpz(g));
        EXPECT_EQ(gcd_euclid(a, n), from_mpz(g));
        EXPECT_EQ(gcd_binary(a, n), from_mpz(g));

        const auto inverse = mod_inverse(a, n);
        mpz_class expected;
        const bool invertible = mpz_invert(expected.get_mpz_t(), ma.get_mpz_t(), mn.get_mpz_t()) != 0;
        // Such an n has magnitude 0 or 1. This branch comes before GMP's answer is used, because
        // mod_inverse must report the modulus here whether or not an inverse could be defined.
        if (bit_len(n) <= 1) {
          ASSERT_FALSE(inverse.has_value());
          EXPECT_EQ(inverse.error().message, modulus_error);
        } else if (!invertible) {
          ASSERT_FALSE(inverse.has_value());
          EXPECT_EQ(inverse.error().message, no_inverse_error);
        } else {
          ASSERT_TRUE(inverse.has_value());
          // GMP gives the representative in [0, |n|); a negative n leaves a congruent value in (-|n|, |n|)
          EXPECT_EQ(mod_euclid(*inverse, n), from_mpz(expected));
          // The size check is needed as well as the congruence above, which an unreduced value
          // would also pass.
          EXPECT_LT(abs_cmp(*inverse, n), 0);
          EXPECT_NE(inverse->signum, 0);
          if (n.signum > 0) {
            EXPECT_EQ(*inverse, from_mpz(expected));
          }
        }
      }
    }
  }
}

// Lehmer's method against the one-quotient-at-a-time Euclid of mod_inv, which gives the same value for a
// modulus above 1: sizes around the 62-bit leading digits, large single quotients, long runs of quotient 1
// (consecutive Fibonacci numbers), reduced and unreduced and negative a, and shared factors.
TEST(LehmerInverse, AgreesWithOneStepEuclid) {
  std::mt19937_64 rng(62);
  std::vector<std::pair<Integer, Integer>> pairs;
  for (const std::size_t nn : {1, 2, 3, 4, 8, 9, 17, 40}) {
    for (int round = 0; round < 12; ++round) {
      const Integer n = test::random_integer(rng, nn, false, round % 3 == 2);
      // In every fourth round a has two words more than the modulus and so has to be reduced;
      // otherwise it has from one to nn words.
      const std::size_t na = round % 4 == 0 ? nn + 2 : 1 + rng() % nn;
      pairs.emplace_back(test::random_integer(rng, na, true, round % 3 == 1), n);
    }
  }
  // Dividing one Fibonacci number by the one before it gives the quotient 1 almost all the way
  // down, the slowest case for Euclid's method. Neighbours are coprime, so an inverse exists for
  // each pair kept.
  mpz_class f0 = 1, f1 = 1;
  for (int i = 0; i < 400; ++i) {
    const mpz_class f2 = f0 + f1;
    f0 = f1;
    f1 = f2;
    if (i % 37 == 0) pairs.emplace_back(from_mpz(f0), from_mpz(f1));
  }
  const Integer p = default_prime();
  // p * p + 1 is far larger than the modulus but leaves 1, so its inverse is 1. The powers of two
  // have long runs of zero bits, which make single quotients large.
  for (const Integer& a : {integer_from_int(1), integer_from_int(2), p - one_int, left_shift(one_int, 200),
                           left_shift(one_int, 255) + one_int, integer_from_int(-1), p * p + one_int}) {
    pairs.emplace_back(a, p);
  }
  // After 3 mod 2, which starts with a larger than n, come pairs without an inverse: 6 and 9 share
  // 3, 0 and 9 share 9, and the last two share the whole of p, as 6 and 35 are coprime.
  pairs.emplace_back(integer_from_int(3), integer_from_int(2));
  pairs.emplace_back(integer_from_int(6), integer_from_int(9));
  pairs.emplace_back(integer_from_int(0), integer_from_int(9));
  pairs.emplace_back(p * integer_from_int(6), p * integer_from_int(35));

  for (const auto& [a, n] : pairs) {
    SCOPED_TRACE(testing::Message() << hex(a) << " mod " << hex(n));
    const auto lehmer = lehmer_mod_inverse(a, n);
    mpz_class expected;
    // The temporaries from to_mpz live until the end of the full expression, so the pointers taken
    // from them stay valid during the call.
    const bool invertible =
        mpz_invert(expected.get_mpz_t(), to_mpz(a).get_mpz_t(), to_mpz(n).get_mpz_t()) != 0;
    ASSERT_EQ(lehmer.has_value(), invertible);
    // An empty result has nothing to compare, and reading it below would be undefined.
    if (!invertible) continue;
    EXPECT_EQ(*lehmer, from_mpz(expected));
    EXPECT_EQ(*lehmer, mod_inv(a, n));
  }
}

TEST(Gcd, EdgeCases) {
  // The gcd of two zeros is 0, and with one zero it is the magnitude of the other operand. No
  // result carries a minus sign, whatever the signs of the inputs.
  EXPECT_EQ(gcd(zero_int, zero_int), zero_int);
  EXPECT_EQ(gcd(zero_int, integer_from_int(-12)), integer_from_int(12));
  EXPECT_EQ(gcd(integer_from_int(-12), zero_int), integer_from_int(12));
  EXPECT_EQ(gcd(integer_from_int(-12), integer_from_int(18)), integer_from_int(6));
  EXPECT_EQ(gcd_binary(integer_from_int(-12), integer_from_int(18)), integer_from_int(6));
  EXPECT_EQ(gcd_binary(integer_from_int(-1), integer_from_int(18)), one_int);
  EXPECT_EQ(gcd_binary(integer_from_int(12), integer_from_int(-1)), one_int);
  EXPECT_EQ(gcd_binary(zero_int, integer_from_int(-5)), integer_from_int(5));
  EXPECT_EQ(gcd_euclid(integer_from_int(-12), integer_from_int(-18)), integer_from_int(6));
}

TEST(RshToSetBit, StripsTrailingZeroBits) {
  // Forty trailing zeros are one whole word and eight bits, so both kinds of step are needed.
  const auto [value, count] = rsh_to_set_bit(left_shift(three_int, 40));
  EXPECT_EQ(value, three_int);
  EXPECT_EQ(count, 40u);
  // Zero has no set bit to stop at, so it has to be handled apart and reports a count of 0.
  const auto [zero, none] = rsh_to_set_bit(zero_int);
  EXPECT_EQ(zero, zero_int);
  EXPECT_EQ(none, 0u);
  const auto [odd, zero_count] = rsh_to_set_bit(integer_from_int(7));
  EXPECT_EQ(odd, integer_from_int(7));
  EXPECT_EQ(zero_count, 0u);
  // The single bit is the top one of the third word: 2 * 32 + 31 = 95.
  EXPECT_EQ(rsh_to_set_bit(left_shift(one_int, 95)).second, 95u);
}

TEST(BiMin, PicksTheSmaller) {
  // The comparison is signed: -3 is chosen although its magnitude is the larger.
  EXPECT_EQ(bi_min(integer_from_int(-3), integer_from_int(2)), integer_from_int(-3));
  EXPECT_EQ(bi_min(integer_from_int(5), integer_from_int(2)), integer_from_int(2));
  EXPECT_EQ(bi_min(integer_from_int(2), integer_from_int(2)), integer_from_int(2));
}

}  // namespace
}  // namespace brak::bigint
