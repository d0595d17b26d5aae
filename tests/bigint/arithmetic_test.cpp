/*
 * Checks signed big-integer arithmetic from two sides. Small tables and chosen values fix the sign
 * rules, the canonical form of zero and the carries across 32-bit words, while seeded random
 * operands are compared with what GMP computes for the same operation. In the GMP tests an operand
 * goes through to_mpz, GMP does its own calculation, and from_mpz brings the result back so that
 * both sides are compared as Integer values. Many results also pass through expect_normal, which
 * looks at the stored form as well as the value. Words are stored least significant first, so 2^32
 * is {0, 1}.
 */
#include "bigint/arithmetic.hpp"

#include <gtest/gtest.h>

#include <random>
#include <utility>
#include <vector>

#include "bigint/convert.hpp"
#include "bigint/integer.hpp"
#include "bigint/random_operands.hpp"
#include "support/gmp_reference.hpp"
#include "support/integer_print.hpp"

namespace brak::bigint {
namespace {

using test::from_mpz;
using test::to_mpz;

// A text that does not parse is recorded as a failure and replaced by zero, so the caller goes on
// without reading an empty result. ASSERT_TRUE would not compile here, because it returns without
// a value.
Integer from_text(std::string_view text) {
  auto parsed = integer_from_string(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? *std::move(parsed) : Integer{};
}

// Canonical form has no zero word at the high end, and signum is 0 exactly when there are no
// words. A result may compare unequal to the same number if either rule is broken, since equality
// looks at sign and words.
void expect_normal(const Integer& a) {
  EXPECT_TRUE(a.digits.empty() || a.digits.back() != 0) << "high zero word";
  EXPECT_EQ(a.signum == 0, a.digits.empty())
      << "signum " << a.signum << " with " << a.digits.size() << " words";
  // The shared constants such as one_int carry this mark; a computed result must not, even where a
  // shortcut hands back the value of a constant operand.
  EXPECT_FALSE(a.is_const);
}

TEST(DivMod, TruncatesTowardZero) {
  struct Case {
    int a, b, q, r;
  };
  // The quotient drops its fraction and the remainder takes the sign of the dividend: -7 / 2 is
  // -3, not -4, and -7 - 2 * -3 leaves -1. When the dividend is the smaller magnitude, as in -3 /
  // 5, the quotient is 0 and the dividend comes back whole.
  constexpr Case cases[] = {{-7, 2, -3, -1}, {7, -2, -3, 1}, {-7, -2, 3, -1}, {7, 2, 3, 1},  {5, 5, 1, 0},
                            {3, 5, 0, 3},    {-3, 5, 0, -3}, {0, 5, 0, 0},    {0, -5, 0, 0}, {-5, -5, 1, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " / " << c.b);
    const auto [q, r] = div_mod(integer_from_int(c.a), integer_from_int(c.b));
    EXPECT_EQ(q, integer_from_int(c.q));
    EXPECT_EQ(r, integer_from_int(c.r));
    expect_normal(q);
    expect_normal(r);
    // The % operator is a separate entry point and has to agree with the remainder of div_mod.
    EXPECT_EQ(integer_from_int(c.a) % integer_from_int(c.b), integer_from_int(c.r));
  }
}

TEST(ModEuclid, IsNeverNegative) {
  struct Case {
    int a, b, r;
  };
  // A negative truncated remainder is raised by the magnitude of the modulus: -7 mod 2 starts as
  // -1 and becomes 1, and a modulus of -2 gives the same. For -8 mod 2 the remainder is already 0,
  // and adding the modulus there would wrongly give 2.
  constexpr Case cases[] = {{-7, 2, 1}, {-7, -2, 1}, {7, -2, 1}, {-8, 2, 0},
                            {5, 7, 5},  {-5, 7, 2},  {0, 3, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " mod " << c.b);
    const Integer r = mod_euclid(integer_from_int(c.a), integer_from_int(c.b));
    EXPECT_EQ(r, integer_from_int(c.r));
    expect_normal(r);
  }
}

TEST(ZeroDivisor, EndsTheProcess) {
  const Integer seven = integer_from_int(7);
  // EXPECT_EXIT runs the statement in a child process, so the exit can be observed while the test
  // program lives on. The pattern is anchored at both ends, which allows nothing on stderr but
  // this one line.
  EXPECT_EXIT((void)div_mod(seven, zero_int), testing::ExitedWithCode(1),
              "^math.big: Cannot divide by zero\n$");
  EXPECT_EXIT((void)(seven % zero_int), testing::ExitedWithCode(1), "^math.big: Cannot divide by zero\n$");
  // A zero dividend must not take a shortcut past the check of the divisor.
  EXPECT_EXIT((void)mod_euclid(zero_int, zero_int), testing::ExitedWithCode(1),
              "^math.big: Cannot divide by zero\n$");
}

TEST(AddSubtract, CancelToCanonicalZeroAndCarry) {
  const Integer a = from_text("-98765432109876543210987654321");
  // Zero is reached by subtracting equals and by adding opposites, with several words and with
  // one. The cancelled words must be gone and the old sign cleared.
  for (const Integer& zero : {a - a, a + neg(a), neg(a) + a, integer_from_int(5) - integer_from_int(5)}) {
    EXPECT_TRUE(zero.digits.empty());
    EXPECT_EQ(zero.signum, 0);
  }
  // The only word is full, so the carry has to create a second one.
  EXPECT_EQ((integer_from_u32(0xFFFFFFFFu) + one_int).digits, (Digits{0, 1}));
  // 2^64 has the words {0, 0, 1}. The borrow runs through both low words and empties the top one,
  // which must then be trimmed to leave two words.
  EXPECT_EQ(from_text("18446744073709551616") - one_int,
            (Integer{.digits = {0xFFFFFFFF, 0xFFFFFFFF}, .signum = 1}));
  EXPECT_EQ(zero_int - a, neg(a));
  EXPECT_EQ(a + zero_int, a);
  // The second magnitude is the larger here, so the magnitudes are subtracted the other way round
  // and the sign follows: 3 - 10 is -(10 - 3).
  EXPECT_EQ(integer_from_int(3) - integer_from_int(10), integer_from_int(-7));
  EXPECT_EQ(integer_from_int(-3) - integer_from_int(-10), integer_from_int(7));
  EXPECT_EQ(integer_from_int(-3) + integer_from_int(10), integer_from_int(7));
}

TEST(NegAbs, KeepZeroCanonical) {
  EXPECT_EQ(neg(zero_int).signum, 0);
  EXPECT_EQ(abs(zero_int).signum, 0);
  EXPECT_EQ(neg(integer_from_int(4)), integer_from_int(-4));
  EXPECT_EQ(abs(integer_from_int(-4)), integer_from_int(4));
  // one_int is marked const, and its negation is a new value that must not inherit the mark.
  EXPECT_FALSE(neg(one_int).is_const);
}

TEST(Multiply, SignsAndShortcuts) {
  // x is -(2^128 + 1), five words with three zero words in the middle. Its square is 2^256 + 2^129
  // + 1, so the cross terms have to add up in the right word.
  const Integer x = from_text("-340282366920938463463374607431768211457");
  EXPECT_EQ(x * integer_from_int(-1), neg(x));
  EXPECT_EQ(zero_int * x, zero_int);
  EXPECT_EQ((x * zero_int).signum, 0);
  EXPECT_EQ(one_int * x, x);
  EXPECT_EQ(x * one_int, x);
  EXPECT_EQ(x * x,
            from_text("115792089237316195423570985008687907853950549399482440966384333222776666062849"));
}

TEST(Pow, SquaresAndMultiplies) {
  // An exponent of 0 gives 1 even for a base of 0.
  EXPECT_EQ(pow(zero_int, 0), one_int);
  EXPECT_EQ(pow(zero_int, 5), zero_int);
  EXPECT_EQ(pow(integer_from_int(10), 9), (Integer{.digits = {1000000000}, .signum = 1}));
  EXPECT_EQ(pow(integer_from_int(-3), 1), integer_from_int(-3));
  // An odd exponent keeps the minus sign, and the magnitude 2^63 is one more than a signed 64-bit
  // integer can hold.
  EXPECT_EQ(pow(integer_from_int(-2), 63), integer_from_i64(INT64_MIN));
  // Exponents 0 to 69 go through many patterns of set and clear bits, and the result grows from
  // one word to seven.
  for (std::uint32_t e = 0; e < 70; ++e) {
    SCOPED_TRACE(e);
    mpz_class expected;
    mpz_ui_pow_ui(expected.get_mpz_t(), 7, e);
    EXPECT_EQ(pow(integer_from_int(7), e), from_mpz(expected));
  }
}

TEST(Shifts, MoveWordsAndBits) {
  // A shift by exactly one word leaves a bit count of 0. Code that takes carried bits with a shift
  // by 32 minus that count must treat this case apart, as shifting a 32-bit word by 32 is
  // undefined.
  EXPECT_EQ(left_shift(one_int, 32).digits, (Digits{0, 1}));
  EXPECT_EQ(left_shift(integer_from_int(-3), 1), integer_from_int(-6));
  EXPECT_EQ(left_shift(zero_int, 7), zero_int);
  EXPECT_EQ(right_shift(from_text("4294967296"), 32), one_int);
  // The magnitude is shifted, which rounds toward zero: 5 >> 1 is 2, hence -2, where an arithmetic
  // shift of a two's complement number would give -3. For -1 nothing remains, so the sign has to
  // go too.
  EXPECT_EQ(right_shift(integer_from_int(-5), 1), integer_from_int(-2));
  EXPECT_EQ(right_shift(integer_from_int(-1), 1).signum, 0);
  const Integer x = from_text("340282366920938463463374607431768211455");  // 2^128 - 1, four words
  // A count of 128 removes exactly the last bit, and the larger ones reach past the stored words.
  // 4000000000 also exceeds a signed 32-bit integer, so the count must stay unsigned.
  for (std::uint32_t n : {128u, 129u, 200u, 4000000000u}) {
    SCOPED_TRACE(n);
    const Integer r = right_shift(x, n);
    EXPECT_EQ(r.signum, 0);
    EXPECT_TRUE(r.digits.empty());
  }
  EXPECT_EQ(right_shift(x, 0), x);
  EXPECT_EQ(left_shift(x, 0), x);
}

TEST(IncDec, StepByOne) {
  // Both functions change their argument in place. The steps cross zero from below, grow to a
  // second word at 2^32 and shrink back to one; the default-built z then crosses zero downward.
  Integer a = integer_from_int(-1);
  inc(a);
  EXPECT_EQ(a.signum, 0);
  inc(a);
  EXPECT_EQ(a, one_int);
  a = integer_from_u32(0xFFFFFFFFu);
  inc(a);
  EXPECT_EQ(a.digits, (Digits{0, 1}));
  dec(a);
  EXPECT_EQ(a, integer_from_u32(0xFFFFFFFFu));
  Integer z;
  dec(z);
  EXPECT_EQ(z, integer_from_int(-1));
}

TEST(Operands, AreNeverChanged) {
  const Integer a = from_text("-123456789012345678901234567890123");
  const Integer b = from_text("98765432109876543210");
  // The copies are taken before any operation runs, so a write into a or b shows up as a
  // difference. The shift count of 33 moves one whole word and one bit.
  const Integer a_copy = clone(a);
  const Integer b_copy = clone(b);
  (void)(a + b), (void)(a - b), (void)(a * b), (void)div_mod(a, b), (void)mod_euclid(a, b), (void)pow(a, 3);
  (void)left_shift(a, 33), (void)right_shift(a, 33), (void)neg(a), (void)abs(a);
  EXPECT_EQ(a, a_copy);
  EXPECT_EQ(b, b_copy);
}

// Random operands of many sizes and both signs, each operation against GMP's result.
TEST(ArithmeticDifferential, AgreesWithGmp) {
  // The fixed seed makes each run draw the same operands, so a failure can be repeated.
  std::mt19937_64 rng(7);
  // Lengths come in neighbouring groups, such as 7 to 9, 69 to 71 and 359 to 361, so behaviour
  // that changes near one of them is met from both sides.
  constexpr std::size_t sizes[] = {0, 1, 2, 3, 7, 8, 9, 16, 33, 69, 70, 71, 150, 359, 360, 361};
  for (const std::size_t na : sizes) {
    for (const std::size_t nb : sizes) {
      // The random number is drawn only for large pairs, because && stops early. A change to the
      // sizes therefore shifts the operands of later pairs.
      if ((na >= 150 || nb >= 150) && (rng() % 3 != 0)) continue;  // keep the large pairs few
      const bool sparse = (na + nb) % 3 == 0;
      const Integer a = test::random_integer(rng, na, true, sparse);
      const Integer b = test::random_integer(rng, nb, true, sparse);
      SCOPED_TRACE(testing::Message() << na << " and " << nb << " words, signs " << a.signum << b.signum);
      const mpz_class ma = to_mpz(a);
      const mpz_class mb = to_mpz(b);

      const Integer sum = a + b;
      const Integer difference = a - b;
      const Integer product = a * b;
      EXPECT_EQ(sum, from_mpz(ma + mb));
      EXPECT_EQ(difference, from_mpz(ma - mb));
      EXPECT_EQ(product, from_mpz(ma * mb));
      expect_normal(sum);
      expect_normal(difference);
      expect_normal(product);

      // A zero divisor would end the test process.
      if (nb > 0) {
        mpz_class q;
        mpz_class r;
        // mpz_tdiv_qr truncates as div_mod does; mpz_mod below gives a remainder that is not
        // negative for either sign of the divisor, as mod_euclid does.
        mpz_tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), ma.get_mpz_t(), mb.get_mpz_t());
        const auto [quotient, remainder] = div_mod(a, b);
        EXPECT_EQ(quotient, from_mpz(q));
        EXPECT_EQ(remainder, from_mpz(r));
        expect_normal(quotient);
        expect_normal(remainder);
        EXPECT_EQ(a % b, from_mpz(r));
        mpz_class m;
        mpz_mod(m.get_mpz_t(), ma.get_mpz_t(), mb.get_mpz_t());
        EXPECT_EQ(mod_euclid(a, b), from_mpz(m));
        // a product divided by one factor gives the other back exactly
        if (na > 0) {
          const auto [back, none] = div_mod(product, b);
          EXPECT_EQ(back, a);
          EXPECT_EQ(none.signum, 0);
        }
      }
    }
    const std::uint32_t n = static_cast<std::uint32_t>(rng() % 200);
    const Integer a = test::random_integer(rng, na);
    SCOPED_TRACE(testing::Message() << "shift " << n);
    const mpz_class ma = to_mpz(a);
    mpz_class shifted_up;
    mpz_mul_2exp(shifted_up.get_mpz_t(), ma.get_mpz_t(), n);
    mpz_class shifted_down;
    // The tdiv form rounds toward zero like right_shift. A flooring shift would differ for
    // negative values that lose set bits.
    mpz_tdiv_q_2exp(shifted_down.get_mpz_t(), ma.get_mpz_t(), n);
    EXPECT_EQ(left_shift(a, n), from_mpz(shifted_up));
    EXPECT_EQ(right_shift(a, n), from_mpz(shifted_down));
    expect_normal(right_shift(a, n));
    // The 13th power of 8 words already has up to 104, so longer bases are left out to keep the
    // test quick.
    if (na <= 8) {
      mpz_class power;
      mpz_pow_ui(power.get_mpz_t(), ma.get_mpz_t(), 13);
      EXPECT_EQ(pow(a, 13), from_mpz(power));
    }
    // inc and dec overwrite their argument, so they work on a copy. One step up and two down
    // checks a + 1 and then a - 1.
    Integer stepped = clone(a);
    inc(stepped);
    EXPECT_EQ(stepped, from_mpz(ma + 1));
    dec(stepped);
    dec(stepped);
    EXPECT_EQ(stepped, from_mpz(ma - 1));
  }
}

// The engine's sizes: products of two 8-word values and their reduction modulo the default prime.
TEST(ArithmeticDifferential, FieldSizedProductsAndReductions) {
  std::mt19937_64 rng(256);
  // This is 2^256 - 189, eight words long, so a product of two 8-word values has to be cut from up
  // to sixteen words to eight.
  const Integer p =
      from_text("115792089237316195423570985008687907853269984665640564039457584007913129639747");
  const mpz_class mp = to_mpz(p);
  for (int i = 0; i < 300; ++i) {
    const Integer a = test::random_integer(rng, 8, i % 4 == 0, i % 5 == 0);
    const Integer b = test::random_integer(rng, 8, false);
    const Integer product = a * b;
    mpz_class expected = to_mpz(a) * to_mpz(b);
    ASSERT_EQ(product, from_mpz(expected));
    mpz_class reduced;
    mpz_mod(reduced.get_mpz_t(), expected.get_mpz_t(), mp.get_mpz_t());
    ASSERT_EQ(mod_euclid(product, p), from_mpz(reduced));
  }
}

// Moduli of the form 2^(32n) - c with c below 2^32 are reduced by folding the high words down; the
// remainders must be those of a division, at the edges of the fold (multiples of m, values just below and
// above 2^(32n), the largest products) as well as for random values of many lengths.
TEST(ModEuclid, ModuliJustBelowAPowerOfTheWordBase) {
  std::mt19937_64 rng(189);
  for (const std::size_t n : {2, 3, 8, 9, 17}) {
    // Setting the low bit of the random word keeps c odd and so never zero.
    for (const Word c : {1u, 2u, 189u, 0x80000000u, 0xFFFFFFFFu, static_cast<Word>(rng()) | 1u}) {
      SCOPED_TRACE(testing::Message() << "2^(32*" << n << ") - " << c);
      mpz_class power;
      mpz_ui_pow_ui(power.get_mpz_t(), 2, 32 * n);
      const mpz_class mm = power - c;
      const Integer m = from_mpz(mm);
      // Since c is below 2^32, the subtraction leaves the top word nonzero and m keeps n words.
      ASSERT_EQ(m.digits.size(), n);
      // Because 2^(32n) leaves c modulo m, a high part H and a low part L fold to H * c + L. For
      // power + c both are simple, H = 1 and L = c, giving 2c, or 378 for c = 189. The multiples
      // of m must end at 0 and not at m, and (mm - 1) squared must leave 1.
      std::vector<mpz_class> values = {mm,
                                       mm - 1,
                                       mm + 1,
                                       mm * 2,
                                       mm * 7 + 3,
                                       power,
                                       power - 1,
                                       power + c,
                                       (mm - 1) * (mm - 1),
                                       power * power - 1,
                                       mm * mm};
      // Lengths run from n to 3n + 1 words, so some values are longer than a product of two
      // reduced ones.
      for (int i = 0; i < 40; ++i)
        values.push_back(to_mpz(test::random_integer(rng, n + rng() % (2 * n + 2), false, i % 3 == 0)));
      for (const mpz_class& v : values) {
        mpz_class expected;
        mpz_mod(expected.get_mpz_t(), v.get_mpz_t(), mm.get_mpz_t());
        const Integer a = from_mpz(v);
        const Integer r = mod_euclid(a, m);
        expect_normal(r);
        ASSERT_EQ(r, from_mpz(expected)) << "for " << v.get_str(16);
        // a negative modulus gives the same remainder; a negative a takes the division
        ASSERT_EQ(mod_euclid(a, neg(m)), r);
        // For a nonzero remainder r of v, the remainder of -v is m - r; for a multiple of m it
        // stays 0.
        mpz_class negative_expected;
        const mpz_class negated = -v;
        mpz_mod(negative_expected.get_mpz_t(), negated.get_mpz_t(), mm.get_mpz_t());
        ASSERT_EQ(mod_euclid(neg(a), m), from_mpz(negative_expected));
      }
    }
  }
}

}  // namespace
}  // namespace brak::bigint
