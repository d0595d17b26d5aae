#include "platform/random.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "bigint/convert.hpp"
#include "platform/scripted_source.hpp"
#include "support/integer_print.hpp"

namespace brak::platform {
namespace {

using test::ScriptedSource;

// Exactly count bytes of source through read_into, or its error.
Result<std::vector<std::uint8_t>> read_bytes(RandomSource& source, std::int32_t count) {
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::max(count, 0)), 0);
  if (auto filled = read_into(source, buffer); !filled) return std::unexpected(filled.error());
  return buffer;
}

// Takes a leading minus sign as well, as in "-ff". A parse failure is reported without stopping
// the test, since a fatal assertion cannot be used in a function that returns a value.
bigint::Integer from_hex(const std::string& digits) {
  auto value = bigint::integer_from_radix(digits, 16);
  EXPECT_TRUE(value.has_value());
  return value ? *value : bigint::Integer{};
}

TEST(Getrandom, FillsTheRequestFromTheKernel) {
  std::array<std::uint8_t, 256> buffer{};
  EXPECT_EQ(getrandom(256, buffer), 256);
  // 256 zero bytes from a working source are not a plausible outcome.
  EXPECT_TRUE(std::any_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b != 0; }));
  EXPECT_EQ(getrandom(0, buffer), 0);
}

TEST(GetrandomDeathTest, RefusesMoreThan256BytesAtOnce) {
  // Larger than the 257 bytes asked for, so the count alone triggers the exit.
  std::array<std::uint8_t, 300> buffer{};
  EXPECT_EXIT((void)getrandom(257, buffer), testing::ExitedWithCode(1),
              "^getrandom\\(\\) dont request more than 256 bytes at once\\.\n$");
}

TEST(Read, AsksForAtMost256BytesPerCall) {
  struct Case {
    std::int32_t count;
    std::vector<std::int32_t> requests;
  };
  const Case cases[] = {{0, {}}, {1, {1}}, {256, {256}}, {300, {256, 44}}, {512, {256, 256}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    std::vector<std::uint8_t> script(static_cast<std::size_t>(c.count));
    for (std::size_t i = 0; i < script.size(); ++i)
      script[i] = static_cast<std::uint8_t>(i * 7 + 1);
    ScriptedSource source(script);
    const auto bytes = read_bytes(source, c.count);
    ASSERT_TRUE(bytes.has_value());
    EXPECT_EQ(*bytes, script);
    EXPECT_EQ(source.requests(), c.requests);
  }
}

TEST(Read, CompletesShortCallsWithFurtherOnes) {
  std::vector<std::uint8_t> script(25);
  for (std::size_t i = 0; i < script.size(); ++i)
    script[i] = static_cast<std::uint8_t>(i + 1);
  ScriptedSource source(script, 10);
  const auto bytes = read_bytes(source, 25);
  ASSERT_TRUE(bytes.has_value());
  EXPECT_EQ(*bytes, script);
  EXPECT_EQ(source.requests(), (std::vector<std::int32_t>{25, 15, 5}));
}

TEST(Read, FailsWithReadErrorWhenTheSourceFails) {
  // The script runs out after 100 bytes, within the second call: no partial result is returned.
  ScriptedSource source(std::vector<std::uint8_t>(256 + 100, 1), 256);
  const auto partly = read_bytes(source, 600);
  ASSERT_FALSE(partly.has_value());
  EXPECT_EQ(partly.error().message, "crypto.rand.read() error reading random bytes");
  EXPECT_EQ(partly.error().kind, "crypto.rand.ReadError");
  EXPECT_EQ(error_text(partly.error()),
            "crypto.rand.ReadError: crypto.rand.read() error reading random bytes");

  // A source that writes nothing is a failure, not a call to repeat forever.
  RandomSource silent = byte_source([](std::int32_t, std::span<std::uint8_t>) { return 0; });
  const auto nothing = read_bytes(silent, 4);
  ASSERT_FALSE(nothing.has_value());
  EXPECT_EQ(nothing.error().kind, "crypto.rand.ReadError");
}

TEST(ReadInto, FillsTheBufferOrWipesIt) {
  std::array<std::uint8_t, 40> buffer{};
  {
    RandomSource kernel = kernel_random_source();
    ASSERT_TRUE(read_into(kernel, buffer).has_value());
    // 40 zero bytes from a working source are not a plausible outcome.
    EXPECT_TRUE(std::any_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b != 0; }));
    const auto more = read_bytes(kernel, 300);
    ASSERT_TRUE(more.has_value());
    EXPECT_EQ(more->size(), 300u);
  }
  // The script ends after 30 bytes: the 30 already written are wiped with the failure.
  ScriptedSource source(std::vector<std::uint8_t>(30, 0xa5), 10);
  const Status failed = read_into(source, buffer);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind, "crypto.rand.ReadError");
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(source.requests(), (std::vector<std::int32_t>{40, 30, 20, 10}));
  EXPECT_TRUE(read_into(source, {}).has_value()) << "an empty request makes no call";
  EXPECT_EQ(source.requests().size(), 4u);
}

