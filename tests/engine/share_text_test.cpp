/*
 * Checks the text form of the numbers in a share and the rules for a well-formed line. to_base_64
 * writes a number as a field of 44 characters and from_base_64 reads it back, accepting a wider
 * alphabet. is_valid_share and read_share must agree on whole lines: full chunks of an x and a y
 * field, no field equal to the prime, and, for a prime above 1, no x that is 0 modulo it.
 */
#include "engine/share_text.hpp"

#include <gtest/gtest.h>

#include <string>

#include "engine/test_values.hpp"
#include "support/integer_print.hpp"

namespace brak::engine {
namespace {

using bigint::Integer;
using test::default_config;
using test::from_hex;
using test::small;

// Every character 62: the bits 111110 over and over.
const std::string fbef_pattern = "fbefbefbefbefbefbefbefbefbefbefbefbefbefbefbefbefbefbefbefbefbef";

TEST(ToBase64, WritesA32ByteFieldOf44Characters) {
  const Integer p = default_prime();
  struct Case {
    std::string name;
    Integer value;
    std::string text;
  };
  // 255 traced: the last two bytes are 00 ff, which with two filling zero bits split into 000000
  // 001111 111100, that is A, P and 8. Values from p upwards are written as they are, not reduced.
  const Case cases[] = {
      {"zero", small(0), std::string(43, 'A') + "="},
      {"one", small(1), std::string(42, 'A') + "E="},
      {"255", small(255), std::string(41, 'A') + "P8="},
      {"p - 1", p - small(1), std::string(41, '_') + "0I="},
      {"p", p, std::string(41, '_') + "0M="},
      {"p + 1", p + small(1), std::string(41, '_') + "0Q="},
      // 64 hexadecimal digits get no leading zero, 63 get one.
      {"2^255", from_hex("8" + std::string(63, '0')), "g" + std::string(42, 'A') + "="},
      {"2^251", from_hex("8" + std::string(62, '0')), "C" + std::string(42, 'A') + "="},
      // Above 2^256 the field has 33 bytes and no padding, up to 2^264 - 1.
      {"2^256", from_hex("1" + std::string(64, '0')), "AQ" + std::string(42, 'A')},
      {"2^264 - 1", from_hex(std::string(66, 'f')), std::string(44, '_')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto text = to_base_64(c.value);
    ASSERT_TRUE(text.has_value()) << text.error().message;
    EXPECT_EQ(*text, c.text);
    const auto back = from_base_64(*text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, c.value);
  }
  // The message is the one the hex codec gives for a minus sign.
  const auto negative = to_base_64(small(-5));
  ASSERT_FALSE(negative.has_value());
  EXPECT_EQ(negative.error().message, "invalid hex char -");
}

TEST(FromBase64, ReadsTheDecodedBytesBigEndian) {
  const std::string p_minus_one = std::string(41, '_') + "0I=";
  std::string slashes = p_minus_one;
  for (char& c : slashes)
    c = c == '_' ? '/' : c;
  std::string commas = p_minus_one;
  for (char& c : commas)
    c = c == '_' ? ',' : c;
  struct Case {
    std::string text;
    Integer value;
  };
  // One character holds 6 bits, less than a byte, so "A" reads as 0. With 44 characters and no
  // padding there are 33 bytes, and B, the value 1, lands in the lowest bit. Slash and comma both
  // read as 63, like the underscore.
  const Case cases[] = {
      {"", small(0)},
      {"A", small(0)},
      {std::string(43, 'A') + "B", small(1)},  // 33 bytes
      {std::string(43, 'A') + "=", small(0)},
      {std::string(42, 'A') + "E=", small(1)},
      {slashes, default_prime() - small(1)},
      {commas, default_prime() - small(1)},
      {std::string(43, '-') + "=", from_hex(fbef_pattern)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto value = from_base_64(c.text);
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(*value, c.value);
  }
  // Dash, plus and dot all read as 62, while the brace, which lies beyond z, is refused.
  const auto dashes = from_base_64(std::string(43, '-') + "=");
  const auto pluses = from_base_64(std::string(43, '+') + "=");
  const auto dots = from_base_64(std::string(43, '.') + "=");
  ASSERT_TRUE(dashes && pluses && dots);
  EXPECT_EQ(*dashes, *pluses);
  EXPECT_EQ(*dashes, *dots);
  EXPECT_FALSE(from_base_64(std::string(43, 'A') + "{").has_value());
}

TEST(IsValidShare, ChecksLengthAndRefusesTheFieldEqualToThePrime) {
  const Integer p = default_prime();
  const std::string zero = std::string(43, 'A') + "=";
  const std::string one = std::string(42, 'A') + "E=";
  const std::string prime_field = std::string(41, '_') + "0M=";
  const std::string above_prime = std::string(41, '_') + "0Q=";
  // 2p = 2^257 - 378 takes 33 bytes and fills the 44 characters without padding, so the length of
  // the field does not give it away.
  const auto doubled = to_base_64(p + p);
  ASSERT_TRUE(doubled.has_value());
  const std::string two_primes = *doubled;
  struct Case {
    std::string name;
    std::string share;
    bool valid;
  };
  // Only whole chunks of 88 pass; 132 characters are one and a half. The multi-byte row is still
  // 88 long, because its two bytes replace two characters, and is refused for the bytes
  // themselves. p + 1 passes although p does not: a field is compared with the prime for equality,
  // not for order.
  const Case cases[] = {
      {"one chunk", one + zero, true},
      {"two chunks", one + zero + one + one, true},
      {"empty", "", false},
      {"87 characters", (one + zero).substr(1), false},
      {"89 characters", one + zero + "A", false},
      {"132 characters", one + zero + one, false},
      {"x equal to the prime", prime_field + one, false},
      {"y equal to the prime in a later chunk", one + one + one + prime_field, false},
      {"above the prime", above_prime + one, true},
      // An x of 0 modulo the prime would decide the secret alone; a y of 0 is an ordinary value.
      {"x of 0", zero + one, false},
      {"x of 0 in a later chunk", one + zero + zero + one, false},
      {"x of twice the prime", two_primes + one, false},
      {"y of 0", one + zero, true},
      {"y of twice the prime", one + two_primes, true},
      {"character above z", one.substr(0, 43) + "|" + zero, false},
      {"multi-byte character", "\xc3\xa9" + one.substr(2) + zero, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_valid_share(c.share, default_config()), c.valid);
    // The decoding that comb uses refuses exactly the same lines.
    const auto points = read_share(c.share, p);
    EXPECT_EQ(points.has_value(), c.valid);
    if (points) {
      EXPECT_EQ(points->size(), c.share.size() / chunk_width);
    }
  }
}

TEST(IsValidShare, ReadsThePrimeFromTheSetting) {
  const auto field_251 = to_base_64(small(251));
  const auto field_1 = to_base_64(small(1));
  ASSERT_TRUE(field_251 && field_1);
  // x = 1 and y = 251: valid until the prime is 251, when the y field equals it.
  const std::string share = *field_1 + *field_251;
  EXPECT_TRUE(is_valid_share(share, default_config()));
  EXPECT_FALSE(is_valid_share(share, PrimeConfig{.prime_text = "251", .prime = default_prime()}));
  EXPECT_FALSE(is_valid_share(share, test::with_prime(small(251))));
  // The text 250 wins over the member 251; were the member used, y would equal the prime and the
  // share would be refused.
  EXPECT_TRUE(is_valid_share(share, PrimeConfig{.prime_text = "250", .prime = small(251)}));
  // x = 251 and x = 502 are 0 modulo 251; over a prime of 1 or less no x is refused for that.
  EXPECT_FALSE(is_valid_share(*field_251 + *field_1, test::with_prime(small(251))));
  const auto field_502 = to_base_64(small(502));
  ASSERT_TRUE(field_502.has_value());
  EXPECT_FALSE(is_valid_share(*field_502 + *field_1, test::with_prime(small(251))));
  // 502 modulo 250 is 2, so x is not zero here.
  EXPECT_TRUE(is_valid_share(*field_502 + *field_1, test::with_prime(small(250))));
  const auto field_0 = to_base_64(small(0));
  ASSERT_TRUE(field_0.has_value());
  // Modulo 1 every x is 0, so the rule against a zero x would refuse every line.
  EXPECT_TRUE(is_valid_share(*field_0 + *field_251, test::with_prime(small(1))));
  EXPECT_TRUE(is_valid_share(*field_0 + *field_251, test::with_prime(small(-7))));
  // A prime text that does not parse makes every share invalid.
  EXPECT_FALSE(
      is_valid_share(*field_1 + *field_1, PrimeConfig{.prime_text = "abc", .prime = default_prime()}));
}

}  // namespace
}  // namespace brak::engine
