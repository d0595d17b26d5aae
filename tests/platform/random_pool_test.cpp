/*
 * Drives RandomPool with scripted byte sources and checks how much it asks for, what it serves and
 * what it leaves in its buffer. Script plays the source and logs the size of a request before
 * answering it, so a test can compare the log with the refills it expects. Bytes go from the
 * script through the pool to the caller's destination and must arrive in script order. A wiped
 * byte is recognised by reading as zero. One test draws from the kernel instead, to cover the real
 * call and its size limit.
 */
#include "platform/random_pool.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace brak::platform {
namespace {

// A source that hands out a script in order, at most max_per_call bytes a call, records every request
// and fails once the script is used up.
struct Script {
  std::vector<std::uint8_t> bytes;
  std::int32_t max_per_call = 256;
  std::size_t next = 0;
  std::vector<std::int32_t> requests{};

  // The callable keeps a pointer to this Script, so the Script must stay alive and in place for as
  // long as a pool draws from it.
  ByteSource source() {
    return [this](std::int32_t count, std::span<std::uint8_t> destination) -> std::int32_t {
      // Logged before the end of the script is tested, so a failed call counts too: 300 bytes
      // asked for in 256s leave three entries, the last one unanswered.
      requests.push_back(count);
      if (next >= bytes.size()) return -1;
      // The request, the cap, the bytes left and the room in the destination all bound the answer:
      // 256 asked with a cap of 100 gives 100, and with 44 bytes left gives 44.
      const std::size_t n = std::min(
          {static_cast<std::size_t>(std::min(count, max_per_call)), bytes.size() - next, destination.size()});
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(next), n, destination.begin());
      next += n;
      return static_cast<std::int32_t>(n);
    };
  }
};

std::vector<std::uint8_t> counting_bytes(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  for (std::size_t i = 0; i < n; ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 13 + 1);  // never 0, so a wiped byte shows
  return bytes;
}

