/*
 * Compares raw ChaCha20 keystream from the portable, AVX2 and chosen block functions with
 * published vectors, with one another and, when available, with libsodium. All go through stream,
 * which gives the block functions a common calling form and returns fresh output. Block functions
 * work in whole 64-byte blocks, so tests wanting other lengths round the request up and trim the
 * result. AVX2 is called only after cpu_features reports it.
 */
#include "platform/chacha20.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "platform/cpu_features.hpp"

#ifdef BRAK_HAVE_SODIUM
#include <sodium.h>
#endif

namespace brak::platform {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Spaces are dropped first, then digits are taken in pairs, so "10f1" gives 0x10 and 0xf1. An
// unpaired last digit is ignored without an error.
Bytes from_hex(const std::string& text) {
  Bytes bytes;
  std::string digits;
  for (const char c : text)
    if (c != ' ') digits += c;
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
  return bytes;
}

// Values wrap to 0 after 255, because each index is cut to its low eight bits.
Bytes counting(std::size_t n) {
  Bytes bytes(n);
  for (std::size_t i = 0; i < n; ++i)
    bytes[i] = static_cast<std::uint8_t>(i);
  return bytes;
}

using Blocks = void (*)(std::span<const std::uint8_t, 32>, std::uint32_t, std::span<const std::uint8_t, 12>,
                        std::span<std::uint8_t>);

// The fixed-size spans do not check the vectors: key must hold at least 32 bytes and nonce at
// least 12, or the block function reads past their ends. Count should be a multiple of 64.
Bytes stream(Blocks blocks, const Bytes& key, std::uint32_t counter, const Bytes& nonce, std::size_t count) {
  Bytes out(count);
  blocks(std::span<const std::uint8_t, 32>(key.data(), 32), counter,
         std::span<const std::uint8_t, 12>(nonce.data(), 12), out);
  return out;
}

struct Path {
  const char* name;
  Blocks blocks;
  bool available;
};

// The table lists the AVX2 entry even where the processor lacks it, so callers must test available
// before calling blocks; running it there would raise an illegal instruction.
std::vector<Path> paths() {
  return {{"portable", detail::chacha20_blocks_portable, true},
          {"avx2", detail::chacha20_blocks_avx2, cpu_features().avx2},
          {"chosen", chacha20_blocks, true}};
}

// The test vectors of RFC 8439: the block function (2.3.2), the keystream under which its sunscreen text
// is encrypted (2.4.2, as ciphertext XOR plaintext), and the first keystream vectors of appendix A.1.
TEST(ChaCha20, GivesTheRfc8439Vectors) {
  const std::string sunscreen =
      "Ladies and Gentlemen of the class of '99: If I could offer you only one tip for the future, sunscreen "
      "would be it.";
  const Bytes ciphertext = from_hex(
      "6e2e359a2568f98041ba0728dd0d6981e97e7aec1d4360c20a27afccfd9fae0bf91b65c5524733ab8f593dabcd62b357"
      "1639d624e65152ab8f530c359f0861d807ca0dbf500d6a6156a38e088a22b65e52bc514d16ccf806818ce91ab7793736"
      "5af90bbf74a35be6b40b8eedf2785e42874d");
  // XOR undoes the encryption to leave the keystream: the first byte is 0x6e ^ 'L' (0x4c) = 0x22.
  Bytes sunscreen_stream(sunscreen.size());
  for (std::size_t i = 0; i < sunscreen.size(); ++i)
    sunscreen_stream[i] = ciphertext[i] ^ static_cast<std::uint8_t>(sunscreen[i]);
  struct Case {
    std::string name;
    Bytes key;
    std::uint32_t counter;
    Bytes nonce;
    Bytes expected;
  };
  const Case cases[] = {
      {"block function", counting(32), 1, from_hex("000000090000004a00000000"),
       from_hex("10f1e7e4d13b5915500fdd1fa32071c4c7d1f4c733c068030422aa9ac3d46c4e"
                "d2826446079faa0914c2d705d98b02a2b5129cd1de164eb9cbd083e8a2503c4e")},
      {"sunscreen keystream", counting(32), 1, from_hex("000000000000004a00000000"), sunscreen_stream},
      {"zero key, block 0", Bytes(32), 0, Bytes(12),
       from_hex("76b8e0ada0f13d90405d6ae55386bd28bdd219b8a08ded1aa836efcc8b770dc7"
                "da41597c5157488d7724e03fb8d84a376a43b8f41518a11cc387b669b2ee6586")},
      {"zero key, block 1", Bytes(32), 1, Bytes(12),
       from_hex("9f07e7be5551387a98ba977c732d080dcb0f29a048e3656912c6533e32ee7aed"
                "29b721769ce64e43d57133b074d839d531ed1f28510afb45ace10a1f4b794d6f")},
  };
  for (const Path& path : paths()) {
    if (!path.available) continue;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(path.name) + ": " + c.name);
      // Rounds up to whole blocks: the 114-byte text asks for 128 bytes, while a 64-byte vector
      // stays at 64. The surplus is cut off before comparing.
      const std::size_t whole = (c.expected.size() + 63) / 64 * 64;
      Bytes out = stream(path.blocks, c.key, c.counter, c.nonce, whole);
      out.resize(c.expected.size());
      EXPECT_EQ(out, c.expected);
    }
  }
}

