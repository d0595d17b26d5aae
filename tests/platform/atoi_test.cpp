/*
 * Exercises decimal parsing at three depths: atoi with 32-bit results, atoi_common with limits
 * chosen by the caller, and atoi_common_check, which splits off the sign before the digits are
 * scanned. Successful parses are compared by value. Refusals are compared by the whole message,
 * rebuilt by message_for from the input and a per-fault ending, so the exact wording and the
 * quoted input are part of what is pinned down.
 */
#include "platform/atoi.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace brak::platform {
namespace {

std::string message_for(const std::string& text, const std::string& ending) {
  return "strconv.atoi: parsing \"" + text + "\"" + ending;
}

TEST(Atoi, AcceptsSignsUnderscoresAndTheWholeRange) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  // The minimum is written as a subtraction because 2147483648 does not fit in an int, and a minus
  // sign applies only after the literal has been formed.
  const Case cases[] = {
      {"0", 0},
      {"+5", 5},
      {"-0", 0},
      {"+0", 0},
      {"007", 7},
      {"1_000", 1000},
      {"-1_2_3", -123},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto result = atoi(c.text);
    // The assertion has to end the test on a refusal, since the next line dereferences the result.
    ASSERT_TRUE(result.has_value()) << result.error().message;
    EXPECT_EQ(*result, c.value);
  }
}

TEST(Atoi, RefusesWithTheMessageOfTheFirstFault) {
  const std::string no_number = ": no number after sign";
  const std::string edge = ": values cannot start or end with underscores";
  const std::string twice = ": consecutives underscores are not allowed";
  const std::string invalid = ": invalid radix 10 character";
  const std::string overflow = ": integer overflow";
  const std::string underflow = ": integer underflow";
  struct Case {
    std::string text;
    std::string ending;
  };
  // The sign picks the ending at the range limits: 2147483648 is one past the maximum and gives
  // overflow, while -2147483649 is one past the minimum and gives underflow. The twenty-digit
  // inputs exceed even 64 bits, so the limit has to be noticed while digits accumulate, not
  // afterwards.
  const Case cases[] = {
      {"+", no_number},
      {"-", no_number},
      {"_1", edge},
      {"1_", edge},
      {"-_1", edge},
      {"_", edge},
      // The start-and-end check runs before the scan.
      {"1__", edge},
      {"1__000", twice},
      {" 5", invalid},
      {"5 ", invalid},
      {"0x10", invalid},
      {"1.5", invalid},
      {"1e3", invalid},
      {"--1", invalid},
      // The first offending character from the left decides.
      {"12a__3", invalid},
      {"1__a", twice},
      {"2147483648", overflow},
      {"+2147483648", overflow},
      {"99999999999999999999", overflow},
      {"-2147483649", underflow},
      {"-99999999999999999999", underflow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto result = atoi(c.text);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().message, message_for(c.text, c.ending));
    EXPECT_EQ(result.error().code, 0);
  }
  const auto empty = atoi("");
  ASSERT_FALSE(empty.has_value());
  EXPECT_EQ(empty.error().message, "strconv.atoi: parsing \"\": empty string");
}

TEST(AtoiCommon, ChecksEveryDigitAgainstItsLimits) {
  // With the limits at the ends of the 64-bit range, a step past them must not wrap.
  const std::int64_t min64 = std::numeric_limits<std::int64_t>::min();
  const std::int64_t max64 = std::numeric_limits<std::int64_t>::max();
  const auto top = atoi_common("9223372036854775807", min64, max64);
  ASSERT_TRUE(top.has_value());
  EXPECT_EQ(*top, max64);
  // The magnitude here is one more than a signed 64-bit integer can hold, so negative input cannot
  // be built as a positive number and negated at the end.
  const auto bottom = atoi_common("-9223372036854775808", min64, max64);
  ASSERT_TRUE(bottom.has_value());
  EXPECT_EQ(*bottom, min64);
  // Up to the last digit the value is 922337203685477580; times ten it still fits, and adding 8 is
  // the step that passes the maximum.
  const auto over = atoi_common("9223372036854775808", min64, max64);
  ASSERT_FALSE(over.has_value());
  EXPECT_EQ(over.error().message, message_for("9223372036854775808", ": integer overflow"));
  // This is the minimum with one more zero, so the multiplication by ten already leaves the range,
  // whatever digit follows.
  const auto under = atoi_common("-92233720368547758080", min64, max64);
  ASSERT_FALSE(under.has_value());
  EXPECT_EQ(under.error().message, message_for("-92233720368547758080", ": integer underflow"));

  // Two digits suffice to cross a narrow limit: 1 * 10 + 1 = 11, above 10.
  const auto small = atoi_common("11", -10, 10);
  ASSERT_FALSE(small.has_value());
  EXPECT_EQ(small.error().message, message_for("11", ": integer overflow"));
}

TEST(AtoiCommonCheck, ReturnsTheSignAndWhereTheDigitsStart) {
  const auto minus = atoi_common_check("-12");
  ASSERT_TRUE(minus.has_value());
  EXPECT_EQ(minus->sign, -1);
  EXPECT_EQ(minus->start, 1u);
  const auto plain = atoi_common_check("12");
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->sign, 1);
  EXPECT_EQ(plain->start, 0u);
  const auto plus = atoi_common_check("+1");
  ASSERT_TRUE(plus.has_value());
  EXPECT_EQ(plus->sign, 1);
  EXPECT_EQ(plus->start, 1u);
}

}  // namespace
}  // namespace brak::platform
