/*
 * Exercises new_, which splits a secret into share lines, at its limits: refused arguments, a
 * random source that runs dry, the order of draws, fields with no value to spare and a minimum of
 * one. Where the draws matter, the tests feed new_ scripted bytes and check the lines, the error
 * or the requests made; the others use the kernel source and check widths or recover the secret
 * with combine. A line is a run of chunks, one per 32-byte piece of the secret, with the x field
 * before the y field.
 */
#include "engine/generate.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "bigint/arithmetic.hpp"
#include "engine/recover.hpp"
#include "engine/share_text.hpp"
#include "engine/test_values.hpp"
#include "platform/scripted_source.hpp"
#include "support/integer_print.hpp"

namespace brak::engine {
namespace {

using bigint::Integer;
using test::default_config;
using test::small;
using test::with_prime;

// A failed encoding is recorded and yields an empty string, because gtest's ASSERT macros cannot
// be used in a function that returns a value.
std::string field(std::int32_t value) {
  const auto text = to_base_64(small(value));
  EXPECT_TRUE(text.has_value());
  return text ? *text : std::string{};
}

// A 32-byte piece whose value is the last byte: small enough for a small prime.
std::string small_piece(std::uint8_t value) {
  // Pieces are read big-endian and short ones are padded with zeros on the right, so the leading
  // zeros are needed: "a" alone would become 0x61 followed by 31 zero bytes, far above 251.
  return std::string(31, '\0') + static_cast<char>(value);
}

TEST(New, RefusesBadArgumentsBeforeDrawing) {
  const std::string two_to_264_plus_1 =
      "29642774844752946028434172162224104410437116074403984394101141506025761187823617";
  // The default prime is 2^256 - 189, so its last byte is 256 - 189 = 67, or 0x43, after 31 bytes
  // of 0xff. Ending in 0x42 gives p - 1, the largest piece that is accepted.
  std::string at_prime(31, '\xff');
  at_prime += '\x43';
  std::string below_prime(31, '\xff');
  below_prime += '\x42';
  struct Case {
    std::string name;
    std::string prime_text;
    std::int32_t minimum, share_count;
    std::string secret;
    std::string message;
  };
  // Several cases break two rules at once, so the message shows which check runs first. The size
  // cases count distinct values: pieces * (minimum - 1 + share_count) are needed and 1 to p - 2
  // are available. Two pieces at 2 of 4 need 2 * (1 + 4) = 10, but p = 11 offers nine.
  const Case cases[] = {
      {"bad prime first", "abc", 5, 3, "x", "bad prime value abc"},
      {"minimum above count", "", 5, 3, "x", "5 can't exceed 3"},
      {"threshold test before the minimum", "", 0, -5, "x", "0 can't exceed -5"},
      {"minimum 0", "", 0, 3, "x", "minimum must be at least 1"},
      {"negative minimum", "", -2, 3, "x", "minimum must be at least 1"},
      {"minimum before the prime's size", two_to_264_plus_1, 0, 3, "x", "minimum must be at least 1"},
      {"prime above 2^264", two_to_264_plus_1, 2, 3, "", "prime too large for the share format"},
      {"piece equal to the prime", "", 2, 3, at_prime, "secret piece 0 is not below the prime"},
      {"second piece above the prime", "", 2, 3, below_prime + std::string(32, '\xff'),
       "secret piece 1 is not below the prime"},
      {"byte above a small prime", "251", 3, 5, "a", "secret piece 0 is not below the prime"},
      {"pieces before the field's size", "7", 3, 5, "a", "secret piece 0 is not below the prime"},
      {"field too small", "7", 3, 5, small_piece(3), "prime too small for the number of shares"},
      {"prime 2", "2", 1, 1, small_piece(1), "prime too small for the number of shares"},
      {"two pieces, field too small", "11", 2, 4, small_piece(1) + small_piece(2),
       "prime too small for the number of shares"},
      {"empty secret", "", 2, 3, "", "invalid share "},
      {"prime 1", "1", 2, 3, "x", "`n` cannot be 0 or negative."},
      {"prime 1, minimum 1", "1", 1, 3, "x", "`n` cannot be 0 or negative."},
      {"prime 0", "0", 2, 3, "x", "`n` cannot be 0 or negative."},
      {"negative prime", "-7", 2, 3, "x", "`n` cannot be 0 or negative."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Any draw would fail with the read error: none of these cases may reach the random source.
    test::ScriptedSource source;
    // The prime field stays at the default throughout: a non-empty prime_text takes precedence
    // over it, and an empty one leaves it in force.
    const auto lines = new_(c.minimum, c.share_count, c.secret,
                            PrimeConfig{.prime_text = c.prime_text, .prime = default_prime()}, source, true);
    ASSERT_FALSE(lines.has_value());
    EXPECT_EQ(lines.error().message, c.message);
    EXPECT_TRUE(source.requests().empty());
  }
}

TEST(New, AcceptsPrimesUpTo2To264) {
  // Every value below 2^264 still fits a 44-character field.
  const PrimeConfig config{
      .prime_text = "29642774844752946028434172162224104410437116074403984394101141506025761187823616",
      .prime = default_prime()};
  const auto lines = new_(2, 3, "x", config, test::kernel_source(), true);
  ASSERT_TRUE(lines.has_value()) << lines.error().message;
  for (const std::string& line : *lines)
    EXPECT_EQ(line.size(), chunk_width);
}

TEST(New, StopsWithTheReadErrorOfAFailingSource) {
  // The second case has bytes for the coefficient but fails on the first x.
  for (const std::size_t available : {0u, 32u}) {
    SCOPED_TRACE(available);
    // One piece with minimum 2 has a single coefficient, so 32 bytes of 1 satisfy that draw: the
    // value 0x0101...01 is nonzero and below p.
    test::ScriptedSource source(std::vector<std::uint8_t>(available, 1));
    const auto lines = new_(2, 3, "secret", default_config(), source, true);
    ASSERT_FALSE(lines.has_value());
    EXPECT_EQ(lines.error().kind, "crypto.rand.ReadError");
    EXPECT_EQ(lines.error().message, "crypto.rand.read() error reading random bytes");
  }
}

TEST(New, DrawsCoefficientsFirstThenXShareByShareAndSkipsUsedValues) {
  // p = 251: one byte per draw. Pieces 5 and 7; minimum 2, two shares.
  // Coefficients: 10 (piece 0), then 10 and 0 are used, 20 (piece 1).
  // x values: 250 is out of range, 30 and 40 (share 0), 50 and 60 (share 1).
  test::ScriptedSource source({10, 10, 0, 20, 250, 30, 40, 50, 60});
  const auto lines = new_(2, 2, small_piece(5) + small_piece(7), with_prime(small(251)), source, true);
  ASSERT_TRUE(lines.has_value()) << lines.error().message;
  EXPECT_EQ(source.remaining(), 0u);
  // Six values are kept (two coefficients and four x values) and three are thrown away (the second
  // 10, the 0 and the 250), which makes nine requests of one byte.
  EXPECT_EQ(source.requests(), std::vector<std::int32_t>(9, 1));
  // y = 5 + 10x and 7 + 20x modulo 251.
  const std::vector<std::string> expected = {field(30) + field(54) + field(40) + field(54),
                                             field(50) + field(3) + field(60) + field(203)};
  // For example, share 0 has 5 + 10 * 30 = 305, which is 54 modulo 251, and 7 + 20 * 40 = 807,
  // which is also 54.
  EXPECT_EQ(*lines, expected);
}

TEST(New, UsesEveryValueOfAFieldThatIsJustLargeEnough) {
  // p = 11 leaves the nine values 1 to 9: 2 coefficients and 7 x values take all of them.
  const auto lines = new_(3, 7, small_piece(4), with_prime(small(11)), test::kernel_source(), true);
  ASSERT_TRUE(lines.has_value()) << lines.error().message;
  ASSERT_EQ(lines->size(), 7u);
  std::set<std::string> xs;
  for (const std::string& line : *lines)
    xs.insert(line.substr(0, field_width));
  EXPECT_EQ(xs.size(), 7u);
  // Any three of the seven lines must do, in any order, so the lines are taken out of sequence.
  const auto secret =
      combine(std::vector<std::string>{(*lines)[6], (*lines)[2], (*lines)[4]}, with_prime(small(11)));
  ASSERT_TRUE(secret.has_value());
  EXPECT_EQ(std::string_view(*secret), small_piece(4));
}

TEST(New, WithMinimumOneEveryLineCarriesThePieces) {
  // 33 bytes make two pieces, the second holding "b" and 31 zero bytes of padding.
  const std::string secret = std::string(32, 'a') + "b";
  const auto lines = new_(1, 3, secret, default_config(), test::kernel_source(), true);
  ASSERT_TRUE(lines.has_value()) << lines.error().message;
  ASSERT_EQ(lines->size(), 3u);
  std::string a_digits;
  for (int i = 0; i < 32; ++i)
    a_digits += "61";
  const auto piece_0 = to_base_64(test::from_hex(a_digits));
  const auto piece_1 = to_base_64(test::from_hex("62" + std::string(62, '0')));
  ASSERT_TRUE(piece_0 && piece_1);
  for (const std::string& line : *lines) {
    ASSERT_EQ(line.size(), 2 * chunk_width);
    EXPECT_EQ(line.substr(field_width, field_width), *piece_0);
    EXPECT_EQ(line.substr(chunk_width + field_width), *piece_1);
    // With minimum 1 there are no coefficients, so y is the piece itself and the x values are the
    // sole random part. They must differ between the chunks of a line too.
    EXPECT_NE(line.substr(0, field_width), line.substr(chunk_width, field_width));
    const auto alone = combine(std::vector<std::string>{line}, default_config());
    ASSERT_TRUE(alone.has_value());
    // Equality with the 33-byte secret also shows that combine drops the zero padding.
    EXPECT_EQ(std::string_view(*alone), secret);
  }
}

}  // namespace
}  // namespace brak::engine
