#include "bigint/words/divide.hpp"

#include <gtest/gtest.h>

#include <random>

#include "bigint/arithmetic.hpp"
#include "bigint/random_operands.hpp"
#include "bigint/words/compare.hpp"
#include "bigint/words/knuth_divide.hpp"
#include "bigint/words/newton_divide.hpp"
#include "support/binary_divide.hpp"
#include "support/gmp_reference.hpp"
#include "support/integer_print.hpp"

namespace brak::bigint {
namespace {

using test::binary_divide_array_by_array;

struct QuotientRemainder {
  Digits q, r;
  bool operator==(const QuotientRemainder&) const = default;
};

QuotientRemainder gmp_divide(const Digits& x, const Digits& y) {
  const mpz_class a = test::to_mpz(Integer{.digits = x, .signum = x.empty() ? 0 : 1});
  const mpz_class b = test::to_mpz(Integer{.digits = y, .signum = 1});
  mpz_class q;
  mpz_class r;
  mpz_tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
  return {test::from_mpz(q).digits, test::from_mpz(r).digits};
}

template <class Divide>
QuotientRemainder run(Divide divide, const Digits& x, const Digits& y) {
  QuotientRemainder out{{0xDEAD}, {0xBEEF}};  // leftover contents must not leak into the result
  divide(x, y, out.q, out.r);
  return out;
}

TEST(DivideDigitArray, EqualSmallerAndOneWordDivisors) {
  struct Case {
    Digits x, y, q, r;
  };
  const Case cases[] = {
      {{5, 7}, {5, 7}, {1}, {}},
      {{5, 7}, {6, 7}, {}, {5, 7}},
      {{9}, {10}, {}, {9}},
      {{9}, {3}, {3}, {}},
      {{10}, {3}, {3}, {1}},
      {{0, 1}, {2}, {0x80000000}, {}},
      {{7, 0, 1}, {0xFFFFFFFF}, {1, 1}, {8}},
      {{0xFFFFFFFF, 0xFFFFFFFF}, {0xFFFFFFFF}, {1, 1}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x.size() << " words by " << c.y.size());
    EXPECT_EQ(run(divide_digit_array, c.x, c.y), (QuotientRemainder{c.q, c.r}));
  }
}

TEST(BinaryDivide, BitAlignmentCases) {
  // the dividend's top word with fewer, as many and more leading zero bits than the divisor's
  struct Case {
    Digits x, y;
  };
  const Case cases[] = {
      {{0, 0, 0x80000000}, {1, 1}},       {{0, 0, 1}, {0, 0x80000000}},
      {{5, 0x70000000}, {3, 0x10000000}}, {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, {0xFFFFFFFF, 0xFFFFFFFF}},
      {{0, 0, 0, 1}, {1, 0, 1}},          {{0, 0, 0, 0x10}, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
      {{1, 2, 3, 4}, {4, 3, 2, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x.size() << " words by " << c.y.size());
    const QuotientRemainder expected = gmp_divide(c.x, c.y);
    EXPECT_EQ(run(binary_divide_array_by_array, c.x, c.y), expected);
    EXPECT_EQ(run(knuth_divide_array_by_array, c.x, c.y), expected);
    EXPECT_EQ(run(divide_array_by_array, c.x, c.y), expected);
    EXPECT_EQ(run(newton_divide_array_by_array, c.x, c.y), expected);
  }
}

// Word division estimates each quotient limb from the top limbs and corrects it: operands that make the
// estimate 2^64, need the second correction, or need the add-back after the multiply-and-subtract.
TEST(KnuthDivide, EstimateCorrectionsAndAddBack) {
  struct Case {
    Digits x, y;
  };
  const Case cases[] = {
      // the add-back case of the classic test set, on 64-bit limbs
      {{0, 0, 0, 0, 0, 0x80000000, 0xFFFFFFFF, 0x7FFFFFFF}, {1, 0, 0, 0, 0, 0x80000000}},
      // the dividend's top limb equals the divisor's: the estimate starts at 2^64 - 1
      {{0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF},
       {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
      {{5, 0, 0, 0x80000000, 0, 0x80000000}, {1, 0, 0, 0x80000000}},
      // a one-limb divisor of two words, with and without the normalizing shift
      {{1, 2, 3, 4, 5}, {7, 1}},
      {{1, 2, 3, 4, 5}, {7, 0x80000000}},
      // odd word counts leave the top half of the top limb empty
      {{0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, {0xFFFFFFFF, 0xFFFFFFFF, 0x1}},
      {{0, 0, 0, 0, 1}, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x.size() << " words by " << c.y.size());
    const QuotientRemainder expected = gmp_divide(c.x, c.y);
    EXPECT_EQ(run(knuth_divide_array_by_array, c.x, c.y), expected);
    EXPECT_EQ(run(binary_divide_array_by_array, c.x, c.y), expected);
  }

  // Words drawn from the values at which the estimate and its corrections go wrong most often.
  std::mt19937_64 rng(64);
  constexpr Word edges[] = {0, 1, 2, 0x7FFFFFFF, 0x80000000, 0x80000001, 0xFFFFFFFE, 0xFFFFFFFF};
  const auto edge_words = [&](std::size_t n) {
    Digits w(n);
    for (Word& word : w)
      word = edges[rng() % std::size(edges)];
    if (w.back() == 0) w.back() = 0x80000000;
    return w;
  };
  for (int round = 0; round < 3000; ++round) {
    const Digits y = edge_words(2 + rng() % 7);
    const Digits x = edge_words(y.size() + rng() % 9);
    if (compare_digit_array(x, y) <= 0) continue;
    SCOPED_TRACE(round);
    const QuotientRemainder expected = run(binary_divide_array_by_array, x, y);
    ASSERT_EQ(run(knuth_divide_array_by_array, x, y), expected);
  }
}

// Bitwise long division, word division and Newton-Raphson division called directly on the same operands,
// against GMP.
TEST(DivideDigitArray, AlgorithmsAgreeWithGmp) {
  std::mt19937_64 rng(1000000);
  constexpr std::size_t sizes[] = {2, 3, 4, 8, 9, 16, 17, 40, 71, 100};
  for (const std::size_t n : sizes) {
    for (const std::size_t m : sizes) {
      if (m > n) continue;
      for (int round = 0; round < 2; ++round) {
        const Digits x = test::random_words(rng, n, round == 1);
        Digits y = test::random_words(rng, m, round == 1);
        if (compare_digit_array(x, y) <= 0) continue;
        SCOPED_TRACE(testing::Message() << n << " words by " << m << (round == 1 ? ", sparse" : ""));
        const QuotientRemainder expected = gmp_divide(x, y);
        EXPECT_EQ(run(binary_divide_array_by_array, x, y), expected);
        EXPECT_EQ(run(knuth_divide_array_by_array, x, y), expected);
        EXPECT_EQ(run(divide_digit_array, x, y), expected);
        EXPECT_EQ(run(newton_divide_array_by_array, x, y), expected);
      }
    }
  }
}

TEST(NewtonDivide, OneWordDivisorsAndShortQuotients) {
  std::mt19937_64 rng(17);
  for (const std::size_t n : {1, 2, 3, 5}) {
    const Digits x = test::random_words(rng, n);
    for (const Digits& y : {Digits{1}, Digits{2}, Digits{3}, Digits{0x80000000}, Digits{0xFFFFFFFF}}) {
      SCOPED_TRACE(testing::Message() << n << " words by " << y[0]);
      if (compare_digit_array(x, y) <= 0) continue;
      EXPECT_EQ(run(newton_divide_array_by_array, x, y), gmp_divide(x, y));
    }
  }
  // divisors near the dividend: quotient 1 or 2, remainders at both ends
  for (int round = 0; round < 20; ++round) {
    const Digits y = test::random_words(rng, 60 + static_cast<std::size_t>(round));
    Digits x = y;
    x[0] += 1 + static_cast<Word>(round);
    if (round % 2 == 1) x.back() = 0xFFFFFFFF;
    SCOPED_TRACE(round);
    EXPECT_EQ(run(newton_divide_array_by_array, x, y), gmp_divide(x, y));
  }
}

// Dividends of Karatsuba and Toom-3 size, so that the reciprocal iteration multiplies with both.
TEST(NewtonDivide, MediumOperandsMatchLongDivision) {
  std::mt19937_64 rng(360);
  for (const std::size_t n : {150, 400, 800}) {
    for (const std::size_t gap : {0, 1, 3}) {
      const Digits x = test::random_words(rng, n, gap == 1);
      const Digits y = test::random_words(rng, n - gap, gap == 3);
      if (compare_digit_array(x, y) <= 0) continue;
      SCOPED_TRACE(testing::Message() << n << " words by " << n - gap);
      const QuotientRemainder expected = run(binary_divide_array_by_array, x, y);
      EXPECT_EQ(expected, gmp_divide(x, y));
      EXPECT_EQ(run(knuth_divide_array_by_array, x, y), expected);
      EXPECT_EQ(run(newton_divide_array_by_array, x, y), expected);
    }
  }
}

// Word division and Newton-Raphson division, called directly, on dividends of up to 3 000 words (where
// Newton's products reach Toom-3) and on operands made of long runs of ones and zeros, against GMP.
TEST(DivideDigitArray, LargeAndRunOperandsAgainstGmp) {
  std::mt19937_64 rng(2999);
  struct Case {
    std::size_t n, m;
    bool runs;
  };
  constexpr Case cases[] = {{3000, 2, false},    {3000, 1000, false}, {3000, 1500, false},
                            {3000, 2990, false}, {2200, 1100, false}, {40, 20, true},
                            {400, 3, true},      {800, 390, true},    {1500, 700, true},
                            {3000, 1200, true},  {3000, 2999, true}};
  for (const Case& c : cases) {
    for (int round = 0; round < 2; ++round) {
      const Digits x = c.runs ? test::random_runs_words(rng, c.n) : test::random_words(rng, c.n);
      const Digits y = c.runs ? test::random_runs_words(rng, c.m) : test::random_words(rng, c.m);
      if (compare_digit_array(x, y) <= 0) continue;
      SCOPED_TRACE(testing::Message() << c.n << " words by " << c.m << (c.runs ? ", runs" : ""));
      const QuotientRemainder expected = gmp_divide(x, y);
      EXPECT_EQ(run(knuth_divide_array_by_array, x, y), expected);
      EXPECT_EQ(run(newton_divide_array_by_array, x, y), expected);
      EXPECT_EQ(run(divide_digit_array, x, y), expected);
    }
  }
}

TEST(Pow2, SetsOneBit) {
  for (const std::uint32_t k : {0u, 1u, 31u, 32u, 33u, 100u}) {
    SCOPED_TRACE(k);
    const Integer p = pow2(k);
    EXPECT_EQ(p.signum, 1);
    EXPECT_EQ(p.digits.size(), k / 32 + 1);
    mpz_class expected;
    mpz_ui_pow_ui(expected.get_mpz_t(), 2, k);
    EXPECT_EQ(p, test::from_mpz(expected));
  }
}

}  // namespace
}  // namespace brak::bigint
