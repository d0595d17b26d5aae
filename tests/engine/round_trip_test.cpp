/*
 * Splits secrets with new_ and rebuilds them with combine, over the default prime and a larger
 * one. A round trip alone would miss a mistake that both directions share, so the last test reads
 * the share text with its own decoder and interpolates with GMP. Secrets and line choices come
 * from generators with fixed seeds and repeat between runs, while the shares draw on the kernel's
 * random source and do not.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "engine/generate.hpp"
#include "engine/recover.hpp"
#include "engine/test_values.hpp"
#include "support/gmp_reference.hpp"

namespace brak::engine {
namespace {

struct Threshold {
  std::int32_t minimum, share_count;
};
// {1, 1} is the smallest split, and {5, 5} leaves no line to spare.
constexpr Threshold thresholds[] = {{1, 1}, {2, 3}, {3, 5}, {5, 5}, {7, 12}};

// Random bytes without a zero byte, as command-line text never holds one.
std::string random_secret(std::size_t length, std::mt19937_64& random) {
  std::string secret(length, '\0');
  for (char& c : secret)
    c = static_cast<char>(1 + random() % 255);
  return secret;
}

std::vector<std::string> secrets() {
  std::mt19937_64 random(2024);
  std::vector<std::string> result;
  // Pieces hold 32 bytes, so the lengths sit on both sides of the piece boundaries: 31 and 32
  // bytes need one piece, 33 and 64 two, 65 three and 4000 exactly 125.
  for (const std::size_t length : {1u, 31u, 32u, 33u, 64u, 65u, 4000u})
    result.push_back(random_secret(length, random));
  result.push_back("Grüße aus Köln, 東京 und 🌍!");
  return result;
}

// indices[0..count) in a shuffled order: a random subset of lines, in a random order.
std::vector<std::size_t> random_subset(std::size_t total, std::size_t count, std::mt19937_64& random) {
  std::vector<std::size_t> indices(total);
  std::iota(indices.begin(), indices.end(), 0);
  std::shuffle(indices.begin(), indices.end(), random);
  indices.resize(count);
  return indices;
}

TEST(RoundTrip, AnyMinimumLinesRebuildTheSecretInAnyOrder) {
  std::mt19937_64 random(99);
  for (const std::string& secret : secrets()) {
    for (const Threshold& t : thresholds) {
      SCOPED_TRACE(testing::Message() << secret.size() << " bytes, " << t.minimum << " of " << t.share_count);
      const auto lines =
          new_(t.minimum, t.share_count, secret, test::default_config(), test::kernel_source(), true);
      ASSERT_TRUE(lines.has_value()) << lines.error().message;
      ASSERT_EQ(lines->size(), static_cast<std::size_t>(t.share_count));
      // Rounds up to whole pieces: 33 bytes give 64 / 32 = 2, so a line has 176 characters.
      const std::size_t pieces = (secret.size() + 31) / 32;
      for (const std::string& line : *lines)
        EXPECT_EQ(line.size(), pieces * 88);

      // Three attempts use exactly the minimum number of lines; the fourth uses them all.
      for (int attempt = 0; attempt < 4; ++attempt) {
        const auto count = static_cast<std::size_t>(attempt == 3 ? t.share_count : t.minimum);
        std::vector<std::string> chosen;
        for (const std::size_t i : random_subset(lines->size(), count, random))
          chosen.push_back((*lines)[i]);
        const auto back = combine(chosen, test::default_config());
        ASSERT_TRUE(back.has_value()) << back.error().message;
        EXPECT_EQ(std::string_view(*back), secret);
      }
    }
  }
}

TEST(RoundTrip, WorksOverAPrimeWithThirtyThreeByteFields) {
  mpz_class prime;
  // The next prime above 2^263 has 264 bits, so a coordinate takes 33 bytes. These encode to 44
  // characters without padding, and a chunk stays at 88 as with the default prime.
  const mpz_class start = mpz_class(1) << 263;
  mpz_nextprime(prime.get_mpz_t(), start.get_mpz_t());
  // The decimal text takes precedence over the default prime given beside it.
  const PrimeConfig config{.prime_text = prime.get_str(10), .prime = default_prime()};
  const std::string secret = "a secret over a larger field, 40 bytes.";
  const auto lines = new_(3, 4, secret, config, test::kernel_source(), true);
  ASSERT_TRUE(lines.has_value()) << lines.error().message;
  for (const std::string& line : *lines)
    EXPECT_EQ(line.size(), 2u * 88u);
  const auto back = combine(std::vector<std::string>{(*lines)[3], (*lines)[0], (*lines)[2]}, config);
  ASSERT_TRUE(back.has_value()) << back.error().message;
  EXPECT_EQ(std::string_view(*back), secret);
}

// A base64url reader of this test's own, strict about its alphabet: a check of the share text that
// does not go through the codec under test.
std::vector<unsigned char> decode_field(const std::string& text) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::vector<unsigned char> bytes;
  unsigned buffer = 0;
  int bits = 0;
  for (const char c : text) {
    if (c == '=') break;
    const std::size_t value = alphabet.find(c);
    EXPECT_NE(value, std::string::npos) << "character " << c;
    buffer = (buffer << 6) | static_cast<unsigned>(value);
    bits += 6;
    // At most one byte is complete after a character. After two characters there are 12 bits: 8 go
    // out and 4 stay. A 44-character field with one '=' carries 43 * 6 = 258 bits, which is 32
    // bytes and 2 bits that are dropped.
    if (bits >= 8) {
      bits -= 8;
      bytes.push_back(static_cast<unsigned char>(buffer >> bits));
      // Clears the bits already written, so the buffer stays small however long the text is.
      buffer &= (1u << bits) - 1;
    }
  }
  return bytes;
}

mpz_class big_endian(const std::vector<unsigned char>& bytes) {
  mpz_class value;
  // The arguments mean most significant byte first, in words of one byte. No bytes leave the value
  // at zero.
  if (!bytes.empty()) mpz_import(value.get_mpz_t(), bytes.size(), 1, 1, 0, 0, bytes.data());
  return value;
}

TEST(New, GivesPointsThatGmpInterpolatesToThePieces) {
  // The prime is written out here instead of taken from default_prime(), so that the check stays
  // independent of the engine.
  const mpz_class p = (mpz_class(1) << 256) - 189;
  std::mt19937_64 random(5);
  for (const std::size_t length : {5u, 100u}) {
    for (const Threshold& t : {Threshold{2, 3}, Threshold{3, 5}, Threshold{7, 12}}) {
      SCOPED_TRACE(testing::Message() << length << " bytes, " << t.minimum << " of " << t.share_count);
      const std::string secret = random_secret(length, random);
      const auto lines =
          new_(t.minimum, t.share_count, secret, test::default_config(), test::kernel_source(), true);
      ASSERT_TRUE(lines.has_value()) << lines.error().message;

      std::string padded = secret;
      // The integer division must come before the multiplication: 100 bytes give 131 / 32 * 32 =
      // 128, four pieces, the last filled with zero bytes.
      padded.resize((secret.size() + 31) / 32 * 32, '\0');
      const std::size_t pieces = padded.size() / 32;

      // xs[s][j], ys[s][j]: the point of share s for piece j.
      std::vector<std::vector<mpz_class>> xs(lines->size()), ys(lines->size());
      std::set<mpz_class> all_x;
      for (std::size_t s = 0; s < lines->size(); ++s) {
        const std::string& line = (*lines)[s];
        ASSERT_EQ(line.size(), pieces * 88);
        for (std::size_t j = 0; j < pieces; ++j) {
          const std::string x_text = line.substr(88 * j, 44);
          const std::string y_text = line.substr(88 * j + 44, 44);
          // The padding shows that the field holds 32 bytes, leading zeros included; a 33-byte
          // field would have none.
          ASSERT_EQ(x_text.back(), '=');
          ASSERT_EQ(y_text.back(), '=');
          const mpz_class x = big_endian(decode_field(x_text));
          const mpz_class y = big_endian(decode_field(y_text));
          // At x = 0 the y would be the piece itself, so such a share would give it away. A y of 0
          // is allowed.
          EXPECT_GT(x, 0);
          EXPECT_LT(x, p);
          EXPECT_LT(y, p);
          all_x.insert(x);
          xs[s].push_back(x);
          ys[s].push_back(y);
        }
      }
      // The set drops duplicates, so its size matches just when no x occurs twice across shares
      // and pieces: 3 of 5 over 100 bytes needs 20.
      EXPECT_EQ(all_x.size(), lines->size() * pieces) << "x coordinates repeat";

      for (int attempt = 0; attempt < 3; ++attempt) {
        const auto chosen = random_subset(lines->size(), static_cast<std::size_t>(t.minimum), random);
        for (std::size_t j = 0; j < pieces; ++j) {
          const std::vector<unsigned char> piece_bytes(
              padded.begin() + static_cast<std::ptrdiff_t>(32 * j),
              padded.begin() + static_cast<std::ptrdiff_t>(32 * j + 32));
          // Lagrange interpolation at zero: each chosen y is weighted by the product of -x_b /
          // (x_a - x_b) over the other chosen lines.
          mpz_class sum = 0;
          for (const std::size_t a : chosen) {
            mpz_class num = 1, den = 1;
            for (const std::size_t b : chosen) {
              if (a == b) continue;
              num = num * (p - xs[b][j]) % p;
              // GMP's remainder takes the sign of the dividend, so p is added to bring a negative
              // difference into range before multiplying.
              den = den * ((xs[a][j] - xs[b][j]) % p + p) % p;
            }
            mpz_class inverse;
            // mpz_invert returns 0 when there is no inverse, which would happen if two chosen
            // lines had the same x for this piece.
            ASSERT_NE(mpz_invert(inverse.get_mpz_t(), den.get_mpz_t(), p.get_mpz_t()), 0);
            sum = (sum + ys[a][j] * num % p * inverse) % p;
          }
          EXPECT_EQ(sum, big_endian(piece_bytes)) << "piece " << j;
        }
      }
    }
  }
}

}  // namespace
}  // namespace brak::engine
