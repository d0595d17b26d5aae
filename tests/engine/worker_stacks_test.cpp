#include "engine/worker_stacks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <vector>

#include "engine/default_field_points.hpp"
#include "engine/generate.hpp"
#include "engine/recover.hpp"
#include "engine/test_values.hpp"
#include "platform/random.hpp"

namespace brak::engine {
namespace {

std::atomic<std::size_t> stacks_seen{0};
std::atomic<std::size_t> stacks_not_clear{0};

void watch(const char* stack, std::size_t bytes) {
  ++stacks_seen;
  if (std::any_of(stack, stack + bytes, [](char c) { return c != 0; })) ++stacks_not_clear;
}

// Leaves a recognisable pattern in its own stack frame, so that an uncleared stack shows it.
[[gnu::noinline]] void mark_stack(std::size_t worker, std::atomic<std::size_t>& ran) {
  volatile char frame[2048];
  for (std::size_t i = 0; i < sizeof frame; ++i)
    frame[i] = static_cast<char>(0xa5 ^ worker);
  ++ran;
}

// Every worker runs, each thread on its own stack, and every stack is all zeros when it is unmapped: in a
// bare run that writes to its stacks, and in a comb of three lines spread over four workers.
TEST(WorkerStacks, EveryWorkerRunsAndEveryStackIsClearedBeforeItIsUnmapped) {
  detail::set_stack_observer(watch);
  stacks_seen = 0;
  stacks_not_clear = 0;
  std::size_t extra = 0;
  {
    WorkerStacks stacks(3);
    extra = stacks.extra();
    std::atomic<std::size_t> ran{0};
    auto work = [&](std::size_t worker) { mark_stack(worker, ran); };
    stacks.run(work);
    EXPECT_EQ(ran.load(), 1 + extra);
  }
  EXPECT_GT(extra, 0U) << "no stack could be mapped and locked here";
  EXPECT_EQ(stacks_seen.load(), extra);

  std::string secret(300 * 1024, 'k');
  secret.back() = 'z';
  std::mt19937_64 random(77);
  platform::RandomSource source = platform::byte_source([&](std::int32_t count, std::span<std::uint8_t> out) {
    for (std::int32_t i = 0; i < count; ++i)
      out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(random());
    return count;
  });
  const auto lines = new_(3, 3, secret, test::default_config(), source, true);
  ASSERT_TRUE(lines.has_value()) << lines.error().message;
  stacks_seen = 0;
  detail::set_three_line_workers(4);
  const auto rebuilt = combine(*lines, test::default_config());
  detail::set_three_line_workers(0);
  detail::set_stack_observer(nullptr);
  ASSERT_TRUE(rebuilt.has_value()) << rebuilt.error().message;
  EXPECT_EQ(std::string_view(*rebuilt), secret);
  EXPECT_GT(stacks_seen.load(), 0U);
  EXPECT_EQ(stacks_not_clear.load(), 0U);
}

}  // namespace
}  // namespace brak::engine
