#include "lib/bounded_fill.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace brak::lib {
namespace {

// A caller's fill: block n holds bytes 1 + (n + i) % 255, never zero, so a wiped byte shows.
struct Counting {
  int calls = 0;
  int fail_at = -1;  // the call (from 0) that fails
};

int counting_fill(void* context, unsigned char* buffer, std::size_t length) {
  auto& counting = *static_cast<Counting*>(context);
  for (std::size_t i = 0; i < length; ++i)
    buffer[i] = static_cast<unsigned char>(1 + (static_cast<std::size_t>(counting.calls) + i) % 255);
  // A failing fill may have written into the block before it gave up.
  if (counting.calls == counting.fail_at) return 1;
  ++counting.calls;
  return 0;
}

// Each byte of a block is wiped as it is handed out; the rest waits, as it came, for the next draw.
TEST(BoundedSource, WipesEachByteAsItHandsItOut) {
  Counting counting;
  FillState state;
  state.bound = 1 << 20;
  platform::RandomSource source = bounded_source(counting_fill, &counting, state);
  struct Draw {
    std::size_t bytes;
    int calls;           // fill calls made so far
    std::size_t handed;  // bytes of the current block handed out
  };
  const Draw draws[] = {{32, 1, 32}, {200, 1, 232}, {24, 1, 256}, {40, 2, 40}, {300, 3, 84}};
  for (const Draw& d : draws) {
    SCOPED_TRACE(d.bytes);
    std::vector<std::uint8_t> out(d.bytes);
    ASSERT_TRUE(platform::read_into(source, out).has_value());
    EXPECT_EQ(counting.calls, d.calls);
    for (std::size_t i = 0; i < fill_block; ++i) {
      const auto fresh = static_cast<std::uint8_t>(1 + (static_cast<std::size_t>(d.calls - 1) + i) % 255);
      ASSERT_EQ(state.held[i], i < d.handed ? 0 : fresh) << "byte " << i;
    }
  }
}

// A fill that fails, or a bound that is met, ends the source; a failed block is wiped.
TEST(BoundedSource, StopsAtAFailedFillOrTheBound) {
  {
    Counting counting{.calls = 0, .fail_at = 1};
    FillState state;
    state.bound = 1 << 20;
    platform::RandomSource source = bounded_source(counting_fill, &counting, state);
    std::vector<std::uint8_t> out(300);
    EXPECT_FALSE(platform::read_into(source, out).has_value());
    EXPECT_TRUE(state.failed);
    for (const std::uint8_t byte : state.held)
      ASSERT_EQ(byte, 0);
  }
  Counting counting;
  FillState state;
  state.bound = 2 * fill_block;
  platform::RandomSource source = bounded_source(counting_fill, &counting, state);
  std::vector<std::uint8_t> out(2 * fill_block);
  EXPECT_TRUE(platform::read_into(source, out).has_value());
  std::vector<std::uint8_t> one(1);
  EXPECT_FALSE(platform::read_into(source, one).has_value());
  EXPECT_TRUE(state.exhausted);
}

}  // namespace
}  // namespace brak::lib
