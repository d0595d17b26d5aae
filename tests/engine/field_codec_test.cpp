#include "engine/field_codec.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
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
    std::string scalar(field_width, '\0');
    detail::field_encode_scalar(value, std::span<char, 44>(scalar.data(), 44));
    EXPECT_EQ(scalar, *reference);
    if (detail::codec_has_avx2()) {
      std::string vector(field_width, '\0');
      detail::field_encode_avx2(value, std::span<char, 44>(vector.data(), 44));
      EXPECT_EQ(vector, *reference);
    }
    expect_same_decoding(text);
  }
}

// Fields written one after another: each the text of field_encode, and the bytes written past a field hold
// nothing of its value (the next field overwrites them).
TEST(FieldCodec, EncodesFieldsAheadAsToBase64) {
  auto values = test::random_elements(300, 23);
  const auto edges = test::edge_elements();
  values.insert(values.end(), edges.begin(), edges.end());
  std::vector<void (*)(const FieldElement&, char*)> encoders = {field_encode_ahead};
  if (detail::codec_has_avx2()) encoders.push_back(detail::field_encode_ahead_avx2);
  for (const auto encode : encoders) {
    std::string run(values.size() * field_width + 4, '\0');
    for (std::size_t i = 0; i < values.size(); ++i) {
      encode(values[i], run.data() + i * field_width);
      if (i == 0 && encode != field_encode_ahead) {
        EXPECT_EQ(run.substr(field_width, 4), "AAAA");
      }
    }
    for (std::size_t i = 0; i < values.size(); ++i)
      EXPECT_EQ(run.substr(i * field_width, field_width), encoded(values[i])) << i;
  }
}

TEST(FieldCodec, DecodesEveryFieldAsFromBase64AndIsValidShare) {
  const std::string p_text = std::string(41, '_') + "0M=";
  const std::string cases[] = {
      std::string(43, 'A') + "=",      // zero
      std::string(42, 'A') + "E=",     // one
      std::string(41, '_') + "0I=",    // p - 1
      p_text,                          // p: not valid
      std::string(41, '/') + "0M=",    // p in the other alphabet: not valid either
      std::string(41, ',') + "0M=",    // and with "," for 63
      std::string(41, '_') + "0Q=",    // p + 1: valid, reduced to 1
      std::string(43, '_') + "=",      // 2^256 - 1 at most from 43 characters
      std::string(43, 'A') + "B",      // 33 bytes: the value 1
      "AQ" + std::string(42, 'A'),     // 2^256
      std::string(44, '_'),            // 2^264 - 1
      std::string(42, "A"[0]) + "C8",  // 33 bytes below 2^16
      std::string(42, '_') + "==",     // 31 bytes
      std::string(42, 'A') + "==",
      std::string(20, 'A') + "=" + std::string(22, 'B') + "=",  // "=" inside is 0
      std::string(43, '-') + "=",                               // 62 three ways
      std::string(43, '+') + "=",
      std::string(43, '.') + "=",
      std::string(43, '*') + "=",  // outside the alphabet, below 123: 0
      std::string(43, ' ') + "=",
      std::string(43, '\0') + "=",
      std::string(43, 'z') + "=",  // 'z' is 122, the last accepted code
      std::string(43, 'A') + "{",  // 123: refused
      std::string(42, 'A') + "~=",
      "\x7f" + std::string(42, 'A') + "=",
      "\xc3\xa9" + std::string(41, 'A') + "=",  // UTF-8
      std::string(43, '\xff') + "=",
      std::string(44, '='),
      std::string(43, '=') + "A",
  };
  for (const std::string& text : cases)
    expect_same_decoding(text);
  // 33 bytes whose low 32 are p (and p plus one): above 2^256, so not the prime itself, and valid.
  for (const int extra : {0, 1}) {
    const Integer value =
        bigint::left_shift(bigint::one_int, 256) + default_prime() + bigint::integer_from_int(extra);
    const auto text = to_base_64(value);
    ASSERT_TRUE(text.has_value());
    ASSERT_EQ(text->size(), field_width);
    expect_same_decoding(*text);
    // Both decoders, whichever field_decode chooses on this processor.
    const std::span<const char, 44> span(text->data(), 44);
    for (const DecodedField& field : {field_decode(span), detail::field_decode_scalar(span)}) {
      EXPECT_EQ(field.is_prime, 0u);
      EXPECT_TRUE(field_is_valid(field));
    }
  }
}

