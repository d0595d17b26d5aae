#include "engine/threshold.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "bigint/arithmetic.hpp"
#include "bigint/convert.hpp"
#include "bigint/mod_inverse.hpp"
#include "engine/chunk.hpp"
#include "engine/field_values.hpp"
#include "engine/prime.hpp"
#include "engine/recover.hpp"
#include "engine/test_values.hpp"
#include "runtime/verify.hpp"
#include "support/integer_print.hpp"

namespace brak::engine {
namespace {

using bigint::Integer;
using bigint::mod_euclid;

// One split: the points of every piece, piece-major, and the constant terms.
struct Split {
  std::vector<std::vector<Integer>> xs;  // [piece][line]
  std::vector<std::vector<Integer>> ys;
  // One per piece and below the prime. A polynomial's constant term is its value at 0, so these
  // compare directly with Outcome::values.
  std::vector<Integer> secrets;
};

// What a check finds: the lines left out and every piece's value at 0.
struct Outcome {
  // Zero-based and ascending, each line once, even if it is off in several pieces; the defaulted
  // comparison depends on that order.
  std::vector<std::size_t> off_lines;
  std::vector<Integer> values;
  bool operator==(const Outcome&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and calls it when an EXPECT_EQ on outcomes
// fails; without it the message would show raw bytes.
void PrintTo(const Outcome& o, std::ostream* out) {
  *out << "off {";
  for (const std::size_t j : o.off_lines)
    *out << ' ' << j;
  *out << " } values {";
  for (const Integer& v : o.values)
    *out << " 0x" << bigint::hex(v);
  *out << " }";
}

// Uniform enough for tests: 40 bytes are 320 bits, 64 more than a 256-bit prime has, so the
// reduction leaves hardly any bias. The result is in [0, p) and can be 0; callers that need
// another value draw again.
Integer random_below(std::mt19937_64& random, const Integer& p) {
  std::array<std::uint8_t, 40> bytes{};
  for (std::uint8_t& b : bytes)
    b = static_cast<std::uint8_t>(random());
  return mod_euclid(bigint::integer_from_bytes(bytes, 1), p);
}

// Operands may be negative or unreduced, as the differences in brute_force are: mod_euclid brings
// the product into [0, p), so -3 at 257 becomes 254.
Integer mul(const Integer& a, const Integer& b, const Integer& p) {
  return mod_euclid(a * b, p);
}

// Every piece a random polynomial of degree below k, evaluated at distinct non-zero x values.
Split make_split(std::mt19937_64& random, const Integer& p, std::size_t lines, std::size_t k,
                 std::size_t pieces) {
  // Needs k of at least 1, as poly.back() is read, and more than `lines` residues in the field, or
  // the search for distinct non-zero x values would not end. The smallest prime used, 257, is
  // ample for nine lines.
  Split split;
  for (std::size_t i = 0; i < pieces; ++i) {
    std::vector<Integer> poly(k);
    for (Integer& c : poly)
      c = random_below(random, p);
    std::vector<Integer> xs;
    while (xs.size() < lines) {
      Integer x = random_below(random, p);
      // A point at x = 0 would show the secret itself, and two equal x values in a piece would
      // leave the interpolation a zero denominator.
      if (x.signum != 0 && !bigint::contains(xs, x)) xs.push_back(std::move(x));
    }
    std::vector<Integer> ys;
    for (const Integer& x : xs) {
      // Horner's rule from the top coefficient down. With poly {5, 2, 3}, x = 4 and p = 257, y
      // goes 3, 3 * 4 + 2 = 14, 14 * 4 + 5 = 61. For k = 1 the loop does not run and y is the
      // constant.
      Integer y = poly.back();
      for (std::size_t t = k - 1; t-- > 0;)
        y = mod_euclid(y * x + poly[t], p);
      ys.push_back(std::move(y));
    }
    split.xs.push_back(std::move(xs));
    split.ys.push_back(std::move(ys));
    split.secrets.push_back(poly[0]);
  }
  return split;
}

// Point (line, piece) moved off its polynomial by a random non-zero amount.
void spoil(Split& split, std::size_t line, std::size_t piece, std::mt19937_64& random, const Integer& p) {
  // Starts at 0 so that the loop draws at least once. A delta from 1 to p - 1 is sure to change y
  // mod p.
  Integer delta;
  while (delta.signum == 0)
    delta = random_below(random, p);
  split.ys[piece][line] = mod_euclid(split.ys[piece][line] + delta, p);
}

// Point (line, piece) given another x, still non-zero and unlike the others: off its polynomial unless the
// draw lands on it.
void spoil_x(Split& split, std::size_t line, std::size_t piece, std::mt19937_64& random, const Integer& p) {
  std::vector<Integer>& xs = split.xs[piece];
  Integer x;
  while (x.signum == 0 || bigint::contains(xs, x))
    x = random_below(random, p);
  xs[line] = std::move(x);
}

// The reference: over every subset of k lines, the polynomial through them by plain Lagrange evaluation;
// one that at most e = (lines - k) / 2 points miss is the answer.
std::optional<Outcome> brute_force(const Split& split, const Integer& p, std::size_t k) {
  const std::size_t lines = split.xs.front().size();
  // Needs k <= lines, or the unsigned difference wraps. Within this e the answer is unique, so the
  // first subset that fits will do: two polynomials missing at most e points each agree on at
  // least lines - 2e >= k points and are therefore the same. For 7 lines at k = 3, e is 2 and they
  // share 7 - 4 = 3 points.
  const std::size_t e = (lines - k) / 2;
  Outcome outcome;
  std::vector<bool> off(lines, false);
  for (std::size_t i = 0; i < split.xs.size(); ++i) {
    const auto& xs = split.xs[i];
    const auto& ys = split.ys[i];
    // Value at z of the polynomial through the lines whose bits are set in subset. At the x of a
    // chosen line it gives back that line's y, so only lines outside the subset can count as
    // missed.
    const auto at = [&](std::uint32_t subset, const Integer& z) {
      Integer sum;
      for (std::size_t j = 0; j < lines; ++j) {
        if ((subset >> j & 1) == 0) continue;
        Integer num = bigint::integer_from_int(1);
        Integer den = bigint::integer_from_int(1);
        for (std::size_t t = 0; t < lines; ++t) {
          if (t == j || (subset >> t & 1) == 0) continue;
          num = mul(num, z - xs[t], p);
          den = mul(den, xs[j] - xs[t], p);
        }
        // The x values are distinct and below the prime, so no factor of den is 0 mod p and the
        // inverse exists.
        const auto inverse = bigint::mod_inverse(mod_euclid(den, p), p);
        EXPECT_TRUE(inverse.has_value());
        sum = mod_euclid(sum + ys[j] * mul(num, *inverse, p), p);
      }
      return sum;
    };
    bool found = false;
    for (std::uint32_t subset = 0; subset < (1U << lines) && !found; ++subset) {
      if (static_cast<std::size_t>(std::popcount(subset)) != k) continue;
      std::vector<std::size_t> missed;
      // Stops at e + 1 misses, which already rule the subset out.
      for (std::size_t t = 0; t < lines && missed.size() <= e; ++t) {
        if (at(subset, xs[t]) != ys[t]) missed.push_back(t);
      }
      if (missed.size() > e) continue;
      found = true;
      for (const std::size_t t : missed)
        off[t] = true;
      outcome.values.push_back(at(subset, Integer{}));
    }
    // One piece without a fitting polynomial refuses the whole split, whatever the other pieces
    // gave.
    if (!found) return std::nullopt;
  }
  for (std::size_t j = 0; j < lines; ++j) {
    if (off[j]) outcome.off_lines.push_back(j);
  }
  return outcome;
}

// The arithmetic kinds: Integer at a prime, or the default prime's FieldElement path.
struct Kind {
  std::string name;
  Integer prime;
  // Picks the overload in check. The FieldElement one takes no prime, so prime must then be the
  // default prime.
  bool field;
};

// The order matters: HasRepeatedX takes entries 0 and 3 by index.
std::vector<Kind> kinds() {
  const Integer m127 = bigint::pow(bigint::integer_from_int(2), 127) - bigint::integer_from_int(1);
  return {{"Integer 257", bigint::integer_from_int(257), false},
          {"Integer 2^127 - 1", m127, false},
          {"Integer default prime", default_prime(), false},
          {"FieldElement", default_prime(), true}};
}

// The check of the split's points on the default prime's field type, the fit's values as Integers.
template <class... Allowed>
Result<Outcome> field_check(const Split& split, std::size_t k, Allowed... allowed) {
  const std::size_t pieces = split.xs.size();
  const std::size_t lines = split.xs.front().size();
  std::vector<FieldElement> xs(lines * pieces);
  std::vector<FieldElement> ys(lines * pieces);
  for (std::size_t j = 0; j < lines; ++j) {
    for (std::size_t i = 0; i < pieces; ++i) {
      xs[j * pieces + i] = test::to_field(split.xs[i][j]);
      ys[j * pieces + i] = test::to_field(split.ys[i][j]);
    }
  }
  auto fit = fit_threshold(xs, ys, lines, k, allowed...);
  if (!fit) return std::unexpected(fit.error());
  Outcome outcome{.off_lines = fit->off_lines, .values = {}};
  for (const FieldElement& v : fit->values)
    outcome.values.push_back(test::to_integer(v));
  return outcome;
}

// The check of the split's points on one kind. The Integer path gets some coordinates above the prime,
// as share text can carry them for a small prime.
Result<Outcome> check(const Kind& kind, const Split& split, std::size_t k, std::mt19937_64& random) {
  const std::size_t pieces = split.xs.size();
  const std::size_t lines = split.xs.front().size();
  if (kind.field) return field_check(split, k);
  PointList points(lines);
  for (std::size_t j = 0; j < lines; ++j) {
    for (std::size_t i = 0; i < pieces; ++i) {
      Point point{.x = split.xs[i][j], .y = split.ys[i][j]};
      if (kind.prime < default_prime() && random() % 4 == 0) point.x = point.x + kind.prime;
      if (kind.prime < default_prime() && random() % 4 == 0) point.y = point.y + kind.prime * kind.prime;
      points[j].push_back(std::move(point));
    }
  }
  auto fit = fit_threshold(points, kind.prime, k);
  if (!fit) return std::unexpected(fit.error());
  return Outcome{.off_lines = fit->off_lines, .values = fit->values};
}

// Random splits, with wrong points (a wrong y, or now and then a wrong x) on whole lines or scattered over
// the pieces, from none up to one past the number that can be corrected: the check finds what the search
// over every subset finds.
TEST(FitThreshold, AgreesWithBruteForceOverSubsets) {
  std::mt19937_64 random(20261220);
  for (const Kind& kind : kinds()) {
    for (std::size_t lines = 1; lines <= 9; ++lines) {
      for (std::size_t k = 1; k <= lines; ++k) {
        const std::size_t e = (lines - k) / 2;
        for (std::size_t wrong = 0; wrong <= std::min(e + 1, lines); ++wrong) {
          for (const bool scattered : {false, true}) {
            SCOPED_TRACE(testing::Message() << kind.name << ": " << lines << " lines, threshold " << k << ", "
                                            << wrong << (scattered ? " wrong per piece" : " wrong lines"));
            Split split = make_split(random, kind.prime, lines, k, 3);
            std::vector<std::size_t> order(lines);
            for (std::size_t j = 0; j < lines; ++j)
              order[j] = j;
            std::shuffle(order.begin(), order.end(), random);
            for (std::size_t i = 0; i < 3; ++i) {
              if (scattered) std::shuffle(order.begin(), order.end(), random);
              for (std::size_t w = 0; w < wrong; ++w) {
                if (random() % 4 == 0) {
                  spoil_x(split, order[w], i, random, kind.prime);
                } else {
                  spoil(split, order[w], i, random, kind.prime);
                }
              }
            }
            const auto expected = brute_force(split, kind.prime, k);
            const auto got = check(kind, split, k, random);
            if (!expected) {
              ASSERT_FALSE(got.has_value());
              EXPECT_EQ(got.error().message, too_many_wrong_message);
              continue;
            }
            ASSERT_TRUE(got.has_value()) << got.error().message;
            EXPECT_EQ(*got, *expected);
            // Up to e wrong, every piece comes back as it was made.
            if (wrong <= e && k < lines) {
              EXPECT_EQ(got->values, split.secrets);
            }
          }
        }
      }
    }
  }
}

// Wrong points placed by hand: (line, piece) pairs.
TEST(FitThreshold, NamesTheLinesThatDoNotFit) {
  struct Case {
    std::string name;
    std::size_t lines, k, pieces;
    std::vector<std::pair<std::size_t, std::size_t>> wrong;
    std::optional<std::vector<std::size_t>> off;  // nothing: too many wrong
  };
  // The limit (lines - k) / 2 holds for each piece by itself. Seven lines at threshold 3 allow
  // two, so six lines off, two in each of three pieces, still pass, while three in one piece do
  // not. Four lines at 3 allow none: the misfit is noticed but cannot be placed.
  const Case cases[] = {
      {"all good", 5, 3, 2, {}, std::vector<std::size_t>{}},
      {"one of five at three", 5, 3, 1, {{1, 0}}, std::vector<std::size_t>{1}},
      {"one of four at three", 4, 3, 1, {{3, 0}}, std::nullopt},
      {"two of seven, one among the first three",
       7,
       3,
       2,
       {{0, 0}, {0, 1}, {5, 0}, {5, 1}},
       std::vector<std::size_t>{0, 5}},
      {"three of seven", 7, 3, 1, {{2, 0}, {4, 0}, {6, 0}}, std::nullopt},
      {"wrong only in the second piece", 5, 3, 2, {{4, 1}}, std::vector<std::size_t>{4}},
      {"other lines in every piece",
       7,
       3,
       3,
       {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}},
       std::vector<std::size_t>{0, 1, 2, 3, 4, 5}},
      {"threshold one", 4, 1, 1, {{0, 0}}, std::vector<std::size_t>{0}},
      {"threshold one, two of four", 4, 1, 1, {{0, 0}, {2, 0}}, std::nullopt},
  };
  std::mt19937_64 random(18);
  for (const Kind& kind : kinds()) {
    for (const Case& c : cases) {
      SCOPED_TRACE(kind.name + ": " + c.name);
      Split split = make_split(random, kind.prime, c.lines, c.k, c.pieces);
      for (const auto& [line, piece] : c.wrong)
        spoil(split, line, piece, random, kind.prime);
      const auto got = check(kind, split, c.k, random);
      if (!c.off) {
        ASSERT_FALSE(got.has_value());
        EXPECT_EQ(got.error().message, too_many_wrong_message);
        continue;
      }
      ASSERT_TRUE(got.has_value()) << got.error().message;
      EXPECT_EQ(got->off_lines, *c.off);
      EXPECT_EQ(got->values, split.secrets);
    }
  }
}

// Beyond what a search over subsets can check: the field path and the Integer path at the default prime
// find the same lines and values, the wrong lines placed among the first fitted (so that the further
// fits and the full decoder run) or anywhere; up to the allowed number the lines are exactly the wrong
// ones, one more is refused, and a smaller allowance than floor((M - K) / 2) holds.
TEST(FitThreshold, FieldAndIntegerAgreeOnLargerSets) {
  std::mt19937_64 random(2027);
  const std::vector<Kind> both = {kinds()[2], kinds()[3]};
  for (const std::size_t lines : {12, 40}) {
    for (const std::size_t k : {std::size_t{2}, lines / 3, lines / 2}) {
      const std::size_t e = (lines - k) / 2;
      for (const std::size_t allowed : {e, e / 2}) {
        for (const std::size_t wrong : {std::size_t{1}, allowed, allowed + 1}) {
          if (wrong == 0) continue;
          for (const bool at_front : {true, false}) {
            SCOPED_TRACE(testing::Message()
                         << lines << " lines, threshold " << k << ", " << allowed << " allowed, " << wrong
                         << " wrong" << (at_front ? " at the front" : " anywhere"));
            Split split = make_split(random, default_prime(), lines, k, 3);
            std::vector<std::size_t> order(lines);
            for (std::size_t j = 0; j < lines; ++j)
              order[j] = j;
            if (!at_front) std::shuffle(order.begin(), order.end(), random);
            // Every k-th line from the front meets each of the fits through k lines in turn.
            std::vector<std::size_t> off;
            for (std::size_t w = 0; w < wrong; ++w) {
              const std::size_t line = at_front ? (w * k + w / (lines / k)) % lines : order[w];
              if (std::find(off.begin(), off.end(), line) != off.end()) continue;
              off.push_back(line);
              for (std::size_t i = 0; i < 3; ++i)
                spoil(split, line, i, random, default_prime());
            }
            std::sort(off.begin(), off.end());
            std::vector<Result<Outcome>> got;
            for (const Kind& kind : both) {
              const std::size_t pieces = split.xs.size();
              if (kind.field) {
                got.push_back(field_check(split, k, allowed));
              } else {
                PointList points(lines);
                for (std::size_t j = 0; j < lines; ++j) {
                  for (std::size_t i = 0; i < pieces; ++i)
                    points[j].push_back(Point{.x = split.xs[i][j], .y = split.ys[i][j]});
                }
                auto fit = fit_threshold(points, default_prime(), k, allowed);
                if (!fit) {
                  got.emplace_back(std::unexpected(fit.error()));
                  continue;
                }
                got.emplace_back(Outcome{.off_lines = fit->off_lines, .values = fit->values});
              }
            }
            ASSERT_EQ(got[0].has_value(), got[1].has_value());
            if (off.size() <= allowed) {
              ASSERT_TRUE(got[1].has_value()) << got[1].error().message;
              EXPECT_EQ(got[1]->off_lines, off);
              EXPECT_EQ(got[1]->values, split.secrets);
              EXPECT_EQ(*got[0], *got[1]);
            } else {
              ASSERT_FALSE(got[1].has_value());
              EXPECT_EQ(got[1].error().message, too_many_wrong_message);
              EXPECT_EQ(got[0].error().message, too_many_wrong_message);
            }
          }
        }
      }
    }
  }
}

// Pieces are fitted in blocks that share one inversion; a line found off in one block is avoided in the
// next. Line 0 is among the first fitted lines and off in every piece, line 7 only in the last piece.
TEST(FitThreshold, FindsOffLinesAcrossBlocksOfPieces) {
  std::mt19937_64 random(450);
  for (const Kind& kind : kinds()) {
    SCOPED_TRACE(kind.name);
    Split split = make_split(random, kind.prime, 9, 5, 450);
    for (std::size_t i = 0; i < 450; ++i)
      spoil(split, 0, i, random, kind.prime);
    spoil(split, 7, 449, random, kind.prime);
    const auto got = check(kind, split, 5, random);
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(got->off_lines, (std::vector<std::size_t>{0, 7}));
    EXPECT_EQ(got->values, split.secrets);
  }
}

// With every line fitting, or as many lines as the threshold (nothing to check), the values are those of
// the normal path over all lines, which may be longer than the first.
TEST(FitThreshold, GivesWhatLpiGivesWhenNothingIsLeftOut) {
  std::mt19937_64 random(7);
  for (const Kind& kind : kinds()) {
    for (const std::size_t k : {3, 5}) {
      SCOPED_TRACE(testing::Message() << kind.name << ", threshold " << k);
      Split split = make_split(random, kind.prime, 5, 3, 2);
      if (k == 5) spoil(split, 2, 1, random, kind.prime);
      PointList points(5);
      for (std::size_t j = 0; j < 5; ++j) {
        for (std::size_t i = 0; i < 2; ++i)
          points[j].push_back(Point{.x = split.xs[i][j], .y = split.ys[i][j]});
      }
      const auto expected = lpi(points, test::with_prime(kind.prime));
      ASSERT_TRUE(expected.has_value());
      const auto got = check(kind, split, k, random);
      ASSERT_TRUE(got.has_value()) << got.error().message;
      EXPECT_EQ(got->off_lines, std::vector<std::size_t>{});
      EXPECT_EQ(got->values, *expected);
      if (kind.field) continue;
      // A later line with a chunk more than the first: its extra point is not used.
      points[3].push_back(Point{.x = test::small(0), .y = test::small(1)});
      const auto longer = fit_threshold(points, kind.prime, k);
      ASSERT_TRUE(longer.has_value()) << longer.error().message;
      EXPECT_EQ(longer->off_lines, std::vector<std::size_t>{});
      EXPECT_EQ(longer->values, *expected);
    }
  }
}

TEST(FitThreshold, RefusesWhatTheNormalPathRefuses) {
  // One line for each size, holding that many points, with x = 1, 2, 3 and so on.
  const auto points_at = [](std::initializer_list<std::size_t> sizes) {
    PointList points;
    std::int32_t x = 1;
    for (const std::size_t size : sizes) {
      std::vector<Point> entry;
      for (std::size_t i = 0; i < size; ++i)
        entry.push_back(Point{.x = test::small(x), .y = test::small(5)});
      points.push_back(std::move(entry));
      ++x;
    }
    return points;
  };
  struct Case {
    std::string name;
    PointList points;
    std::int32_t prime;
    std::size_t k;
    std::string message;
  };
  // Rows with two faults fix the order of the checks: {2, 1} at threshold 3 has unequal lengths
  // and too few lines, and the lengths are reported.
  const Case cases[] = {
      {"threshold 0", points_at({1, 1}), 7, 0, "threshold must be at least 1"},
      {"fewer lines than the threshold", points_at({1, 1}), 7, 3, "need at least 3 shares, got 2"},
      {"a shorter later line", points_at({2, 1, 2}), 7, 2, "share lengths differ"},
      {"a shorter later line and too few lines", points_at({2, 1}), 7, 3, "share lengths differ"},
      {"no line", points_at({}), 7, 1, "need at least 1 shares, got 0"},
      {"prime 0", points_at({1, 1, 1}), 0, 2, "math.big: Cannot divide by zero"},
      {"prime 1", points_at({1, 1, 1}), 1, 2, "math.big: Modulus `n` must be greater than 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto fit = fit_threshold(c.points, test::small(c.prime), c.k);
    ASSERT_FALSE(fit.has_value());
    EXPECT_EQ(fit.error().message, c.message);
  }
  const std::vector<FieldElement> xs{field_one, test::limbs(0, 0, 0, 2)};
  for (const std::size_t k : {0, 3}) {
    const auto fit = fit_threshold(xs, xs, 2, k);
    ASSERT_FALSE(fit.has_value());
    EXPECT_EQ(fit.error().message, k == 0 ? "threshold must be at least 1" : "need at least 3 shares, got 2");
  }
}

// Distinct x values other than 0 are the caller's to check; a checked build stops where one is broken.
TEST(FitThreshold, StopsAtABrokenPreconditionInACheckedBuild) {
  if (!verify_build) GTEST_SKIP() << "only a checked build checks contracts";
  const auto point = [](std::int32_t x) {
    return std::vector<Point>{{.x = test::small(x), .y = test::small(2)}};
  };
  const PointList repeated{point(1), point(8), point(3)};  // 8 = 1 (mod 7)
  // EXPECT_EXIT runs the call in a child process, so the exit does not end the test run, and
  // matches the pattern against what the child wrote to stderr.
  EXPECT_EXIT((void)fit_threshold(repeated, test::small(7), 1), testing::ExitedWithCode(1),
              "^contract broken");
  const std::vector<FieldElement> xs{field_one, field_zero, test::limbs(0, 0, 0, 2)};
  EXPECT_EXIT((void)fit_threshold(xs, xs, 3, 2), testing::ExitedWithCode(1), "^contract broken");
}

// x values drawn from a few, some of them raised by the prime: has_repeated_x says yes exactly when the
// normal interpolation over all lines finds no inverse, on both kinds.
TEST(HasRepeatedX, AgreesWithTheNormalInterpolation) {
  std::mt19937_64 random(29);
  for (const Kind& kind : {kinds()[0], kinds()[3]}) {
    for (int round = 0; round < 200; ++round) {
      const std::size_t lines = 1 + random() % 6;
      const std::size_t pieces = 1 + random() % 3;
      PointList points(lines);
      std::vector<FieldElement> xs(lines * pieces);
      for (std::size_t j = 0; j < lines; ++j) {
        for (std::size_t i = 0; i < pieces; ++i) {
          // Twelve possible values over up to six lines make repeats frequent, and 0 is left out
          // so that a repeat is the one reason to refuse. At 257, 5 and 262 are the same x, which
          // a comparison without reduction would miss.
          Integer x = test::small(static_cast<std::int32_t>(1 + random() % 12));
          if (!kind.field && random() % 3 == 0) x = x + kind.prime;
          xs[j * pieces + i] = test::to_field(x);
          points[j].push_back(Point{.x = std::move(x), .y = test::small(1)});
        }
      }
      SCOPED_TRACE(testing::Message() << kind.name << ", round " << round);
      const auto values = lpi(points, test::with_prime(kind.prime));
      const bool refused = !values.has_value() && values.error().message == no_inverse_message;
      // Any refusal must be the missing inverse; another error would make the comparison below
      // meaningless.
      EXPECT_EQ(refused, !values.has_value());
      EXPECT_EQ(kind.field ? has_repeated_x(xs, lines) : has_repeated_x(points, kind.prime), refused);
    }
  }
}

TEST(MergeFieldValues, GivesTheBytesOfMerge) {
  // No value at all, a zero value alone or last, and values with runs of zero bytes: places where
  // two ways of merging could keep different bytes.
  const std::vector<std::vector<FieldElement>> cases = {
      {},
      {field_zero},
      {test::limbs(0x4142000000000000ULL, 0, 0, 0)},
      {test::limbs(0x4142000000000000ULL, 0, 0, 0x100), field_zero},
      test::random_elements(3, 5),
  };
  for (const auto& values : cases) {
    std::vector<Integer> integers;
    for (const FieldElement& v : values)
      integers.push_back(test::to_integer(v));
    const auto expected = merge(integers);
    ASSERT_TRUE(expected.has_value());
    EXPECT_EQ(merge_field_values(values), *expected);
  }
}

}  // namespace
}  // namespace brak::engine