TEST(ReadUnits, AsksADirectSourceUnitByUnitAndFailsAsReadInto) {
  std::vector<std::uint8_t> script(100);
  for (std::size_t i = 0; i < script.size(); ++i)
    script[i] = static_cast<std::uint8_t>(i + 1);
  {
    // The same calls as three reads of 32 bytes, and the same bytes as one read of 96.
    ScriptedSource source(script);
    std::array<std::uint8_t, 96> buffer{};
    ASSERT_TRUE(read_units(source, buffer, 32).has_value());
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), script.begin()));
    EXPECT_EQ(source.requests(), (std::vector<std::int32_t>{32, 32, 32}));
  }
  {
    // The script ends within the fourth unit: everything written is wiped.
    ScriptedSource source(script);
    // Three units take 96 of the 100 bytes and the fourth gets only 4, so the wipe must also cover
    // the units that were already complete.
    std::array<std::uint8_t, 128> buffer{};
    const Status failed = read_units(source, buffer, 32);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(failed.error().kind, "crypto.rand.ReadError");
    EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0; }));
  }
  {
    // The run's keystream fills the whole request in one go.
    RandomSource kernel = kernel_random_source();
    // 130 units of 32 bytes. Looking at the last 64 shows that the fill reaches the end of a long
    // request.
    std::vector<std::uint8_t> buffer(4096 + 64);
    ASSERT_TRUE(read_units(kernel, buffer, 32).has_value());
    EXPECT_TRUE(std::any_of(buffer.end() - 64, buffer.end(), [](std::uint8_t b) { return b != 0; }));
  }
}

// A whole source is asked for each request in one call, however long, by read_into and read_units
// alike; a call that fails fails the request with the read error and wipes what it wrote.
TEST(WholeSource, IsAskedOnceForEachRequestAndWipedWhenItFails) {
  std::vector<std::size_t> asked;
  bool fail = false;
  RandomSource source = whole_source([&](std::span<std::uint8_t> destination) {
    asked.push_back(destination.size());
    std::fill(destination.begin(), destination.end(), std::uint8_t{0x5a});
    return !fail;
  });
  std::vector<std::uint8_t> buffer(4096 + 32);
  ASSERT_TRUE(read_units(source, buffer, 32).has_value());
  ASSERT_TRUE(read_into(source, std::span(buffer).first(300)).has_value());
  EXPECT_EQ(asked, (std::vector<std::size_t>{4096 + 32, 300}));
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0x5a; }));
  fail = true;
  const Status failed = read_units(source, buffer, 32);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind, "crypto.rand.ReadError");
  EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(asked.size(), 3u);
}

TEST(IntBig, RefusesABoundOfZeroOrLessWithoutReading) {
  // Bytes are available, so the error can come only from the bound.
  ScriptedSource source({1, 2, 3});
  for (const char* bound : {"0", "-1", "-ff"}) {
    SCOPED_TRACE(bound);
    const auto value = int_big(source, from_hex(bound));
    ASSERT_FALSE(value.has_value());
    EXPECT_EQ(value.error().message, "`n` cannot be 0 or negative.");
  }
  EXPECT_TRUE(source.requests().empty());
}