// The decoding by a table indexed by the character, which the constant-time decoding replaced: the
// reference for every byte value at every position.
DecodedField table_decode(const std::string& text) {
  std::array<int, 256> table{};
  for (int c = 123; c < 256; ++c)
    table[static_cast<std::size_t>(c)] = -1;
  for (int i = 0; i < 26; ++i) {
    table[static_cast<std::size_t>('A' + i)] = i;
    table[static_cast<std::size_t>('a' + i)] = 26 + i;
  }
  for (int i = 0; i < 10; ++i)
    table[static_cast<std::size_t>('0' + i)] = 52 + i;
  for (const char c : {'-', '+', '.'})
    table[static_cast<unsigned char>(c)] = 62;
  for (const char c : {'_', '/', ','})
    table[static_cast<unsigned char>(c)] = 63;
  DecodedField field;
  std::array<std::uint8_t, 33> bytes{};
  int refused = 0;
  for (std::size_t g = 0; g < 11; ++g) {
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const int v = table[static_cast<unsigned char>(text[4 * g + k])];
      refused |= v;
      group = (group << 6) | static_cast<std::uint32_t>(v & 63);
    }
    bytes[3 * g] = static_cast<std::uint8_t>(group >> 16);
    bytes[3 * g + 1] = static_cast<std::uint8_t>(group >> 8);
    bytes[3 * g + 2] = static_cast<std::uint8_t>(group);
  }
  field.decodable = refused >= 0;
  const std::size_t padding = text[43] != '=' ? 0 : text[42] == '=' ? 2 : 1;
  std::array<std::uint8_t, 32> low{};
  std::uint64_t top = 0;
  if (padding == 0) {
    top = bytes[0];
    std::copy(bytes.begin() + 1, bytes.end(), low.begin());
  } else {
    std::copy(bytes.begin(), bytes.end() - static_cast<std::ptrdiff_t>(padding),
              low.begin() + static_cast<std::ptrdiff_t>(padding - 1));
  }
  std::uint64_t at_or_above_p = 0;
  const FieldElement reduced_low = field_from_bytes(low, &at_or_above_p);
  field.is_prime = (top == 0 ? 1 : 0) & at_or_above_p & field_is_zero(reduced_low);
  field.value = field_reduce_wide(reduced_low, top);
  return field;
}

