/*
 * Checks the 26-character identifiers made from a millisecond time and two 64-bit random words.
 * The table test pins down ulid_from alone; the next one runs ulid on scripted bytes and compares
 * its tail with ulid_from, so it leans on the layout the table fixes. The time part is decoded by
 * time_of and held against a clock reading taken just before the call. The last test lets the
 * source run dry.
 */
#include "platform/ulid.hpp"

#include <gtest/gtest.h>

#include <time.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/scripted_source.hpp"

namespace brak::platform {
namespace {

TEST(UlidFrom, LaysOutTimeAndRandomBits) {
  const std::uint64_t all = ~std::uint64_t{0};
  struct Case {
    std::uint64_t ms, r1, r2;
    std::string text;
  };
  // Text positions are 10 for the time, 9 for r1 and 7 for r2: 30 << 40 sits in r1's group 8, so
  // its Y lands at index 10 + 8 = 18.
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
  // A character outside the alphabet gives npos, whose set bits make the result huge and break the
  // caller's upper bound.
  for (std::size_t i = 0; i < 10; ++i)
    ms = ms << 5 | crockford_alphabet.find(id[i]);
  return ms;
}

TEST(Ulid, UsesTheClockAndSixteenBytesOfTheSource) {
  // One byte more than is drawn, so an over-read shows in remaining(). The sixteenth byte is 0x110
  // cut to 0x00, hence the second word's leading zeros.
  std::vector<std::uint8_t> script(17);
  for (std::size_t i = 0; i < script.size(); ++i)
    script[i] = static_cast<std::uint8_t>(0x11 * (i + 1));
  test::ScriptedSource source(script);
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const auto before =
      static_cast<std::uint64_t>(now.tv_sec) * 1000 + static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000;
  const auto id = ulid(source);
  ASSERT_TRUE(id.has_value());
  const std::string text(id->begin(), id->end());
  ASSERT_EQ(text.size(), 26u);
  // The words are the bytes least significant first: 0x8877665544332211 and 0x00ffeeddccbbaa99.
  EXPECT_EQ(text.substr(10), ulid_from(0, 0x8877665544332211ULL, 0x00ffeeddccbbaa99ULL).substr(10));
  EXPECT_EQ(source.requests(), (std::vector<std::int32_t>{16}));
  EXPECT_EQ(source.remaining(), 1u);
  EXPECT_GE(time_of(text), before);
  // Five seconds of slack for a slow run.
  EXPECT_LE(time_of(text), before + 5000);
  EXPECT_EQ(text.find_first_not_of(crockford_alphabet), std::string::npos);
  EXPECT_EQ(text.find_first_of("ILOUilou"), std::string::npos);
}

// No clock or other stand-in takes the place of a failed draw: the identifier fails with the source.
TEST(Ulid, FailsWithTheSource) {
  for (const std::size_t given : {std::size_t{0}, std::size_t{15}}) {
    SCOPED_TRACE(given);
    // With 15 bytes, calls yield 8, then 7, then fail, covering a draw that breaks off partway.
    test::ScriptedSource source(std::vector<std::uint8_t>(given, 7), 8);
    const auto id = ulid(source);
    ASSERT_FALSE(id.has_value());
    EXPECT_EQ(id.error().message, read_error().message);
  }
}

}  // namespace
}  // namespace brak::platform
