/*
 * Checks the 26-character identifiers in two steps: the pure layout of a time and two random
 * words, then ulid(), which takes these from the clock and the shared default generator. The
 * random part is predicted by stepping a second generator with the same seed. The default
 * generator is shared state, so the tests that touch it save it first and put it back afterwards.
 */
#include "platform/ulid.hpp"

#include <gtest/gtest.h>

#include <time.h>

#include <cstdint>
#include <string>

#include "platform/scripted_source.hpp"

namespace brak::platform {
namespace {

TEST(UlidFrom, LaysOutTimeAndRandomBits) {
  const std::uint64_t all = ~std::uint64_t{0};
  struct Case {
    std::uint64_t ms, r1, r2;
    std::string text;
  };
  // One character holds 5 bits: ten for the time, nine for r1 and seven for r2. In r1, 30 << 40
  // sets group 8, which lands at index 10 + 8 = 18 as "Y"; bits beyond a field's width are
  // dropped.
  const Case cases[] = {
      {0, 0, 0, std::string(26, '0')},
      {1'700'000'000'000, 0, 0, "01HF7YAT00" + std::string(16, '0')},
      // Time: 50 bits, most significant group first.
      {1, 0, 0, "0000000001" + std::string(16, '0')},
      {std::uint64_t{31} << 45, 0, 0, "Z000000000" + std::string(16, '0')},
      {all, 0, 0, std::string(10, 'Z') + std::string(16, '0')},
      {std::uint64_t{1} << 50, 0, 0, std::string(26, '0')},
      // First output: 45 bits, least significant group first.
      {0, 1, 0, std::string(10, '0') + "1" + std::string(15, '0')},
      {0, std::uint64_t{30} << 40, 0, std::string(18, '0') + "Y" + std::string(7, '0')},
      {0, all << 45, 0, std::string(26, '0')},
      {0, all, 0, std::string(10, '0') + std::string(9, 'Z') + std::string(7, '0')},
      // Second output: 35 bits, least significant group first.
      {0, 0, 17, std::string(19, '0') + "H" + std::string(6, '0')},
      {0, 0, std::uint64_t{22} << 30, std::string(25, '0') + "P"},
      {0, 0, all << 35, std::string(26, '0')},
      {0, 0, all, std::string(19, '0') + std::string(7, 'Z')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ulid_from(c.ms, c.r1, c.r2), c.text);
  }
}

// The milliseconds that characters 0-9 hold.
std::uint64_t time_of(const std::string& id) {
  std::uint64_t ms = 0;
  // Most significant character first, 5 bits each: "0000000001" gives 1 and "Z000000000" gives 31
  // << 45.
  for (std::size_t i = 0; i < 10; ++i)
    ms = ms << 5 | crockford_alphabet.find(id[i]);
  return ms;
}

TEST(Ulid, UsesTheClockAndTheDefaultGenerator) {
  Wyrand& generator = default_generator();
  const Wyrand saved = generator;
  seed(generator, 1, 2);
  Wyrand expected{};
  seed(expected, 1, 2);
  // Drawn in the order in which ulid() must use them; swapping the two would change the
  // identifier.
  const std::uint64_t r1 = u64(expected);
  const std::uint64_t r2 = u64(expected);

  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const auto before =
      static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000;
  const std::string id = ulid();
  // Restored before the assertions, as a fatal one would leave the test early.
  generator = saved;

  ASSERT_EQ(id.size(), 26u);
  // Only the random part can be compared exactly; the time of 0 passed here is cut off with the
  // first ten characters.
  EXPECT_EQ(id.substr(10), ulid_from(0, r1, r2).substr(10));
  EXPECT_GE(time_of(id), before);
  EXPECT_LE(time_of(id), before + 5000);
  EXPECT_EQ(id.find_first_not_of(crockford_alphabet), std::string::npos);
  EXPECT_EQ(id.find_first_of("ILOUilou"), std::string::npos);
}

TEST(SeedDefaultGenerator, TakesTwoWordsFromTheRandomSourceAtTheFirstIdentifier) {
  Wyrand& generator = default_generator();
  const Wyrand saved = generator;
  {
    // Nine bytes for a seed that takes eight, so the one left over shows that no more was drawn.
    test::ScriptedSource source({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09});
    generator.state = 0;
    seed_default_generator(source);
    EXPECT_TRUE(source.requests().empty()) << "nothing is drawn before an identifier is made";
    Wyrand expected{};
    // Each word is read least significant byte first: 01 02 03 04 gives 0x04030201.
    seed(expected, 0x04030201U, 0x08070605U);
    const std::uint64_t r1 = u64(expected);
    const std::uint64_t r2 = u64(expected);
    const std::string id = ulid();
    EXPECT_EQ(id.substr(10), ulid_from(0, r1, r2).substr(10));
    // Equal states show that the identifier took exactly two outputs from the generator.
    EXPECT_EQ(generator.state, expected.state);
    // Seeded once: the next identifier draws nothing more.
    static_cast<void>(ulid());
    EXPECT_EQ(source.requests(), (std::vector<std::int32_t>{8}));
    EXPECT_EQ(source.remaining(), 1u);
  }
  {
    // Without the random source the monotonic clock seeds it: two words derived from one reading.
    test::ScriptedSource failing;
    // Two outputs from an unseeded state of 0 would leave 2 * wyrand_increment, the value that the
    // last check rules out.
    generator.state = 0;
    seed_default_generator(failing);
    static_cast<void>(ulid());
    EXPECT_EQ(failing.requests(), (std::vector<std::int32_t>{8}));
    EXPECT_NE(generator.state, 2 * wyrand_increment) << "the generator was not seeded";
  }
  generator = saved;
}

}  // namespace
}  // namespace brak::platform
