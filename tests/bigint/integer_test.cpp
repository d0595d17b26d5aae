/*
 * Checks the basic operations on Integer that need no arithmetic: the shared constants, copying,
 * bit length, equality, ordering and search. Values come from decimal text or machine integers and
 * are compared by sign and words, with the const mark left out of equality. The order of two
 * values rests on the comparison of their magnitudes, which is tested first on bare word arrays
 * and then through the signed operators.
 */
#include "bigint/integer.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "bigint/convert.hpp"
#include "bigint/words/compare.hpp"
#include "support/integer_print.hpp"

namespace brak::bigint {
namespace {

// A parse failure is recorded and zero is returned, so the test continues without reading an empty
// result.
Integer from_text(std::string_view text) {
  auto parsed = integer_from_string(text);
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? *std::move(parsed) : Integer{};
}

TEST(Constants, HaveTheirValuesAndAreMarked) {
  EXPECT_TRUE(zero_int.digits.empty());
  EXPECT_EQ(zero_int.signum, 0);
  EXPECT_EQ(one_int.digits, Digits{1});
  EXPECT_EQ(three_int.digits, Digits{3});
  EXPECT_TRUE(zero_int.is_const && one_int.is_const && three_int.is_const);
  EXPECT_EQ(digit_array.size(), 36u);
}

TEST(RadixOptions, AreTheLargestChunkBelowOneWord) {
  for (std::uint64_t r = 2; r <= 36; ++r) {
    SCOPED_TRACE(testing::Message() << "radix " << r);
    std::uint64_t power = 1;
    // For radix 10 the entry must be 9, as 10^9 is below 2^32 and 10^10 is not. Radix 2 gives 31,
    // because 2^32 itself no longer fits. The 64-bit product leaves room for the one extra factor.
    for (unsigned i = 0; i < radix_options[r]; ++i)
      power *= r;
    EXPECT_LT(power, std::uint64_t{1} << 32);
    EXPECT_GE(power * r, std::uint64_t{1} << 32);
  }
}

TEST(Clone, CopiesValueAndClearsConstMark) {
  const Integer copy = clone(one_int);
  EXPECT_FALSE(copy.is_const);
  EXPECT_EQ(copy, one_int);
  // A copy must own its words; sharing them would let an in-place change reach the constant.
  EXPECT_NE(copy.digits.data(), one_int.digits.data());
  const Integer big = from_text("-123456789012345678901234567890");
  EXPECT_EQ(clone(big), big);
}

TEST(BitLen, CountsMagnitudeBits) {
  struct Case {
    const char* text;
    std::int32_t bits;
  };
  // The sign does not count, so -255 has 8 bits. 2^32 needs 33, one more than the full word below
  // it.
  const Case cases[] = {{"0", 0}, {"1", 1}, {"-255", 8}, {"4294967296", 33}, {"4294967295", 32}, {"-2", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(bit_len(from_text(c.text)), c.bits);
  }
}

TEST(Equality, ComparesSignAndWordsButNotConstMark) {
  EXPECT_EQ(one_int, integer_from_int(1));
  EXPECT_NE(integer_from_int(5), integer_from_int(-5));
  // The words are {0, 1} against {1}, so equality has to take the number of words into account.
  EXPECT_NE(from_text("4294967296"), integer_from_int(1));
  EXPECT_EQ(integer_from_int(0), zero_int);
}

TEST(CompareDigitArray, LongerIsLargerThenTopWordDecides) {
  struct Case {
    Digits x, y;
    int expected;
  };
  // With no zero word at the high end, the longer array is the larger: {0, 1} is 2^32 and beats
  // 0xFFFFFFFF. At equal length the comparison starts from the last word, so {5, 7} and {6, 7} tie
  // on 7 and are decided by 5 < 6.
  const Case cases[] = {
      {{}, {}, 0},         {{1}, {}, 1},        {{0, 1}, {0xFFFFFFFF}, 1},  {{5, 7}, {6, 7}, -1},
      {{9, 7}, {6, 7}, 1}, {{6, 7}, {6, 7}, 0}, {{0xFFFFFFFF}, {1, 1}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x.size() << " vs " << c.y.size() << " words");
    EXPECT_EQ(compare_digit_array(c.x, c.y), c.expected);
    // Swapping the arguments must turn the result round exactly.
    EXPECT_EQ(compare_digit_array(c.y, c.x), -c.expected);
  }
  EXPECT_EQ(abs_cmp(integer_from_int(-9), integer_from_int(7)), 1);
}

TEST(Ordering, FollowsSignThenMagnitude) {
  struct Case {
    std::int64_t a, b;
    bool less;
  };
  // Between negative values the larger magnitude is the smaller number, so -2^40 is below -7
  // although it has more words.
  constexpr Case cases[] = {
      {-5, -3, true},       {-3, 0, true}, {0, 2, true},         {0, 0, false},
      {-3, -5, false},      {2, 2, false}, {7, 1LL << 40, true}, {-(1LL << 40), -7, true},
      {1LL << 40, 7, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " < " << c.b);
    const Integer a = integer_from_i64(c.a);
    const Integer b = integer_from_i64(c.b);
    EXPECT_EQ(a < b, c.less);
    EXPECT_EQ(a > b, b < a);
    EXPECT_EQ(a <= b, c.less || c.a == c.b);
    EXPECT_EQ(a >= b, !c.less);
  }
}

TEST(Contains, FindsAnEqualElement) {
  const std::vector<Integer> values = {integer_from_int(3), integer_from_int(5)};
  EXPECT_TRUE(contains(values, integer_from_int(5)));
  EXPECT_FALSE(contains(values, integer_from_int(-5)));
  EXPECT_FALSE(contains(std::span<const Integer>{}, zero_int));
}

}  // namespace
}  // namespace brak::bigint