TEST(IntBig, MasksToTheBitLengthAndRejectsValuesAboveTheMaximum) {
  const std::string p = "ffffffffffffffffffffffffffffffffffffffffffffffffffffffffffffff43";
  const std::vector<std::uint8_t> all_ff(32, 0xff);
  std::vector<std::uint8_t> p_bytes(31, 0xff);
  p_bytes.push_back(0x43);
  std::vector<std::uint8_t> below_p(31, 0xff);
  below_p.push_back(0x42);
  // The first vector is taken by value and extended as a copy, which leaves all_ff and p_bytes
  // unchanged for the caller.
  const auto join = [](std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  // Bytes are read most significant first, surplus high bits are cleared, and a value not below
  // the bound is dropped and drawn anew. For 0x101 the maximum is 256, which needs 9 bits in 2
  // bytes: ff 02 becomes 01 02 = 258 and is rejected, then fe 07 becomes 00 07 = 7. A bound of 1
  // leaves only 0, so nothing is read.
  struct Case {
    std::string bound;
    std::vector<std::uint8_t> script;
    std::string value;
    std::vector<std::int32_t> requests;
  };
  const Case cases[] = {
      {"1", {}, "0", {}},
      {"2", {0xff}, "1", {1}},
      {"2", {0xfe}, "0", {1}},
      {"5", {0xfd, 0xfc}, "4", {1, 1}},  // masked to 3 bits: 5 is rejected, 4 kept
      {"100", {0xff}, "ff", {1}},        // 256: a whole byte, no masking
      {"fa", {0xfa, 0xf9}, "f9", {1, 1}},
      {"101", {0xff, 0x02, 0xfe, 0x07}, "7", {2, 2}},  // 257: only the lowest bit of the first byte
      {"101", {0x01, 0x00}, "100", {2}},
      {p, join(all_ff, join(p_bytes, below_p)), p.substr(0, 62) + "42", {32, 32, 32}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bound);
    ScriptedSource source(c.script);
    const auto value = int_big(source, from_hex(c.bound));
    ASSERT_TRUE(value.has_value()) << value.error().message;
    EXPECT_EQ(*value, from_hex(c.value));
    EXPECT_EQ(source.requests(), c.requests);
    // No scripted byte may be left over, which confirms that every rejected draw was really
    // consumed.
    EXPECT_EQ(source.remaining(), 0u);
  }
}

TEST(IntBig, PassesAReadErrorOnUnchanged) {
  // 0xff masked to 3 bits is 7, above the maximum of 4, so a second draw is needed.
  ScriptedSource source({0xff});  // rejected for the bound 5, then the source fails
  const auto value = int_big(source, from_hex("5"));
  ASSERT_FALSE(value.has_value());
  EXPECT_EQ(value.error().kind, "crypto.rand.ReadError");
}

TEST(IntBig, DrawsFromTheWholeRange) {
  // Every value below 6 turns up within a few hundred draws from the kernel.
  std::array<int, 6> seen{};
  RandomSource kernel = kernel_random_source();
  // With even draws, the chance that some value is missing after 600 is about 6 * (5/6)^600, far
  // below 1 in 10^40.
  for (int i = 0; i < 600; ++i) {
    const auto value = int_big(kernel, from_hex("6"));
    ASSERT_TRUE(value.has_value());
    const std::string digits = bigint::hex(*value);
    // Both checks on the digit stop the test before it is used as an index, so the count below
    // stays within the array.
    ASSERT_EQ(digits.size(), 1u);
    ASSERT_LT(digits[0], '6');
    ++seen[static_cast<std::size_t>(digits[0] - '0')];
  }
  for (const int count : seen)
    EXPECT_GT(count, 0);
}

}  // namespace
}  // namespace brak::platform
