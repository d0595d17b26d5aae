/*
 * Checks the ways into and out of Integer: machine integers, big-endian bytes, text in radix 2 to
 * 36, and hex output. Tables hold the expected words, values or exact error messages, and a last
 * test sends random values through GMP's text in each radix and back. Parsing returns either a
 * value or an error, so the tests assert which one they have before reading it. Zero gets special
 * attention, since each input path must bring it to the same form with no words and no sign.
 */
#include "bigint/convert.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "bigint/arithmetic.hpp"
#include "bigint/integer.hpp"
#include "bigint/random_operands.hpp"
#include "support/gmp_reference.hpp"
#include "support/integer_print.hpp"

namespace brak::bigint {
namespace {

// This is 2^256 - 189 in decimal. The subtracted part fits in one word, so the seven words above
// the lowest have all bits set.
constexpr std::string_view default_prime_text =
    "115792089237316195423570985008687907853269984665640564039457584007913129639747";

TEST(FromMachineIntegers, StoreMagnitudeAndSign) {
  EXPECT_EQ(integer_from_int(0), zero_int);
  EXPECT_EQ(integer_from_int(-7), (Integer{.digits = {7}, .signum = -1}));
  // The magnitude 2^31 does not fit in an int, so plain negation of the argument would overflow.
  // INT64_MIN below is the same case one size up, with its single set bit at the top of the second
  // word.
  EXPECT_EQ(integer_from_int(INT32_MIN), (Integer{.digits = {0x80000000u}, .signum = -1}));
  EXPECT_EQ(integer_from_u32(0), zero_int);
  EXPECT_EQ(integer_from_u32(0xFFFFFFFFu), (Integer{.digits = {0xFFFFFFFFu}, .signum = 1}));
  EXPECT_EQ(integer_from_i64(0), zero_int);
  EXPECT_EQ(integer_from_i64(0xFFFFFFFF), (Integer{.digits = {0xFFFFFFFFu}, .signum = 1}));
  // The low word comes first: 0x100000002 is 1 * 2^32 + 2, stored as {2, 1}.
  EXPECT_EQ(integer_from_i64(-0x100000002), (Integer{.digits = {2, 1}, .signum = -1}));
  EXPECT_EQ(integer_from_i64(INT64_MIN), (Integer{.digits = {0, 0x80000000u}, .signum = -1}));
}

TEST(FromBytes, ReadsBigEndianMagnitude) {
  struct Case {
    std::vector<std::uint8_t> bytes;
    Digits words;
  };
  // Words are filled from the end of the bytes: for 1, 2, 3, 4, 5 the last four make 0x02030405
  // and the leading 1 goes into a second word. Leading zero bytes must add no words, so the ten
  // bytes of the last case still give two.
  const Case cases[] = {
      {{}, {}},
      {{0, 0}, {}},
      {{0, 0, 1, 0}, {256}},
      {{1, 2, 3, 4, 5}, {0x02030405, 1}},
      {{0, 0, 0, 0, 0, 0xAB, 0xCD, 0xEF, 0x01, 0x23}, {0xCDEF0123, 0xAB}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.bytes.size() << " bytes");
    const Integer positive = integer_from_bytes(c.bytes, 1);
    EXPECT_EQ(positive.digits, c.words);
    // The sign argument counts only when some byte is nonzero; otherwise signum must be 0 whatever
    // was passed.
    EXPECT_EQ(positive.signum, c.words.empty() ? 0 : 1);
    const Integer negative = integer_from_bytes(c.bytes, -1);
    EXPECT_EQ(negative.signum, c.words.empty() ? 0 : -1);
  }
}

TEST(FromString, ZeroTextsGiveZero) {
  // An empty text and a lone sign are accepted as zero and are not errors. The minus sign of "-0"
  // must not survive, or hex would write it back.
  for (const char* text : {"0", "-0", "+0", "000", "", "+", "-", "-0000000000000000000000"}) {
    SCOPED_TRACE(text);
    const auto value = integer_from_string(text);
    ASSERT_TRUE(value.has_value());
    EXPECT_TRUE(value->digits.empty());
    EXPECT_EQ(value->signum, 0);
    EXPECT_EQ(hex(*value), "0");
  }
}

TEST(FromRadix, ParsesSignsCasesAndLeadingZeros) {
  struct Case {
    std::string_view text;
    std::uint32_t radix;
    std::int64_t value;
  };
  // Each digit counts up to 35 for z in either case, so "zz" in radix 36 is 35 * 36 + 35 = 1295.
  // The texts of nine and ten decimal digits lie on either side of 10^9, the largest power of ten
  // that fits in a word, and 2^32 is the first value that needs two words.
  constexpr Case cases[] = {
      {"FF", 16, 255},
      {"ff", 16, 255},
      {"-fF", 16, -255},
      {"+101", 2, 5},
      {"-0000101", 2, -5},
      {"777", 8, 511},
      {"zz", 36, 1295},
      {"-Zz", 36, -1295},
      {"0009", 10, 9},
      {"4294967296", 10, 1LL << 32},
      {"-4294967295", 10, -4294967295},
      {"100000000", 16, 1LL << 32},
      {"1111111111111111111111111111111111", 2, (1LL << 34) - 1},
      {"10", 3, 3},
      {"g", 17, 16},
      {"123456789", 10, 123456789},
      {"1234567890", 10, 1234567890},
      {"9223372036854775807", 10, INT64_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " in radix " << c.radix);
    const auto value = integer_from_radix(c.text, c.radix);
    ASSERT_TRUE(value.has_value()) << value.error().message;
    EXPECT_EQ(*value, integer_from_i64(c.value));
  }
}

TEST(FromRadix, ReportsTheFirstOffendingByte) {
  struct Case {
    std::string_view text;
    std::uint32_t radix;
    std::string_view message;
  };
  // The radix is checked before the text, so "x y" in radix 0 complains about the radix. A digit
  // or letter too large for the radix is reported with its base, other bytes without it, and
  // letters by their lower-case code: G gives 103, not 71. The scan stops at the first bad byte,
  // hence the 9 and not the space in "9 z". An empty message marks a text that must parse: x
  // stands for 33, which is valid in radix 34.
  constexpr Case cases[] = {
      {"10", 37, "math.big: Radix must be between 2 and 36 (inclusive)"},
      {"10", 1, "math.big: Radix must be between 2 and 36 (inclusive)"},
      {"x y", 0, "math.big: Radix must be between 2 and 36 (inclusive)"},
      {"ff", 10, "math.big: Invalid character 102 for base 10"},
      {"1 2", 10, "math.big: Invalid character 32"},
      {"+-5", 10, "math.big: Invalid character 45"},
      {"5-", 10, "math.big: Invalid character 45"},
      {"12g", 10, "math.big: Invalid character 103 for base 10"},
      {"12G", 10, "math.big: Invalid character 103 for base 10"},
      {"0x1f", 16, "math.big: Invalid character 120 for base 16"},
      {"0x1f", 34, ""},
      {"2", 2, "math.big: Invalid character 50 for base 2"},
      {"9 z", 9, "math.big: Invalid character 57 for base 9"},
      {"z9", 35, "math.big: Invalid character 122 for base 35"},
      {" 1", 10, "math.big: Invalid character 32"},
      {"1_000", 10, "math.big: Invalid character 95"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.text << "\" in radix " << c.radix);
    const auto value = integer_from_radix(c.text, c.radix);
    if (c.message.empty()) {
      EXPECT_TRUE(value.has_value());
    } else {
      ASSERT_FALSE(value.has_value());
      EXPECT_EQ(value.error().message, c.message);
    }
  }
}

TEST(FromRadix, ReportsLowerCasedLeadByteOfOtherLetters) {
  struct Case {
    std::string_view text;
    std::string_view message;
  };
  constexpr Case cases[] = {
      // U+0420 lower-cases to U+0440, whose UTF-8 lead byte differs: D0 A0 -> D1 80
      {"1\xD0\xA0", "math.big: Invalid character 209"},
      // U+2C6F lower-cases to U+0250: E2 B1 AF -> C9 90
      {"\xE2\xB1\xAF", "math.big: Invalid character 201"},
      // U+00C4 to U+00E4 keeps the lead byte C3
      {"\xC3\x84", "math.big: Invalid character 195"},
      // the Kelvin sign and U+0130 would lower-case to ASCII k and i; they stay letters, not digits
      {"\xE2\x84\xAA", "math.big: Invalid character 226"},
      {"\xC4\xB0", "math.big: Invalid character 196"},
      // bytes that are not valid UTF-8 are reported as they are
      {"\xFF", "math.big: Invalid character 255"},
      {"7\xD0", "math.big: Invalid character 208"},
      {"\x80\x41", "math.big: Invalid character 128"},
  };
  for (const Case& c : cases) {
    // PrintToString escapes the bytes outside ASCII, which keeps the trace readable.
    SCOPED_TRACE(testing::Message() << testing::PrintToString(std::string(c.text)));
    // Radix 36 accepts each ASCII letter and digit, so only the other bytes can cause the error.
    const auto value = integer_from_radix(c.text, 36);
    ASSERT_FALSE(value.has_value());
    EXPECT_EQ(value.error().message, c.message);
  }
}

TEST(FromString, DefaultPrimeHasEightWords) {
  const auto prime = integer_from_string(default_prime_text);
  ASSERT_TRUE(prime.has_value());
  ASSERT_EQ(prime->digits.size(), 8u);
  EXPECT_EQ(prime->digits.back(), 0xFFFFFFFFu);
  // The lowest word is 2^32 - 189 = 0xFFFFFF43, which is where the 43 at the end of the hex text
  // comes from.
  EXPECT_EQ(prime->digits.front(), 0xFFFFFFFFu - 188);
  EXPECT_EQ(hex(*prime), std::string(62, 'f') + "43");
}

TEST(FromRadix, TrimsLeadingZeroWords) {
  // The 66 hex digits would fill nine words if each were kept. Space may be sized from the text
  // length, but the zero words at the high end have to be dropped before the value is returned.
  const auto one = integer_from_radix(std::string(65, '0') + "1", 16);
  ASSERT_TRUE(one.has_value());
  EXPECT_EQ(*one, one_int);
  const auto also_one = integer_from_radix(std::string(100, '0') + "1", 2);
  ASSERT_TRUE(also_one.has_value());
  EXPECT_EQ(*also_one, one_int);
}

TEST(Hex, WritesLowerCaseWithoutPadding) {
  struct Case {
    std::int64_t value;
    std::string_view text;
  };
  // Only the top word is written without padding. 2^32 has the words {0, 1}, and its low word must
  // still give eight zeros; 0x123456789ab splits into 123 and 456789ab.
  constexpr Case cases[] = {{0, "0"},
                            {255, "ff"},
                            {-16, "-10"},
                            {1LL << 32, "100000000"},
                            {0x1000000F, "1000000f"},
                            {-0x123456789ab, "-123456789ab"},
                            {1, "1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(hex(integer_from_i64(c.value)), c.text);
  }
}

// Texts that GMP writes in every radix parse back to the same value, in lower and upper case, and hex
// agrees with GMP's base-16 text.
TEST(RadixDifferential, AgreesWithGmpInEveryRadix) {
  std::mt19937_64 rng(20240601);
  for (std::uint32_t radix = 2; radix <= 36; ++radix) {
    for (const std::size_t words : {1, 2, 3, 8, 17, 40}) {
      const Integer value = test::random_integer(rng, words, true, words % 2 == 1);
      SCOPED_TRACE(testing::Message() << "radix " << radix << ", " << words << " words");
      const mpz_class reference = test::to_mpz(value);
      // GMP writes lower-case digits up to radix 36 and a minus sign but no plus, so this first
      // pass covers the plain form of the text.
      std::string text = reference.get_str(static_cast<int>(radix));
      const auto parsed = integer_from_radix(text, radix);
      ASSERT_TRUE(parsed.has_value()) << parsed.error().message;
      EXPECT_EQ(*parsed, value);

      // The cast matters because toupper is defined only for values of unsigned char and EOF,
      // while char may be signed.
      for (char& c : text)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      // The zeros have to go between the sign and the digits: "-ff" becomes "-00FF" once in upper
      // case, and "ff" becomes "+00FF".
      const std::string padded = text[0] == '-' ? "-00" + text.substr(1) : "+00" + text;
      const auto upper = integer_from_radix(padded, radix);
      ASSERT_TRUE(upper.has_value()) << upper.error().message;
      EXPECT_EQ(*upper, value);

      EXPECT_EQ(hex(value), reference.get_str(16));
    }
  }
}

}  // namespace
}  // namespace brak::bigint
