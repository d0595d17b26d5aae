#include "engine/field_codec.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "bigint/arithmetic.hpp"
#include "engine/field_values.hpp"
#include "engine/prime.hpp"
#include "engine/share_text.hpp"
#include "engine/test_values.hpp"
#include "support/integer_print.hpp"

namespace brak::engine {
namespace {

using bigint::Integer;
using test::to_integer;

std::string encoded(const FieldElement& value) {
  std::string text(field_width, '\0');
  field_encode(value, std::span<char, 44>(text.data(), 44));
  return text;
}

// The field decoded both ways: as from_base_64 and the field test of is_valid_share at the default prime
// see it, and by field_decode.
void expect_same_decoding(const std::string& text) {
  SCOPED_TRACE(text);
  ASSERT_EQ(text.size(), field_width);
  const DecodedField fast = field_decode(std::span<const char, 44>(text.data(), 44));
  const auto reference = from_base_64(text);
  EXPECT_EQ(fast.decodable, reference.has_value());
  // The field test is the share test of a line with this field as its y, after an x of 1 (an x of 0 is
  // refused by the line test of its own).
  const std::string x_of_one = std::string(42, 'A') + "E=";
  EXPECT_EQ(field_is_valid(fast), is_valid_share(x_of_one + text, test::default_config()));
  if (!reference) return;
  EXPECT_EQ(fast.is_prime, *reference == default_prime() ? 1u : 0u);
  EXPECT_EQ(to_integer(fast.value), bigint::mod_euclid(*reference, default_prime()));
}

TEST(FieldCodec, EncodesAsToBase64) {
  auto values = test::random_elements(500, 21);
  const auto edges = test::edge_elements();
  values.insert(values.end(), edges.begin(), edges.end());
  for (const FieldElement& value : values) {
    const Integer integer = to_integer(value);
    SCOPED_TRACE(testing::Message() << "0x" << bigint::hex(integer));
    const auto reference = to_base_64(integer);
    ASSERT_TRUE(reference.has_value());
    const std::string text = encoded(value);
    EXPECT_EQ(text, *reference);
    expect_same_decoding(text);
  }
}

TEST(FieldCodec, DecodesEveryFieldAsFromBase64AndIsValidShare) {
  const std::string p_text = std::string(41, '_') + "0M=";
  const std::string cases[] = {
      std::string(43, 'A') + "=",   // zero
      std::string(42, 'A') + "E=",  // one
      std::string(41, '_') + "0I=",  // p - 1
      p_text,                        // p: not valid
      std::string(41, '/') + "0M=",  // p in the other alphabet: not valid either
      std::string(41, ',') + "0M=",  // and with "," for 63
      std::string(41, '_') + "0Q=",  // p + 1: valid, reduced to 1
      std::string(43, '_') + "=",    // 2^256 - 1 at most from 43 characters
      std::string(43, 'A') + "B",    // 33 bytes: the value 1
      "AQ" + std::string(42, 'A'),   // 2^256
      std::string(44, '_'),          // 2^264 - 1
      std::string(42, "A"[0]) + "C8",  // 33 bytes below 2^16
      std::string(42, '_') + "==",   // 31 bytes
      std::string(42, 'A') + "==",
      std::string(20, 'A') + "=" + std::string(22, 'B') + "=",  // "=" inside is 0
      std::string(43, '-') + "=",   // 62 three ways
      std::string(43, '+') + "=",
      std::string(43, '.') + "=",
      std::string(43, '*') + "=",   // outside the alphabet, below 123: 0
      std::string(43, ' ') + "=",
      std::string(43, '\0') + "=",
      std::string(43, 'z') + "=",    // 'z' is 122, the last accepted code
      std::string(43, 'A') + "{",    // 123: refused
      std::string(42, 'A') + "~=",
      "\x7f" + std::string(42, 'A') + "=",
      "\xc3\xa9" + std::string(41, 'A') + "=",  // UTF-8
      std::string(43, '\xff') + "=",
      std::string(44, '='),
      std::string(43, '=') + "A",
  };
  for (const std::string& text : cases)
    expect_same_decoding(text);
}

TEST(FieldCodec, DecodesRandomFieldsAsFromBase64) {
  // Characters from every class that the decoding tells apart, with "=" more often at the end.
  const std::string alphabet = "AZaz09-_+/.,=*~{\x7f\x80 gQ8";
  std::mt19937_64 random(22);
  for (int i = 0; i < 5000; ++i) {
    std::string text(field_width, 'A');
    for (char& c : text)
      c = alphabet[random() % alphabet.size()];
    // Most random texts hold a refused character; keep the rest in the alphabet half the time.
    if (i % 2 == 0) {
      for (char& c : text)
        c = alphabet[random() % 12];
    }
    if (i % 3 == 0) text[43] = '=';
    if (i % 9 == 0) text[42] = '=';
    expect_same_decoding(text);
  }
}

}  // namespace
}  // namespace brak::engine