// Eight blocks at a time, the remainder one by one: every count of blocks around those steps, on random
// keys, nonces and counters (some near the wrap of the 32-bit counter), gives the portable bytes.
TEST(ChaCha20, Avx2GivesThePortableBytes) {
  if (!cpu_features().avx2) GTEST_SKIP() << "this processor has no AVX2";
  // A fixed seed makes the sequence repeat from run to run, so a failing case can be reproduced.
  std::mt19937_64 random(8439);
  // The range covers no output at all, remainders alone, and up to four groups of eight with three
  // blocks left over.
  for (std::size_t blocks = 0; blocks <= 35; ++blocks) {
    for (int round = 0; round < 4; ++round) {
      Bytes key(32);
      Bytes nonce(12);
      for (auto& b : key)
        b = static_cast<std::uint8_t>(random());
      for (auto& b : nonce)
        b = static_cast<std::uint8_t>(random());
      // The last round starts four below the wrap: blocks 0 to 3 use 0xfffffffc to 0xffffffff and
      // block 4 uses 0. From five blocks on the wrap is therefore reached, and with eight or more
      // it falls in the middle of the first group.
      const auto counter = round == 3 ? 0xfffffffcU : static_cast<std::uint32_t>(random());
      SCOPED_TRACE(std::to_string(blocks) + " blocks from counter " + std::to_string(counter));
      EXPECT_EQ(stream(detail::chacha20_blocks_avx2, key, counter, nonce, 64 * blocks),
                stream(detail::chacha20_blocks_portable, key, counter, nonce, 64 * blocks));
    }
  }
}

TEST(ChaCha20DeathTest, RefusesPartOfABlock) {
  // 65 bytes is one full block and one byte over. The call ends the process, which is why it runs
  // as a death test, and the message must contain the given text.
  EXPECT_DEATH((void)stream(chacha20_blocks, Bytes(32), 0, Bytes(12), 65), "part of a block");
}

// libsodium's IETF ChaCha20 as the oracle: random keys, nonces, lengths and starting counters.
TEST(ChaCha20, MatchesLibsodium) {
#ifndef BRAK_HAVE_SODIUM
  GTEST_SKIP() << "libsodium was not found when the tests were configured (apt-get install libsodium-dev): "
                  "the keystream is not compared with crypto_stream_chacha20_ietf";
#else
  // sodium_init returns 1 when the library was already initialised, so only a negative result is a
  // failure.
  ASSERT_GE(sodium_init(), 0);
  std::mt19937_64 random(20);
  for (int round = 0; round < 200; ++round) {
    Bytes key(crypto_stream_chacha20_ietf_KEYBYTES);
    Bytes nonce(crypto_stream_chacha20_ietf_NONCEBYTES);
    for (auto& b : key)
      b = static_cast<std::uint8_t>(random());
    for (auto& b : nonce)
      b = static_cast<std::uint8_t>(random());
    // Lengths run from 0 to 2999, so most are not whole blocks and the empty stream can occur too.
    const std::size_t length = random() % 3000;
    // Even rounds start at 0; odd rounds draw a start below a million, which even 47 blocks cannot
    // carry near the 32-bit wrap.
    const auto counter = round % 2 == 0 ? 0U : static_cast<std::uint32_t>(random() % 1'000'000);
    Bytes expected(length);
    if (counter == 0) {
      ASSERT_EQ(crypto_stream_chacha20_ietf(expected.data(), length, nonce.data(), key.data()), 0);
    } else {
      // The plain libsodium call takes no starting counter, so the XOR variant is used instead;
      // XOR with zeros leaves the keystream itself.
      const Bytes zeros(length);
      ASSERT_EQ(crypto_stream_chacha20_ietf_xor_ic(expected.data(), zeros.data(), length, nonce.data(),
                                                   counter, key.data()),
                0);
    }
    for (const Path& path : paths()) {
      if (!path.available) continue;
      SCOPED_TRACE(std::string(path.name) + ": " + std::to_string(length) + " bytes from counter " +
                   std::to_string(counter));
      // Each path fills whole blocks, so a length of 65 produces 128 bytes, of which the first 65
      // are compared.
      Bytes out = stream(path.blocks, key, counter, nonce, (length + 63) / 64 * 64);
      out.resize(length);
      ASSERT_EQ(out, expected);
    }
  }
#endif
}

}  // namespace
}  // namespace brak::platform
