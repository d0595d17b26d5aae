#include "platform/keystream.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace brak::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A key source that answers from a script, at most max_per_call bytes a call, records every request and
// fails once the script is used up.
struct Script {
  Bytes bytes;
  std::int32_t max_per_call = 256;
  std::size_t next = 0;
  std::vector<std::int32_t> requests{};

  ByteSource source() {
    return [this](std::int32_t count, std::span<std::uint8_t> destination) -> std::int32_t {
      requests.push_back(count);
      if (next >= bytes.size()) return -1;
      const std::size_t n = std::min(
          {static_cast<std::size_t>(std::min(count, max_per_call)), bytes.size() - next, destination.size()});
      std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(next), n, destination.begin());
      next += n;
      return static_cast<std::int32_t>(n);
    };
  }
};

Bytes key_bytes() {
  Bytes key(32);
  for (std::size_t i = 0; i < key.size(); ++i)
    key[i] = static_cast<std::uint8_t>(i * 13 + 1);
  return key;
}

bool all_zero(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0; });
}

// The construction written out: refill after refill of sixteen blocks under the current key, zero nonce,
// counters from 0; the first 32 bytes are the next key, the other 992 the bytes handed out.
Bytes model(Bytes key, std::size_t count) {
  Bytes out;
  const std::array<std::uint8_t, 12> nonce{};
  while (out.size() < count) {
    Bytes blocks(Keystream::buffer_bytes);
    detail::chacha20_blocks_portable(std::span<const std::uint8_t, 32>(key.data(), 32), 0, nonce, blocks);
    key.assign(blocks.begin(), blocks.begin() + 32);
    out.insert(out.end(), blocks.begin() + 32, blocks.end());
  }
  out.resize(count);
  return out;
}

TEST(Keystream, HandsOutTheStreamInOrderWithTheKeyReplacedAtEachRefill) {
  const std::vector<std::vector<std::size_t>> runs = {
      {32},
      {1, 1, 1},
      {991, 1, 1},
      {992},
      {993},
      {5000},
      {32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32,
       32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32, 32},
      {100, 3000, 7, 992, 1984}};
  for (const auto& run : runs) {
    std::size_t total = 0;
    for (const std::size_t n : run)
      total += n;
    SCOPED_TRACE(std::to_string(run.size()) + " requests, " + std::to_string(total) + " bytes");
    Script script{.bytes = key_bytes()};
    Keystream stream(script.source());
    Bytes served;
    for (const std::size_t n : run) {
      Bytes destination(n);
      ASSERT_TRUE(stream.fill(destination));
      served.insert(served.end(), destination.begin(), destination.end());
    }
    EXPECT_EQ(served, model(key_bytes(), total));
    EXPECT_EQ(script.requests, (std::vector<std::int32_t>{32})) << "one key, taken once";
    // The key in use is the one the last refill made, never the one the source gave.
    const Bytes key(stream.key().begin(), stream.key().end());
    EXPECT_NE(key, key_bytes());
    const std::size_t refills = (total + 991) / 992;
    EXPECT_EQ(stream.available(), refills * 992 - total);
  }
}

TEST(Keystream, WipesTheNextKeyAndEveryByteItHandsOut) {
  Script script{.bytes = key_bytes()};
  Keystream stream(script.source());
  Bytes first(40);
  ASSERT_TRUE(stream.fill(first));
  // The key's 32 bytes and the 40 handed out are gone from the buffer; the rest is still the stream.
  EXPECT_TRUE(all_zero(stream.storage().first(72)));
  const Bytes rest = model(key_bytes(), 992);
  EXPECT_TRUE(std::equal(stream.storage().begin() + 72, stream.storage().end(), rest.begin() + 40));
  Bytes second(952);
  ASSERT_TRUE(stream.fill(second));
  EXPECT_TRUE(all_zero(stream.storage()));
  EXPECT_EQ(stream.available(), 0u);
}

TEST(Keystream, AsksForNoKeyBeforeTheFirstRequestAndCompletesAShortKey) {
  Script script{.bytes = key_bytes(), .max_per_call = 10};
  Keystream stream(script.source());
  EXPECT_TRUE(stream.fill({}));
  EXPECT_TRUE(script.requests.empty()) << "an empty request asks for no key";
  Bytes destination(64);
  ASSERT_TRUE(stream.fill(destination));
  EXPECT_EQ(script.requests, (std::vector<std::int32_t>{32, 22, 12, 2}));
  EXPECT_EQ(destination, model(key_bytes(), 64));
}

TEST(Keystream, AFailedKeyWipesTheRequestAndIsAskedForAgain) {
  // The source fails, answers nothing, or answers more than it was asked for.
  for (const std::int32_t answer : {-1, 0, 33}) {
    SCOPED_TRACE(answer);
    int calls = 0;
    Keystream stream(
        [&calls, answer](std::int32_t count, std::span<std::uint8_t> destination) -> std::int32_t {
          if (++calls == 1) return answer;
          const Bytes key = key_bytes();
          std::copy_n(key.begin(), count, destination.begin());
          return count;
        });
    Bytes destination(16, 0xaa);
    EXPECT_FALSE(stream.fill(destination));
    EXPECT_TRUE(all_zero(destination));
    EXPECT_TRUE(all_zero(stream.key()));
    ASSERT_TRUE(stream.fill(destination));
    EXPECT_EQ(destination, model(key_bytes(), 16));
    EXPECT_EQ(calls, 2);
  }
}

}  // namespace
}  // namespace brak::platform