// field_decode and every one of its decodings that the processor can run (AVX2, AVX-512 VBMI) against the
// table.
void expect_as_table(const std::string& text) {
  const std::span<const char, 44> field(text.data(), 44);
  const DecodedField reference = table_decode(text);
  std::vector<DecodedField> decoded = {field_decode(field), detail::field_decode_scalar(field)};
  if (detail::codec_has_avx2()) decoded.push_back(detail::field_decode_avx2(field));
  if (detail::codec_has_vbmi()) decoded.push_back(detail::field_decode_vbmi(field));
  // In a chunk, as its x field and as its y field beside a field of each padding.
  for (const std::string& other :
       {std::string(42, 'Q') + "E=", std::string(42, 'g') + "==", std::string(44, '_')}) {
    const std::string as_x = text + other;
    const std::string as_y = other + text;
    std::vector<DecodedPair> pairs = {field_decode_pair(std::span<const char, 88>(as_x.data(), 88)),
                                      field_decode_pair(std::span<const char, 88>(as_y.data(), 88))};
    if (detail::codec_has_avx2()) {
      pairs.push_back(detail::field_decode_pair_avx2(std::span<const char, 88>(as_x.data(), 88)));
      pairs.push_back(detail::field_decode_pair_avx2(std::span<const char, 88>(as_y.data(), 88)));
    }
    if (detail::codec_has_vbmi()) {
      pairs.push_back(detail::field_decode_pair_vbmi(std::span<const char, 88>(as_x.data(), 88)));
      pairs.push_back(detail::field_decode_pair_vbmi(std::span<const char, 88>(as_y.data(), 88)));
    }
    const DecodedField beside = table_decode(other);
    for (std::size_t k = 0; k < pairs.size(); ++k) {
      decoded.push_back(k % 2 == 0 ? pairs[k].x : pairs[k].y);
      const DecodedField& o = k % 2 == 0 ? pairs[k].y : pairs[k].x;
      EXPECT_EQ(o.decodable, beside.decodable);
      EXPECT_EQ(o.is_prime, beside.is_prime);
      EXPECT_EQ(o.value.limbs, beside.value.limbs);
    }
  }
  for (const DecodedField& fast : decoded) {
    EXPECT_EQ(fast.decodable, reference.decodable) << testing::PrintToString(text);
    EXPECT_EQ(fast.is_prime, reference.is_prime) << testing::PrintToString(text);
    EXPECT_EQ(fast.value.limbs, reference.value.limbs) << testing::PrintToString(text);
  }
  // The check without the values: the same answer as the decoded field's.
  std::vector<std::uint64_t> checked = {fields_valid(text), detail::fields_valid_scalar(text)};
  if (detail::codec_has_avx2()) checked.push_back(detail::fields_valid_avx2(text));
  for (const std::uint64_t valid : checked)
    EXPECT_EQ(valid, field_is_valid(reference) ? 1u : 0u) << testing::PrintToString(text);
}

TEST(FieldCodec, DecodesEveryByteAtEveryPositionAsTheTableDid) {
  // Every byte value at every position, on a field that is valid, on one that is p, on one at the top of
  // 33 bytes and on the padded forms, so that each character class meets each kind of field.
  const std::string bases[] = {
      std::string(42, 'Q') + "E=", std::string(41, '_') + "0M=", std::string(44, '_'),
      std::string(42, 'g') + "==", std::string(43, '9') + "B",
  };
  for (const std::string& base : bases) {
    for (std::size_t at = 0; at < field_width; ++at) {
      for (int c = 0; c < 256; ++c) {
        std::string text = base;
        text[at] = static_cast<char>(c);
        expect_as_table(text);
      }
    }
  }
}

// Over many fields, one refused or prime field anywhere fails the whole text, and a refusal in one field
// is not lost to the fields after it.
TEST(FieldCodec, ChecksEveryFieldOfALine) {
  const std::string valid_fields[] = {std::string(42, 'Q') + "E=", std::string(41, '_') + "0Q=",
                                      std::string(44, '_'), std::string(42, 'g') + "=="};
  const std::string bad_fields[] = {std::string(41, '_') + "0M=", std::string(41, '/') + "0M=",
                                    std::string(43, 'A') + "{", "\x80" + std::string(42, 'A') + "="};
  std::string line;
  for (int i = 0; i < 5; ++i)
    for (const std::string& field : valid_fields)
      line += field;
  const auto all_ways = [](const std::string& text) {
    std::vector<std::uint64_t> checked = {fields_valid(text), detail::fields_valid_scalar(text)};
    if (detail::codec_has_avx2()) checked.push_back(detail::fields_valid_avx2(text));
    return checked;
  };
  for (const std::uint64_t valid : all_ways(line))
    EXPECT_EQ(valid, 1u);
  for (std::size_t at = 0; at < line.size(); at += field_width) {
    for (const std::string& bad : bad_fields) {
      std::string text = line;
      text.replace(at, field_width, bad);
      for (const std::uint64_t valid : all_ways(text))
        EXPECT_EQ(valid, 0u) << at << " " << testing::PrintToString(bad);
    }
  }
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
    expect_as_table(text);
  }
}

}  // namespace
}  // namespace brak::engine
