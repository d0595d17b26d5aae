#include "engine/draw_repeats.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <set>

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

}  // namespace
}  // namespace brak::engine::detail