bool all_zero(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

TEST(RandomPool, SizesEachRefillToTheRequestOrTheExpectedDraws) {
  struct Case {
    std::string name;
    std::size_t expected;  // what the caller says it will draw; 0 for nothing said
    std::vector<std::size_t> requests;
    std::vector<std::int32_t> calls;
  };
  const Case cases[] = {
      {"one field element", 0, {32}, {256}},
      {"eight field elements from one call", 0, std::vector<std::size_t>(8, 32), {256}},
      {"nine", 0, std::vector<std::size_t>(9, 32), {256, 256}},
      {"a byte across a refill", 0, {1, 255, 1}, {256, 256}},
      {"a large request in one call", 0, {600}, {600}},
      {"a request above the largest call", 0, {70000}, {65536, 4464}},
      {"a small run still makes one small call", 224, std::vector<std::size_t>(7, 32), {256}},
      {"a large run", 100000, std::vector<std::size_t>(3125, 32), {65536, 34464}},
      {"past what was expected, small calls again", 320, std::vector<std::size_t>(12, 32), {320, 256}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cap equals the largest refill, so the source never cuts an answer short and the log
    // shows the pool's own choice of sizes.
    Script script{.bytes = counting_bytes(140000), .max_per_call = RandomPool::large_refill};
    RandomPool pool(script.source());
    pool.expect(c.expected);
    std::vector<std::uint8_t> served;
    for (const std::size_t n : c.requests) {
      std::vector<std::uint8_t> destination(n);
      ASSERT_TRUE(pool.fill(destination));
      served.insert(served.end(), destination.begin(), destination.end());
    }
    EXPECT_EQ(script.requests, c.calls);
    EXPECT_TRUE(std::equal(served.begin(), served.end(), script.bytes.begin()));
    std::size_t asked = 0;
    for (const std::int32_t call : c.calls)
      asked += static_cast<std::size_t>(call);
    // What was fetched but not served must still be on hand: 320 + 256 fetched for twelve draws of
    // 32 leaves 576 - 384 = 192.
    EXPECT_EQ(pool.available(), asked - served.size());
  }
}

TEST(RandomPool, KernelCallsGiveLargeRequestsAndRefuseLarger) {
  RandomPool pool([](std::int32_t count, std::span<std::uint8_t> destination) {
    return kernel_pool_call(count, destination);
  });
  // Announcing the full amount and then drawing all of it leaves no unserved bytes, which is why
  // the whole storage must read zero below.
  pool.expect(RandomPool::large_refill);
  std::vector<std::uint8_t> destination(RandomPool::large_refill);
  ASSERT_TRUE(pool.fill(destination));
  // 64 KiB of zeros from the kernel would be a broken source, not chance.
  EXPECT_FALSE(all_zero(destination));
  EXPECT_TRUE(all_zero(pool.storage()));
  std::vector<std::uint8_t> larger(RandomPool::large_refill + 1);
  // The death test runs the call in a child process. The vector has room for the extra byte, so
  // the refusal comes from the count and not from a short destination.
  EXPECT_DEATH((void)kernel_pool_call(RandomPool::large_refill + 1, larger), "does not fit its buffer");
}

TEST(RandomPool, WipesEveryByteItHandsOut) {
  Script script{.bytes = counting_bytes(512)};
  std::vector<std::uint8_t> destination(40);
  {
    RandomPool pool(script.source());
    ASSERT_TRUE(pool.fill(destination));
    EXPECT_TRUE(all_zero(pool.storage().first(40)));
    // The bytes not yet handed out are still there, in order.
    EXPECT_TRUE(std::equal(pool.storage().begin() + 40, pool.storage().end(), script.bytes.begin() + 40));

    // 216 is the rest of the first 256 bytes, so this request empties the buffer exactly and must
    // not cause a second refill.
    std::vector<std::uint8_t> rest(216);
    ASSERT_TRUE(pool.fill(rest));
    EXPECT_TRUE(all_zero(pool.storage()));
    EXPECT_EQ(pool.available(), 0u);
  }
  EXPECT_EQ(script.requests, (std::vector<std::int32_t>{256}));
}

TEST(RandomPool, CompletesShortRefillsWithFurtherOnes) {
  Script script{.bytes = counting_bytes(300), .max_per_call = 100};
  RandomPool pool(script.source());
  // Three answers of 100 are needed to reach 250, which leaves 50 in the pool.
  std::vector<std::uint8_t> destination(250);
  ASSERT_TRUE(pool.fill(destination));
  EXPECT_TRUE(std::equal(destination.begin(), destination.end(), script.bytes.begin()));
  // Every refill asks for a whole buffer, whatever the source gave last time.
  EXPECT_EQ(script.requests, (std::vector<std::int32_t>{256, 256, 256}));
  EXPECT_EQ(pool.available(), 50u);
}

TEST(RandomPool, AFailedRefillWipesThePartialRequestAndTheBuffer) {
  // 300 bytes: the second refill returns the last 44, the third fails in the middle of the request.
  Script script{.bytes = counting_bytes(300)};
  RandomPool pool(script.source());
  std::vector<std::uint8_t> first(200);
  ASSERT_TRUE(pool.fill(first));
  // The first request left 56 bytes. With the 44 of the second refill that makes 100 of the 150
  // wanted when the source fails.
  std::vector<std::uint8_t> second(150);
  EXPECT_FALSE(pool.fill(second));
  EXPECT_TRUE(all_zero(second));
  EXPECT_TRUE(all_zero(pool.storage()));
  EXPECT_EQ(pool.available(), 0u);
  EXPECT_EQ(script.requests, (std::vector<std::int32_t>{256, 256, 256}));

  // A source that answers nothing, or more than it was asked for, fails the request too.
  for (const std::int32_t answer : {0, 257}) {
    SCOPED_TRACE(answer);
    RandomPool odd([answer](std::int32_t, std::span<std::uint8_t>) { return answer; });
    // Filled with 0xAA beforehand, so zeros afterwards can only come from the pool's wipe, as this
    // source writes nothing.
    std::vector<std::uint8_t> destination(4, 0xAA);
    EXPECT_FALSE(odd.fill(destination));
    EXPECT_TRUE(all_zero(destination));
  }
}

TEST(RandomPool, RefillsAgainAfterAFailure) {
  int calls = 0;
  RandomPool pool([&calls](std::int32_t count, std::span<std::uint8_t> destination) -> std::int32_t {
    // Only the first call fails; the pool must ask again on the next request and not stay in a
    // failed state.
    if (++calls == 1) return -1;
    std::fill_n(destination.begin(), count, std::uint8_t{7});
    return count;
  });
  std::vector<std::uint8_t> destination(16);
  EXPECT_FALSE(pool.fill(destination));
  ASSERT_TRUE(pool.fill(destination));
  EXPECT_EQ(destination, std::vector<std::uint8_t>(16, 7));
  EXPECT_EQ(calls, 2);
}

TEST(RandomPool, AnEmptyRequestMakesNoCall) {
  Script script{.bytes = counting_bytes(256)};
  RandomPool pool(script.source());
  EXPECT_TRUE(pool.fill({}));
  EXPECT_TRUE(script.requests.empty());
}

}  // namespace
}  // namespace brak::platform
