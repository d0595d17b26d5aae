// Both paths at the default prime: the FieldElement path that new_ and combine take, and the general
// Integer path, on the same random bytes and the same lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bigint/arithmetic.hpp"
#include "engine/default_field_points.hpp"
#include "engine/generate.hpp"
#include "engine/recover.hpp"
#include "engine/share_text.hpp"
#include "engine/test_values.hpp"
#include "platform/random.hpp"
#include "platform/scripted_source.hpp"

namespace brak::engine {
namespace {

// A deterministic stream of 32-byte candidates from a seed, with the cases that drawing rejects mixed in:
// candidates at p - 1 and above, zeros, and repeats of an earlier candidate. Every draw at the default
// prime reads 32 bytes, so both paths see the same candidates.
class DrawStream {
 public:
  explicit DrawStream(std::uint64_t seed) : random_(seed) {}

  platform::RandomSource source() {
    return platform::byte_source([this](std::int32_t count, std::span<std::uint8_t> destination) {
      for (std::int32_t i = 0; i < count; ++i)
        destination[static_cast<std::size_t>(i)] = next_byte();
      return count;
    });
  }

 private:
  std::uint8_t next_byte() {
    if (at_ == block_.size()) {
      at_ = 0;
      const auto kind = random_() % 16;
      if (kind == 0) {
        block_.fill(0xff);
        block_[31] = static_cast<std::uint8_t>(0x42 + random_() % 0xbe);  // p - 1 up to 2^256 - 1
      } else if (kind == 1) {
        block_.fill(0);
      } else if (kind == 2 && !earlier_.empty()) {
        block_ = earlier_[random_() % earlier_.size()];
      } else {
        for (std::uint8_t& b : block_)
          b = static_cast<std::uint8_t>(random_());
        earlier_.push_back(block_);
      }
    }
    return block_[at_++];
  }

