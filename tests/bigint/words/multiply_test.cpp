/*
 * Checks the word-level multiplication routines against two references. A pair of operands goes to
 * the dispatcher, Karatsuba and Toom-3 in both orders, and the products have to equal the
 * schoolbook one, which GMP has confirmed first. Numbers are vectors of 32-bit words, least
 * significant first, and zero is the empty vector. The random generators have fixed seeds, so the
 * same build draws the same operands on every run. The last test covers the adding, subtracting
 * and shifting helpers.
 */
#include "bigint/words/multiply.hpp"

#include <gtest/gtest.h>

#include <random>

#include "bigint/arithmetic.hpp"
#include "bigint/random_operands.hpp"
#include "bigint/words/add_subtract.hpp"
#include "bigint/words/karatsuba.hpp"
#include "bigint/words/schoolbook_multiply.hpp"
#include "bigint/words/toom3.hpp"
#include "support/gmp_reference.hpp"
#include "support/integer_print.hpp"

namespace brak::bigint {
namespace {

using Multiplier = void (*)(WordSpan, WordSpan, Digits&);

struct Algorithm {
  const char* name;
  Multiplier multiply;
};

// One signature for the three entry points lets the tests loop over them; the name goes into the
// failure trace, since the assertions are shared.
constexpr Algorithm algorithms[] = {
    {"dispatch", multiply_digit_array},
    {"karatsuba", karatsuba_multiply_digit_array},
    {"toom3", toom3_multiply_digit_array},
};

Digits schoolbook(WordSpan x, WordSpan y) {
  Digits s;
  simple_multiply_digit_array(x, y, s);
  return s;
}

// GMP works on signed integers, so the words are wrapped with a sign first: an empty vector is
// zero and needs signum 0, anything else is taken as positive.
Digits gmp_product(const Digits& x, const Digits& y) {
  const Integer a{.digits = x, .signum = x.empty() ? 0 : 1};
  const Integer b{.digits = y, .signum = y.empty() ? 0 : 1};
  return test::from_mpz(test::to_mpz(a) * test::to_mpz(b)).digits;
}

// Every algorithm, called directly, on one pair of operands, against the schoolbook product (itself
// checked against GMP).
void expect_all_agree(const Digits& x, const Digits& y) {
  const Digits expected = schoolbook(x, y);
  // A mismatch here ends this helper before the algorithms run, because they would be measured
  // against a wrong product; the caller's loop carries on with its next size.
  ASSERT_EQ(expected, gmp_product(x, y));
  for (const Algorithm& algorithm : algorithms) {
    SCOPED_TRACE(algorithm.name);
    Digits s = {0xDEAD, 0xBEEF};  // leftover contents must not leak into the result
    algorithm.multiply(x, y, s);
    EXPECT_EQ(s, expected);
    Digits swapped;
    algorithm.multiply(y, x, swapped);
    EXPECT_EQ(swapped, expected);
  }
}

TEST(MultiplyDigitArray, BaseCases) {
  const Digits x = {5, 6, 7};
  for (const Algorithm& algorithm : algorithms) {
    SCOPED_TRACE(algorithm.name);
    Digits s = {1, 2, 3};
    algorithm.multiply(x, Digits{}, s);
    EXPECT_TRUE(s.empty());
    algorithm.multiply(Digits{}, Digits{}, s);
    EXPECT_TRUE(s.empty());
  }
  Digits s;
  multiply_array_by_digit(x, 0, s);
  EXPECT_TRUE(s.empty());
  multiply_array_by_digit(x, 1, s);
  EXPECT_EQ(s, x);
  // (2^64 - 1)(2^32 - 1) = 2^96 - 2^64 - 2^32 + 1: the largest word products, with a carry into a
  // third word.
  multiply_array_by_digit(Digits{0xFFFFFFFF, 0xFFFFFFFF}, 0xFFFFFFFF, s);
  EXPECT_EQ(s, (Digits{1, 0xFFFFFFFF, 0xFFFFFFFE}));
  multiply_array_by_digit(Digits{2}, 3, s);
  EXPECT_EQ(s, Digits{6});
}

TEST(MultiplyDigitArray, AroundEveryThreshold) {
  std::mt19937_64 rng(69);
  // n steps across 70 and 360 words, from one below to one above; m gives equal sizes, one word
  // less, two words, and just over a third, such as 360 / 3 + 1 = 121.
  for (const std::size_t n : {2, 3, 5, 69, 70, 71, 359, 360, 361}) {
    for (const std::size_t m : {n, n - 1, std::size_t{2}, n / 3 + 1}) {
      SCOPED_TRACE(testing::Message() << n << " x " << m << " words");
      expect_all_agree(test::random_words(rng, n), test::random_words(rng, m));
    }
  }
}

// A 400-word operand times operands that Toom-3 cuts into one, two and three pieces, and Karatsuba
// cuts with and without a high half.
TEST(MultiplyDigitArray, UnevenCuts) {
  std::mt19937_64 rng(400);
  const Digits x = test::random_words(rng, 400);
  // A third of 400 words, rounded up, is 134: up to 134 words fill one piece, up to 268 two, and
  // 300 reaches the third. Half is 200, so 200 words have no high half and 267 do.
  for (const std::size_t m : {1, 2, 130, 133, 134, 135, 200, 267, 268, 300, 399}) {
    SCOPED_TRACE(testing::Message() << "400 x " << m << " words");
    expect_all_agree(x, test::random_words(rng, m));
  }
  // one-word base case of Karatsuba on a 300-word operand
  expect_all_agree(test::random_words(rng, 300), Digits{0x9E3779B9});
}

TEST(MultiplyDigitArray, ZeroRunsMakeZeroPieces) {
  std::mt19937_64 rng(134);
  Digits x = test::random_words(rng, 400);
  Digits y = test::random_words(rng, 400);
  for (std::size_t i = 134; i <= 267; ++i)
    x[i] = y[i] = 0;
  expect_all_agree(x, y);
  // zero low halves and low thirds: empty pieces inside the recursion
  Digits low_zero = test::random_words(rng, 500);
  // 250 of 500 words is the whole low half, and it covers the low third of 167 words too.
  for (std::size_t i = 0; i < 250; ++i)
    low_zero[i] = 0;
  expect_all_agree(low_zero, test::random_words(rng, 180));
  expect_all_agree(low_zero, low_zero);
  for (int round = 0; round < 4; ++round) {
    expect_all_agree(test::random_words(rng, 150 + 100 * round, true),
                     test::random_words(rng, 120 + 90 * round, true));
  }
}

TEST(MultiplyDigitArray, SquareOfAllOnes) {
  // (2^(32*500) - 1)^2 = 2^(32*1000) - 2^(32*500+1) + 1
  const Digits ones(500, 0xFFFFFFFF);
  // Taking 2^(32*500+1), which is 2 in word 500, from 2^(32*1000) leaves 2^32 - 2 in word 500 and
  // all ones in words 501 to 999; the + 1 is word 0.
  Digits expected(1000, 0);
  expected[0] = 1;
  expected[500] = 0xFFFFFFFE;
  for (std::size_t i = 501; i < 1000; ++i)
    expected[i] = 0xFFFFFFFF;
  for (const Algorithm& algorithm : algorithms) {
    SCOPED_TRACE(algorithm.name);
    Digits s;
    algorithm.multiply(ones, ones, s);
    EXPECT_EQ(s, expected);
  }
  EXPECT_EQ(schoolbook(ones, ones), expected);
}

TEST(MultiplyDigitArray, RandomSizes) {
  std::mt19937_64 rng(1234);
  for (int round = 0; round < 40; ++round) {
    const std::size_t n = 2 + rng() % 500;
    // m runs from 2 to n + 1, so the second operand can be one word longer than the first.
    const std::size_t m = 2 + rng() % n;
    SCOPED_TRACE(testing::Message() << n << " x " << m << " words");
    expect_all_agree(test::random_words(rng, n, round % 2 == 0), test::random_words(rng, m, round % 3 == 0));
  }
}

// Up to 3 000 words: from about 1 080 words Toom-3's partial products are Toom-3 products themselves, and
// Karatsuba's cross 360 words. Each algorithm runs alone on the same operands, against GMP.
TEST(MultiplyDigitArray, NestedRecursionAgainstGmp) {
  std::mt19937_64 rng(3000);
  struct Case {
    std::size_t n, m;
  };
  // 1080 = 3 * 360, so its thirds are 360 words, with one size on either side; the uneven pairs go
  // down to 361 and 2 words against 3000.
  constexpr Case cases[] = {{1079, 1079}, {1080, 1080}, {1081, 1081}, {1500, 720}, {2000, 1999},
                            {2160, 1100}, {3000, 3000}, {3000, 1000}, {3000, 361}, {3000, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " x " << c.m << " words");
    expect_all_agree(test::random_words(rng, c.n), test::random_words(rng, c.m));
  }
}

// Long runs of one and zero bits: carries that cross whole pieces, pieces that are all ones or all zero,
// evaluations at their largest.
TEST(MultiplyDigitArray, RunsOfOnesAndZeros) {
  std::mt19937_64 rng(0x0FF0);
  for (const std::size_t n : {8, 70, 200, 360, 700, 1100, 2500}) {
    for (const std::size_t m : {n, n / 2 + 1, std::size_t{3}}) {
      SCOPED_TRACE(testing::Message() << n << " x " << m << " words");
      expect_all_agree(test::random_runs_words(rng, n), test::random_runs_words(rng, m));
    }
  }
}

TEST(WordRoutines, AddSubtractAndShiftInPlace) {
  Digits s = {0xFFFFFFFF, 0xFFFFFFFF};
  add_in_place(s, Digits{1});
  EXPECT_EQ(s, (Digits{0, 0, 1}));
  add_in_place(s, Digits{5, 6, 7, 8});
  EXPECT_EQ(s, (Digits{5, 6, 8, 8}));
  subtract_in_place(s, Digits{5, 6, 8, 8});
  EXPECT_TRUE(s.empty());
  s = {0, 0, 1};
  // 2^64 - 1 needs two words: the borrow empties the top word, which must be dropped.
  subtract_in_place(s, Digits{1});
  EXPECT_EQ(s, (Digits{0xFFFFFFFF, 0xFFFFFFFF}));
  left_shift_digits_in_place(s, 2);
  EXPECT_EQ(s, (Digits{0, 0, 0xFFFFFFFF, 0xFFFFFFFF}));
  Digits empty;
  left_shift_digits_in_place(empty, 3);
  EXPECT_TRUE(empty.empty());

  Digits sum;
  add_digit_array(Digits{0xFFFFFFFF}, Digits{1, 0xFFFFFFFF}, sum);
  EXPECT_EQ(sum, (Digits{0, 0, 1}));
  add_digit_array(Digits{1}, Digits{2, 3}, sum);
  EXPECT_EQ(sum, (Digits{3, 3}));
  Digits difference;
  subtract_digit_array(Digits{0, 0, 1}, Digits{1}, difference);
  EXPECT_EQ(difference, (Digits{0xFFFFFFFF, 0xFFFFFFFF}));
  subtract_digit_array(Digits{7, 1}, Digits{7, 1}, difference);
  EXPECT_TRUE(difference.empty());
}

}  // namespace
}  // namespace brak::bigint
