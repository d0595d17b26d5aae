/*
 * Tests the way back from share lines to a secret: keys turns text into points, lpi turns points
 * into one value per piece, and combine goes from lines to the secret. Static assertions come
 * first and fail the build if a result type would not clear its memory. The runtime tests then use
 * small primes that can be worked by hand, and a real split for combine. The refusal tables
 * compare whole messages, so they also fix which check wins when an input is wrong in two ways.
 */
#include "engine/recover.hpp"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/base64url.hpp"
#include "engine/chunk.hpp"
#include "engine/default_field.hpp"
#include "engine/default_field_points.hpp"
#include "engine/generate.hpp"
#include "engine/hex_codec.hpp"
#include "engine/integer_points.hpp"
#include "engine/share_text.hpp"
#include "engine/test_values.hpp"
#include "engine/threshold.hpp"
#include "support/integer_print.hpp"

namespace brak::engine {
namespace {

using bigint::Integer;
using test::default_config;
using test::small;
using test::with_prime;

// Every way out of the engine with a recovered secret, or with decoded bytes that may be a piece of one,
// gives a text whose blocks are cleared when they are freed: a plain std::string there would leave the
// secret in the heap after the text has grown, moved or ended.
template <class T>
constexpr bool clearing = std::is_same_v<std::remove_cvref_t<T>, SecretString>;
// Looks through the result wrapper at its value_type, since the wrapper itself is never a
// SecretString.
template <class R>
constexpr bool clearing_result = clearing<typename std::remove_cvref_t<R>::value_type>;
// The calls stand inside decltype, so they are not evaluated and the empty arguments do not
// matter; just the return type counts.
static_assert(clearing_result<decltype(combine(std::declval<std::span<const std::string>>(), PrimeConfig{}))>);
static_assert(clearing_result<decltype(detail::combine(std::declval<std::span<const std::string>>(),
                                                       PrimeConfig{}, false))>);
static_assert(
    clearing_result<decltype(detail::combine_default_field(std::declval<std::span<const std::string>>()))>);
static_assert(clearing_result<decltype(combine_points(PointList{}, PrimeConfig{}))>);
static_assert(clearing_result<decltype(merge(std::span<const Integer>{}))>);
static_assert(clearing_result<decltype(std::declval<const DefaultFieldPoints&>().combine())>);
static_assert(clearing_result<decltype(std::declval<const IntegerPoints&>().combine())>);
// These two hand over the text directly, without a result wrapper that can hold an error, so the
// plain trait is used.
static_assert(clearing<decltype(std::declval<CheckedLines>().secret)>);
static_assert(clearing<decltype(merge_field_values({}))>);
static_assert(clearing_result<decltype(decode(""))> && clearing_result<decltype(url_decode(""))>);

// The outer list holds the share lines, and each inner list holds one line's (x, y) pairs, one per
// piece. Piece i is therefore read down the lines at index i.
PointList points_of(std::initializer_list<std::initializer_list<std::pair<int, int>>> entries) {
  PointList points;
  for (const auto& entry : entries) {
    std::vector<Point> line;
    for (const auto& [x, y] : entry)
      line.push_back(Point{.x = small(x), .y = small(y)});
    points.push_back(std::move(line));
  }
  return points;
}

// Gives one coordinate as share text; an x field followed by a y field makes one chunk. EXPECT is
// used because ASSERT cannot stand in a function that returns a value, so a failed conversion is
// recorded and the empty string returned.
std::string field(std::int32_t value) {
  const auto text = to_base_64(small(value));
  EXPECT_TRUE(text.has_value());
  return text ? *text : std::string{};
}

TEST(Lpi, InterpolatesEveryPieceAtZero) {
  struct Case {
    std::string name;
    PointList points;
    std::vector<std::int32_t> values;
  };
  // With a single line the polynomial through each piece's one point is constant, so the values at
  // zero are the y values themselves, 4 and 3.
  const Case cases[] = {
      // 2 + 2x through (1, 4) and (2, 6): terms 120 and 36, 156 = 2 (mod 7).
      {"two points", points_of({{{1, 4}}, {{2, 6}}}), {2}},
      {"either order", points_of({{{2, 6}}, {{1, 4}}}), {2}},
      // 3 + x + x^2 and 5 + 4x, each piece with its own x values.
      {"two pieces", points_of({{{1, 5}, {4, 0}}, {{2, 2}, {5, 4}}, {{3, 1}, {6, 1}}}), {3, 5}},
      {"one line", points_of({{{1, 4}, {2, 3}}}), {4, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto values = lpi(c.points, with_prime(small(7)));
    ASSERT_TRUE(values.has_value()) << values.error().message;
    std::vector<Integer> expected;
    for (const std::int32_t v : c.values)
      expected.push_back(small(v));
    EXPECT_EQ(*values, expected);
  }
}

TEST(Lpi, RefusesWhatItCannotInterpolate) {
  struct Case {
    std::string name;
    PointList points;
    std::int32_t prime;
    std::string message;
  };
  // Line lengths are compared before any inverse is taken, so a repeated x behind a longer line
  // still reports the lengths. For the composite case, x values 1 and 3 differ by 2, which shares
  // a factor with 8 and has no inverse. Prime 0 gives a different message for one line than for
  // two.
  const Case cases[] = {
      {"no entry", {}, 7, "no share given"},
      {"shorter later line", points_of({{{1, 4}, {2, 3}}, {{2, 6}}}), 7, "share lengths differ"},
      {"longer later line", points_of({{{1, 4}}, {{2, 6}, {3, 3}}}), 7, "share lengths differ"},
      {"longer line, then the same x twice", points_of({{{1, 4}}, {{2, 6}, {3, 3}}, {{1, 4}}}), 7,
       "share lengths differ"},
      {"same x twice", points_of({{{1, 4}}, {{1, 4}}}), 7, "math.big: No multiplicative inverse"},
      {"composite prime", points_of({{{1, 4}}, {{3, 6}}}), 8, "math.big: No multiplicative inverse"},
      {"prime 0, two lines", points_of({{{1, 4}}, {{2, 6}}}), 0, "math.big: Cannot divide by zero"},
      {"prime 0, one line", points_of({{{1, 4}}}), 0, "math.big: Modulus `n` must be greater than 1"},
      {"prime 1", points_of({{{1, 4}}, {{2, 6}}}), 1, "math.big: Modulus `n` must be greater than 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto values = lpi(c.points, with_prime(small(c.prime)));
    ASSERT_FALSE(values.has_value());
    EXPECT_EQ(values.error().message, c.message);
  }
}

TEST(Keys, DecodesEveryChunkOfEveryLine) {
  // The first line holds the chunks (1, 4) and (2, 3), the second just (5, 6). Decoding accepts
  // the unequal lengths; it is lpi that refuses them.
  const std::vector<std::string> shares = {field(1) + field(4) + field(2) + field(3), field(5) + field(6)};
  const auto points = keys(shares, default_config());
  ASSERT_TRUE(points.has_value());
  ASSERT_EQ(points->size(), 2u);
  ASSERT_EQ((*points)[0].size(), 2u);
  ASSERT_EQ((*points)[1].size(), 1u);
  EXPECT_EQ((*points)[0][1].x, small(2));
  EXPECT_EQ((*points)[0][1].y, small(3));
  EXPECT_EQ((*points)[1][0].x, small(5));
  EXPECT_EQ((*points)[1][0].y, small(6));
}

class Combine : public testing::Test {
 protected:
  void SetUp() override {
    // The split draws on the kernel's random source, so the lines differ from run to run and the
    // tests may rely on the secret and the line length, not on the text. A fatal failure here
    // keeps the test body from running, so the bodies can index three lines unchecked.
    auto made = new_(2, 3, "hello", default_config(), test::kernel_source(), true);
    ASSERT_TRUE(made.has_value()) << made.error().message;
    lines = *made;
  }
  std::vector<std::string> lines;
};

TEST_F(Combine, RebuildsFromAnyTwoOfThreeLinesOrAllOfThem) {
  // Pairs appear in both orders and the full set in two, because neither the order nor a line
  // beyond the minimum may change the result.
  const std::vector<std::vector<std::size_t>> subsets = {{0, 1}, {1, 0},    {0, 2},
                                                         {2, 1}, {0, 1, 2}, {2, 0, 1}};
  for (const auto& subset : subsets) {
    std::vector<std::string> chosen;
    for (const std::size_t i : subset)
      chosen.push_back(lines[i]);
    const auto secret = combine(chosen, default_config());
    ASSERT_TRUE(secret.has_value()) << secret.error().message;
    EXPECT_EQ(*secret, "hello");
  }
  // One line alone gives no error, only not the secret.
  const auto one = combine(std::vector<std::string>{lines[0]}, default_config());
  // A single point interpolates to its own y, and nothing in the line tells that a second one was
  // needed.
  ASSERT_TRUE(one.has_value());
  EXPECT_NE(*one, "hello");
}

TEST_F(Combine, RefusesBadInput) {
  // One chunk is 88 characters, two fields of 44, so dropping the first character leaves 87.
  const std::string bad_first = lines[0].substr(1);
  // Repeating the line gives a well-formed line of two chunks, used to provoke a length mismatch
  // with the one-chunk lines.
  const std::string two_chunks = lines[0] + lines[0];
  // A chosen y at x = 0, and at x = 2p: either would make the lines give that y whatever the others hold.
  const std::string forged_zero = field(0) + field(77);
  // 2p is not zero as a number but is zero modulo p, so a check of the raw value would let it
  // through. It takes 33 bytes, which still fill exactly 44 characters, so the forged line passes
  // the length check and is refused for its x.
  const auto two_primes = to_base_64(default_prime() + default_prime());
  ASSERT_TRUE(two_primes.has_value());
  const std::string forged_two_primes = *two_primes + field(77);
  struct Case {
    std::string name;
    std::vector<std::string> shares;
    std::string prime_text;
    std::string message;
  };
  // The order of checks shows in the cases with two faults. A bad prime text is reported even with
  // no share or with a forged x. Over the prime 1 the modulus error comes ahead of the x of 0,
  // while over the prime 0 a lone forged line is still an invalid share.
  const Case cases[] = {
      {"bad prime before anything", {}, "abc", "bad prime value abc"},
      {"no share", {}, "", "no share given"},
      {"empty line", {lines[0], ""}, "", "invalid share"},
      {"87 characters", {bad_first}, "", "invalid share"},
      {"89 characters", {lines[0] + "A"}, "", "invalid share"},
      {"line given twice", {lines[0], lines[0]}, "", "math.big: No multiplicative inverse"},
      {"forged x of 0", {lines[0], lines[1], forged_zero}, "", "invalid share"},
      {"forged x of 2p", {lines[0], forged_two_primes}, "", "invalid share"},
      {"x of 0 before a bad prime text", {forged_zero}, "x", "bad prime value x"},
      {"x of 0 over the prime 1",
       {lines[0], forged_zero},
       "1",
       "math.big: Modulus `n` must be greater than 1"},
      {"x of 0 over the prime 0", {forged_zero}, "0", "invalid share"},
      {"fewer chunks later", {two_chunks, lines[1]}, "", "share lengths differ"},
      {"more chunks later", {lines[1], two_chunks}, "", "share lengths differ"},
      {"more chunks later, then a line twice", {lines[0], two_chunks, lines[0]}, "", "share lengths differ"},
      {"prime 0, two lines", {lines[0], lines[1]}, "0", "math.big: Cannot divide by zero"},
      {"prime 1", {lines[0], lines[1]}, "1", "math.big: Modulus `n` must be greater than 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An empty prime_text leaves the default prime in force; any other text takes its place or is
    // refused.
    const auto secret = combine(c.shares, PrimeConfig{.prime_text = c.prime_text, .prime = default_prime()});
    ASSERT_FALSE(secret.has_value());
    EXPECT_EQ(secret.error().message, c.message);
  }
}

}  // namespace
}  // namespace brak::engine
