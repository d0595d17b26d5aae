#include "platform/wyrand.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace brak::platform {
namespace {

TEST(Wyrand, SeedsAndStepsLikeTheReferenceGenerator) {
  Wyrand generator{};
  seed(generator, 0, 0);
  EXPECT_EQ(generator.state, 0u);
  EXPECT_EQ(u64(generator), 0x111cb3a78f59a58eULL);
  EXPECT_EQ(u64(generator), 0xceabd938ff4e856dULL);
  EXPECT_EQ(u64(generator), 0x61fb51318f47d2a4ULL);
  EXPECT_EQ(generator.state, 3 * wyrand_increment);

  seed(generator, 1, 2);
  EXPECT_EQ(generator.state, 0x0000000200000001ULL);
  EXPECT_EQ(u64(generator), 0xae78f4c9d1c1ef65ULL);
}

TEST(SeedWords, StepTheLinearCongruentialGenerator) {
  EXPECT_EQ(nr_next(0), 1013904223u);
  EXPECT_EQ(nr_next(1013904223u), 1196435762u);
  EXPECT_EQ(nr_next(0xffffffffu), 1013904223u - 1664525u);  // wraps modulo 2^32
  // The two words are the starting word advanced twice and three times.
  EXPECT_EQ(detail::seed_words(0, 2), (std::vector<std::uint32_t>{1196435762u, 3519870697u}));
  EXPECT_EQ(detail::fold_clock(0x0000000500000003ULL), 6u);
  EXPECT_EQ(detail::fold_clock(0xffffffff00000000ULL), 0xffffffffu);
}

TEST(SeedWords, FromTheClockFollowOneAnotherByOneStep) {
  // Whatever the clock read, word i + 1 is word i advanced once: the words come from one starting word.
  const std::vector<std::uint32_t> words = time_seed_array(3);
  ASSERT_EQ(words.size(), 3u);
  EXPECT_EQ(words[1], nr_next(words[0]));
  EXPECT_EQ(words[2], nr_next(words[1]));
}

}  // namespace
}  // namespace brak::platform
