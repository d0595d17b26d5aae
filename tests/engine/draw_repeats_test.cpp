#include "engine/draw_repeats.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/generate.hpp"
#include "engine/test_values.hpp"
#include "platform/scripted_source.hpp"

#ifdef BRAK_HAVE_SODIUM
#include <sodium.h>
#endif

namespace brak::engine::detail {
namespace {

// The hash of the check is SipHash-2-4 itself (a keyed pseudo-random function, not a mixer that looks
// like one): libsodium's SipHash-2-4 of the value's 32 bytes, limbs least significant first, is the
// reference.
TEST(RepeatsHash, IsSipHash24OfTheValuesBytes) {
#ifndef BRAK_HAVE_SODIUM
  GTEST_SKIP() << "libsodium is not installed: no reference SipHash";
#else
  ASSERT_GE(sodium_init(), 0);
  std::mt19937_64 random(26);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    RepeatsKey key{round == 0 ? 0 : random(), round == 0 ? 0 : random()};
    FieldElement value{};
    for (std::uint64_t& limb : value.limbs)
      limb = round == 1 ? ~std::uint64_t{0} : random();
    unsigned char bytes[32];
    unsigned char key_bytes[16];
    for (std::size_t i = 0; i < 32; ++i)
      bytes[i] = static_cast<unsigned char>(value.limbs[i / 8] >> (8 * (i % 8)));
    for (std::size_t i = 0; i < 16; ++i)
      key_bytes[i] = static_cast<unsigned char>(key[i / 8] >> (8 * (i % 8)));
    unsigned char expected[8];
    crypto_shorthash_siphash24(expected, bytes, sizeof bytes, key_bytes);
    std::uint64_t expected_word = 0;
    for (std::size_t i = 8; i-- > 0;)
      expected_word = expected_word << 8 | expected[i];
    EXPECT_EQ(repeats_hash(key, value), expected_word);
  }
#endif
}

// The key of a call changes with every coefficient (any limb of any one), and its two words differ.
TEST(RepeatsKey, DependsOnEveryLimbOfEveryCoefficient) {
  std::vector<FieldElement> coefficients(3);
  std::mt19937_64 random(7);
  for (FieldElement& c : coefficients)
    for (std::uint64_t& limb : c.limbs)
      limb = random();
  std::set<RepeatsKey> keys{repeats_key(coefficients), repeats_key({})};
  for (std::size_t i = 0; i < coefficients.size(); ++i) {
    for (std::size_t l = 0; l < 4; ++l) {
      std::vector<FieldElement> changed = coefficients;
      changed[i].limbs[l] ^= 1;
      keys.insert(repeats_key(changed));
    }
  }
  EXPECT_EQ(keys.size(), 2 + coefficients.size() * 4);
  const RepeatsKey key = repeats_key(coefficients);
  EXPECT_NE(key[0], key[1]);
}

// The keys that generation told the seam, in order.
std::vector<RepeatsKey> seen_keys;

// The check's key is the stream's 16 bytes right after the values, not a function of them: the same
// values followed by different bytes give different keys and the same lines. A stream that ends right
// after the values still makes its lines (under a key derived from the coefficients). With a repeat
// among the values, the redraws take the key's bytes back: the lines and the bytes read are those of the
// Integer path, which has no key.
TEST(RepeatsKey, IsTheStreamsBytesAfterTheValuesAndGoesBackToARedraw) {
  // 40 bytes, 3 of 4: 2 * 2 coefficients, then 4 * 2 x values, 12 draws of 32 bytes.
  std::mt19937_64 random(26);
  const auto random_bytes = [&random](std::size_t n) {
    std::vector<std::uint8_t> bytes(n);
    for (std::uint8_t& b : bytes)
      b = static_cast<std::uint8_t>(random() >> 40);
    return bytes;
  };
  const std::vector<std::uint8_t> values = random_bytes(12 * 32);
  std::vector<std::uint8_t> repeating = values;
  std::copy_n(values.begin() + 32, 32, repeating.begin() + 7 * 32);  // an x repeats the second coefficient
  const std::vector<std::uint8_t> key_a = random_bytes(16);
  std::vector<std::uint8_t> key_b = key_a;
  key_b[15] ^= 1;
  const std::vector<std::uint8_t> more = random_bytes(64);
  std::string secret(40, 'k');
  secret[3] = 's';

  struct Case {
    const char* what;
    const std::vector<std::uint8_t>& values;
    const std::vector<std::uint8_t>& key;
    bool redrawn;
  };
  const std::vector<std::uint8_t> none;
  const Case cases[] = {
      {"key a", values, key_a, false},
      {"key b", values, key_b, false},
      {"stream ends after the values", values, none, false},
      {"repeat, key a", repeating, key_a, true},
      {"repeat, key b", repeating, key_b, true},
  };
  seen_keys.clear();
  repeats_key_seen = [](const RepeatsKey& key) { seen_keys.push_back(key); };
  std::vector<std::string> first_lines;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> stream = c.values;
    stream.insert(stream.end(), c.key.begin(), c.key.end());
    if (c.redrawn) stream.insert(stream.end(), more.begin(), more.end());
    std::vector<std::vector<std::string>> made;
    std::vector<std::size_t> left;
    for (const bool field_path : {true, false}) {
      test::ScriptedSource source(stream);
      auto lines = new_(3, 4, secret, test::default_config(), source, field_path);
      ASSERT_TRUE(lines.has_value()) << lines.error().message;
      made.push_back(*std::move(lines));
      left.push_back(source.remaining());
    }
    EXPECT_EQ(made[0], made[1]);
    // The Integer path reads no key: it leaves the key's bytes unread, or takes them as the one redraw;
    // the field path reads the key and hands it back, so it reads no byte more than that.
    EXPECT_EQ(left[1], c.redrawn ? stream.size() - c.values.size() - 32 : c.key.size());
    EXPECT_EQ(left[0], c.redrawn ? left[1] : 0u);
    if (!c.redrawn) {
      if (first_lines.empty()) first_lines = made[0];
      EXPECT_EQ(made[0], first_lines);
    }
  }
  repeats_key_seen = nullptr;
  ASSERT_EQ(seen_keys.size(), std::size(cases));
  EXPECT_EQ(seen_keys[0], repeats_key_of(std::span<const std::uint8_t, 16>(key_a.data(), 16)));
  EXPECT_EQ(seen_keys[1], repeats_key_of(std::span<const std::uint8_t, 16>(key_b.data(), 16)));
  EXPECT_NE(seen_keys[0], seen_keys[1]);
  EXPECT_EQ(std::set<RepeatsKey>(seen_keys.begin(), seen_keys.begin() + 3).size(), 3u);
  EXPECT_EQ(seen_keys[3], seen_keys[0]);
  EXPECT_EQ(seen_keys[4], seen_keys[1]);
}

}  // namespace
}  // namespace brak::engine::detail