  std::mt19937_64 random_;
  std::array<std::uint8_t, 32> block_{};
  std::size_t at_ = 32;
  std::vector<std::array<std::uint8_t, 32>> earlier_{};
};

std::string secret_of(std::size_t length, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::string secret(length, '\0');
  for (char& c : secret)
    c = static_cast<char>(1 + random() % 255);
  return secret;
}

// The field path of comb gives the secret, or the error, of the Integer path for the same lines.
void expect_combined_as_the_integer_path(const std::vector<std::string>& lines) {
  const auto fast = detail::combine(lines, test::default_config(), true);
  const auto reference = detail::combine(lines, test::default_config(), false);
  ASSERT_EQ(fast.has_value(), reference.has_value())
      << (fast ? reference.error().message : fast.error().message);
  if (fast) {
    EXPECT_EQ(*fast, *reference);
  } else {
    EXPECT_EQ(fast.error().message, reference.error().message);
  }
}

Result<std::vector<std::string>> generate(bool field_path, std::int32_t minimum, std::int32_t share_count,
                                          const std::string& secret, std::uint64_t seed) {
  DrawStream stream(seed);
  platform::RandomSource source = stream.source();
  return new_(minimum, share_count, secret, test::default_config(), source, field_path);
}

// The field path's lines handed out one at a time (from its one reused buffer) and collected.
Result<std::vector<std::string>> collect_each(std::int32_t minimum, std::int32_t share_count,
                                              const std::string& secret, platform::RandomSource& source) {
  std::vector<std::string> lines;
  auto made = new_(minimum, share_count, secret, test::default_config(), source, true, {},
                     [&lines](std::string_view line) { lines.emplace_back(line); });
  if (!made) return made;
  EXPECT_TRUE(made->empty());
  return lines;
}

// generate's field path, its lines handed out one at a time: the same lines, or the same error.
void expect_each_as_generated(const Result<std::vector<std::string>>& fast, std::int32_t minimum,
                              std::int32_t share_count, const std::string& secret, std::uint64_t seed) {
  DrawStream stream(seed);
  platform::RandomSource source = stream.source();
  const auto each = collect_each(minimum, share_count, secret, source);
  ASSERT_EQ(each.has_value(), fast.has_value());
  if (fast) {
    EXPECT_EQ(*each, *fast);
  } else {
    EXPECT_EQ(each.error().message, fast.error().message);
  }
}

TEST(DefaultField, GenerationGivesTheLinesOfTheIntegerPath) {
  struct Case {
    std::size_t length;
    std::int32_t minimum, share_count;
  };
  const Case cases[] = {
      {0, 2, 3},  {1, 1, 1},  {1, 1, 3},    {1, 2, 3},  {31, 3, 5},      {32, 2, 2},
      {32, 5, 5}, {33, 3, 5}, {64, 10, 12}, {65, 4, 9}, {1000, 10, 100}, {65536, 3, 5},
  };
  for (const Case& c : cases) {
    for (const std::uint64_t seed : {1u, 2u}) {
      SCOPED_TRACE(testing::Message()
                   << c.length << " bytes, " << c.minimum << " of " << c.share_count << ", seed " << seed);
      const std::string secret = secret_of(c.length, seed);
      const auto fast = generate(true, c.minimum, c.share_count, secret, seed);
      const auto reference = generate(false, c.minimum, c.share_count, secret, seed);
      expect_each_as_generated(fast, c.minimum, c.share_count, secret, seed);
      ASSERT_EQ(fast.has_value(), reference.has_value());
      if (fast) {
        EXPECT_EQ(*fast, *reference);
      } else {
        EXPECT_EQ(fast.error().message, reference.error().message);
      }
    }
  }
  // Secrets with zero bytes and pieces at and around the prime (p - 2, p - 1, p, p + 1, 2^256 - 1), also
  // as a later or a shorter last piece: the same lines, or the same refusal naming the same piece.
  const auto near_prime = [](char last) { return std::string(31, '\xff') + last; };
  const std::string below_prime = near_prime('\x42');
  const std::string plain(32, 'x');
  const std::vector<std::string> secrets = {
      std::string(40, '\0'),
      near_prime('\x41'),
      below_prime,
      below_prime + below_prime,
      near_prime('\x43'),
      near_prime('\x44'),
      near_prime('\xff'),
      plain + near_prime('\x43'),
      plain + plain + near_prime('\x44') + "tail",
      plain + std::string(31, '\xff'),
      std::string(31, '\xff'),
  };
  for (const std::string& secret : secrets) {
    SCOPED_TRACE(testing::PrintToString(secret));
    const auto fast = generate(true, 2, 3, secret, 3);
    const auto reference = generate(false, 2, 3, secret, 3);
    expect_each_as_generated(fast, 2, 3, secret, 3);
    ASSERT_EQ(fast.has_value(), reference.has_value());
    if (fast) {
      EXPECT_EQ(*fast, *reference);
    } else {
      EXPECT_EQ(fast.error().message, reference.error().message);
    }
  }
  const auto at_prime = generate(true, 2, 3, plain + near_prime('\x43'), 3);
  ASSERT_FALSE(at_prime.has_value());
  EXPECT_EQ(at_prime.error().message, "secret piece 1 is not below the prime");
  for (const bool field_path : {true, false}) {
    platform::RandomSource failing =
        platform::byte_source([](std::int32_t, std::span<std::uint8_t>) { return -1; });
    const auto lines = new_(2, 3, "secret", test::default_config(), failing, field_path);
    ASSERT_FALSE(lines.has_value());
    EXPECT_EQ(lines.error().kind, "crypto.rand.ReadError");
  }
}

// Random candidates where exactly one is changed: made a copy of an earlier one, or zero. In a large call
// the single repeat must still be found, however far apart its two draws are.
platform::RandomSource one_repeat_source(std::uint64_t seed, std::size_t at,
                                         std::optional<std::size_t> copy_of) {
  auto state = std::make_shared<std::pair<std::mt19937_64, std::vector<std::uint8_t>>>(
      std::mt19937_64(seed), std::vector<std::uint8_t>());
  return platform::byte_source([state, at, copy_of](std::int32_t count, std::span<std::uint8_t> destination) {
    auto& [random, stream] = *state;
    for (std::int32_t i = 0; i < count; ++i) {
      const std::size_t k = stream.size();
      std::uint8_t b = static_cast<std::uint8_t>(random() >> 40);
      if (k / 32 == at) b = copy_of ? stream[*copy_of * 32 + k % 32] : 0;
      stream.push_back(b);
      destination[static_cast<std::size_t>(i)] = b;
    }
    return count;
  });
}

TEST(DefaultField, GenerationFindsASingleRepeatAnywhereInALargeCall) {
  // 65 536 bytes, 3 of 9: 2 048 pieces, 4 096 coefficients, then 18 432 x values (more values than the
  // check of repeats takes in one part).
  const std::string secret = secret_of(65536, 7);
  struct Case {
    std::size_t at;
    std::optional<std::size_t> copy_of;
  };
  const Case cases[] = {
      {22527, 0},             // the last x repeats the first coefficient
      {22527, 4095},          // the last x repeats the last coefficient
      {21000, 5000},          // two x values of different shares
      {4096, 4095},           // the first x repeats the coefficient drawn just before it
      {22527, std::nullopt},  // the last x is zero
      {2000, std::nullopt},   // a coefficient is zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at << " " << (c.copy_of ? std::to_string(*c.copy_of) : "zero"));
    std::vector<std::vector<std::string>> made;
    for (const bool field_path : {true, false}) {
      platform::RandomSource source = one_repeat_source(c.at + 1, c.at, c.copy_of);
      auto lines = new_(3, 9, secret, test::default_config(), source, field_path);
      ASSERT_TRUE(lines.has_value());
      made.push_back(*std::move(lines));
    }
    EXPECT_EQ(made[0], made[1]);
    platform::RandomSource source = one_repeat_source(c.at + 1, c.at, c.copy_of);
    const auto each = collect_each(3, 9, secret, source);
    ASSERT_TRUE(each.has_value());
    EXPECT_EQ(*each, made[1]);
  }
}

TEST(DefaultField, GenerationOfLinesLargeEnoughForThreadsGivesTheLinesOfTheIntegerPath) {
  // 16 385 pieces a line: the chunks are shared among threads, in ranges that do not end on a multiple
  // of the check's runs. Random candidates (no repeat), and the draw stream with repeats, which takes
  // the sequential rule and writes the lines again.
  const std::string secret = secret_of(16385 * 32 - 5, 9);
  for (const bool repeats : {false, true}) {
    SCOPED_TRACE(repeats);
    std::vector<std::vector<std::string>> made;
    for (const bool field_path : {true, false}) {
      DrawStream stream(4);
      platform::RandomSource source = repeats ? stream.source() : one_repeat_source(4, SIZE_MAX, 0);
      auto lines = new_(3, 3, secret, test::default_config(), source, field_path);
      ASSERT_TRUE(lines.has_value());
      made.push_back(*std::move(lines));
    }
    EXPECT_EQ(made[0], made[1]);
    DrawStream stream(4);
    platform::RandomSource source = repeats ? stream.source() : one_repeat_source(4, SIZE_MAX, 0);
    const auto each = collect_each(3, 3, secret, source);
    ASSERT_TRUE(each.has_value());
    EXPECT_EQ(*each, made[1]);
  }
}

TEST(DefaultField, GenerationRejectsCandidatesFromPMinusOneUpAndKeepsPMinusTwo) {
  // Candidates p - 1, 2^256 - 1, p, p - 2, p - 3, then small ones: 2 of 2 keeps p - 2 as its coefficient
  // and p - 3 as its first x.
  const auto candidate = [](std::uint8_t last) {
    std::vector<std::uint8_t> c(32, 0xff);
    c[31] = last;
    return c;
  };
  std::vector<std::uint8_t> bytes;
  for (const std::uint8_t last : {0x42, 0xff, 0x43, 0x41, 0x40}) {
    const auto c = candidate(last);
    bytes.insert(bytes.end(), c.begin(), c.end());
  }
  bytes.resize(bytes.size() + 32, 0);
  bytes.back() = 7;
  std::vector<std::vector<std::string>> made;
  for (const bool field_path : {true, false}) {
    test::ScriptedSource source(bytes);
    auto lines = new_(2, 2, "secret", test::default_config(), source, field_path);
    ASSERT_TRUE(lines.has_value());
    EXPECT_EQ(source.remaining(), 0u);
    made.push_back(*std::move(lines));
  }
  EXPECT_EQ(made[0], made[1]);
  EXPECT_EQ(made[0][0].substr(0, 44), "_________________________________________0A=");
}

TEST(DefaultField, GenerationReadsNoByteBeyondWhatTheIntegerPathReads) {
  // 2 pieces, 3 of 4: 2 * 2 coefficients and 4 * 2 x values, 12 draws of 32 bytes, none rejected. With
  // exactly those bytes both paths succeed; with one draw fewer both fail with the source's error, also
  // though the field path draws the next candidate ahead.
  std::mt19937_64 random(12);
  std::vector<std::uint8_t> bytes(12 * 32);
  for (std::uint8_t& b : bytes)
    b = static_cast<std::uint8_t>(random() >> 40);
  const std::string secret = secret_of(40, 12);
  for (const std::size_t draws : {12u, 11u, 4u, 3u}) {
    SCOPED_TRACE(draws);
    std::vector<Result<std::vector<std::string>>> results;
    for (const bool field_path : {true, false}) {
      test::ScriptedSource source(std::vector<std::uint8_t>(bytes.begin(), bytes.begin() + 32 * draws));
      results.push_back(new_(3, 4, secret, test::default_config(), source, field_path));
      EXPECT_EQ(source.remaining(), 0u);
    }
    ASSERT_EQ(results[0].has_value(), draws == 12);
    ASSERT_EQ(results[1].has_value(), draws == 12);
    if (draws == 12) {
      EXPECT_EQ(*results[0], *results[1]);
    } else {
      EXPECT_EQ(results[0].error().kind, "crypto.rand.ReadError");
      EXPECT_EQ(results[1].error().kind, "crypto.rand.ReadError");
    }
  }
}

TEST(DefaultField, GenerationTakesTheFastPathForTheDefaultPrimeGivenAsText) {
  const PrimeConfig given{.prime_text = std::string(prime_str), .prime = bigint::integer_from_int(7)};
  DrawStream a(5);
  DrawStream b(5);
  platform::RandomSource sa = a.source();
  platform::RandomSource sb = b.source();
  const auto with_text = new_(3, 5, "a secret", given, sa, true);
  const auto reference = new_(3, 5, "a secret", test::default_config(), sb, false);
  ASSERT_TRUE(with_text.has_value() && reference.has_value());
  EXPECT_EQ(*with_text, *reference);
}

// A field with its characters changed as the decoding allows: the same value.
std::string other_alphabet(std::string line) {
  for (char& c : line)
    c = c == '-' ? '+' : c == '_' ? '/' : c;
  return line;
}

// The field of value + p: 33 bytes (no "=") once the sum reaches 2^256.
std::string plus_prime(const std::string& field) {
  const auto value = from_base_64(field);
  EXPECT_TRUE(value.has_value());
  const auto text = to_base_64(*value + default_prime());
  EXPECT_TRUE(text.has_value());
  return *text;
}

TEST(DefaultField, CombinationGivesTheSecretOrErrorOfTheIntegerPath) {
  const std::string secret = secret_of(100, 7) + std::string(3, '\0') + "end";
  const auto made = generate(true, 3, 6, secret, 8);
  ASSERT_TRUE(made.has_value());
  const std::vector<std::string>& l = *made;
  const std::string p_field = std::string(41, '_') + "0M=";
  const auto with_field = [&](std::size_t line, std::size_t field, const std::string& text) {
    std::string changed = l[line];
    changed.replace(field * field_width, field_width, text);
    return changed;
  };
  const auto short_line = l[1].substr(0, chunk_width);
  struct Case {
    std::string name;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"three lines", {l[0], l[1], l[2]}},
      {"other three, other order", {l[5], l[3], l[1]}},
      {"all six", {l[0], l[1], l[2], l[3], l[4], l[5]}},
      {"too few lines give another value", {l[0], l[4]}},
      {"one line", {l[2]}},
      {"a line twice", {l[0], l[1], l[0]}},
      {"a line twice among enough", {l[0], l[1], l[2], l[1]}},
      {"the other alphabet", {other_alphabet(l[0]), l[1], other_alphabet(l[2])}},
      {"an x above the prime", {with_field(0, 0, plus_prime(l[0].substr(0, 44))), l[1], l[2]}},
      {"a y above the prime", {with_field(0, 3, plus_prime(l[0].substr(132, 44))), l[1], l[2]}},
      {"an x equal to the prime", {l[0], with_field(1, 2, p_field), l[2]}},
      {"a y equal to the prime", {l[0], l[1], with_field(2, 1, p_field)}},
      {"a y of the prime plus one", {l[0], l[1], with_field(2, 1, std::string(41, '_') + "0Q=")}},
      {"a character of code 123", {l[0], with_field(1, 3, std::string(43, 'A') + "{"), l[2]}},
      {"a byte above 127", {l[0], l[1], with_field(2, 0, "\xc3\xa9" + l[2].substr(2, 42))}},
      {"an empty line", {l[0], "", l[2]}},
      {"a line of 87 characters", {l[0], l[1].substr(1), l[2]}},
      {"a line of 89 characters", {l[0], l[1] + "A", l[2]}},
      {"an empty first line", {"", l[1], l[2]}},
      {"a shorter later line", {l[0], short_line, l[2]}},
      {"a shorter line, then a bad one", {l[0], short_line, l[2].substr(3)}},
      {"a shorter line, then the same x twice", {l[0], short_line, l[0]}},
      {"a longer later line", {short_line, l[1], l[2]}},
      {"a longer later line with a bad extra chunk", {short_line, l[1], with_field(2, 3, p_field)}},
      {"a field of 31 bytes", {with_field(0, 1, std::string(42, 'Q') + "=="), l[1], l[2]}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_combined_as_the_integer_path(c.lines);
  }
  const std::vector<std::string> chosen = {l[4], l[0], l[2]};
  const auto rebuilt = combine(chosen, test::default_config());
  ASSERT_TRUE(rebuilt.has_value());
  EXPECT_EQ(std::string_view(*rebuilt), secret.substr(0, secret.size()));
}

TEST(DefaultField, CombinationRebuildsLargeSecretsAndManyLinesAsTheIntegerPath) {
  struct Case {
    std::size_t length;
    std::int32_t minimum, share_count;
  };
  for (const Case& c : {Case{65536, 3, 5}, Case{20000, 3, 3}, Case{1000, 10, 100}, Case{32, 200, 300}}) {
    SCOPED_TRACE(testing::Message() << c.length << " bytes, " << c.minimum << " of " << c.share_count);
    const std::string secret = secret_of(c.length, 9);
    const auto lines = generate(true, c.minimum, c.share_count, secret, 10);
    ASSERT_TRUE(lines.has_value());
    const auto fast = detail::combine(*lines, test::default_config(), true);
    const auto reference = detail::combine(*lines, test::default_config(), false);
    ASSERT_TRUE(fast.has_value() && reference.has_value());
    EXPECT_EQ(std::string_view(*fast), secret);
    EXPECT_EQ(std::string_view(*reference), secret);
  }
}

// The three-line sum on one worker and on several, blocks of pieces handed out from one counter: the same
// secret, byte for byte, from lines of the same stream, and the same refusal for lines with a repeated x
// (a line given twice). 300 KiB: 9 600 pieces, 29 blocks, so every worker takes several.
TEST(DefaultField, ThreeLineSumGivesTheSameOnOneAndOnSeveralThreads) {
  const std::string secret = secret_of(300 * 1024, 31);
  const auto lines = generate(true, 3, 5, secret, 32);
  ASSERT_TRUE(lines.has_value());
  const std::vector<std::string> three(lines->begin() + 1, lines->begin() + 4);
  const std::vector<std::string> repeated = {(*lines)[0], (*lines)[2], (*lines)[0]};
  std::vector<std::string> rebuilt;
  for (std::size_t workers : {1, 2, 4, 7}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    detail::set_three_line_workers(workers);
    const auto got = combine(three, test::default_config());
    const auto refused = combine(repeated, test::default_config());
    detail::set_three_line_workers(0);
    ASSERT_TRUE(got.has_value()) << got.error().message;
    EXPECT_EQ(std::string_view(*got), secret);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message, "math.big: No multiplicative inverse");
  }
}

// combs of three lines from several threads at once, each spreading its own sum over four workers: each
// gives its own secret (no state is shared between calls).
TEST(DefaultField, ThreeLineSumsFromSeveralThreadsAtOnceEachGiveTheirSecret) {
  constexpr std::size_t callers = 3;
  std::vector<std::string> secrets;
  std::vector<std::vector<std::string>> inputs;
  for (std::size_t c = 0; c < callers; ++c) {
    secrets.push_back(secret_of(200 * 1024, 40 + c));
    const auto lines = generate(true, 3, 3, secrets.back(), 50 + c);
    ASSERT_TRUE(lines.has_value());
    inputs.push_back(*lines);
  }
  std::vector<Result<SecretString>> results(callers, fail("not run"));
  detail::set_three_line_workers(4);
  {
    std::vector<std::jthread> threads;
    for (std::size_t c = 0; c < callers; ++c)
      threads.emplace_back([&, c] { results[c] = combine(inputs[c], test::default_config()); });
  }
  detail::set_three_line_workers(0);
  for (std::size_t c = 0; c < callers; ++c) {
    ASSERT_TRUE(results[c].has_value()) << results[c].error().message;
    EXPECT_EQ(std::string_view(*results[c]), secrets[c]) << "caller " << c;
  }
}

// Fed a chunk at a time with no room taken first, as standard input feeds it, the collector's storage
// grows from its first pages past the move to huge pages (2 MiB of x values, 65 536 points) and keeps
// every point: three lines of 24 000 chunks and four of 24 000 (the three-line sum and the general one).
TEST(DefaultField, CollectorFedChunkByChunkKeepsEveryPointAsItGrows) {
  const std::string secret = secret_of(24000 * 32, 11);
  for (const std::int32_t share_count : {3, 4}) {
    SCOPED_TRACE(share_count);
    const auto lines = generate(true, 3, share_count, secret, 12);
    ASSERT_TRUE(lines.has_value());
    DefaultFieldPoints points;
    for (const std::string& line : *lines) {
      for (std::size_t at = 0; at < line.size(); at += chunk_width)
        ASSERT_TRUE(points.add_chunk(std::string_view(line).substr(at, chunk_width)));
      points.end_line();
    }
    const auto rebuilt = points.combine();
    ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error().message;
    EXPECT_EQ(std::string_view(*rebuilt), secret);
  }
}

// More lines than the threshold take the search for a lower degree; the Integer path always takes the full
// sum. Both must agree on consistent sets, on sets that mix two splits, with a point moved off the
// polynomial anywhere, with a line given twice, and with a zero x.
TEST(DefaultField, CombinationOfManyLinesGivesWhatTheFullSumGives) {
  const std::string secret = secret_of(70, 21);
  const auto a = generate(true, 3, 60, secret, 22);
  const auto b = generate(true, 3, 60, secret, 23);
  const auto high = generate(true, 20, 60, secret, 24);
  ASSERT_TRUE(a.has_value() && b.has_value() && high.has_value());
  const auto take = [](const std::vector<std::string>& from, std::size_t begin, std::size_t end) {
    return std::vector<std::string>(from.begin() + static_cast<std::ptrdiff_t>(begin),
                                    from.begin() + static_cast<std::ptrdiff_t>(end));
  };
  const auto join = [](std::vector<std::string> x, const std::vector<std::string>& y) {
    x.insert(x.end(), y.begin(), y.end());
    return x;
  };
  // The y field of piece 1 in line `line` replaced by that of another line: off the polynomial.
  const auto moved = [](std::vector<std::string> lines, std::size_t line) {
    lines[line].replace(chunk_width + field_width, field_width,
                        lines[(line + 1) % lines.size()].substr(chunk_width + field_width, field_width));
    return lines;
  };
  std::vector<std::string> interleaved;
  for (std::size_t i = 0; i < 30; ++i) {
    interleaved.push_back((*a)[i]);
    interleaved.push_back((*b)[i]);
  }
  struct Case {
    std::string name;
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {"all lines of a split", *a},
      {"seventeen lines", take(*a, 0, 17)},
      {"a high threshold, all lines", *high},
      {"a high threshold, too few lines", take(*high, 0, 19)},
      {"two splits, one after the other", join(take(*a, 0, 30), take(*b, 0, 30))},
      {"two splits, interleaved", interleaved},
      {"a point off the polynomial at the start", moved(*a, 0)},
      {"a point off the polynomial next to the fit", moved(*a, 3)},
      {"a point off the polynomial at the end", moved(*a, 59)},
      {"a point off a high polynomial", moved(*high, 40)},
      {"a line given twice, early", join(take(*a, 0, 30), take(*a, 1, 2))},
      {"a line given twice, late", join(*a, take(*a, 40, 41))},
      {"a second chunk given twice",
       join(*a, {(*b)[0].substr(0, chunk_width) + (*a)[7].substr(chunk_width)})},
      {"a zero x", join(*a, {std::string(43, 'A') + "=" + (*a)[0].substr(field_width)})},
      {"a longer last line", join(take(*a, 0, 20), {(*a)[20] + (*a)[20].substr(0, chunk_width)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_combined_as_the_integer_path(c.lines);
  }
  const auto rebuilt = combine(*a, test::default_config());
  ASSERT_TRUE(rebuilt.has_value());
  EXPECT_EQ(std::string_view(*rebuilt), secret);
}

// From a few thousand lines the full sum's denominators are shared among threads: every line of a split
// whose threshold is its number of lines has no polynomial of lower degree through it, so it takes that
// sum, and any denominator wrong in any thread's range gives another secret; a line given twice at the
// end makes a denominator 0 in the last range.
TEST(DefaultField, CombinationOfThousandsOfLinesTakesTheFullSumOnThreads) {
  const std::string secret = secret_of(32, 51);
  const auto lines = generate(true, 2100, 2100, secret, 52);
  ASSERT_TRUE(lines.has_value());
  const auto rebuilt = detail::combine(*lines, test::default_config(), true);
  ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error().message;
  EXPECT_EQ(std::string_view(*rebuilt), secret);
  std::vector<std::string> repeated = *lines;
  repeated.push_back(lines->back());
  const auto refused = detail::combine(repeated, test::default_config(), true);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().message, "math.big: No multiplicative inverse");
}

// Random sets of many lines: a random threshold, a random number of lines taken in random order, and
// sometimes a line of another split, a damaged y or a repeated line mixed in, against the full sum.
TEST(DefaultField, CombinationOfRandomSetsGivesWhatTheFullSumGives) {
  std::mt19937_64 random(41);
  for (int round = 0; round < 24; ++round) {
    const auto minimum = static_cast<std::int32_t>(1 + random() % 12);
    const auto share_count = static_cast<std::int32_t>(17 + random() % 50);
    SCOPED_TRACE(testing::Message() << "round " << round << ", " << minimum << " of " << share_count);
    const std::string secret = secret_of(1 + random() % 100, random());
    const auto made = generate(true, minimum, share_count, secret, random());
    const auto other = generate(true, minimum, share_count, secret, random());
    ASSERT_TRUE(made.has_value() && other.has_value());
    std::vector<std::string> lines = *made;
    std::shuffle(lines.begin(), lines.end(), random);
    lines.resize(17 + random() % (lines.size() - 16));
    const std::size_t at = random() % lines.size();
    switch (random() % 4) {
      case 0:
        lines[at] = (*other)[at];
        break;
      case 1: {
        std::string& y = lines[at];
        y[field_width + 5] = y[field_width + 5] == 'A' ? 'B' : 'A';
        break;
      }
      case 2:
        lines.push_back(lines[at]);
        break;
      default:
        break;
    }
    expect_combined_as_the_integer_path(lines);
  }
}

// The progress of comb on both paths and of gen: once per piece at most, rising to the total.
TEST(DefaultField, ProgressRisesToTheTotalOncePerPieceAtMost) {
  struct Seen {
    std::vector<std::pair<std::size_t, std::size_t>> steps;
  };
  const auto record = [](void* context, std::size_t done, std::size_t total) {
    static_cast<Seen*>(context)->steps.emplace_back(done, total);
  };
  const auto check = [](const Seen& seen, std::size_t pieces, std::size_t per_piece) {
    ASSERT_FALSE(seen.steps.empty());
    EXPECT_LE(seen.steps.size(), pieces);
    for (std::size_t k = 0; k < seen.steps.size(); ++k) {
      EXPECT_EQ(seen.steps[k].second, pieces * per_piece);
      if (k > 0) {
        EXPECT_GT(seen.steps[k].first, seen.steps[k - 1].first);
      }
    }
    EXPECT_EQ(seen.steps.back().first, pieces * per_piece);
  };
  const std::string secret = secret_of(5000, 31);  // 157 pieces
  Seen made;
  DrawStream stream(32);
  platform::RandomSource source = stream.source();
  const auto lines = new_(3, 40, secret, test::default_config(), source, true, Progress{record, &made});
  ASSERT_TRUE(lines.has_value());
  check(made, 157, 40);
  for (const std::size_t count : {3u, 40u}) {
    for (const bool field_path : {true, false}) {
      SCOPED_TRACE(testing::Message() << count << " lines, field path " << field_path);
      Seen seen;
      const std::vector<std::string> given(lines->begin(), lines->begin() + count);
      const auto rebuilt =
          detail::combine(given, test::default_config(), field_path, Progress{record, &seen});
      ASSERT_TRUE(rebuilt.has_value());
      EXPECT_EQ(std::string_view(*rebuilt), secret);
      check(seen, 157, count);
    }
  }
}

TEST(DefaultField, CombinationRefusesAnXThatIsZeroModuloThePrime) {
  // Such a point alone would decide the secret: its weight at zero is 1 and every other weight 0.
  const auto made = generate(true, 2, 3, "correct horse battery staple", 11);
  ASSERT_TRUE(made.has_value());
  const std::string forged_y = (*made)[0].substr(field_width, field_width);
  const std::string zero = std::string(43, 'A') + "=";
  const std::string p_field = std::string(41, '_') + "0M=";
  const std::string two_p = plus_prime(p_field);
  for (const std::string& x : {zero, two_p, std::string(43, 'A') + "A", std::string(42, 'A') + "=="}) {
    SCOPED_TRACE(x);
    const std::vector<std::string> lines = {(*made)[0], (*made)[1], x + forged_y};
    const auto rebuilt = combine(lines, test::default_config());
    ASSERT_FALSE(rebuilt.has_value());
    EXPECT_EQ(rebuilt.error().message, "invalid share");
  }
}

}  // namespace
}  // namespace brak::engine
