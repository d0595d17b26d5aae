#include "engine/field_codec.hpp"

#include <array>
#include <cstddef>


namespace brak::engine {

namespace {

// The base64url characters of six-bit values, by adding to 'A' the step at each range boundary of the
// alphabet: 'a' - 26 - 'A' = 6 above 25, '0' - 52 - ('a' - 26) = -75 above 51, '-' - 62 - ('0' - 52) = -13
// above 61, '_' - 63 - ('-' - 62) = 49 above 62. Each step is masked in by a comparison turned into all
// ones or all zeros, never chosen by a branch; g++ turns the loop into byte-wise vector compares.
void sextet_chars(const std::uint8_t* v, char* text, std::size_t n) {
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint8_t x = v[k];
    std::uint8_t c = static_cast<std::uint8_t>(x + 'A');
    c = static_cast<std::uint8_t>(c + (static_cast<std::uint8_t>(-static_cast<int>(x > 25)) & 6));
    c = static_cast<std::uint8_t>(c - (static_cast<std::uint8_t>(-static_cast<int>(x > 51)) & 75));
    c = static_cast<std::uint8_t>(c - (static_cast<std::uint8_t>(-static_cast<int>(x > 61)) & 13));
    c = static_cast<std::uint8_t>(c + (static_cast<std::uint8_t>(-static_cast<int>(x > 62)) & 49));
    text[k] = static_cast<char>(c);
  }
}

// Six-bit values of every character as url_decode maps them, -1 for the codes from 123 up that it refuses.
constexpr std::array<std::int8_t, 256> decode_table = [] {
  std::array<std::int8_t, 256> table{};
  for (int c = 123; c < 256; ++c)
    table[static_cast<std::size_t>(c)] = -1;
  for (int i = 0; i < 26; ++i) {
    table[static_cast<std::size_t>('A' + i)] = static_cast<std::int8_t>(i);
    table[static_cast<std::size_t>('a' + i)] = static_cast<std::int8_t>(26 + i);
  }
  for (int i = 0; i < 10; ++i)
    table[static_cast<std::size_t>('0' + i)] = static_cast<std::int8_t>(52 + i);
  for (const char c : {'-', '+', '.'})
    table[static_cast<unsigned char>(c)] = 62;
  for (const char c : {'_', '/', ','})
    table[static_cast<unsigned char>(c)] = 63;
  return table;
}();

}  // namespace

void field_encode(const FieldElement& value, std::span<char, 44> text) {
  // The 32 bytes and a zero byte are eleven groups of three bytes, each four groups of six bits.
  std::array<std::uint8_t, 33> bytes{};
  field_to_bytes(value, std::span(bytes).first<32>());
  std::array<std::uint8_t, 44> sextets{};
#pragma GCC unroll 11
  for (std::size_t g = 0; g < 11; ++g) {
    const std::uint32_t group = (std::uint32_t{bytes[3 * g]} << 16) | (std::uint32_t{bytes[3 * g + 1]} << 8) |
                                bytes[3 * g + 2];
    sextets[4 * g] = static_cast<std::uint8_t>(group >> 18);
    sextets[4 * g + 1] = static_cast<std::uint8_t>((group >> 12) & 63);
    sextets[4 * g + 2] = static_cast<std::uint8_t>((group >> 6) & 63);
    sextets[4 * g + 3] = static_cast<std::uint8_t>(group & 63);
  }
  sextet_chars(sextets.data(), text.data(), 43);
  // 32 bytes are 43 characters: the 44th, which only carries zero bits, is the padding.
  text[43] = '=';
  clear_bytes(bytes.data(), bytes.size());
  clear_bytes(sextets.data(), sextets.size());
}

DecodedField field_decode(std::span<const char, 44> text) {
  DecodedField field;
  std::array<std::uint8_t, 33> bytes{};
  int refused = 0;
#pragma GCC unroll 11
  for (std::size_t g = 0; g < 11; ++g) {
    std::uint32_t group = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      const int v = decode_table[static_cast<unsigned char>(text[4 * g + k])];
      refused |= v;
      group = (group << 6) | static_cast<std::uint32_t>(v & 63);
    }
    bytes[3 * g] = static_cast<std::uint8_t>(group >> 16);
    bytes[3 * g + 1] = static_cast<std::uint8_t>(group >> 8);
    bytes[3 * g + 2] = static_cast<std::uint8_t>(group);
  }
  field.decodable = refused >= 0;
  // "==" keeps 31 bytes, "=" 32 and no "=" all 33, read as one big-endian number.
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
  // The value is p exactly when nothing lies above 2^256 and the low part is p, that is, reduces to 0.
  field.is_prime = (top == 0 ? 1 : 0) & at_or_above_p & field_is_zero(reduced_low);
  field.value = field_reduce_wide(reduced_low, top);
  clear_bytes(bytes.data(), bytes.size());
  clear_bytes(low.data(), low.size());
  return field;
}

}  // namespace brak::engine
